// Fuzz entry: playback files of any size and content. The program starts once
// through its own start-up lists in a private folder with the sample weapons
// and the common package; one player "velko_1" with level id 0 stays for the
// whole run. Each input is written as that player's recording (on the RAM: device), an input task
// is made under the player (which loads it as playback, or refuses it when
// it is not whole records) and runs every recorded step and two live ones.
// No input may end the program, and nothing the channels reach becomes NaN.
#include <cmath>
#include <cstdio>

#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_weapons_support.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "fuzz_live.h"

namespace {

// Inputs past this many records are cut: a longer walk tests nothing more.
constexpr size_t FUZZINPUT_MAX_RECORDS = 64;
// On the RAM: device: the load goes through the file layer without a disk.
constexpr const char* FUZZINPUT_FILE = "RAM:fuzz_Human0_Mission0.bin";

QTask* fuzzinput_level = nullptr;
HumanPlayer* fuzzinput_player = nullptr;

void FuzzInput_Start() {
    fuzzweapons::Start("tv_fuzz_humanplayerinput", {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    Game_SetMode(0);
    Game_SetMissionID(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzinput_level = Level_Create(nullptr);
    QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzinput_level, nullptr);
    fuzzinput_player = reinterpret_cast<HumanPlayer*>(task);
    std::snprintf(fuzzinput_player->human.Model, sizeof(fuzzinput_player->human.Model), "%s", "velko_1");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    fuzzinput_player->human.damage.maxDamage = 100.0f;
    LevelQTaskID_Define(task, 0);
    HumanPlayerInput_SetPlaybackBase("RAM:fuzz");
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzInput_Start();
        started = true;
    }
    const size_t limit = FUZZINPUT_MAX_RECORDS * HUMANPLAYERINPUT_RECORD_BYTES + HUMANPLAYERINPUT_RECORD_BYTES - 1;
    if (size > limit) size = limit;
    File_Delete(FUZZINPUT_FILE);  // the RAM: device's "w" keeps a longer old file's tail
    if (FileHandle* f = File_Open("w", FUZZINPUT_FILE)) {
        if (size > 0) File_Write(f, data, size);
        File_Close(f);
    }
    try {
        QTask* player = &fuzzinput_player->human.bone.model.base.obj.task;
        QTask* task = Task_Create(HumanPlayerInput_Type, player, nullptr);
        HumanPlayerInput* input = reinterpret_cast<HumanPlayerInput*>(task);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        // Whole records play (an empty file plays none); a part record plays nothing.
        const bool whole = size % HUMANPLAYERINPUT_RECORD_BYTES == 0;
        if (!whole && (input->isPlayback != 0 || input->playbackCount != 0)) __builtin_trap();
        if (whole && input->playbackCount != int32_t(size / HUMANPLAYERINPUT_RECORD_BYTES)) __builtin_trap();
        const int steps = input->playbackCount + 2;
        for (int step = 0; step < steps; step++) {
            // The input task's own run: the channels go to the player's update at once.
            Task_SendEventNoArg(task, QTASK_EVENT_RUN);
            if (HumanPlayer_GetLocal() != fuzzinput_player) __builtin_trap();  // the player may not go
            for (float c : fuzzinput_player->human.avChannel) {
                if (!std::isfinite(c)) __builtin_trap();
            }
            const Vec3d& pos = fuzzinput_player->human.bone.model.base.obj.position;
            if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) __builtin_trap();
        }
        if (input->playbackIndex != input->playbackCount) __builtin_trap();
        Task_Delete(task);
    } catch (const tv::FatalCaught& fatal) {
        std::fprintf(stderr, "%s\n", fatal.text.c_str());
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
