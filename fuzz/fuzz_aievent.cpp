// Fuzz entry: random AI event records into a running brain: two bytes (the
// priority order's turn, the hearing factor), then one record for each 24
// bytes of the input (at most 64).
// The program starts once through its own start-up lists in a private folder
// holding the brains' scripts; a level holds the receiving soldier (its brain
// with a script, every code accepted in an order the input picks) and a
// second soldier as a source. Each record is an event: any code (outside
// 0..46 too), any flags, range and direction, a position or none, a second
// task and a source out of none, the receiver's own human, the other
// soldier, or a task of the input deleted while its events wait; it goes to
// the brain, to its human or to every human. Between records the brain
// processes its queues, sends itself its idle event or runs a synthetic run.
// No input may end the program; the 32 entries are always either free or in
// the queue of their own code, and once the queues are flushed every entry
// is free and every reference the events took is released.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ai/aievent.h"
#include "ai/humanai.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_aisoldier.h"
#include "fuzz_gamefolder.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "world/cubeworld.h"
#include "fuzz_live.h"

namespace {

constexpr int FUZZAIEVENT_RECORD = 24;
constexpr int FUZZAIEVENT_RECORDS = 64;
constexpr int FUZZAIEVENT_BRAIN_ID = 471;

QTask* fuzzaievent_level = nullptr;
HumanSoldier* fuzzaievent_receiver = nullptr;
HumanSoldier* fuzzaievent_other = nullptr;
HumanAI* fuzzaievent_ai = nullptr;

[[noreturn]] void FuzzAIEvent_Fail(const char* what) {
    std::fprintf(stderr, "fuzz_aievent: %s\n", what);
    __builtin_trap();
}

HumanSoldier* FuzzAIEvent_Soldier(const Vec3d& at, int32_t team) {
    return fuzzai::Soldier(fuzzaievent_level, at, team);
}

// The program, a level with the two soldiers and the receiver's brain with its script.
void FuzzAIEvent_Start() {
    fuzzfolder::Make("tv_fuzz_aievent");
    std::filesystem::create_directories("AI");
    std::ofstream("AI/" + std::to_string(FUZZAIEVENT_BRAIN_ID) + ".qsc") << "0;\n";
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    File_RegisterAlias("MISSION:", "LOCAL:");
    Game_SetMode(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzaievent_level = Level_Create(nullptr);
    fuzzaievent_receiver = FuzzAIEvent_Soldier(Vec3d{0.0, 0.0, 0.0}, 1);
    fuzzaievent_other = FuzzAIEvent_Soldier(Vec3d{0.0, 40960.0, 0.0}, 2);
    QTask* brain = Task_Create(HumanAI_Type, reinterpret_cast<QTask*>(fuzzaievent_receiver), nullptr);
    LevelQTaskID_Define(brain, FUZZAIEVENT_BRAIN_ID);
    Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
    fuzzaievent_ai = HumanAI_FromTask(brain);
    if (fuzzaievent_ai == nullptr) FuzzAIEvent_Fail("no brain");
    if (fuzzaievent_ai->pScript == nullptr) FuzzAIEvent_Fail("no script");
    fuzzaievent_ai->FirstUpdate = 1;
    fuzzaievent_ai->tEyePosition = Vec3d{0.0, 0.0, 6758.4};
    fuzzaievent_ai->tConeEyePosition = fuzzaievent_ai->tEyePosition;
    Matrix_SetIdentity(&fuzzaievent_ai->tConeOrientation);
}

// Every entry is free or queued under its own code, each exactly once.
void FuzzAIEvent_Check(HumanAI* ai) {
    int seen = List_Count(&ai->events.freeList);
    for (int32_t code = 0; code < AIEVENT_CODES; code++) {
        LIST_FOREACH(node, &ai->events.queues[code]) {
            const HumanAIQueuedEvent* e = reinterpret_cast<const HumanAIQueuedEvent*>(node);
            if (e->code != code) FuzzAIEvent_Fail("entry in another code's queue");
            seen++;
        }
    }
    if (seen != HUMANAI_QUEUED_EVENTS) FuzzAIEvent_Fail("entries lost or doubled");
}

float FuzzAIEvent_Float(const uint8_t* p) {
    float f = 0.0f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzAIEvent_Start();
        started = true;
    }
    if (size < 2) return 0;
    try {
        HumanAI* ai = fuzzaievent_ai;
        QTask* self = reinterpret_cast<QTask*>(fuzzaievent_receiver);
        QTask* other = reinterpret_cast<QTask*>(fuzzaievent_other);
        // The accepted codes: all 47, in an order turned by the first byte.
        HumanAI_ClearEventPriorities(ai);
        for (int32_t i = 0; i < AIEVENT_CODES; i++) HumanAI_SetEventPriority(ai, (i + data[0]) % AIEVENT_CODES);
        ai->vHearingFactor = float(data[1]) / 255.0f;
        QTask* doomed = Task_Create(QTask_GetTypeID(), fuzzaievent_level, nullptr);
        const size_t whole = (size - 2) / FUZZAIEVENT_RECORD;
        const size_t records = whole < size_t(FUZZAIEVENT_RECORDS) ? whole : size_t(FUZZAIEVENT_RECORDS);
        for (size_t r = 0; r < records; r++) {
            const uint8_t* p = data + 2 + r * FUZZAIEVENT_RECORD;
            // Byte 0: the code (a few past either end); byte 1-2: the flags;
            // byte 3: tasks and route; 4-7 range; 8-19 position and direction; 20-23 actions.
            const int32_t code = int32_t(p[0] % 52) - 2;
            const int32_t flags = int32_t(p[1] | ((p[2] & 0x07) << 8));
            QTask* const tasks[4] = {nullptr, self, other, doomed};
            AIEvent e{};
            e.type = code;
            e.flags = flags;
            e.team = p[2] >> 6;
            e.range = FuzzAIEvent_Float(p + 4);
            const Vec3d at{double(int16_t(p[8] | (p[9] << 8))) * 16.0, double(int16_t(p[10] | (p[11] << 8))) * 16.0,
                           double(int16_t(p[12] | (p[13] << 8))) * 4.0};
            e.position = (p[3] & 0x40) ? nullptr : &at;
            e.direction = Vec3{FuzzAIEvent_Float(p + 14), float(int8_t(p[18])), float(int8_t(p[19]))};
            e.source = tasks[p[3] & 3];
            e.object = tasks[(p[3] >> 2) & 3];
            std::memcpy(e.extra, p + 4, sizeof(e.extra) < 20 ? sizeof(e.extra) : 20);
            switch ((p[3] >> 4) & 3) {
                case 0: HumanAI_SendEvent(self, &e); break;
                case 1: HumanAI_SendEventToAll(&e); break;
                default: HumanAI_SendEvent(&ai->task, &e); break;
            }
            FuzzAIEvent_Check(ai);
            const uint8_t act = p[20];
            if ((act & 0x0F) == 1 && doomed != nullptr) {
                Task_Delete(doomed);  // its events wait with emptied references
                doomed = nullptr;
            }
            if ((act & 0x30) == 0x10) HumanAI_ProcessEvents(ai);
            if ((act & 0xC0) == 0x40) HumanAI_SendIdleEvent(ai);
            if ((act & 0xC0) == 0x80) HumanAI_RunSyntheticEvent(ai, p[21] % AIEVENT_CODES, int8_t(p[22]));
            if ((act & 0x0F) == 2) HumanAI_DropEvents(ai, int32_t(p[23]) - 2);
            FuzzAIEvent_Check(ai);
        }
        HumanAI_ProcessEvents(ai);
        FuzzAIEvent_Check(ai);
        HumanAI_FlushEvents(ai);
        if (List_Count(&ai->events.freeList) != HUMANAI_QUEUED_EVENTS) FuzzAIEvent_Fail("entries left queued");
        if (doomed != nullptr) Task_Delete(doomed);
        // What a seen gunshot put in the detector is the detector's: cleared for the next input.
        AIDetection_ClearDetector(&ai->detector);
        ai->nIgnoreVisibilityFactorTimer = 0;
        HumanSoldier* s = fuzzaievent_other;
        s->abSeenDeadBySquadBitField0 = 0;
        s->abSeenDeadBySquadBitField1 = 0;
        HumanAI_ClearSentEvents();
    } catch (const tv::FatalCaught&) {
        FuzzAIEvent_Fail("fatal error");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
