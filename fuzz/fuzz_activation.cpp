// Fuzz entry: the player's use of objects with random answers and fields.
// The program starts once through its own start-up lists in a private folder
// with the sample weapons and the common package; the player is made once
// and each input starts him afresh (every activity ended, both machines at
// their start, at rest on the spot, keys up; a player who died is made
// anew). Each input makes a few usable objects whose fields (a switch, a
// door's lock and opening, a ladder's rung count, a fence's switches, a
// wire's two ends) and whose GetActivate answers (a test object answering
// any 32-bit value) come from the input, then drives the player for up to
// 24 steps: in each, the input chooses the object used, whether the activate
// key was down in the last step and now, and whether the climbs' end flags
// are raised, before the player's own update runs. 24 steps reach every
// end: the climbs end on the raised flags, a wire's ends and slope come from
// the input (a steep short wire is left within a few steps), the key's edges
// are the input's. No input may end the program; both machines stay in their
// tables, the player's place stays finite, an activity in progress keeps its
// object, and nothing is left behind.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/param.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_weapons_support.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/playeractivation.h"
#include "objects/levelobjects.h"
#include "world/editrigidobj.h"
#include "world/objmessages.h"
#include "fuzz_live.h"

namespace {

constexpr int FUZZACT_STEPS = 24;
constexpr int FUZZACT_OBJECTS = 6;
QTask* fuzzact_level = nullptr;
HumanPlayer* fuzzact_player = nullptr;
uint16_t fuzzact_answerType = QTASK_TYPE_UNDEFINED;
int32_t fuzzact_answer = 0;

void FuzzAct_Answer(QTask*, void* data) { *static_cast<int32_t*>(data) = fuzzact_answer; }

void FuzzAct_Start() {
    fuzzact_level = fuzzweapons::StartBodies("tv_fuzz_activation");
    fuzzact_answerType = TaskType_Create(0, sizeof(QTask), "FuzzActAnswering", QTask_GetTypeID());
    TaskType_SetHandler(fuzzact_answerType, ObjMsg_GetGetActivateEvent(), FuzzAct_Answer);
}

// Input bytes read in order, wrapping; an empty input reads zeros.
struct FuzzActReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return size == 0 ? 0 : data[at++ % size]; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int k = 0; k < 4; k++) w = (w << 8) | Byte();
        return w;
    }
    // A coordinate: small whole metres mostly, any double at times.
    double Coordinate() {
        const uint8_t kind = Byte();
        if ((kind & 7) != 7) return double(int8_t(Byte())) * 1024.0;
        uint64_t bits = (uint64_t(Word()) << 32) | Word();
        double d = 0.0;
        std::memcpy(&d, &bits, sizeof(d));
        return d;
    }
};

QTask* FuzzAct_Placed(uint16_t type, FuzzActReader* in) {
    QTask* task = Task_Create(type, fuzzact_level, nullptr);
    const Vec3d at{double(int8_t(in->Byte())) * 512.0, double(int8_t(in->Byte())) * 512.0, 0.0};
    const float heading = float(in->Byte()) * 0.0245f;
    if (Door* door = Door_FromTask(task)) {
        door->startPosition = at;
        Matrix_SetRotationZ(&door->OriginalOrientation, heading);
    } else if (Fence* fence = Fence_FromTask(task)) {
        fence->position = at;
        fence->gamma = heading;
    } else {
        EditRigidObj* e = reinterpret_cast<EditRigidObj*>(task);
        e->placedPosition = at;
        Matrix_SetRotationZ(&e->placedOrientation, heading);
    }
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return task;
}

// The objects of one input, their fields from it.
void FuzzAct_MakeObjects(FuzzActReader* in, QTask** objects) {
    objects[0] = Task_Create(fuzzact_answerType, fuzzact_level, nullptr);
    QTask* sw = FuzzAct_Placed(Switch_Type, in);
    reinterpret_cast<Switch*>(sw)->isActive = in->Byte() & 1;
    objects[1] = sw;
    Door* door = reinterpret_cast<Door*>(FuzzAct_Placed(Door_Type, in));
    const uint8_t flags = in->Byte();
    door->isLocked = flags & 1;
    door->isPickable = (flags >> 1) & 1;
    door->isOpen = (flags >> 2) & 1;
    door->isClosed = (flags >> 3) & 1;
    door->isOpenDoor = (flags >> 4) & 1;
    door->vRealPos = float(int8_t(in->Byte())) / 64.0f;
    objects[2] = reinterpret_cast<QTask*>(door);
    Ladder* ladder = reinterpret_cast<Ladder*>(FuzzAct_Placed(Ladder_Type, in));
    ladder->stepCount = int32_t(in->Word());
    objects[3] = reinterpret_cast<QTask*>(ladder);
    Fence* fence = reinterpret_cast<Fence*>(FuzzAct_Placed(Fence_Type, in));
    fence->isClimbable = in->Byte() & 1;
    fence->isElectric = in->Byte() & 1;
    objects[4] = reinterpret_cast<QTask*>(fence);
    Wire* wire = reinterpret_cast<Wire*>(FuzzAct_Placed(Wire_Type, in));
    wire->startPosition = Vec3d{in->Coordinate(), in->Coordinate(), in->Coordinate()};
    wire->stopPosition = Vec3d{in->Coordinate(), in->Coordinate(), in->Coordinate()};
    objects[5] = reinterpret_cast<QTask*>(wire);
}

