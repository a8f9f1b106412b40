// Humans: how harm reaches the local player (bullets, blasts, blows,
// electric fences, smoke, flash grenades, the server's damage reports and
// hard landings), the feedback it gives (hurt sounds, view shake, corner
// flashes, the flash grenade's white-out, a push), and the DAMG and KILL
// reports of a network game.
//
// In a network game the server decides damage. Its own player is local, so
// the server applies that player's damage at once, exactly as a report
// arriving from the server is applied on a client, and sends the report
// like any other; a client leaves bullets, blasts, blows and fences to the
// server and applies what the server reports back.
#include "humans/playerdamage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/qtask.h"
#include "core/random.h"
#include "environment/forest.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/localmode.h"
#include "net/networkclient.h"
#include "net/netclock.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerweapon.h"
#include "humans/playerstates.h"
#include "humans/playerstatus.h"
#include "humans/humanquery.h"
#include "render/draw2d.h"
#include "menus/config.h"
#include "net/netmessage.h"
#include "net/networkconfig.h"
#include "sound/sounddef.h"
#include "weapons/explosion.h"
#include "weapons/flashbang.h"
#include "weapons/gunshot.h"
#include "weapons/humanhit.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// The index of the fall-protection latch among the player's weapon values.
constexpr int HPDAMAGE_FALL_LATCH = HUMANPLAYER_WEAPON_VALUES - 1;
// The flash of a hit: (fraction + 1) x 0.4; the weak corners take a quarter.
constexpr float HPDAMAGE_FLASH_SCALE = 0.4f;
constexpr float HPDAMAGE_FLASH_WEAK = 0.25f;
// A flash grenade's white-out at full strength, and the lift of the eye
// point its line of sight is tested to (0.1 m).
constexpr float HPDAMAGE_FLASHBANG_FULL = 5.0f;
constexpr double HPDAMAGE_FLASHBANG_LIFT = 409.6;
constexpr float HPDAMAGE_FLASHBANG_MAX_ALPHA = 0.99f;
// The fence's shake fades over its 45 steps.
constexpr float HPDAMAGE_FENCE_FADE = 0.022222223f;
// The local mode after which a death leaves the mode alone.
constexpr int32_t HPDAMAGE_MODE_NO_DEATH_SWITCH = 9;
// A blast's shake: full within 3 radii, falling to nothing over 6 more.
constexpr float HPDAMAGE_BLAST_FULL_RADII = 3.0f;
constexpr float HPDAMAGE_BLAST_FADE_RADII = 6.0f;
// A landing's speed: units per step to metres per second.
constexpr float HPDAMAGE_UNITS_PER_METRE = 4096.0f;
constexpr float HPDAMAGE_STEPS_PER_SECOND = 30.0f;
constexpr float HPDAMAGE_DIP_PER_MPS = 0.125f;
constexpr float HPDAMAGE_FALL_SOUND_1 = 0.1f;   // of the maximum
constexpr float HPDAMAGE_FALL_SOUND_2 = 0.2f;

const char* const hpdamage_hitSounds[] = {"player_hit_1", "player_hit_2", "player_hit_3"};
const char* const hpdamage_blastSounds[] = {"gv_69_03", "gv_70_03", "gv_71_03"};

HumanPlayer* HPDamage_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* HPDamage_Task(Human* h) { return &h->bone.model.base.obj.task; }
HumanView* HPDamage_View(Human* h) { return reinterpret_cast<HumanView*>(h->pHumanView); }
bool HPDamage_IsNetworkGame() { return Game_GetMode() == 1; }
bool HPDamage_IsServer() { return NetManager_GetLocalClientID(nullptr) == 0; }
Vec3 HPDamage_Column(const Matrix33& m, int c) { return Vec3{m.m[c], m.m[3 + c], m.m[6 + c]}; }
float HPDamage_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The player's part of a human's record: only the local player has one.
HumanPlayer* HPDamage_PlayerOf(Human* h) {
    return HumanPlayer_IsHumanPlayer(HPDamage_Task(h)) ? reinterpret_cast<HumanPlayer*>(h) : nullptr;
}

// The next fraction of the game's random state: (first word & 0xFFFF) / 65536.
float HPDamage_Fraction() {
    RandomState* random = Game_GetLevelRandom();
    return random != nullptr ? float(Random_Fraction(random)) : 0.0f;
}

// The view shake: on, its offset and angle amplitudes, its fade a step.
void HPDamage_Shake(Human* h, float strength, float fade) {
    HumanView* view = HPDamage_View(h);
    if (view == nullptr) {
        return;
    }
    view->vShakeFactor = 1.0f;
    view->vShakeTime = fade;
    view->vShakeRange = HPDAMAGE_SHAKE_RANGE * strength;
    view->vShakeAngle = HPDAMAGE_SHAKE_ANGLE * strength;
}

