// Fuzz entry: random runs of a human's animation triggers. Each pair of
// bytes is one event: foot step (1010), body fall (13), ladder or swim step,
// or a change of the body's state (dead, running, crouching, wading depth,
// ground object, ground material, a saved foot-step counter of any value).
// Trigger 7 and the other unknown numbers are fatal by design and left aside.
// The foot-step counter must stay inside its 31-entry sequence and every
// named sound must be one of the material's, the water's or the wade's.
// The program starts once through its own start-up lists in a private folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/qtask.h"
#include "fuzz_gamefolder.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "world/gamematerial.h"
#include "fuzz_live.h"

namespace {

std::unique_ptr<GameMaterial> g_material;
QTask* g_ground = nullptr;

void HumanFuzz_Check(const HumanSoundEvent* sound, void*) {
    const std::string name = sound->name;
    const bool known = name.rfind("concrete_", 0) == 0 || name.rfind("water_w_0", 0) == 0 || name == "wade_01" ||
                       name == "wade_02" || name.rfind("bodyfall_", 0) == 0 || name.rfind("walk_ladder_", 0) == 0 ||
                       name.rfind("swim_", 0) == 0;
    if (!known || (sound->volumeB > 1.0f) || sound->volumeB != sound->volumeB) {
        __builtin_trap();
    }
}

void HumanFuzz_Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_humantriggers");
    g_material = std::make_unique<GameMaterial>();
    for (int i = 0; i < 8; i++) {
        std::snprintf(g_material->walkSounds[i], GAMEMATERIAL_NAME, "concrete_w_%02d", i + 1);
        std::snprintf(g_material->runSounds[i], GAMEMATERIAL_NAME, "concrete_r_%02d", i + 1);
    }
    for (int i = 0; i < 3; i++) std::snprintf(g_material->deadBodyLandSounds[i], GAMEMATERIAL_NAME, "bodyfall_%d", i + 1);
    g_ground = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    HumanSound_SetListener(HumanFuzz_Check, nullptr);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        HumanFuzz_Start();
        started = true;
    }
    auto human = std::make_unique<Human>();
    QTaskRef* ground = Task_NewRef(g_ground);
    human->groundProbe.material = g_material.get();
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const uint8_t value = data[i + 1];
        switch (op % 12) {
            case 0:
            case 1:
            case 2:
                HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_FEETSOUND);
                break;
            case 3:
                HumanSound_OnTrigger(human.get(), HUMANANIM_TRIGGER_DEADBODY_SOUND);
                break;
            case 4:
                Human_PlayLadderSound(human.get());
                break;
            case 5:
                Human_PlaySwimSound(human.get());
                break;
            case 6:
                human->isDead = value & 1;
                human->isRunning = (value >> 1) & 1;
                human->ePose = (value >> 2) % 3;
                human->State.bStateSignal = (value & 0x80) ? HUMAN_SIGNAL_LADDER : 0;
                break;
            case 7:
                human->wadingDepth = float(int8_t(value)) * 128.0f;  // -4 m .. 4 m, negative: none
                break;
            case 8:
                human->ptGroundQTaskRef = (value & 1) ? ground : nullptr;
                break;
            case 9:
                human->groundProbe.material = (value & 1) ? g_material.get() : nullptr;
                break;
            case 10: {
                int32_t counter = 0;  // a restored counter of any value
                std::memcpy(&counter, data + i, i + 4 <= size ? 4 : 2);
                human->nFeetSoundSequence = counter;
                human->nClimbLadderSoundSequence = counter ^ int32_t(value);
                break;
            }
            default:
                break;
        }
        if (human->nFeetSoundSequence < 0 || human->nFeetSoundSequence >= HUMANSOUND_FEET_SEQUENCE) {
            // Only a restored counter may lie outside; the next step mends it.
            if (op % 12 <= 2 && human->ptGroundQTaskRef != nullptr && !human->isDead) __builtin_trap();
        }
    }
    Task_ReleaseRef(ground);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
