// Humans: what happens to a soldier that is shot, caught by a blast, struck
// in close combat, dazzled by a flash, killed silently from behind or
// killed: the damage per body part, the hit reactions (kinds 41 and 42), the
// deaths (kinds 43 to 83) with the choice of the death animation, the dead
// body (kind 101), the AI events that tell the other soldiers, the weapons a
// dead soldier drops, the per-type hit tables built from the AI settings,
// and the small services around a body: the shadow answer and the offer to
// be killed silently.
#include "humans/humansoldierhit.h"

#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/qtask.h"
#include "core/random.h"
#include "environment/forest.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "menus/config.h"
#include "menus/actionmenu.h"
#include "render/shadowvolume.h"
#include "weapons/ammotype.h"
#include "weapons/explosion.h"
#include "weapons/flashbang.h"
#include "weapons/gunshot.h"
#include "weapons/humanhit.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

// --- The hit tables -------------------------------------------------------------------------

// Words 1 to 14 of every row, by body part (the multiplier, word 0, comes from the settings).
const int32_t SoldierHitReactions[HUMANBODYPART_COUNT][HUMAN_HIT_REACTION_WORDS] = {
    {87, 121, 122, 123, 71, 72, 73, 136, 137, 138, 149, 150, 151, 152},   // right foot
    {87, 121, 122, 123, 71, 72, 74, 136, 137, 138, 149, 150, 151, 152},   // right lower leg
    {87, 121, 122, 123, 71, 72, 73, 136, 137, 138, 149, 150, 151, 152},   // right upper leg
    {88, 127, 128, 129, 71, 73, 0, 142, 143, 144, -1, -1, -1, -1},        // right hand
    {88, 127, 128, 129, 71, 72, 73, 142, 143, 144, -1, -1, -1, -1},       // right lower arm
    {88, 127, 128, 129, 71, 72, 73, 142, 143, 144, -1, -1, -1, -1},       // right upper arm
    {89, 118, 119, 120, 74, 75, 76, 133, 134, 135, 145, 146, 147, 148},   // left foot
    {89, 118, 119, 120, 74, 75, 76, 133, 134, 135, 145, 146, 147, 148},   // left lower leg
    {89, 118, 119, 120, 74, 75, 76, 133, 134, 135, 145, 146, 147, 148},   // left upper leg
    {90, 124, 125, 126, 74, 75, 76, 139, 140, 141, -1, -1, -1, -1},       // left hand
    {90, 124, 125, 126, 74, 75, 76, 139, 140, 141, -1, -1, -1, -1},       // left lower arm
    {90, 124, 125, 126, 74, 75, 76, 139, 140, 141, -1, -1, -1, -1},       // left upper arm
    {91, 115, 116, 117, 71, 72, 73, 130, 131, 132, -1, -1, -1, -1},       // upper body
    {91, 115, 116, 117, 74, 75, 76, 130, 131, 132, -1, -1, -1, -1},       // chest
    {91, 115, 116, 117, 68, 69, 70, 130, 131, 132, -1, -1, -1, -1},       // back
    {91, 115, 116, 117, 79, 79, 79, 130, 131, 132, 91, 115, 116, 117},    // groin
    {91, 115, 116, 117, 65, 66, 67, 130, 131, 132, -1, -1, -1, -1},       // head
};

HumanHitTable SoldierHitTable[SOLDIER_AI_TYPE_COUNT];