// The shake of a hit: a strength of 0.25 to 1 drawn from the random state.
void HPDamage_RandomShake(Human* h) {
    float t = HPDamage_Fraction();
    t = t < 0.25f ? 0.25f : t > 1.0f ? 1.0f : t;
    HPDamage_Shake(h, t, HPDAMAGE_SHAKE_FADE);
}

// All four corner flashes, each of its own random strength.
void HPDamage_FlashAll(HumanPlayer* p) {
    if (p == nullptr) {
        return;
    }
    for (float* flash : {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3}) {
        *flash = (HPDamage_Fraction() + 1.0f) * HPDAMAGE_FLASH_SCALE;
    }
}

/*
=============
HPDamage_FlashFrom

The corner flashes of a hit from a direction: the side the blow came from
flashes strongly, the others weakly. The direction in the view's axes
(a side, b forward, c up) picks by its largest share; ties go to b.
=============
*/
void HPDamage_FlashFrom(HumanPlayer* p, const Vec3& direction) {
    const float s = (HPDamage_Fraction() + 1.0f) * HPDAMAGE_FLASH_SCALE;
    const float w = s * HPDAMAGE_FLASH_WEAK;
    Matrix33 frame{};
    Matrix_SetIdentity(&frame);
    if (const HumanView* view = HPDamage_View(&p->human)) {
        frame = view->tOrientation;
    }
    const float a = HPDamage_Dot(direction, HPDamage_Column(frame, 0));
    const float b = HPDamage_Dot(direction, HPDamage_Column(frame, 1));
    const float c = HPDamage_Dot(direction, HPDamage_Column(frame, 2));
    float f[4];
    if (std::fabs(a) > std::fabs(b) && std::fabs(a) > std::fabs(c)) {
        const bool left = a > 0.0f;
        f[0] = f[1] = left ? s : w;
        f[2] = f[3] = left ? w : s;
    } else if (std::fabs(b) >= std::fabs(c)) {
        if (b > 0.0f) {
            f[1] = f[2] = s;
            f[0] = f[3] = w;
        } else {
            f[0] = f[1] = f[2] = f[3] = s;
        }
    } else if (c > 0.0f) {
        f[1] = f[2] = s;
        f[0] = f[3] = w;
    } else {
        f[0] = f[3] = s;
        f[1] = f[2] = w;
    }
    p->avDamageFlash0 = f[0];
    p->avDamageFlash1 = f[1];
    p->avDamageFlash2 = f[2];
    p->avDamageFlash3 = f[3];
}

bool HPDamage_IsZero(const Vec3* v) { return v == nullptr || (v->x == 0.0f && v->y == 0.0f && v->z == 0.0f); }

/*
=============
HPDamage_Take

The common damage step (see HumanPlayer_TakeDamage). `multiply` is off for
a landing reported over the network: a landing charges the chest as it is,
never times a part's multiplier.
=============
*/
void HPDamage_Take(int32_t part, Human* h, const Vec3* direction, float amount, bool multiply) {
    if (HPDamage_IsNetworkGame() && NetManager_GetLocalMode() == NETMANAGER_MODE_HOLD) {
        return;
    }
    // A part from a report names one of the 17 or nothing; a damage that is no number is none.
    if (part < 0 || part >= HUMANBODYPART_COUNT || !std::isfinite(amount)) {
        return;
    }
    h->damage.lastHitBodyPart = part;
    const float d = multiply ? amount * h->damage.parts[part].multiplier : amount;
    h->damage.parts[part].damage += d;
    h->damage.damage += d;
    h->State.bStateSignal |= HPSIGNAL_DAMAGED;
    if (!h->isDead) {
        Human_PlayHitSound(h, hpdamage_hitSounds, 3);
    }
    HPDamage_RandomShake(h);
    HumanPlayer* p = HPDamage_PlayerOf(h);
    if (p == nullptr) {
        return;
    }
    if (HPDamage_IsZero(direction)) {
        HPDamage_FlashAll(p);
        return;
    }
    HPDamage_FlashFrom(p, *direction);
    const float length = std::sqrt(HPDamage_Dot(*direction, *direction));
    if (!h->isDisableDeltaTranslationScale && length > 0.0f && std::isfinite(length)) {
        h->tImpactSpeed.x += HPDAMAGE_PUSH * direction->x / length;
        h->tImpactSpeed.y += HPDAMAGE_PUSH * direction->y / length;
    }
}

