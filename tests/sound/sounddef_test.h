// Sound definition tests: the sound layer on the loopback output with the
// object layer and the engine's types (every sound type among them) started, a
// level with an owner task that answers a position, an orientation and a
// channel array, a microphone, and a step that runs them as a game does.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "script/script_symbols.h"
#include "sound/microphone.h"
#include "sound/sounddef.h"
#include "sound/sounddefbase.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "sound/soundedit.h"
#include "sound/soundmanager.h"
#include "sound/soundobjects.h"
#include "sound_test.h"
#include "world/tagitem.h"

namespace tv {

// The owner of instances: what it answers to UpdateSoundParameterList and Attach.
struct SoundOwner {
    QTask header;
    Vec3d position;
    Matrix33 orientation;
    uintptr_t channels[1 + 8];  // count, then one word per channel
    const char* texts[8];
    int32_t answerPosition;
    int32_t answerOrientation;
    int32_t answerChannels;
};

inline uint16_t& SoundOwnerType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

inline void SoundOwner_Answer(QTask* task, void* data) {
    SoundOwner* owner = reinterpret_cast<SoundOwner*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (owner->answerPosition) answer->position = &owner->position;
    if (owner->answerOrientation) answer->orientation = owner->orientation.m;
    if (owner->answerChannels) answer->channels = owner->channels;
}

inline void SoundOwner_Attach(QTask* task, void* data) {
    static_cast<AttachAnswer*>(data)->position = &reinterpret_cast<SoundOwner*>(task)->position;
}

inline void SoundOwner_Run(QTask* task, void*) { Task_RunChildren(task); }

inline void SoundOwner_SetChannel(SoundOwner* owner, int index, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    owner->channels[1 + index] = bits;
}

inline void SoundOwner_SetText(SoundOwner* owner, int index, const char* text) {
    owner->channels[1 + index] = reinterpret_cast<uintptr_t>(text);
}

}  // namespace tv

class SoundDefTest : public SoundTest {
protected:
    // The object layer and the engine's types, the sound types among them;
    // the types come with the devices, whose start resets what they claim.
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        SoundTest::SetUp();
        tv::Engine_Start(kParts);
        uint16_t& ownerType = tv::SoundOwnerType();
        ownerType = TaskType_Create(0, sizeof(tv::SoundOwner), "SoundOwner", QTask_GetTypeID());
        TaskType_SetHandler(ownerType, UpdateSoundParameterList_Event, tv::SoundOwner_Answer);
        TaskType_SetHandler(ownerType, Attach_Event, tv::SoundOwner_Attach);
        TaskType_SetHandlerNoArg(ownerType, QTASK_EVENT_RUN, tv::SoundOwner_Run);
        Script_SetErrorHandler(CaptureScript, &scriptErrors);
        Script_SetWarningHandler(CaptureScript, &scriptWarnings);
        level = Level_Create(nullptr);
        owner = NewOwner();
        microphone = SoundSysMicrophone_Create(level, nullptr, &listener, &listenerOrientation, nullptr);
    }
    void TearDown() override {
        Task_Delete(level);
        Script_SetErrorHandler(nullptr, nullptr);
        Script_SetWarningHandler(nullptr, nullptr);
        TaskType_DeleteAndClear(&tv::SoundOwnerType());
        EditorState_Get()->active = 0;
        EditorState_Get()->playing = 0;
        tv::Engine_Stop(kParts);
        SoundTest::TearDown();
    }
    static void CaptureScript(const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }
    tv::SoundOwner* NewOwner(QTask* parent = nullptr) {
        tv::SoundOwner* o = reinterpret_cast<tv::SoundOwner*>(
            Task_Create(tv::SoundOwnerType(), parent != nullptr ? parent : level, nullptr));
        o->orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        o->channels[0] = 8;
        o->answerPosition = o->answerOrientation = o->answerChannels = 1;
        return o;
    }
    // A script in folder `folder` run into a new system under the level.
    QTask* System(const std::string& folder, const std::string& text) {
        tv::WriteWholeFile(folder + "/sounds.qsc", text);
        return Task_GetFirstChild(SoundSys_Create(level, ("LOCAL:" + folder).c_str()));
    }
    // One game step: the owners' subtrees, the microphone, the release of
    // unrefreshed sounds, and a step of mixing.
    void Step() {
        for (QTask* task = Task_GetFirstChild(level); task != nullptr; task = Task_GetNextSibling(task)) {
            if (task->type == tv::SoundOwnerType()) Task_SendEventNoArg(task, QTASK_EVENT_RUN);
        }
        Task_SendEventNoArg(microphone, QTASK_EVENT_RUN);
        Sound_UpdateAll();
        Render(1470);
    }
    int NodeCount() {
        int n = 0;
        for (SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) n++;
        return n;
    }
    SoundPlayNode* NodeOf(const SoundHandle& handle) {
        for (SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) {
            if (node->key == handle.key && node->sample == handle.sample) return node;
        }
        return nullptr;
    }
    std::vector<std::string> scriptErrors;
    std::vector<std::string> scriptWarnings;
    QTask* level = nullptr;
    tv::SoundOwner* owner = nullptr;
    QTask* microphone = nullptr;
    Vec3d listener{0, 0, 0};
    Matrix33 listenerOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
};

// The 13 arguments of a DefineSound line.
inline std::string DefineSoundLine(const std::string& name, const std::string& sample, const std::string& rest) {
    return "DefineSound(\"" + name + "\", \"" + sample + "\", " + rest + ");\r\n";
}