namespace {

// The standing deaths that the counter walks through.
constexpr int32_t soldierhit_deathCycle[SOLDIERHIT_DEATH_CYCLE] = {65, 66, 67, 71, 72, 73, 74, 75, 76, 77, 78};

// Hit sounds and the death voice.
const char* const soldierhit_hitSounds[4] = {"GV_69_03", "GV_70_03", "GV_71_03", "GV_72_03"};
const char* const soldierhit_deathVoices[4] = {"ai_death_1", "ai_death_2", "ai_death_3", "ai_death_4"};

// The weapons a dead rocket soldier leaves: the launcher he switches to.
constexpr const char* SOLDIERHIT_IR_SAM_NAME = "IR SAM";
constexpr const char* SOLDIERHIT_RPG_IR = "WEAPON_ID_RPG_IR";
constexpr const char* SOLDIERHIT_RPG7 = "WEAPON_ID_RPG7";
constexpr const char* SOLDIERHIT_FLASHBANG_ID = "WEAPON_ID_FLASHBANG";

// The kinds that play in the reactions and deaths.
constexpr int32_t SOLDIERHIT_KIND_LOWERBODY = 103;   // the legs while the upper body reacts
constexpr int32_t SOLDIERHIT_KIND_UPPER_READY = 102; // the upper body's stance during a leg reaction
constexpr int32_t SOLDIERHIT_KIND_DIE_FLYING = 64;
constexpr int32_t SOLDIERHIT_KIND_DIE_BACKSHOT = 68;
constexpr int32_t SOLDIERHIT_KIND_DIE_STANDING = 71;
constexpr int32_t SOLDIERHIT_KIND_DIE_FRONT_BLAST = 80;
constexpr int32_t SOLDIERHIT_KIND_DIE_FRONT_BLAST2 = 81;
constexpr int32_t SOLDIERHIT_KIND_DIE_BACK_BLAST = 82;
constexpr int32_t SOLDIERHIT_KIND_DIE_KNEELING = 55;
constexpr int32_t SOLDIERHIT_KNEELING_DEATHS = 6;     // kinds 55..60
constexpr int32_t SOLDIERHIT_KIND_DIE_LYING = 45;
constexpr int32_t SOLDIERHIT_KIND_LYING_DEATH_ANIM = 43;
constexpr int32_t SOLDIERHIT_CAMERA_DEAD = 3;


int32_t soldierhit_deathCounter = 0;
SoldierHitStats soldierhit_stats{0, 0, 0, -1};

// --- Small helpers ------------------------------------------------------------------------------

inline const Matrix33& SoldierHit_Orientation(HumanSoldier* soldier) { return soldier->human.bone.model.orientation; }
inline Vec3 SoldierHit_Forward(HumanSoldier* soldier) {
    const float* m = SoldierHit_Orientation(soldier).m;
    return {m[1], m[4], m[7]};
}
inline Vec3 SoldierHit_Side(HumanSoldier* soldier) {
    const float* m = SoldierHit_Orientation(soldier).m;
    return {m[0], m[3], m[6]};
}
inline HumanView* SoldierHit_View(HumanSoldier* soldier) {
    return reinterpret_cast<HumanView*>(soldier->human.pHumanView);
}
inline void SoldierHit_Raise(HumanSoldier* soldier, uint32_t bits) {
    soldier->human.State.bStateSignal = static_cast<int32_t>(HumanSoldier_Signals(soldier) | bits);
}
inline float SoldierHit_Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float SoldierHit_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline RandomState* SoldierHit_Random() { return Game_GetLevelRandom(); }
inline uint32_t SoldierHit_RandomRange(uint32_t n) {
    RandomState* random = SoldierHit_Random();
    return random != nullptr ? Random_Range(random, n) : 0;
}
inline double SoldierHit_RandomFraction() {
    RandomState* random = SoldierHit_Random();
    return random != nullptr ? Random_Fraction(random) : 0.0;
}

// Adds a body to the game's list of dead bodies, once (a full list keeps what it has).
void SoldierHit_ListDeadBody(QTask* body) {
    QTaskList* list = HumanSoldier_GetDeadBodies();
    if (list != nullptr && !QTaskList_Find(list, body, nullptr) && list->count < list->capacity) {
        QTaskList_Add(list, body);
    }
}

// Stationary: no movement of its own from the animation or the states.
void SoldierHit_Stationary(HumanSoldier* soldier) {
    soldier->human.isDisableDeltaTranslation = 1;
    soldier->human.tDeltaTranslation = {0.0f, 0.0f, 0.0f};
}

// The soldier's hit-table row of a part, or the plain reaction words when it has no table.
const int32_t* SoldierHit_Reactions(HumanSoldier* soldier, int32_t part) {
    if (part < 0 || part >= HUMANBODYPART_COUNT) {
        part = HUMANBODYPART_CHEST;
    }
    const HumanHitRow* row = HumanHit_GetHitTableRow(&soldier->human.damage, part);
    if (row != nullptr && row->reactions[0] != 0) {
        return row->reactions;
    }
    return SoldierHitReactions[part];
}

// The weapon animation class of a weapon type (-1 without one).
int32_t SoldierHit_ClassOf(const WeaponType* weapon) { return weapon != nullptr ? weapon->weaponClass : -1; }

// An AI event with the soldier's usual fields.
AIEvent SoldierHit_Event(int32_t type, int32_t team, int32_t flags, float range, const Vec3d* position,
                         const Vec3& direction, QTask* source) {
    AIEvent e{};
    e.type = type;
    e.team = team;
    e.flags = flags;
    e.range = range;
    e.position = position;
    e.direction = direction;
    e.source = source;
    return e;
}

// Sends one of the "ByYou" events (HumanHitByYou, HumanKilledByYou) to the shooter.
void SoldierHit_TellShooter(QTask* shooter, uint16_t event, HumanSoldier* soldier) {
    if (shooter == nullptr || event >= QTASK_MAX_EVENTS) {
        return;
    }
    HumanVictimData victim{HumanSoldier_TaskOf(soldier)};
    Task_SendEvent(shooter, event, &victim);
}

// The hit sound (one of four, throttled by the human's own timer) and the HIT signal.
void SoldierHit_Wounded(HumanSoldier* soldier) {
    soldierhit_stats.hitSounds++;
    Human_PlayHitSound(&soldier->human, soldierhit_hitSounds, 4);
    SoldierHit_Raise(soldier, SOLDIER_SIGNAL_HIT);
}

// The death voice through the soldier's brain (its voice timer limits it).
void SoldierHit_DeathVoice(HumanSoldier* soldier) {
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr) {
        return;
    }
    soldierhit_stats.deathVoices++;
    HumanAI_PlayRandomVoice(brain, soldierhit_deathVoices, 4);
}

// Adds an amount to a part, the total and the damage since the load.
void SoldierHit_AddDamage(HumanSoldier* soldier, int32_t part, float amount) {
    soldier->human.damage.parts[part].damage += amount;
    soldier->human.damage.damage += amount;
    soldier->vHitDamageSinceLoad += amount;
}

// Stops a firing weapon: the firing state cleared and the first fire type released.
void SoldierHit_TriggerOff(HumanSoldier* soldier) {
    WeaponHandler* handler = soldier->human.pWeaponHandler;
    if (handler != nullptr && handler->firingState != WEAPONSTATE_IDLE) {
        WeaponHandler_SetReleasePending(handler, 0);
    }
}

// The main animation controller's flags.
void SoldierHit_MainFlags(HumanSoldier* soldier, uint32_t set, uint32_t clear) {
    AnimController* main = soldier->human.anim.pMainAnimController;
    if (main != nullptr) {
        main->head.flags = (main->head.flags | set) & ~clear;
    }
}

void SoldierHit_DyingUpdate(StateRecord* record, QTask* task);

// Whether a node lies in a sector (an indoor node).
bool SoldierHit_NodeIndoors(const GraphNodeRecord* node) { return node != nullptr && node->sector != nullptr; }

// Indoors: no brain, a brain without a graph, or a node of a sector underfoot
// (either of the two nodes while the brain walks between them).
bool SoldierHit_IsIndoors(HumanSoldier* soldier) {
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr || brain->pGraph == nullptr) {
        return true;
    }
    if (brain->nWalkNodeFlag != 0) {
        return SoldierHit_NodeIndoors(brain->apWalkNode[0]) || SoldierHit_NodeIndoors(brain->apWalkNode[1]);
    }
    return SoldierHit_NodeIndoors(brain->pCurrentNode);
}
void SoldierHit_DeadUpdate(StateRecord* record, QTask* task);

// Plays a kind on the main body and notes it for the tools.
void SoldierHit_PlayDeath(HumanSoldier* soldier, int32_t kind) {
    HumanAnim_PlayWeaponAnim(kind, &soldier->human, 0.0f, 0.0f);
    soldierhit_stats.lastDeathKind = kind;
}

// What every death family does first: the weapon stops and is dropped, the
// body joins the list of dead bodies, the camera follows the body, the view
// stops turning, the body stands still and runs the dying update.
void SoldierHit_BeginDeath(HumanSoldier* soldier) {
    SoldierHit_TriggerOff(soldier);
    HumanSoldier_PrepareWeaponsForDeath(soldier);
    SoldierHit_ListDeadBody(HumanSoldier_TaskOf(soldier));
    soldier->human.eHumanCameraMode = SOLDIERHIT_CAMERA_DEAD;
    if (HumanView* view = SoldierHit_View(soldier)) {
        view->isLockOrientation = 1;
    }
    soldier->human.isRotateUpperBody = 0;
    SoldierHit_Stationary(soldier);
    StateRecord_SetHandler(&soldier->human.State, SoldierHit_DyingUpdate);
}