// The client id of a human's player, -1 when no connected player has it.
int32_t HPDamage_ClientOf(QTask* human) {
    if (human == nullptr) {
        return -1;
    }
    for (int32_t id = 0; id < NETMANAGER_MAX_CLIENT_ID + 1; id++) {
        if (NetManager_GetClientHuman(id) == human) {
            return id;
        }
    }
    return -1;
}

// The type id of the weapon a human holds, -1 without one.
int32_t HPDamage_HeldWeaponId(QTask* human) {
    if (!Human_IsHuman(human)) {
        return -1;
    }
    const WeaponHandler* handler = reinterpret_cast<Human*>(human)->pWeaponHandler;
    return handler != nullptr && handler->active != nullptr ? handler->active->weaponTypeId : -1;
}

/*
=============
HPDamage_ApplyReport

A damage report about this player: taken on the report's part (a landing
unmultiplied), the death test, the dead mode, and on the server the KILL
of a player who died of it. Only in the world and alive.
=============
*/
void HPDamage_ApplyReport(HumanPlayer* p, const NetDamageMessage& m) {
    Human* h = &p->human;
    if (!h->isInWorld || h->isDead) {
        return;
    }
    HumanPlayer_LeaveZoom(p);
    HPDamage_Take(m.bodyPart, h, nullptr, m.damage, m.cause != HPDAMAGE_CAUSE_FALL);
    Human_Die(h);
    if (!(h->damage.damage >= h->damage.maxDamage)) {
        return;
    }
    if (NetManager_GetLocalMode() != HPDAMAGE_MODE_NO_DEATH_SWITCH) {
        NetManager_SetLocalMode(NETMANAGER_MODE_DEAD);
    }
    if (HPDamage_IsServer()) {
        NetKillMessage kill{};
        kill.netTime = NetManager_GetNetTime();
        kill.killer = m.shooter;
        kill.victim = m.victim;
        kill.bodyPart = m.bodyPart;
        kill.cause = m.cause;
        kill.weaponId = m.shooter >= 0 ? HPDamage_HeldWeaponId(NetManager_GetClientHuman(m.shooter)) : -1;
        kill.spawnKill = 0;
        uint8_t bytes[NETMSG_KILL_BYTES];
        NetKill_Write(&kill, bytes);
        NetManager_SendMessage(bytes, NETMSG_KILL_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
    }
}

/*
=============
HPDamage_Report

Sends a damage report to the server, and to the shooter's client when a
player shot; the server's own player, being local, takes it at once.
=============
*/
void HPDamage_Report(HumanPlayer* p, const NetDamageMessage& m) {
    uint8_t bytes[NETMSG_DAMG_BYTES];
    NetDamage_Write(&m, bytes);
    const int32_t self = NetManager_GetLocalClientID(nullptr);
    NetManager_SendMessage(bytes, NETMSG_DAMG_BYTES, self, 0, NETMESSAGE_GUARANTEED);
    if (m.shooter > 0 && m.shooter != self) {
        NetManager_SendMessage(bytes, NETMSG_DAMG_BYTES, self, m.shooter, NETMESSAGE_GUARANTEED);
    }
    if (self == 0) {
        HPDamage_ApplyReport(p, m);
    }
}

NetDamageMessage HPDamage_NewReport(float damage, int32_t part, int32_t cause, int32_t shooter) {
    NetDamageMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.damage = damage;
    m.bodyPart = part;
    m.cause = cause;
    m.victim = NetManager_GetLocalClientID(nullptr);
    m.shooter = shooter;
    m.weaponId = -1;
    return m;
}

// A sound under the human view (at the body without one).
QTask* HPDamage_PlayViewSound(Human* h, const char* name) {
    QTask* parent = h->pHumanView != nullptr ? h->pHumanView : HPDamage_Task(h);
    return SoundDef_CreateInstance(name, parent);
}

}  // namespace

// --- The damage entries ------------------------------------------------------------------------
void HumanPlayer_TakeDamage(int32_t part, Human* human, const Vec3* direction, float amount) {
    if (human != nullptr) {
        HPDamage_Take(part, human, direction, amount, true);
    }
}

float HumanPlayer_DifficultyFactor() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (profile == nullptr) {
        return HPDAMAGE_DIFFICULTY_NORMAL;
    }
    switch (profile->difficulty) {
    case 0:
        return HPDAMAGE_DIFFICULTY_EASY;
    case 2:
        return HPDAMAGE_DIFFICULTY_HARD;
    default:
        return HPDAMAGE_DIFFICULTY_NORMAL;
    }
}

