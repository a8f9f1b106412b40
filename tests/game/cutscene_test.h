// Test support for the cut-scene suites: a cut-scene under the case's root
// with camera keys below it, the game's view record and a stand-in
// viewport the filters are made under, and the shake generator as the
// module seeds it, so that every case starts from the same draws.
#pragma once

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/qtask.h"
#include "game/cutscene.h"
#include "logic_test.h"
#include "render/camerafilter.h"
#include "render/screen.h"
#include "world/animtask.h"
#include "world/editorobj.h"
#include "world/qobj.h"

namespace tv {

// One camera key as a level designer places it.
struct CutSceneKeySpec {
    double x, y, z;
    float duration;
    float alpha, beta, gamma;
    float fov;
    int smooth;
    int32_t filter;
    float shake;
    float noise;
    float timeOfDay;
};

class CutSceneTest : public LogicTest {
protected:
    void SetUp() override {
        LogicTest::SetUp();
        FirstPerson_ResetView(&view);
        viewport = Task_Create(QTask_GetTypeID(), root, nullptr);
        screen = Screen_Create(root);
        CutScene_SetViewRecord(&view);
        CutScene_SetViewport(viewport);
        CutScene_SetTickRate(30);
        CutScene_SetAnyRunning(0);
        const uint32_t seed[3] = {0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};
        CutScene_SetShakeState(seed);
        CapturedReports().warnings.clear();
    }
    void TearDown() override {
        CutScene_SetViewRecord(nullptr);
        CutScene_SetViewport(nullptr);
        LogicTest::TearDown();
    }

    CutScene* NewScene(int id = -1, QTask* parent = nullptr) { return New<CutScene>(CutScene_Type, id, parent); }
    // A key under `parent`: its fields as given, no link, no target.
    static EditCamera* Key(QTask* parent, const CutSceneKeySpec& spec) {
        EditCamera* key = reinterpret_cast<EditCamera*>(Task_Create(EditCamera_Type, parent, nullptr));
        key->position = {spec.x, spec.y, spec.z};
        key->duration = spec.duration;
        key->alpha = spec.alpha;
        key->beta = spec.beta;
        key->gamma = spec.gamma;
        key->fov = spec.fov;
        key->smoothToNext = static_cast<uint8_t>(spec.smooth);
        // The key's FILTER text, as its parameter holds it; its value follows at every update.
        std::snprintf(key->filterName, sizeof(key->filterName), "%d", static_cast<int>(spec.filter));
        key->filter = spec.filter;
        key->cameraShake = spec.shake;
        key->noise = spec.noise;
        key->timeOfDay = spec.timeOfDay;
        key->linkId = -1;
        key->targetId = -1;
        return key;
    }
    // A plain key: position x, a duration, smoothed into the next.
    static EditCamera* Key(QTask* parent, double x, float duration, int smooth = 1) {
        return Key(parent, CutSceneKeySpec{x, 0.0, 0.0, duration, 0.0f, 0.0f, 0.0f, 1.0f, smooth, 0, 0.0f, 0.0f, -1.0f});
    }
    // The cut-scene shown at a tick, as the editor's timeline shows it.
    static void ShowAt(CutScene* scene, int32_t tick) {
        AnimUpdateData data{tick, nullptr};
        Task_SendEvent(&scene->base.task, AnimTask_GetUpdateAnimDataEvent(), &data);
    }
    // Evaluates at a tick in play (filters follow).
    static void EvaluateAt(CutScene* scene, int32_t tick) {
        scene->tick = tick;
        scene->preview = 0;
        CutScene_Evaluate(scene);
    }
    // A new screen frame.
    void NextFrame() { Task_SendEventNoArg(screen, Screen_GetDrawEvent()); }
    int CountFilters(uint16_t type) const {
        int count = 0;
        for (QTask* child = Task_GetFirstChild(viewport); child != nullptr; child = Task_GetNextSibling(child)) {
            count += child->type == type ? 1 : 0;
        }
        return count;
    }
    int CountAllFilters() const {
        return CountFilters(LineFilter_GetTypeID()) + CountFilters(BandFilter_GetTypeID()) +
               CountFilters(HandiCamFilter_GetTypeID()) + CountFilters(WideScreenFilter_GetTypeID());
    }

    FirstPersonView view{};
    QTask* viewport = nullptr;
    QTask* screen = nullptr;
};

}  // namespace tv