// --- Hit reaction, kind 41 ------------------------------------------------------------------------

/*
SoldierHit_ReactionFullUpdate: the legs react with the whole body; the
upper body holds its ready stance, which starts again when it ends.
*/
void SoldierHit_ReactionFullUpdate(StateRecord* record, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const uint32_t signal = static_cast<uint32_t>(record->bStateSignal);
    if ((signal & SOLDIER_SIGNAL_GROUND) == 0) {
        HumanAnim_ReleaseUpperBody(&s->human, 0.0f);
        HumanSoldier_SetState(s, SOLDIERKIND_FALL);
    } else if ((signal & SOLDIER_SIGNAL_KILLED) != 0) {
        HumanAnim_ReleaseUpperBody(&s->human, 0.0f);
        HumanSoldier_SetState(s, s->human.ePose == 1 ? SOLDIERHIT_KIND_DIE_KNEELING : SOLDIERHIT_KIND_DIE_STANDING);
    } else if ((signal & SOLDIER_SIGNAL_HIT) != 0) {
        s->human.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, SOLDIERKIND_HIT);
    } else if ((signal & SOLDIER_SIGNAL_DONE) != 0) {
        s->human.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, (signal & SOLDIER_SIGNAL_CROUCH) != 0 ? SOLDIERKIND_KNEEL : SOLDIERKIND_STAND);
    } else if ((signal & SOLDIER_SIGNAL_UPDONE) != 0) {
        HumanAnim_BlendWeaponAnim(SOLDIERHIT_KIND_UPPER_READY, &s->human, 0.0f, 0.0f);
    }
}

/*
SoldierHit_ReactionUpperUpdate: the upper body reacts over the legs' pose;
the reaction ends with the upper-body animation.
*/
void SoldierHit_ReactionUpperUpdate(StateRecord* record, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const uint32_t signal = static_cast<uint32_t>(record->bStateSignal);
    if ((signal & SOLDIER_SIGNAL_GROUND) == 0) {
        HumanSoldier_SetState(s, SOLDIERKIND_FALL);
    } else if ((signal & SOLDIER_SIGNAL_KILLED) != 0) {
        HumanAnim_ReleaseUpperBody(&s->human, 0.0f);
        HumanSoldier_SetState(s, s->human.ePose == 1 ? SOLDIERHIT_KIND_DIE_KNEELING : SOLDIERHIT_KIND_DIE_STANDING);
    } else if ((signal & SOLDIER_SIGNAL_HIT) != 0) {
        s->human.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, SOLDIERKIND_HIT);
    } else if ((signal & SOLDIER_SIGNAL_UPDONE) != 0) {
        s->human.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, (signal & SOLDIER_SIGNAL_CROUCH) != 0 ? SOLDIERKIND_KNEEL : SOLDIERKIND_STAND);
    }
}

/*
SoldierHit_ReactionEnter (kind 41): the reaction of the part hit last. The
first hit that finds the damage since the load at the heavy threshold
plays the heavy reaction once; every other hit one of three normal ones. A
leg hit while kneeling keeps the kneeling pose. Arms, trunk and head react
on the upper body, the legs with the whole body.
*/
void SoldierHit_ReactionEnter(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    HumanSoldier_DropFullBody(s);
    const int32_t part = h->damage.lastHitBodyPart;
    const int32_t* words = SoldierHit_Reactions(s, part);
    const uint32_t r = SoldierHit_RandomRange(3);
    const bool leg = HumanSoldierHit_IsLegPart(part);
    const bool kneeling = h->ePose == 1;
    int32_t kind;
    if (s->vHitDamageSinceLoad >= s->vHeavyHitThreshold && !s->isHeavyHitUsed) {
        s->isHeavyHitUsed = 1;
        kind = (leg && kneeling) ? words[10] : words[0];
    } else {
        kind = (leg && kneeling) ? int32_t(SOLDIERKIND_KNEEL) : words[1 + r];
    }
    if (kind < 0 || kind >= SOLDIER_KIND_COUNT) {
        kind = SOLDIERKIND_STAND;   // an edited table never plays outside the kinds
    }
    if (!leg) {
        if (h->ePose == 0) {
            HumanAnim_PlayWeaponAnim(SOLDIERHIT_KIND_LOWERBODY, h, 0.0f, 0.0f);
        }
        HumanAnim_BlendWeaponAnim(kind, h, 0.0f, 0.0f);
        StateRecord_SetHandler(&h->State, SoldierHit_ReactionUpperUpdate);
    } else {
        HumanAnim_PlayWeaponAnim(kind, h, 0.0f, 0.0f);
        HumanAnim_BlendWeaponAnim(SOLDIERHIT_KIND_UPPER_READY, h, 0.0f, 0.0f);
        StateRecord_SetHandler(&h->State, SoldierHit_ReactionFullUpdate);
    }
    h->isRotateUpperBody = 0;
    SoldierHit_Stationary(s);
}

// --- Lying hit, kind 42 ---------------------------------------------------------------------------

void SoldierHit_LyingHitUpdate(StateRecord* record, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const uint32_t signal = static_cast<uint32_t>(record->bStateSignal);
    if ((signal & SOLDIER_SIGNAL_GROUND) == 0) {
        HumanSoldier_SetState(s, SOLDIERKIND_FALL);
        return;
    }
    if ((signal & SOLDIER_SIGNAL_KILLED) != 0) {
        HumanSoldier_SetState(s, SOLDIERHIT_KIND_DIE_LYING);
        return;
    }
    if (s->nLieHitSteps < SOLDIERHIT_LIE_HIT_STEPS) {
        s->nLieHitSteps++;
    } else if ((signal & SOLDIER_SIGNAL_HIT) != 0) {
        HumanSoldier_SetState(s, SOLDIERKIND_LIE_HIT);
        return;
    }
    if ((signal & SOLDIER_SIGNAL_DONE) != 0) {
        s->human.isRotateUpperBody = 1;
        HumanSoldier_SetState(s, SOLDIERKIND_LIE);
    }
}

/*
SoldierHit_LyingHitEnter (kind 42): the lying body flinches; further hits
are not seen for its first 20 updates.
*/
void SoldierHit_LyingHitEnter(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    s->human.ePose = 0;
    s->nLieHitSteps = 0;
    HumanAnim_PlayWeaponAnim(SOLDIERKIND_LIE_HIT, &s->human, 0.0f, 0.0f);
    s->human.isRotateUpperBody = 0;
    SoldierHit_Stationary(s);
    StateRecord_SetHandler(&s->human.State, SoldierHit_LyingHitUpdate);
}