float HumanPlayer_FallDamageFor(float unitsPerStep, float maxDamage) {
    const float e = unitsPerStep / HPDAMAGE_UNITS_PER_METRE * HPDAMAGE_STEPS_PER_SECOND - HPDAMAGE_FALL_SAFE_SPEED;
    return e > 0.0f ? e * HPDAMAGE_FALL_SHARE * maxDamage : 0.0f;
}

/*
=============
HumanPlayer_ApplyFallDamage

Each step in the air: gravity and the steering the movement keys give.
Airborne, the fall protection of the ground left is latched. On the step
that finds ground: the landing speed (relative to a rigid ground object;
only the vertical speed with the latch set), the view's dip, the damage
beyond 16.5 m/s with its sound, and the landing noise for the AI.
=============
*/
void HumanPlayer_ApplyFallDamage(Human* human) {
    HumanPlayer* p = HPDamage_PlayerOf(human);
    if (p == nullptr) {
        return;
    }
    Human* h = human;
    h->tSpeed.z -= HPDAMAGE_GRAVITY_STEP;
    const float control = HumanPlayer_GetSettings()->inAirControlSpeed;
    const float side = (h->avChannel[HPCHANNEL_LEFT] != 0.0f ? -control : 0.0f) +
                       (h->avChannel[HPCHANNEL_RIGHT] != 0.0f ? control : 0.0f);
    const float forward = (h->avChannel[HPCHANNEL_FORWARDS] != 0.0f ? control : 0.0f) +
                          (h->avChannel[HPCHANNEL_BACKWARDS] != 0.0f ? -control : 0.0f);
    const Matrix33& o = h->bone.model.orientation;
    const Vec3 x = HPDamage_Column(o, 0), y = HPDamage_Column(o, 1);
    h->tSpeed.x += side * x.x + forward * y.x;
    h->tSpeed.y += side * x.y + forward * y.y;
    h->tSpeed.z += side * x.z + forward * y.z;

    if (!(h->State.bStateSignal & HPSIGNAL_ON_GROUND)) {
        p->weaponValues[HPDAMAGE_FALL_LATCH] = h->isProtectedFromFallDamage;
        return;
    }
    Vec3 relative = h->tSpeed;
    if (h->isGroundRigidObj) {
        relative = Vec3{relative.x - h->tGroundSpeed.x, relative.y - h->tGroundSpeed.y, relative.z - h->tGroundSpeed.z};
    }
    const float v = p->weaponValues[HPDAMAGE_FALL_LATCH] != 0 ? std::fabs(h->tSpeed.z)
                                                               : std::sqrt(HPDamage_Dot(relative, relative));
    const float mps = v / HPDAMAGE_UNITS_PER_METRE * HPDAMAGE_STEPS_PER_SECOND;
    if (HumanView* view = HPDamage_View(h)) {
        float dip = mps * HPDAMAGE_DIP_PER_MPS;
        dip = !(dip > 0.0f) ? 0.0f : dip > 1.0f ? 1.0f : dip;
        view->vImpactOffset = -HPDAMAGE_FALL_DIP * dip;
    }
    const float damage = HumanPlayer_FallDamageFor(v, h->damage.maxDamage);
    if (damage > 0.0f) {
        h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
        const bool hold = HPDamage_IsNetworkGame() && NetManager_GetLocalMode() == NETMANAGER_MODE_HOLD;
        if (!h->isDead && !hold) {
            if (HPDamage_IsNetworkGame()) {
                const int32_t self = NetManager_GetLocalClientID(nullptr);
                HPDamage_Report(p, HPDamage_NewReport(damage, HUMANBODYPART_CHEST, HPDAMAGE_CAUSE_FALL, self));
            } else {
                h->damage.parts[HUMANBODYPART_CHEST].damage += damage;
                h->damage.damage += damage;
            }
        }
        const float max = h->damage.maxDamage;
        const char* sound = damage < HPDAMAGE_FALL_SOUND_1 * max   ? "player_fall_1"
                            : damage < HPDAMAGE_FALL_SOUND_2 * max ? "player_fall_2"
                                                                   : "player_fall_3";
        HumanPlayer_PlayViewSound(p, sound);
    }
    AIEvent event{};
    event.type = HPDAMAGE_AIEVENT_GROUNDIMPACT;
    event.team = h->Team;
    event.flags = HPDAMAGE_LANDING_FLAGS;
    event.range = HPDAMAGE_LANDING_RANGE;
    event.position = &h->bone.model.base.obj.position;
    event.source = HPDamage_Task(h);
    HumanAI_SendEventToAll(&event);
}

// --- Handlers ---------------------------------------------------------------------------------