bool FuzzAct_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/*
FuzzAct_Player: the player every input starts with. Made once (and again
when an input left him dead or gone): making him reads the save slots and
binds his model, dearer than a whole input's steps. Otherwise he is started
afresh: every activity ended and both machines at their start
(HumanPlayer_ResetActions), at the origin facing north at rest, keys up,
no flags of the last input left.
*/
HumanPlayer* FuzzAct_Player() {
    HumanPlayer* p = fuzzact_player;
    if (p != nullptr && (HumanPlayer_GetLocal() != p || p->human.isDead)) {
        if (HumanPlayer_GetLocal() == p) Task_Delete(&p->human.bone.model.base.obj.task);
        p = fuzzact_player = nullptr;
    }
    if (p == nullptr) {
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzact_level, nullptr);
        p = reinterpret_cast<HumanPlayer*>(task);
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        p->human.damage.maxDamage = 100.0f;
        fuzzact_player = p;
        return p;
    }
    Human* h = &p->human;
    HumanPlayer_ResetActions(p);
    const Vec3d origin{0.0, 0.0, 0.0};
    Human_MoveTo(h, &origin);
    Human_SetHeading(h, 0.0f);
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    p->vSlideWireSpeed = 0.0f;
    h->ePose = 0;
    h->State.bStateSignal = 0;
    h->nActivateTime = 0;
    p->isLadderActivateTop = 0;
    p->isSwimming = 0;
    std::memset(h->avChannel, 0, sizeof(h->avChannel));
    std::memset(h->avLastChannel, 0, sizeof(h->avLastChannel));
    return p;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzAct_Start();
        started = true;
    }
    if (size == 0) return 0;
    FuzzActReader in{data, size};
    QTask* objects[FUZZACT_OBJECTS] = {};
    try {
        HumanPlayer* p = FuzzAct_Player();
        QTask* task = &p->human.bone.model.base.obj.task;
        FuzzAct_MakeObjects(&in, objects);
        const StateRecordFn* enter = HumanPlayer_GetEnterTable();
        const StateRecordFn* actionEnter = HumanPlayer_GetActionEnterTable();
        const int steps = 1 + int(size % FUZZACT_STEPS);
        for (int step = 0; step < steps; step++) {
            const uint8_t choice = in.Byte();
            fuzzact_answer = int32_t(in.Word());
            float channels[HUMAN_CHANNELS] = {};
            channels[HPACTIVATION_CHANNEL] = (choice & 0x10) ? 1.0f : 0.0f;
            const float* sent = channels;
            Task_SendEvent(task, Human_GetUpdateEvent(), &sent);
            Human* h = &p->human;
            h->avLastChannel[HPACTIVATION_CHANNEL] = (choice & 0x20) ? 1.0f : 0.0f;
            p->isLadderActivateTop = (choice >> 6) & 1;
            p->isSwimming = (choice >> 7) & 1;
            if ((choice & 7) < FUZZACT_OBJECTS && (choice & 8)) {
                HumanPlayer_ActivateObject(p, objects[choice & 7]);
            }
            const uint8_t ends = in.Byte();
            if (ends & 1) p->isDeInitClimbLadder = 1;
            if (ends & 2) p->isDeInitClimbFence = 1;
            if (ends & 4) HumanPlayer_ResetActions(p);
            if ((ends & 0xF0) == 0xF0) {
                const int32_t id = int32_t(in.Word());
                HumanPlayer_ActivateByLevelId(p, id);
            }
            Task_RunChildren(fuzzact_level);
            RunDelayed_Flush();
            if (HumanPlayer_GetLocal() != p) break;
            const int32_t s = h->State.nStateState, a = p->Action.nStateState;
            if (s < 0 || s >= HUMANPLAYER_STATE_COUNT || enter[s] == nullptr) __builtin_trap();
            if (a < 0 || a >= HUMANPLAYER_ACTION_STATE_COUNT || actionEnter[a] == nullptr) __builtin_trap();
            if (!FuzzAct_Finite(h->bone.model.base.obj.position)) __builtin_trap();
            // A climb in progress holds the object it climbs.
            if ((p->isClimbLadder || p->isClimbFence || p->isClimbWire || p->isSlideWire) &&
                Human_GetActivatedObject(h) == nullptr) {
                __builtin_trap();
            }
        }
        // The player lets go of this input's objects before they go.
        if (HumanPlayer_GetLocal() == p) HumanPlayer_ResetActions(p);
        for (QTask* object : objects) {
            if (object != nullptr) Task_Delete(object);
        }
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