// --- Deaths -----------------------------------------------------------------------------------

/*
SoldierHit_DyingUpdate: the death animation runs; when it ends the body
lies and the AI hears it fall.
*/
void SoldierHit_DyingUpdate(StateRecord* record, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    s->eDyingStage = SOLDIER_DYING_ANIMATING;
    if (!HumanSoldier_HasSignal(record, SOLDIER_SIGNAL_DONE)) {
        return;
    }
    StateRecord_SetHandler(record, SoldierHit_DeadUpdate);
    AIEvent e = SoldierHit_Event(AIEVENT_GROUNDIMPACT, -1, SOLDIERHIT_FLAGS_GROUNDIMPACT,
                                 SOLDIERHIT_GROUNDIMPACT_RANGE, &HumanSoldier_PositionOf(s), {0.0f, 0.0f, 0.0f}, task);
    HumanAI_SendEventToAll(&e);
}

// SoldierHit_DeadUpdate: a body on the ground; dead for good once it has settled.
void SoldierHit_DeadUpdate(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    s->human.ePose = 2;
    s->human.isDeathAnimationDone = 1;
    if (s->human.isBodySettled) {
        s->eDyingStage = SOLDIER_DYING_DEAD;
    }
}

// Adds a push along the direction and upward to the body's speed.
void SoldierHit_Push(HumanSoldier* soldier, const Vec3& direction, float along, float up) {
    Vec3& speed = soldier->human.tSpeed;
    speed.x += direction.x * along;
    speed.y += direction.y * along;
    speed.z += direction.z * along + up;
}

// The body of a death once its animation plays: standing and kneeling deaths
// take the whole body without root motion over a low step height; a lying
// death stays flat on the ground (no step up at all).
void SoldierHit_SettleDeath(HumanSoldier* s, bool fullBody) {
    Human* h = &s->human;
    if (!fullBody) {
        h->stepHeight = 0.0f;
        return;
    }
    HumanSoldier_SetFullBody(s);
    h->stepHeight = SOLDIERHIT_DEATH_STEP_HEIGHT;
    SoldierHit_MainFlags(s, ANIMCONTROLLER_NOROOTMOTION, 0);
}

/*
SoldierHit_StandingDeathEnter (kinds 64 to 83): the animation by the cause
of death. Blasts and shotguns throw the body away from where they came
from; a heavy rifle hit from the front on the trunk or head may send it
flying; other deaths walk the shared cycle of eleven animations (head hits
its first three), rifles and pistols adding a small push.
*/
void SoldierHit_StandingDeathEnter(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    SoldierHit_BeginDeath(s);
    Vec3& dir = h->killDirection;
    const float length = SoldierHit_Length(dir);
    if (length > 0.0f && std::isfinite(length)) {
        dir = {dir.x / length, dir.y / length, dir.z / length};
    } else {
        dir = {0.0f, 0.0f, 0.0f};
    }
    const int32_t part = h->damage.lastHitBodyPart;
    int32_t kind;
    switch (s->eDeathCause) {
    case SOLDIER_DEATH_EXPLOSION: {
        const uint32_t r = SoldierHit_RandomRange(10);
        if (HumanSoldier_IsBlastFromFront(&dir, s)) {
            kind = r > 4 ? SOLDIERHIT_KIND_DIE_FRONT_BLAST2 : SOLDIERHIT_KIND_DIE_FRONT_BLAST;
        } else {
            kind = SOLDIERHIT_KIND_DIE_BACK_BLAST;
        }
        SoldierHit_Push(s, dir, SOLDIERHIT_BLAST_PUSH, SOLDIERHIT_BLAST_LIFT);
        break;
    }
    case SOLDIER_DEATH_SHOTGUN:
        kind = HumanSoldier_IsBlastFromFront(&dir, s) ? SOLDIERHIT_KIND_DIE_FRONT_BLAST2 : SOLDIERHIT_KIND_DIE_BACKSHOT;
        SoldierHit_Push(s, dir, SOLDIERHIT_BLAST_PUSH, SOLDIERHIT_BLAST_LIFT);
        break;
    default:
        if (s->eDeathCause == SOLDIER_DEATH_RIFLE &&
            (part == HUMANBODYPART_UPPER_BODY || part == HUMANBODYPART_CHEST || part == HUMANBODYPART_HEAD) &&
            HumanSoldier_IsBlastFromFront(&dir, s) && SoldierHit_RandomFraction() < SOLDIERHIT_FLYING_CHANCE &&
            s->vDeathHitAmount > SOLDIERHIT_FLYING_AMOUNT) {
            kind = SOLDIERHIT_KIND_DIE_FLYING;
            SoldierHit_Push(s, dir, SOLDIERHIT_FLYING_PUSH, SOLDIERHIT_FLYING_LIFT);
            break;
        }
        int32_t c = soldierhit_deathCounter;
        if (c < 0 || c >= SOLDIERHIT_DEATH_CYCLE) {
            c = 0;
        }
        kind = part == HUMANBODYPART_HEAD ? soldierhit_deathCycle[c % 3] : soldierhit_deathCycle[c];
        if (s->eDeathCause == SOLDIER_DEATH_RIFLE) {
            SoldierHit_Push(s, dir, SOLDIERHIT_RIFLE_PUSH, SOLDIERHIT_SHOT_LIFT);
        } else if (s->eDeathCause == SOLDIER_DEATH_PISTOL) {
            SoldierHit_Push(s, dir, SOLDIERHIT_PISTOL_PUSH, SOLDIERHIT_SHOT_LIFT);
        }
        soldierhit_deathCounter = (c + 1) % SOLDIERHIT_DEATH_CYCLE;
        break;
    }
    SoldierHit_PlayDeath(s, kind);
    SoldierHit_MainFlags(s, 0, ANIMCONTROLLER_LOOP);
    h->isLockOrientation = 0;
    SoldierHit_SettleDeath(s, true);
}

// A death from a low pose: the pose kept, the body facing where it fell.
void SoldierHit_LowDeath(QTask* task, int32_t pose, int32_t kind) {
    HumanSoldier* s = HumanSoldier_Of(task);
    SoldierHit_BeginDeath(s);
    s->human.ePose = pose;
    SoldierHit_PlayDeath(s, kind);
    s->human.isLockOrientation = 1;
    SoldierHit_SettleDeath(s, pose != 2);
}