/*
=============
HumanPlayer_WeaponHitHandler

A bullet (or blade). Single player: scaled by the difficulty, taken on the
part it hit, the shooter remembered as the killer of a deadly hit, blood.
Network game: the server reports it (a team mate's hit only with team
damage on); a client leaves it to the server.
=============
*/
void HumanPlayer_WeaponHitHandler(QTask* task, void* data) {
    HumanPlayer* p = HPDamage_Player(task);
    Human* h = &p->human;
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (hit == nullptr || hit->trace == nullptr || !h->isInWorld) {
        return;
    }
    Vec3 direction = hit->direction;
    const Vec3d point = hit->trace->point;
    if (!HPDamage_IsNetworkGame()) {
        HumanPlayer_LeaveZoom(p);
        const float damage = hit->damage * HumanPlayer_DifficultyFactor();
        const int32_t part = Human_GetHitZone(task, &direction, hit->trace);
        HumanPlayer_TakeDamage(part, h, &direction, damage);
        if (h->damage.damage >= h->damage.maxDamage && QTaskRef_GetTask(p->killer) == nullptr &&
            hit->shooter != nullptr && TaskType_IsA(hit->shooter->type, QObj_GetTypeID())) {
            if (p->killer != nullptr) Task_ReleaseRef(p->killer);   // a killer whose task is gone
            p->killer = Task_NewRef(hit->shooter);
        }
        Human_SpawnBloodEffects(&h->damage, &direction, &point, task);
        return;
    }
    if (!HPDamage_IsServer()) {
        return;
    }
    const bool shooterIsHuman = Human_IsHuman(hit->shooter);
    const NetworkConfig* config = NetworkConfig_Get();
    if (shooterIsHuman && Human_GetTeam(reinterpret_cast<Human*>(hit->shooter)) == h->Team &&
        hit->shooter != task && (config == nullptr || config->teamDamage == 0)) {
        return;
    }
    Human_SpawnBloodEffects(&h->damage, &direction, &point, task);
    const bool blade = hit->weapon != nullptr && hit->weapon->category == WEAPONCATEGORY_KNIFE;
    NetDamageMessage m = HPDamage_NewReport(hit->damage, Human_GetHitZone(task, &direction, hit->trace),
                                            blade ? HPDAMAGE_CAUSE_BLOW : HPDAMAGE_CAUSE_SHOT,
                                            shooterIsHuman ? HPDamage_ClientOf(hit->shooter) : -1);
    m.point = point;
    m.direction = direction;
    m.weaponId = hit->weapon != nullptr ? hit->weapon->id : -1;
    HPDamage_Report(p, m);
}

/*
=============
HumanPlayer_ExplosionHitHandler

A blast: its damage at the body on the chest (single player: times the
chest's multiplier and the difficulty, with a profile), reported by the
server in a network game; the view shakes by the distance from the eye
(full within 3 radii, nothing from 9); a hurt sound and the flashes.
=============
*/
void HumanPlayer_ExplosionHitHandler(QTask* task, void* data) {
    HumanPlayer* p = HPDamage_Player(task);
    Human* h = &p->human;
    const ExplosionHitInfo* blast = static_cast<const ExplosionHitInfo*>(data);
    if (blast == nullptr || blast->record.centre == nullptr || !h->isInWorld) {
        return;
    }
    h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    const Vec3& c = h->bone.rootOffset;
    const float sampleRadius = (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius) * 0.33333334f;
    const float d = Explosion_DamageAtPoint(&blast->record, &h->bone.model.base.obj.position, task, sampleRadius);
    if (!HPDamage_IsNetworkGame() || !(d > 0.0f)) {
        if (Config_GetActivePlayerProfile() != nullptr && std::isfinite(d)) {
            const float x = d * h->damage.parts[HUMANBODYPART_CHEST].multiplier * HumanPlayer_DifficultyFactor();
            h->damage.parts[HUMANBODYPART_CHEST].damage += x;
            h->damage.damage += x;
        }
    } else if (HPDamage_IsServer()) {
        QTask* source = blast->owner;
        const bool human = Human_IsHuman(source);
        HPDamage_Report(p, HPDamage_NewReport(d, HUMANBODYPART_CHEST,
                                              human ? HPDAMAGE_CAUSE_EXPLOSION : HPDAMAGE_CAUSE_OBJECT_EXPLOSION,
                                              human ? HPDamage_ClientOf(source) : -1));
    }
    Vec3d eye = h->bone.model.base.obj.position;
    Human_GetEyePosition(h, &eye);
    const Vec3d& at = *blast->record.centre;
    const double dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
    const float radius = blast->record.innerRadius;
    const float e = float(std::sqrt(dx * dx + dy * dy + dz * dz)) - HPDAMAGE_BLAST_FULL_RADII * radius;
    float strength = e <= 0.0f ? 1.0f : 1.0f - e / (HPDAMAGE_BLAST_FADE_RADII * radius);
    if (!(radius > 0.0f)) {
        strength = e <= 0.0f ? 1.0f : 0.0f;
    }
    if (strength > 0.0f) {
        HPDamage_Shake(h, strength, blast->constant > 0 ? 1.0f / float(blast->constant) : HPDAMAGE_SHAKE_FADE);
    }
    if (d != 0.0f && !h->isDead) {
        Human_PlayHitSound(h, hpdamage_blastSounds, 3);
        HPDamage_FlashAll(p);
    }
}

