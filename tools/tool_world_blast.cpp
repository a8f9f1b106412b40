// The world command's blast options: --explosion X,Y,Z,RADIUS,FALLOFF,DAMAGE[,FIREBALLS,FRAGMENTS]
// sets off a blast through the explosion module, as a grenade does, and
// reports what it made and each human's damage afterwards; --explosion-hit
// sends the blast's ExplosionHit alone to the objects within its reach.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "script/script_symbols.h"
#include "world/worldquery.h"
#include "world/objmessages.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "tools/tool_world.h"
#include "weapons/explosion.h"

namespace {

// The most fireballs and fragments one blast may ask for: the pools hold 96 and 160.
constexpr double TOOLWORLDBLAST_MAX_FIREBALLS = 96.0;
constexpr double TOOLWORLDBLAST_MAX_FRAGMENTS = 160.0;
// A blast from the tool detonates within this many steps (its delay is 0).
constexpr int TOOLWORLDBLAST_STEPS = 2;

// The humans' damage after a blast, one line each: `human ID damage TOTAL dead D`.
void ToolWorldBlast_PrintHumans() {
    QTaskList* humans = Human_GetList();
    for (int k = 0; humans != nullptr && k < humans->count; k++) {
        Human* h = reinterpret_cast<Human*>(humans->items[k]);
        std::printf("human %d damage %.9g dead %d\n", LevelQTaskID_Find(humans->items[k]), h->damage.damage,
                    h->isDead);
    }
}

// A weapon id: a whole number, or the name of an integer script constant
// (WEAPON_ID_RIFLE, once the weapon definitions are loaded); false for anything else.
bool ToolWorldBlast_WeaponId(const std::string& text, int32_t* out) {
    std::vector<double> n;
    if (ToolWorld_Numbers(text, n, 1, 1)) {
        if (n[0] != double(int32_t(n[0]))) return false;
        *out = int32_t(n[0]);
        return true;
    }
    ScriptSymbol* symbol = nullptr;
    if (text.empty() || !Script_FindSymbol(text.c_str(), &symbol) || symbol == nullptr ||
        symbol->kind != SCRIPT_SYMBOL_CONSTANT) {
        return false;
    }
    *out = int32_t(intptr_t(symbol->value));
    return true;
}

}  // namespace

/*
ToolWorld_Explosion: Explosion_Spawn at the point with the radius, falloff
and damage (linear falloff, no owner, no surface, no sound, no AI event),
the level run until it has detonated, then one line for the blast and one
per human.
*/
int ToolWorld_Explosion(QTask* level, const char* value) {
    std::vector<double> n;
    if (!ToolWorld_Numbers(value != nullptr ? value : "", n, 6, 8) || n[3] < 0.0 || n[4] < 0.0 ||
        (n.size() >= 7 && !(n[6] >= 0.0 && n[6] <= TOOLWORLDBLAST_MAX_FIREBALLS && n[6] == double(int(n[6])))) ||
        (n.size() == 8 && !(n[7] >= 0.0 && n[7] <= TOOLWORLDBLAST_MAX_FRAGMENTS && n[7] == double(int(n[7]))))) {
        std::fprintf(stderr,
                     "tessavoor-tool world: --explosion needs X,Y,Z,RADIUS,FALLOFF,DAMAGE[,FIREBALLS,FRAGMENTS] "
                     "(radius and falloff not negative, fireballs 0 to 96, fragments 0 to 160)\n");
        return 2;
    }
    ExplosionRequest request{};
    request.centre = {n[0], n[1], n[2]};
    request.detonations = 1;
    request.delay = 0;
    request.damage = float(n[5]);
    request.radius = float(n[3]);
    request.falloff = float(n[4]);
    request.scorchSize = request.radius * 0.5f;
    request.fireballs = n.size() >= 7 ? int32_t(n[6]) : 0;
    request.fragments = n.size() == 8 ? int32_t(n[7]) : 0;
    request.fragmentModel = "1009_01_1";
    request.sound = "";
    request.aiEvent = -1;
    request.owner = nullptr;
    request.falloffKind = 0;
    Explosion_ResetStats();
    if (Explosion_Spawn(&request) == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: --explosion: no explosion could be made\n");
        return 1;
    }
    for (int step = 0; step < TOOLWORLDBLAST_STEPS && Explosion_GetStats()->detonations == 0; step++) {
        Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    }
    const ExplosionStats* s = Explosion_GetStats();
    std::printf("explosion detonations %d fireballs %d smokes %d fragments %d hits %d\n", s->detonations,
                s->fireballs, s->smokes, s->fragments, s->hitsSent);
    ToolWorldBlast_PrintHumans();
    return 0;
}

/*
ToolWorld_ExplosionHit: the whole ExplosionHit record a blast sends (linear
falloff, no owner, no fireball, the weapon id in its extra word), to every
object whose cube meets the sphere of RADIUS + FALLOFF, then one line per
human. Every receiver reads the whole record (the owner, its team, the
shake divisor), so it is filled as the explosion module fills it.
*/
int ToolWorld_ExplosionHit(CubeWorld* world, const char* value) {
    const std::string text = value != nullptr ? value : "";
    std::string numbers = text;
    int32_t weapon = 0;
    size_t comma = std::string::npos;
    for (int k = 0, at = 0; k < 6; k++) {
        comma = text.find(',', size_t(at));
        if (comma == std::string::npos) break;
        at = int(comma) + 1;
    }
    bool good = true;
    if (comma != std::string::npos) {
        numbers = text.substr(0, comma);
        good = ToolWorldBlast_WeaponId(text.substr(comma + 1), &weapon);
    }
    std::vector<double> n;
    if (!good || !ToolWorld_Numbers(numbers, n, 6, 6) || n[3] < 0.0 || n[4] < 0.0) {
        std::fprintf(stderr,
                     "tessavoor-tool world: --explosion-hit needs X,Y,Z,RADIUS,FALLOFF,DAMAGE[,WEAPON] (radius and "
                     "falloff not negative; WEAPON a whole number or a WEAPON_ID_ constant)\n");
        return 2;
    }
    Vec3d centre{n[0], n[1], n[2]};
    ExplosionHitInfo info{};
    info.record = ExplosionRecord{&centre, float(n[5]), float(n[3]), float(n[4]), 0,
                                  WeaponCollisionRecord{1, {nullptr, nullptr, nullptr}, 1.0f}};
    info.firstFireball = nullptr;
    info.owner = nullptr;
    info.ownerType = EXPLOSION_NO_OWNER_TYPE;
    info.constant = EXPLOSION_HIT_CONSTANT;
    info.extraWord = weapon;
    info.ownerTeam = -1;
    CubeWorld_QuerySphere(world, &centre, ObjMsg_GetExplosionHitEvent(), &info, n[3] + n[4], 0xFFFFFFFFu);
    ToolWorldBlast_PrintHumans();
    return 0;
}