// SoldierHit_KneelingDeathEnter (kinds 49 to 63): one of six kneeling deaths at random.
void SoldierHit_KneelingDeathEnter(StateRecord*, QTask* task) {
    SoldierHit_LowDeath(task, 1, SOLDIERHIT_KIND_DIE_KNEELING + int32_t(SoldierHit_RandomRange(SOLDIERHIT_KNEELING_DEATHS)));
}

// SoldierHit_LyingDeathEnter (kinds 43 to 48): the one lying death.
void SoldierHit_LyingDeathEnter(StateRecord*, QTask* task) { SoldierHit_LowDeath(task, 2, SOLDIERHIT_KIND_LYING_DEATH_ANIM); }

/*
SoldierHit_DeadEnter (kind 101): a dead body brought back by a saved state
or left by a silent kill: its last death animation held at its last frame.
*/
void SoldierHit_DeadEnter(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    SoldierHit_ListDeadBody(task);
    h->ePose = 0;
    int32_t kind = h->anim.nMainAnimKind;
    if (kind < 0 || kind >= SOLDIER_KIND_COUNT) {
        kind = SOLDIERKIND_DEAD;   // a saved state that names no kind lies down
    }
    HumanAnim_PlayWeaponAnimAtEnd(kind, h, 0.0f);
    h->eHumanCameraMode = SOLDIERHIT_CAMERA_DEAD;
    if (HumanView* view = SoldierHit_View(s)) {
        view->isLockOrientation = 1;
    }
    h->isLockOrientation = 1;
    h->isRotateUpperBody = 0;
    h->isDisableDeltaTranslation = 0;
    StateRecord_SetHandler(&h->State, SoldierHit_DyingUpdate);
}

// --- Silent kill, kind 40 ----------------------------------------------------------------------

void SoldierHit_SilentKillUpdate(StateRecord* record, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const AnimController* main = s->human.anim.pMainAnimController;
    if (main != nullptr && main->position > SOLDIERHIT_SILENT_KILL_SETTLE_TICKS) {
        s->human.isBodySettled = 0;
    }
    if (HumanSoldier_HasSignal(record, SOLDIER_SIGNAL_DONE)) {
        HumanSoldier_SetState(s, SOLDIERKIND_DEAD);
    }
}

/*
SoldierHit_SilentKillEnter (kind 40): the player's silent kill from behind:
dead at once, no dying stage, no blood pool; the weapons drop.
*/
void SoldierHit_SilentKillEnter(StateRecord* record, QTask* task) {
    (void)record;
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    HumanAnim_PlayWeaponAnim(SOLDIERKIND_SILENT_KILL_VICTIM, h, 0.0f, 0.0f);
    h->damage.damage = h->damage.maxDamage;
    h->isLockOrientation = 1;
    h->isRotateUpperBody = 0;
    h->isDisableDeltaTranslation = 0;
    h->deadBodyPush = {0.0f, 0.0f, 0.0f};
    s->eDyingStage = SOLDIER_DYING_DEAD;
    h->isBodySettled = 1;
    h->shadowOverride = 1;
    h->isDead = 1;
    SoldierHit_TriggerOff(s);
    HumanSoldier_PrepareWeaponsForDeath(s);
    SoldierHit_ListDeadBody(task);
    HumanSoldier_SetFullBody(s);
    StateRecord_SetHandler(&h->State, SoldierHit_SilentKillUpdate);
}

}  // namespace

// --- Tables, lists and counters ------------------------------------------------------------------

bool HumanSoldierHit_IsLegPart(int32_t part) {
    switch (part) {
    case HUMANBODYPART_RIGHT_FOOT:
    case HUMANBODYPART_RIGHT_LOWER_LEG:
    case HUMANBODYPART_RIGHT_UPPER_LEG:
    case HUMANBODYPART_LEFT_FOOT:
    case HUMANBODYPART_LEFT_LOWER_LEG:
    case HUMANBODYPART_LEFT_UPPER_LEG:
        return true;
    default:
        return false;
    }
}

int32_t HumanSoldierHit_CauseOfClass(int32_t weaponClass) {
    switch (weaponClass) {
    case WEAPONTYPE_GUN:
        return SOLDIER_DEATH_RIFLE;
    case WEAPONTYPE_PISTOL:
        return SOLDIER_DEATH_PISTOL;
    case WEAPONTYPE_SHOTGUN:
        return SOLDIER_DEATH_SHOTGUN;
    default:
        return SOLDIER_DEATH_OTHER;
    }
}

int32_t HumanSoldierHit_GetDeathCounter() { return soldierhit_deathCounter; }

void HumanSoldierHit_SetDeathCounter(int32_t value) {
    soldierhit_deathCounter = value >= 0 && value < SOLDIERHIT_DEATH_CYCLE ? value : 0;
}

const SoldierHitStats* HumanSoldierHit_GetStats() { return &soldierhit_stats; }

void HumanSoldierHit_ResetStats() { soldierhit_stats = SoldierHitStats{0, 0, 0, -1}; }

/*
HumanSoldierHit_FillStates: the enter handlers of the hit reaction, the
lying hit, the three death families, the dead body and the silent kill.
*/
void HumanSoldierHit_FillStates(StateRecordFn* enter) {
    enter[SOLDIERKIND_SILENT_KILL_VICTIM] = SoldierHit_SilentKillEnter;
    enter[SOLDIERKIND_HIT] = SoldierHit_ReactionEnter;
    enter[SOLDIERKIND_LIE_HIT] = SoldierHit_LyingHitEnter;
    for (int32_t k = SOLDIERKIND_DIE_LYING_FIRST; k <= SOLDIERKIND_DIE_LYING_LAST; k++) {
        enter[k] = SoldierHit_LyingDeathEnter;
    }
    for (int32_t k = SOLDIERKIND_DIE_KNEELING_FIRST; k <= SOLDIERKIND_DIE_KNEELING_LAST; k++) {
        enter[k] = SoldierHit_KneelingDeathEnter;
    }
    for (int32_t k = SOLDIERKIND_DIE_STANDING_FIRST; k <= SOLDIERKIND_DIE_STANDING_LAST; k++) {
        enter[k] = SoldierHit_StandingDeathEnter;
    }
    enter[SOLDIERKIND_DEAD] = SoldierHit_DeadEnter;
}

