// Fuzz entry: animation event streams through the stream check, and those it
// passes through binding, moves past both ends, trigger points and the
// interpolation of a four-bone skeleton (fuzz_animstream.h gives the input).
#include <cstdarg>

#include "bone_scene.h"
#include "core/pc_error.h"
#include "fuzz_animstream.h"
#include "world/cubeworld.h"
#include "fuzz_live.h"

namespace {

BoneDynCubeObj* g_owner;
AnimController* g_controller;
const uint8_t* g_hierarchy;
const uint8_t kTree[4] = {2, 1, 0, 0};
const float kOffsets[12] = {0, 0, 100, 0, 10, 0, 0, 0, 0, 0, 0, 0};
tv::BoneSceneModel g_model;

void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { __builtin_trap(); }

void Start() {
    PC_SetAllHandlers(nullptr, AfterFatal);  // no one reads warnings: they go unformatted
    PC_SetFatalHandler(Quiet);
    tv::BoneScene_Start();
    g_hierarchy = ModelRes_Add(nullptr, kTree, nullptr);
    g_model.Set(kTree, 4, kOffsets, 50.0f, "fuzz");
    g_controller = tv::BoneScene_NewPlayer(CubeWorld_Create(CUBEWORLD_LEVEL_NODES), &g_model.model, {0, 0, 0}, &g_owner);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    animfuzz::Drive(data, size, g_owner, g_controller, g_hierarchy);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