/*
=============
HumanPlayer_CloseCombatDamageHandler

A blow: on the chest from an attacker in front, else on the back, times
the part's multiplier and the difficulty (with a profile); a hurt sound, a
punch, a shake and the flashes. In a network game the server decides the
blows its own player takes and reports them; a client leaves its player's
to the server.
=============
*/
void HumanPlayer_CloseCombatDamageHandler(QTask* task, void* data) {
    HumanPlayer* p = HPDamage_Player(task);
    Human* h = &p->human;
    const HumanCloseCombatData* blow = static_cast<const HumanCloseCombatData*>(data);
    if (blow == nullptr || !h->isInWorld || Config_GetActivePlayerProfile() == nullptr || !std::isfinite(blow->damage)) {
        return;
    }
    if (HPDamage_IsNetworkGame() && !HPDamage_IsServer()) {
        return;
    }
    int32_t part = HUMANBODYPART_BACK;
    if (blow->attacker != nullptr && TaskType_IsA(blow->attacker->type, QObj_GetTypeID())) {
        const Vec3d& a = reinterpret_cast<QObj*>(blow->attacker)->position;
        const Vec3d& me = h->bone.model.base.obj.position;
        const Vec3 towards{float(me.x - a.x), float(me.y - a.y), float(me.z - a.z)};
        if (HPDamage_Dot(towards, HPDamage_Column(h->bone.model.orientation, 1)) < 0.0f) {
            part = HUMANBODYPART_CHEST;
        }
    }
    h->damage.lastHitBodyPart = part;
    const float amount = blow->damage * HumanPlayer_DifficultyFactor();
    if (HPDamage_IsNetworkGame()) {
        HPDamage_Report(p, HPDamage_NewReport(amount, part, HPDAMAGE_CAUSE_BLOW,
                                              Human_IsHuman(blow->attacker) ? HPDamage_ClientOf(blow->attacker) : -1));
    } else {
        const float d = h->damage.parts[part].multiplier * amount;
        h->damage.parts[part].damage += d;
        h->damage.damage += d;
    }
    if (!h->isDead) {
        Human_PlayHitSound(h, hpdamage_blastSounds, 3);
        RandomState* random = Game_GetLevelRandom();
        const uint32_t r = random != nullptr ? Random_Next(random) : 0;
        HumanPlayer_PlayViewSound(p, (r & 1u) == 0 ? "punched_01" : "punched_02");
    }
    HPDamage_RandomShake(h);
    HPDamage_FlashAll(p);
}

/*
=============
HumanPlayer_ElectricDamageHandler

An electric fence: at most once in 45 steps, the fence damage setting
times the chest's multiplier, a long shake, the flashes and a spark while
alive. In a network game the server decides it for its own player and
reports it; a client leaves its player's to the server.
=============
*/
void HumanPlayer_ElectricDamageHandler(QTask* task, void*) {
    HumanPlayer* p = HPDamage_Player(task);
    Human* h = &p->human;
    if (!h->isInWorld || p->nElectricDamageTimeOut != 0) {
        return;
    }
    if (HPDamage_IsNetworkGame() && !HPDamage_IsServer()) {
        return;
    }
    h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    p->nElectricDamageTimeOut = HPDAMAGE_FENCE_STEPS;
    const float scale = HumanPlayer_GetSettings()->electricFenceDamageScale;
    if (HPDamage_IsNetworkGame()) {
        HPDamage_Report(p, HPDamage_NewReport(scale, HUMANBODYPART_CHEST, HPDAMAGE_CAUSE_FENCE, -1));
    } else {
        const float d = scale * h->damage.parts[HUMANBODYPART_CHEST].multiplier;
        h->damage.parts[HUMANBODYPART_CHEST].damage += d;
        h->damage.damage += d;
    }
    HPDamage_Shake(h, 1.0f, HPDAMAGE_FENCE_FADE);
    HPDamage_FlashAll(p);
    if (h->damage.damage < h->damage.maxDamage) {
        HumanPlayer_PlayViewSound(p, "elfence_spark1");
    }
}