/*
HumanAIConfig_BuildHitTable: one block per AI type from its base settings
item: each part's multiplier and the reaction words; a block whose item is
missing stays zero.
*/
void HumanAIConfig_BuildHitTable() {
    for (int32_t type = 0; type < SOLDIER_AI_TYPE_COUNT; type++) {
        HumanHitTable& block = SoldierHitTable[type];
        block = HumanHitTable{};
        const HumanAIConfigItem* item = HumanAIConfig_GetBaseItem(type);
        if (item == nullptr) {
            continue;
        }
        for (int32_t part = 0; part < HUMANBODYPART_COUNT; part++) {
            block.rows[part].multiplier = item->values.damageMultipliers[part];
            std::memcpy(block.rows[part].reactions, SoldierHitReactions[part], sizeof(block.rows[part].reactions));
        }
    }
}

// HumanSoldier_GetHitTable: the block a soldier of an AI type points at after a level load.
const HumanHitTable* HumanSoldier_GetHitTable(int32_t aiType) {
    if (aiType < 0 || aiType >= SOLDIER_AI_TYPE_COUNT) {
        return nullptr;
    }
    return &SoldierHitTable[aiType];
}

// --- Handlers -------------------------------------------------------------------------------------

/*
HumanSoldier_WeaponHitHandler: a bullet or a blade. The shooter hears of
its hit while the body still falls; a dead soldier takes nothing more; with
a brain, friends' shots and an invulnerable soldier take nothing, not even
blood. The part hit takes the damage (a blade and, with the brain's flag,
head and groin unmultiplied); the AI hears of a wound or of the death.
*/
void HumanSoldier_WeaponHitHandler(QTask* task, void* data) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (hit == nullptr || hit->trace == nullptr) {
        return;
    }
    if (hit->shooter != nullptr && hit->ammo != nullptr && hit->ammo->accuracyScore && !h->isDeathAnimationDone) {
        SoldierHit_TellShooter(hit->shooter, Human_GetHitByYouEvent(), s);
    }
    if (h->isDead) {
        return;
    }
    QTask* brain = h->pHumanAI;
    if (brain != nullptr) {
        if (Human_IsHuman(hit->shooter) && Human_GetTeam(reinterpret_cast<Human*>(hit->shooter)) == h->Team) {
            return;
        }
        if (HumanAI_IsInvulnerable(brain)) {
            return;
        }
    }
    if (!std::isfinite(hit->damage)) {
        return;   // a broken shot changes nothing
    }
    Vec3 direction = hit->direction;
    const Vec3d point = hit->trace->point;
    int32_t part = Human_GetHitZone(task, &direction, hit->trace);
    if (part < 0 || part >= HUMANBODYPART_COUNT) {
        part = HUMANBODYPART_UPPER_BODY;
    }
    h->damage.lastHitBodyPart = part;
    const int32_t weaponClass = SoldierHit_ClassOf(hit->weapon);
    float amount = hit->damage;
    HumanAI* record = HumanSoldier_BrainOf(s);
    const bool fullHead =
        (part == HUMANBODYPART_GROIN || part == HUMANBODYPART_HEAD) && record != nullptr && record->isFullHeadDamage;
    if (weaponClass != WEAPONTYPE_KNIFE && !fullHead) {
        amount *= h->damage.parts[part].multiplier;
    }
    SoldierHit_AddDamage(s, part, amount);
    // A blade leaves no wound decal of its own: the blood below is all it shows.
    soldierhit_stats.bloodSpawned++;
    Human_SpawnBloodEffects(&h->damage, &direction, &point, task);

    const Vec3d& at = HumanSoldier_PositionOf(s);
    if (h->damage.damage < h->damage.maxDamage) {
        SoldierHit_Wounded(s);
        Vec3 toward;
        if (hit->shooter != nullptr && TaskType_IsA(hit->shooter->type, QObj_GetTypeID())) {
            const Vec3d& from = reinterpret_cast<QObj*>(hit->shooter)->position;
            toward = {float(from.x - at.x), float(from.y - at.y), float(from.z - at.z)};
        } else {
            toward = {float(point.x - at.x), float(point.y - at.y), float(point.z - at.z)};
        }
        AIEvent e = SoldierHit_Event(AIEVENT_TAKINGDAMAGE, h->Team, SOLDIERHIT_FLAGS_TAKINGDAMAGE,
                                     SOLDIERHIT_TAKINGDAMAGE_RANGE, &point, toward, task);
        HumanAI_SendEventToAll(&e);
        e.type = AIEVENT_FRIENDLY_DAMAGE_SEEN;
        e.flags = SOLDIERHIT_FLAGS_FRIENDLY;
        e.range = SOLDIERHIT_FRIENDLY_RANGE;
        HumanAI_SendEventToAll(&e);
        e.type = AIEVENT_WOUNDED_CRY;
        e.flags = SOLDIERHIT_FLAGS_CRY;
        e.range = SOLDIERHIT_WOUNDED_CRY_RANGE;
        HumanAI_SendEventToAll(&e);
        SoldierHit_DeathVoice(s);
        return;
    }

    SoldierHit_TellShooter(hit->shooter, Human_GetKilledByYouEvent(), s);
    Vec3 toward{0.0f, 0.0f, 0.0f};
    if (hit->shooter != nullptr && TaskType_IsA(hit->shooter->type, QObj_GetTypeID())) {
        const Vec3d& from = reinterpret_cast<QObj*>(hit->shooter)->position;
        toward = {float(from.x - at.x), float(from.y - at.y), float(from.z - at.z)};
    }
    AIEvent e = SoldierHit_Event(AIEVENT_FRIENDLY_DYING, h->Team, SOLDIERHIT_FLAGS_FRIENDLY,
                                 SOLDIERHIT_FRIENDLY_RANGE, &at, toward, task);
    HumanAI_SendEventToAll(&e);
    const bool cry = amount < h->damage.maxDamage;
    if (cry) {
        AIEvent c = SoldierHit_Event(AIEVENT_DEATH_CRY, -1, SOLDIERHIT_FLAGS_CRY,
                                     SOLDIERHIT_DEATH_CRY_RANGE, &at, toward, task);
        HumanAI_SendEventToAll(&c);
    }
    h->killDirection = direction;
    s->vDeathHitAmount = hit->damage;
    s->eDeathCause = HumanSoldierHit_CauseOfClass(weaponClass);
    SoldierHit_Raise(s, SOLDIER_SIGNAL_KILLED);
    h->isDead = 1;
    if (cry) {
        SoldierHit_DeathVoice(s);
    }
}

/*
HumanSoldier_ExplosionHitHandler: a blast shakes the soldier's view by
its distance and hurts the chest by the shared falloff and occlusion rule.
Friends' grenades and an invulnerable soldier are spared. The AI is not
told here (the blast tells it). A body that is already dead only shakes:
a second blast must not count a second kill for its thrower.
*/
void HumanSoldier_ExplosionHitHandler(QTask* task, void* data) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    const ExplosionHitInfo* blast = static_cast<const ExplosionHitInfo*>(data);
    if (blast == nullptr || blast->record.centre == nullptr || !h->isInWorld) {
        return;
    }
    if (h->pHumanAI != nullptr && HumanAI_IsInvulnerable(h->pHumanAI)) {
        return;
    }
    if (Human_IsHuman(blast->owner) && blast->ownerTeam == h->Team) {
        return;
    }
    HumanView* view = SoldierHit_View(s);
    Vec3d eye = HumanSoldier_PositionOf(s);
    if (view != nullptr) {
        eye = view->tPos;
    } else {
        Human_GetEyePosition(h, &eye);
    }
    const Vec3d& at = *blast->record.centre;
    const double dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
    const float radius = blast->record.innerRadius;
    const float e = float(std::sqrt(dx * dx + dy * dy + dz * dz)) - 3.0f * radius;
    float f = e < 0.0f ? 1.0f : (radius > 0.0f ? 1.0f - e / (6.0f * radius) : 0.0f);
    if (f > 0.0f && view != nullptr) {
        view->vShakeFactor = 1.0f;
        view->vShakeRange = f * SOLDIERHIT_SHAKE_RANGE;
        view->vShakeAngle = f * SOLDIERHIT_SHAKE_ANGLE;
        view->vShakeTime = blast->constant > 0 ? 1.0f / float(blast->constant) : 1.0f;
    }
    if (h->isDead) {
        return;
    }
    h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    const Vec3& c = h->bone.rootOffset;
    const float sampleRadius = (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius) / 3.0f;
    const float damage = Explosion_DamageAtPoint(&blast->record, &eye, task, sampleRadius);
    if (damage == 0.0f || !std::isfinite(damage)) {
        return;
    }
    SoldierHit_AddDamage(s, HUMANBODYPART_CHEST, damage * h->damage.parts[HUMANBODYPART_CHEST].multiplier);
    if (h->damage.damage >= h->damage.maxDamage) {
        SoldierHit_TellShooter(blast->owner, Human_GetKilledByYouEvent(), s);
        s->eDeathCause = SOLDIER_DEATH_EXPLOSION;
        const Vec3d& p = HumanSoldier_PositionOf(s);
        h->killDirection = {float(p.x - at.x), float(p.y - at.y), float(p.z - at.z)};
        s->vDeathHitAmount = blast->record.damage;
        h->isDead = 1;
        SoldierHit_Raise(s, SOLDIER_SIGNAL_KILLED);
    } else {
        SoldierHit_Wounded(s);
    }
}

/*
HumanSoldier_CloseCombatDamageHandler: a blow from behind lands on the
back, from the front on the chest. Whatever it did, the soldiers around and
the soldier's own brain hear a cry.
*/
void HumanSoldier_CloseCombatDamageHandler(QTask* task, void* data) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    const HumanCloseCombatData* blow = static_cast<const HumanCloseCombatData*>(data);
    if (blow == nullptr) {
        return;
    }
    const Vec3d& at = HumanSoldier_PositionOf(s);
    Vec3 dir{0.0f, 0.0f, 0.0f};
    if (blow->attacker != nullptr && TaskType_IsA(blow->attacker->type, QObj_GetTypeID())) {
        const Vec3d& from = reinterpret_cast<QObj*>(blow->attacker)->position;
        dir = Vec3_Normalised({float(at.x - from.x), float(at.y - from.y), float(at.z - from.z)});
    }
    const bool invulnerable = h->pHumanAI != nullptr && HumanAI_IsInvulnerable(h->pHumanAI);
    if (!invulnerable && !h->isDead && std::isfinite(blow->damage)) {
        const int32_t part = SoldierHit_Dot(dir, SoldierHit_Forward(s)) >= 0.0f ? HUMANBODYPART_BACK
                                                                                 : HUMANBODYPART_CHEST;
        h->damage.lastHitBodyPart = part;
        SoldierHit_AddDamage(s, part, h->damage.parts[part].multiplier * blow->damage);
        if (h->damage.damage < h->damage.maxDamage) {
            SoldierHit_Wounded(s);
        } else {
            s->eDeathCause = SOLDIER_DEATH_OTHER;
            h->killDirection = dir;
            s->vDeathHitAmount = blow->damage;
            h->isDead = 1;
            SoldierHit_Raise(s, SOLDIER_SIGNAL_KILLED);
        }
    }
    AIEvent e = SoldierHit_Event(AIEVENT_WOUNDED_CRY, HUMAN_TEAM_BAD, SOLDIERHIT_FLAGS_CRY,
                                 SOLDIERHIT_WOUNDED_CRY_RANGE, &at, {0.0f, 0.0f, 0.0f}, blow->attacker);
    HumanAI_SendEventToAll(&e);
    if (h->pHumanAI != nullptr) {
        HumanAI_SendEvent(h->pHumanAI, &e);
    }
}

/*
HumanSoldier_FlashBangHandler: a flash within its range and not behind the
soldier dazzles the brain (the brain decides what it does about it).
*/
void HumanSoldier_FlashBangHandler(QTask* task, void* data) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const FlashBangInfo* flash = static_cast<const FlashBangInfo*>(data);
    QTask* brain = s->human.pHumanAI;
    if (flash == nullptr || flash->position == nullptr || brain == nullptr) {
        return;
    }
    const Vec3d& at = HumanSoldier_PositionOf(s);
    const Vec3 offset{float(flash->position->x - at.x), float(flash->position->y - at.y),
                      float(flash->position->z - at.z)};
    if (!(SoldierHit_Length(offset) <= flash->range) || SoldierHit_Dot(offset, SoldierHit_Forward(s)) < 0.0f) {
        return;
    }
    AIEvent e = SoldierHit_Event(AIEVENT_FLASHBANG, flash->team, SOLDIERHIT_FLAGS_FLASHBANG, flash->range,
                                 flash->position, {0.0f, 0.0f, 0.0f}, nullptr);
    HumanAI_SendEvent(brain, &e);
}