// Smoke within its radius of the body hurts the head by the message's amount.
void HumanPlayer_SmokeDamageHandler(QTask* task, void* data) {
    HumanPlayer* p = HPDamage_Player(task);
    const HumanPlayerSmokeDamage* smoke = static_cast<const HumanPlayerSmokeDamage*>(data);
    if (smoke == nullptr) {
        return;
    }
    const Vec3d& at = p->human.bone.model.base.obj.position;
    const double dx = at.x - smoke->centre.x, dy = at.y - smoke->centre.y, dz = at.z - smoke->centre.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= double(smoke->radius)) {
        HumanPlayer_TakeDamage(HUMANBODYPART_HEAD, &p->human, nullptr, smoke->amount);
    }
}

/*
=============
HumanPlayer_FlashBangHandler

A flash grenade within its radius of the eye whites the screen out by how
straight ahead it went off and how near: (forward share) x 5 x |1 - d /
radius|, when it is ahead and in sight of the eye. The forward share is
measured from the eye, so that a flash straight ahead at the eye's height
counts as straight ahead; a flash at the eye itself is straight ahead.
=============
*/
void HumanPlayer_FlashBangHandler(QTask* task, void* data) {
    HumanPlayer* p = HPDamage_Player(task);
    Human* h = &p->human;
    const HumanPlayerFlashBang* flash = static_cast<const HumanPlayerFlashBang*>(data);
    if (flash == nullptr || flash->position == nullptr || !h->isInWorld || !(flash->radius > 0.0f)) {
        return;
    }
    Vec3d eye = h->bone.model.base.obj.position;
    Human_GetEyePosition(h, &eye);
    const Vec3d& at = *flash->position;
    const Vec3 v{float(at.x - eye.x), float(at.y - eye.y), float(at.z - eye.z)};
    const float d = std::sqrt(HPDamage_Dot(v, v));
    if (!(d < flash->radius)) {
        return;
    }
    const float forward = HPDamage_Dot(v, HPDamage_Column(h->bone.model.orientation, 1));
    const float share = d > 0.0f ? forward / d : 1.0f;
    if (!(share > 0.0f)) {
        return;
    }
    const Vec3d raised{eye.x, eye.y, eye.z + HPDAMAGE_FLASHBANG_LIFT};
    AIDetectionSightQuery query{0, task, task, nullptr};
    SightResult sight{1.0f, nullptr};
    if (!World_LineOfSight(Game_GetCurrentWorld(), &at, &raised, AIDetection_LineOfSight_Event, &query,
                           AIDETECTION_SIGHT_FLAGS | Forest_GetClassFlag(), 0xFFFFFFFFu, &sight)) {
        return;
    }
    p->vFlashBangFlash = share * HPDAMAGE_FLASHBANG_FULL * std::fabs(1.0f - d / flash->radius);
}

/*
=============
HumanPlayer_GMDamageHandler

A DAMG report from the server about this machine's player: checked for
its length, its sender (only the server reports damage) and its victim,
then taken.
=============
*/
void HumanPlayer_GMDamageHandler(QTask* task, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr || event->length < NETMESSAGE_PREFIX_BYTES) {
        return;
    }
    NetDamageMessage m{};
    if (!NetDamage_Read(event->message + NETMESSAGE_PREFIX_BYTES, event->length - NETMESSAGE_PREFIX_BYTES, &m)) {
        return;
    }
    if (event->sender != 0 || m.victim != NetManager_GetLocalClientID(nullptr)) {
        return;
    }
    HPDamage_ApplyReport(HPDamage_Player(task), m);
}

void PlayerDamage_InstallHandlers(uint16_t type) {
    TaskType_SetHandler(type, ObjMsg_GetWeaponHitEvent(), HumanPlayer_WeaponHitHandler);
    TaskType_SetHandler(type, ObjMsg_GetExplosionHitEvent(), HumanPlayer_ExplosionHitHandler);
    if (Human_GetCloseCombatDamageEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, Human_GetCloseCombatDamageEvent(), HumanPlayer_CloseCombatDamageHandler);
    }
    TaskType_SetHandler(type, ObjMsg_GetElectricDamageEvent(), HumanPlayer_ElectricDamageHandler);
    if (FlashBang_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, FlashBang_Event, HumanPlayer_FlashBangHandler);
    }
    const uint16_t report = NetManager_GetGameMessageEvent(NETMSG_DAMG_CODE);
    if (report != QTASK_EVENT_UNDEFINED && report != NETMESSAGE_NO_EVENT) {
        TaskType_SetHandler(type, report, HumanPlayer_GMDamageHandler);
    }
}