/*
HumanSoldier_GetShadowInfoHandler: indoors (no brain, no graph, or a node
of a sector underfoot) the soldier casts no volume and shows its simple
shadow when it has no volume or its blood pool lies; outdoors it casts,
showing the simple shadow only with its blood pool, and fits the cast
length to the ground once per step when asked.
*/
void HumanSoldier_GetShadowInfoHandler(QTask* task, void* data) {
    ShadowInfo* info = static_cast<ShadowInfo*>(data);
    if (info == nullptr) {
        return;
    }
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    info->boneObject = task;
    const bool poolShows = h->isBloodPoolPlaced && !h->shadowOverride;
    const bool indoors = SoldierHit_IsIndoors(s);
    if (indoors) {
        info->enabled = 0;
        h->simpleShadow = (h->isShadow == 0 || poolShows) ? 1 : 0;
        return;
    }
    info->enabled = 1;
    h->simpleShadow = poolShows ? 1 : 0;
    if (info->drawn) {
        if (!h->castLengthHold) {
            const Vec3d& at = HumanSoldier_PositionOf(s);
            const Vec3d from{at.x, at.y, at.z + SOLDIERHIT_SHADOW_RAISE};
            CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
            h->castLength = ShadowVolume_GetCastLength(&from, world, SOLDIERHIT_SHADOW_RANGE) + SOLDIERHIT_SHADOW_EXTRA;
            h->castLengthHold = 1;
        }
        info->castLength = h->castLength;
    }
}

/*
HumanSoldier_EvaluateActivateHandler: a living guard of the bad team offers
himself to be killed silently by an activator standing behind him, close
beside his back line, in clear sight of his body's centre.
*/
void HumanSoldier_EvaluateActivateHandler(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    if (q == nullptr || q->human == nullptr || q->human == task || !h->isInWorld || h->isDead ||
        h->Team != HUMAN_TEAM_BAD) {
        return;
    }
    const Vec3d& from = q->eyePosition;
    Vec3d centre;
    BoneObj_GetCentreWorld(&h->bone, &centre);
    const Vec3 offset{float(from.x - centre.x), float(from.y - centre.y), float(from.z - centre.z)};
    if (!(SoldierHit_Dot(offset, SoldierHit_Forward(s)) < 0.0f) ||
        !(std::fabs(SoldierHit_Dot(offset, SoldierHit_Side(s))) < SOLDIERHIT_SILENT_KILL_SIDE)) {
        return;
    }
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    AIDetectionSightQuery query{0, task, task, q->human};
    SightResult sight{1.0f, nullptr};
    if (!World_LineOfSight(world, &centre, &from, AIDetection_GetLineOfSightEvent(), &query,
                           AIDETECTION_SIGHT_FLAGS | Forest_GetClassFlag(), 0xFFFFFFFFu, &sight)) {
        return;
    }
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * 4096.0;
    if (ViewCone_ConsiderTarget(&centre, &observer, 0)) {
        q->answer = task;
    }
}

// HumanSoldier_GetActivateHandler: the player's action on a guard is the silent kill.
void HumanSoldier_GetActivateHandler(QTask* task, void* data) {
    (void)task;
    if (int32_t* answer = static_cast<int32_t*>(data)) {
        *answer = SOLDIERHIT_ACTION_SILENT_KILL;
    }
}

// HumanSoldier_ActivateHandler: the silent kill moves the soldier itself; nothing here.
void HumanSoldier_ActivateHandler(QTask* task, void* data) {
    (void)task;
    (void)data;
}

// HumanSoldier_DrawActionItemHandler: the action menu's item shows the silent-kill picture.
void HumanSoldier_DrawActionItemHandler(QTask* task, void* data) {
    (void)task;
    if (data == nullptr) {
        return;
    }
    ActionMenu_DrawActionItem(ActionMenu_GetActionSprite(ACTIONICON_SILENT),
                              static_cast<ActionItemDrawRecord*>(data));
}

/*
HumanSoldier_PrepareWeaponsForDeath: the dead soldier's weapon falls as a
pickup; a rocket soldier leaves the plain launcher he carries for his
guided one. A grenade carrier leaves a grenade half the time (never a
flash grenade).
*/
void HumanSoldier_PrepareWeaponsForDeath(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr) {
        return;
    }
    WeaponType* drop = WeaponHandler_GetActiveWeaponType(handler);
    if (drop != nullptr && std::strcmp(drop->weaponName, SOLDIERHIT_IR_SAM_NAME) == 0) {
        WeaponItem* guided = WeaponHandler_FindWeapon(handler, SOLDIERHIT_RPG_IR);
        WeaponItem* plain = WeaponHandler_FindWeapon(handler, SOLDIERHIT_RPG7);
        // Without the plain launcher in his inventory he drops what he holds.
        if (plain != nullptr && plain->weapon != nullptr) {
            plain->carried = 1;
            if (guided != nullptr && guided != plain) {
                guided->carried = 0;
            }
            drop = plain->weapon;
        }
    }
    Human_DropWeapon(drop, &handler->header);
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain != nullptr && brain->isGrenadeCarrier && SoldierHit_RandomFraction() <= 0.5) {
        WeaponType* grenade = WeaponType_GetFromID(brain->nGrenadeWeaponID);
        if (grenade != nullptr && std::strcmp(grenade->weaponId, SOLDIERHIT_FLASHBANG_ID) != 0) {
            Human_DropWeapon(grenade, &handler->header);
        }
    }
}

/*
HumanSoldier_IsBlastFromFront: whether a push points backward in the
soldier's frame (the blast came from the front). A zero push counts as
from the front. It also sets this step's turn (channel 0) so that the body
falls along the push.
*/
bool HumanSoldier_IsBlastFromFront(const Vec3* push, HumanSoldier* soldier) {
    if (push == nullptr || SoldierHit_Length(*push) == 0.0f || !std::isfinite(SoldierHit_Length(*push))) {
        return true;
    }
    const Vec3 d = Vec3_Normalised(*push);
    const float right = SoldierHit_Dot(d, SoldierHit_Side(soldier));
    const float forward = SoldierHit_Dot(d, SoldierHit_Forward(soldier));
    const bool front = forward <= 0.0f;
    float angle = 0.0f;
    const float flat = std::sqrt(right * right + forward * forward);
    if (flat > 0.0f) {
        angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, forward / flat)));
        if (right > 0.0f) {
            angle = -angle;
        }
    }
    if (front) {
        angle += 3.1415927f;
    }
    soldier->human.avChannel[SOLDIER_CHANNEL_TURN_RATE] = angle * -0.31830987f;
    return front;
}