// --- Sounds ------------------------------------------------------------------------------------
namespace {
constexpr int HPDAMAGE_SOUND_LOG = 16;
constexpr int HPDAMAGE_SOUND_NAME = 32;
char hpdamage_soundLog[HPDAMAGE_SOUND_LOG][HPDAMAGE_SOUND_NAME];
int hpdamage_soundCount = 0;

void HPDamage_NoteSound(const char* name) {
    if (hpdamage_soundCount == HPDAMAGE_SOUND_LOG) {
        std::memmove(&hpdamage_soundLog[0], &hpdamage_soundLog[1], sizeof(hpdamage_soundLog[0]) * (HPDAMAGE_SOUND_LOG - 1));
        hpdamage_soundCount--;
    }
    std::snprintf(hpdamage_soundLog[hpdamage_soundCount++], HPDAMAGE_SOUND_NAME, "%s", name);
}
}  // namespace

QTask* HumanPlayer_PlayViewSound(HumanPlayer* player, const char* name) {
    if (player == nullptr || name == nullptr) {
        return nullptr;
    }
    HPDamage_NoteSound(name);
    return HPDamage_PlayViewSound(&player->human, name);
}

QTask* HumanPlayer_PlayBodySound(HumanPlayer* player, const char* name) {
    if (player == nullptr || name == nullptr) {
        return nullptr;
    }
    HPDamage_NoteSound(name);
    return SoundDef_CreateInstance(name, HPDamage_Task(&player->human));
}

int HumanPlayer_GetSoundLogCount() { return hpdamage_soundCount; }
const char* HumanPlayer_GetSoundLog(int index) {
    return index >= 0 && index < hpdamage_soundCount ? hpdamage_soundLog[index] : nullptr;
}
void HumanPlayer_ClearSoundLog() { hpdamage_soundCount = 0; }

// --- Screen effects ----------------------------------------------------------------------------
bool HumanPlayer_GetDamageFlash(const HumanPlayer* player, float corners[4]) {
    corners[0] = corners[1] = corners[2] = corners[3] = 0.0f;
    if (player == nullptr) {
        return false;
    }
    corners[0] = player->avDamageFlash0;  // top left
    corners[1] = player->avDamageFlash3;  // top right
    corners[2] = player->avDamageFlash1;  // bottom left
    corners[3] = player->avDamageFlash2;  // bottom right
    return corners[0] != 0.0f || corners[1] != 0.0f || corners[2] != 0.0f || corners[3] != 0.0f;
}

float HumanPlayer_GetFlashBangAlpha(const HumanPlayer* player) {
    if (player == nullptr || player->vFlashBangFlash == 0.0f) {
        return 0.0f;
    }
    const float a = player->vFlashBangFlash;
    return a < 0.0f ? 0.0f : a > HPDAMAGE_FLASHBANG_MAX_ALPHA ? HPDAMAGE_FLASHBANG_MAX_ALPHA : a;
}

/*
HumanPlayer_DrawDamageFlash: red over the whole screen, each corner as lit
as its flash (screen y grows downwards: flashes 0 and 1 are the left edge,
1 and 2 the bottom one).
*/
void HumanPlayer_DrawDamageFlash(HumanPlayer* player, float width, float height) {
    float corners[4];
    if (HumanPlayer_GetCurrentCameraMode(player) != HUMANCAMERA_MODE_FIRST_PERSON ||
        !HumanPlayer_GetDamageFlash(player, corners)) {
        return;
    }
    const float red[4][3] = {{128.0f, 0.0f, 0.0f}, {128.0f, 0.0f, 0.0f}, {128.0f, 0.0f, 0.0f}, {128.0f, 0.0f, 0.0f}};
    Draw2D_GradientRect(0.0f, 0.0f, width, height, red, corners, 1.0f, PLAYERSTATUS_ALPHA_FLAGS, PLAYERSTATUS_QUEUE);
}

// HumanPlayer_DrawFlashBang: white over the whole screen at the white-out's alpha.
void HumanPlayer_DrawFlashBang(HumanPlayer* player, int32_t queue, float width, float height) {
    const float alpha = HumanPlayer_GetFlashBangAlpha(player);
    if (HumanPlayer_GetCurrentCameraMode(player) != HUMANCAMERA_MODE_FIRST_PERSON || alpha == 0.0f) {
        return;
    }
    Draw2D_RectAlpha(0.0f, 0.0f, width, height, 128.0f, 128.0f, 128.0f, alpha, PLAYERSTATUS_ALPHA_FLAGS, queue);
}
