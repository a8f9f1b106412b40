// GunShotEffect: the bullet-impact effect type of the game materials (see gunshoteffect.h).
#include "weapons/gunshoteffect.h"

#include <cmath>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "environment/water.h"
#include "game/game.h"
#include "render/particle2d.h"
#include "script/script_symbols.h"
#include "weapons/bullethole.h"
#include "weapons/explosion.h"
#include "world/boneobj.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldorigin.h"
#include "world/worldquery.h"

// Turns a material's script arguments into a parameter block and, for each impact, turns that
// block into sparks, a splash, a bullet hole or dust. Parsing looks the hole textures up once, so
// an impact only reads the stored record pointers. Dust systems hang under one shared container,
// remade on demand below the current level, while sparks go to the explosion code and holes go to
// the object hit as an event. Random choices draw from the level's generator, so adding, dropping
// or reordering a draw changes the values every later user of it gets. Registration has to come
// first, since it sets the type id and precaches the dust sprites.
uint16_t GunShotEffect_Type = QTASK_TYPE_UNDEFINED;
// Outlives the container it points to: once that task is gone the reference yields NULL, and
// GunShotEffect_GetContainer points it at a new one.
PoolNode* GunShotEffect_TaskRef;

static GunShotEffectStats gunshoteffect_stats;

constexpr const char* GUNSHOTEFFECT_DUST_SPRITE = "concrete1.spr";
constexpr const char* GUNSHOTEFFECT_DUST_SPRITE2 = "concrete2.spr";
// Sparks: a fragment-only blast with no damage.
constexpr float GUNSHOTEFFECT_SPARK_RADIUS = 2048.0f;
constexpr float GUNSHOTEFFECT_SPARK_SPREAD = 0.5235988f;  // pi / 6
constexpr float GUNSHOTEFFECT_SPARK_MIN_SPEED = 340.0f;
constexpr float GUNSHOTEFFECT_SPARK_MAX_SPEED = 680.0f;
constexpr int32_t GUNSHOTEFFECT_SPARK_AI_FLAGS = 0x402;
// 12 m at 4096 units to the metre.
constexpr float GUNSHOTEFFECT_SPARK_AI_RANGE = 49152.0f;
// Dust: the puff sits 12 cm off the surface.
constexpr double GUNSHOTEFFECT_DUST_LIFT = 491.52;
// 1000 m at 4096 units to the metre.
constexpr float GUNSHOTEFFECT_DUST_DISTANCE = 4096000.0f;
constexpr int32_t GUNSHOTEFFECT_DUST_FLAGS = 0x1080000;
constexpr float GUNSHOTEFFECT_DUST_GROWTH = 0.08888889f;
constexpr int32_t GUNSHOTEFFECT_DUST_PARTICLES = 2;
constexpr float GUNSHOTEFFECT_SPIN = 0.05235988f;
constexpr float GUNSHOTEFFECT_SPIN_BASE = 0.012799081f;
constexpr float GUNSHOTEFFECT_DUST_LIFE = 30.0f;

// Hands out the live record, not a snapshot: values read through the pointer change with the next
// impact or reset.
const GunShotEffectStats* GunShotEffect_GetStats() { return &gunshoteffect_stats; }
void GunShotEffect_ResetStats() { gunshoteffect_stats = GunShotEffectStats{}; }
uint16_t GunShotEffect_GetTypeID() { return GunShotEffect_Type; }

/*
GunShotEffect_ParametersSizeHandler: the block's real size, so that the
material allocates room for the two texture pointers at its end.
*/
void GunShotEffect_ParametersSizeHandler(QTask*, void* data) {
    *static_cast<int32_t*>(data) = static_cast<int32_t>(sizeof(GunShotEffectParameters));
}

/*
GunShotEffect_NameArg: a name argument into its fixed field. A longer name
is cut to the field with a warning naming the argument, since a texture or
model that silently went missing would be hard to trace back.
*/
static void GunShotEffect_NameArg(int index, ScriptCallContext* ctx, char* field, int size, const char* what) {
    // Emptied before the argument is looked at, so a missing one leaves an empty name, which
    // GunShotEffect_Precache turns into a NULL record.
    field[0] = '\0';
    if (!Script_HasArg(index, ctx)) {
        return;
    }
    char buffer[256];
    buffer[0] = '\0';
    Script_GetStringArg(index, ctx, buffer, sizeof(buffer));
    // Bounds the strlen below whatever the getter wrote.
    buffer[sizeof(buffer) - 1] = '\0';
    const size_t length = std::strlen(buffer);
    // A name as long as the field is already too long, because the terminating zero needs a place:
    // a 24-byte field holds 23 characters, so a 24-character name warns and loses its last one.
    if (length >= static_cast<size_t>(size)) {
        Script_Warning("GunShotEffect: %s name \"%s\" is longer than %d characters; cut\n", what, buffer, size - 1);
    }
    // strncpy writes no terminating zero when it cuts a name, hence the explicit one after it.
    std::strncpy(field, buffer, static_cast<size_t>(size) - 1);
    field[size - 1] = '\0';
}

// A texture name into the precache list; its record, NULL for an empty name.
static Texture* GunShotEffect_Precache(const char* name) {
    if (name[0] == '\0') {
        return nullptr;
    }
    const char* stored = Precache_AddTexture(name);
    return stored != nullptr ? Precache_FindTexture(stored) : nullptr;
}

/*
GunShotEffect_ParseParametersHandler: the six arguments of a material's
block: smoke, sparks, penetrated hole texture, hole texture, hole size in
metres, spark model.
*/
void GunShotEffect_ParseParametersHandler(QTask*, void* data) {
    EffectParseRecord* record = static_cast<EffectParseRecord*>(data);
    if (record == nullptr || record->block == nullptr) {
        return;
    }
    GunShotEffectParameters* p = static_cast<GunShotEffectParameters*>(record->block);
    ScriptCallContext* ctx = record->args;
    // The block's arguments start at this index in the call, so all six are read relative to it.
    const int a = record->first;
    p->smoke = static_cast<uint8_t>(Script_HasArg(a, ctx) ? Script_GetIntArg(a, ctx) : 0);
    p->sparks = static_cast<uint8_t>(Script_HasArg(a + 1, ctx) ? Script_GetIntArg(a + 1, ctx) : 0);
    GunShotEffect_NameArg(a + 2, ctx, p->penetratedHoleTexture, GUNSHOTEFFECT_TEXTURE_NAME,
                          "penetrated hole texture");
    GunShotEffect_NameArg(a + 3, ctx, p->holeTexture, GUNSHOTEFFECT_TEXTURE_NAME, "hole texture");
    // Given in metres and stored in world units: 0.1 becomes 409.6. A missing size is 0.
    const double size = Script_HasArg(a + 4, ctx) ? Script_GetRealArg(a + 4, ctx) : 0.0;
    p->holeSize = static_cast<float>(size * GUNSHOTEFFECT_UNITS_PER_METRE);
    GunShotEffect_NameArg(a + 5, ctx, p->sparkModel, GUNSHOTEFFECT_MODEL_NAME, "spark model");
    // Has to follow the name parsing: the lookup uses the names as stored, after any cut.
    p->penetratedHoleTextureRecord = GunShotEffect_Precache(p->penetratedHoleTexture);
    p->holeTextureRecord = GunShotEffect_Precache(p->holeTexture);
    // Reports all six arguments even when some were absent and took their defaults.
    record->count = GUNSHOTEFFECT_ARGS;
}

QTask* GunShotEffect_GetContainer() {
    QTask* container = QTaskRef_GetTask(GunShotEffect_TaskRef);
    if (container != nullptr) {
        return container;
    }
    QTask* level = Level_GetCurrent();
    if (level == nullptr) {
        return nullptr;
    }
    container = Task_Create(Container_GetTypeID(), level, nullptr);
    // The reference is allocated once and then repointed; a new one each time would leak the old
    // one whenever a container had gone.
    if (GunShotEffect_TaskRef == nullptr) {
        GunShotEffect_TaskRef = Task_NewRef(container);
    } else {
        QTaskRef_SetTask(GunShotEffect_TaskRef, container);
    }
    return container;
}

// Lets go of the reference only; the container task itself stays under its level. Clearing the
// pointer makes a second call do nothing and lets GunShotEffect_GetContainer start afresh.
void GunShotEffect_ReleaseContainer() {
    if (GunShotEffect_TaskRef != nullptr) {
        Task_ReleaseRef(GunShotEffect_TaskRef);
        GunShotEffect_TaskRef = nullptr;
    }
}

// Sparks: one or two fragments of the spark model thrown off the surface.
static void GunShotEffect_Sparks(const ImpactEffectRequest* request, RandomState* random) {
    const GunShotEffectParameters* p = request->parameters;
    ExplosionRequest blast{};
    blast.centre = request->result->point;
    blast.detonations = 1;
    blast.delay = 0;
    blast.damage = 0.0f;
    blast.radius = GUNSHOTEFFECT_SPARK_RADIUS;
    blast.falloff = 0.0f;
    blast.scorchSize = 0.0f;
    // The low random bit decides: 0 gives one fragment, 1 gives two.
    blast.fragments = 1 + static_cast<int32_t>(Random_Next(random) & 1);
    blast.fireballs = 0;
    blast.surface = nullptr;
    blast.fragmentModel = p->sparkModel;
    blast.sound = "";
    blast.aiEvent = -1;
    blast.aiFlags = GUNSHOTEFFECT_SPARK_AI_FLAGS;
    blast.aiRange = GUNSHOTEFFECT_SPARK_AI_RANGE;
    blast.fragmentDirection = request->direction;
    blast.spreadAngle = GUNSHOTEFFECT_SPARK_SPREAD;
    blast.minSpeed = GUNSHOTEFFECT_SPARK_MIN_SPEED;
    blast.maxSpeed = GUNSHOTEFFECT_SPARK_MAX_SPEED;
    blast.extraWord = 0;
    blast.owner = nullptr;
    blast.falloffKind = 0;
    gunshoteffect_stats.sparks++;
    Explosion_Create(&blast);
}

// The spin every puff and droplet starts with: a small random turn.
static float GunShotEffect_Spin(RandomState* random) {
    // The random part spans 0.05236 either side of the base, so the turn leans positive: a
    // fraction of 0 gives about -0.0396, 0.5 gives 0.0128 and 1 gives 0.0652.
    return static_cast<float>((Random_Fraction(random) - 0.5) * 2.0 * GUNSHOTEFFECT_SPIN + GUNSHOTEFFECT_SPIN_BASE);
}

// Dust: a two-puff system rising off the surface.
static void GunShotEffect_Dust(const ImpactEffectRequest* request, RandomState* random) {
    QTask* container = GunShotEffect_GetContainer();
    const Sprite* sprite = Precache_FindSprite(GUNSHOTEFFECT_DUST_SPRITE);
    if (container == nullptr) {
        return;
    }
    const Vec3 gravity{0, 0, 0};
    const float colour[3] = {127, 127, 127};
    const float size = request->smokeSize;
    Particle2DSystem* system =
        Particle2D_Create(container, Game_GetCurrentWorld(), sprite, &gravity, colour, size, size,
                          GUNSHOTEFFECT_DUST_DISTANCE, GUNSHOTEFFECT_DUST_FLAGS, 0, GUNSHOTEFFECT_DUST_GROWTH, 0.0f,
                          GUNSHOTEFFECT_DUST_PARTICLES, nullptr);
    // Leaving here comes before any draw in this function, so a system that could not be made uses
    // up no random numbers for its puffs.
    if (system == nullptr) {
        return;
    }
    gunshoteffect_stats.dust++;
    const TraceResult* r = request->result;
    double n[3] = {r->normal.x, r->normal.y, r->normal.z};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero normal is left as it is instead of being divided by zero; the first puff then sits on
    // the hit point itself.
    if (length > 0.0) {
        for (double& c : n) c /= length;
    }
    const Vec3d p1{r->point.x + n[0] * GUNSHOTEFFECT_DUST_LIFT, r->point.y + n[1] * GUNSHOTEFFECT_DUST_LIFT,
                   r->point.z + n[2] * GUNSHOTEFFECT_DUST_LIFT};
    // The second puff starts a quarter of the smoke size higher: 250 units for a size of 1000.
    const Vec3d p2{p1.x, p1.y, p1.z + size * 0.25};
    // The two constants multiply to about 37.93, so fractions from 0 to 1 give a rise of about 5.7
    // to 34.1.
    const double rise = (Random_Fraction(random) * 0.75 + 0.15) * 4096000.0 * 0.0000092592590;
    // Drawn once and shared by both puffs, from 0.75 to 1.0; the spin is drawn separately for
    // each.
    const float scale = static_cast<float>(Random_Fraction(random) * 0.25 + 0.75);
    const Vec3 v1{0, 0, static_cast<float>(rise)};
    // The upper puff rises a quarter faster, so the pair draws apart: with a rise of 20 the speeds
    // are 20 and 25.
    const Vec3 v2{0, 0, static_cast<float>(rise * 1.25)};
    // The particle values in the system's order: the scale factor goes first.
    Particle2D_AddParticle(&v1, system, &p1, scale, GunShotEffect_Spin(random), 0.0f, 1.0f, 15,
                           GUNSHOTEFFECT_DUST_LIFE);
    Particle2D_AddParticle(&v2, system, &p2, scale, GunShotEffect_Spin(random), 0.0f, 1.0f, 15,
                           GUNSHOTEFFECT_DUST_LIFE);
}

/*
GunShotEffect_CreateEffectHandler: one impact of a shot. A skinned body
throws no sparks and no dust (blood is the human's business); water only
splashes; anything else may take a hole, sparks and dust.
*/
void GunShotEffect_CreateEffectHandler(QTask*, void* data) {
    const ImpactEffectRequest* request = static_cast<const ImpactEffectRequest*>(data);
    if (request == nullptr || request->result == nullptr || request->parameters == nullptr) {
        return;
    }
    const GunShotEffectParameters* p = request->parameters;
    const TraceResult* r = request->result;
    QTask* hit = r->object;
    // A hit without an object counts as neither skinned nor water, so it can still throw sparks
    // and dust, but it takes no hole.
    const bool skinned = hit != nullptr && TaskType_IsA(hit->type, BoneDynCubeObj_GetTypeID());
    // The range check comes first so that an id outside the type table is never handed to the type
    // test.
    const bool water = hit != nullptr && Water_GetTypeID() < QTASK_MAX_TYPES && TaskType_IsA(hit->type, Water_GetTypeID());
    RandomState* random = Game_GetLevelRandom();
    // Runs ahead of the water branch, so a water hit also throws sparks when its material has them
    // set.
    if (p->sparks != 0 && !skinned) {
        GunShotEffect_Sparks(request, random);
    }
    // Returns before the hole and dust steps; the penetrated hole texture goes to the splash
    // instead.
    if (water) {
        gunshoteffect_stats.splashes++;
        Water_Splash(r, &r->point, request->remainingPenetration, p->penetratedHoleTextureRecord);
        return;
    }
    // A bullet that went through uses the penetrated texture if the material names one, otherwise
    // the ordinary one. With both records NULL no hole is made.
    Texture* texture = request->penetrated != 0 && p->penetratedHoleTextureRecord != nullptr
                           ? p->penetratedHoleTextureRecord
                           : p->holeTextureRecord;
    const uint16_t event = CreateBulletHole_Event;
    // The event id is range-checked before the handler lookup, and objects whose type has no
    // handler for it are passed over and not counted.
    if (texture != nullptr && hit != nullptr && event < QTASK_MAX_EVENTS && QTask_GetHandler(event, hit->type) != nullptr) {
        BulletHoleRequest hole{r, 0, texture, p->holeSize};
        gunshoteffect_stats.holes++;
        Task_SendEvent(hit, event, &hole);
    }
    // The draw comes last in the test, so it is made only for materials with smoke on unskinned
    // hits; about half of those puff.
    if (p->smoke != 0 && !skinned && (Random_Next(random) & 1) == 1) {
        GunShotEffect_Dust(request, random);
    }
}

void GunShotEffect_Register() {
    // Comes first because the calls below need the new id. The event ids used here must already be
    // set, as the handlers are filed under their values at this moment.
    GunShotEffect_Type = TaskType_Create(0, sizeof(QTask), "GunShotEffect", QTask_GetTypeID());
    TaskType_SetAllowSaveNone(GunShotEffect_Type);
    TaskType_SetHandler(GunShotEffect_Type, CreateEffect_Event, GunShotEffect_CreateEffectHandler);
    TaskType_SetHandler(GunShotEffect_Type, ParseEffectParameters_Event, GunShotEffect_ParseParametersHandler);
    TaskType_SetHandler(GunShotEffect_Type, GetEffectParametersSize_Event, GunShotEffect_ParametersSizeHandler);
    Script_RegisterIntConstant("TASKTYPE_GUNSHOTEFFECT", GunShotEffect_Type);
    // GunShotEffect_Dust looks this sprite up by name at each impact and relies on its being in
    // the precache list.
    Precache_AddSprite(GUNSHOTEFFECT_DUST_SPRITE);
    Precache_AddSprite(GUNSHOTEFFECT_DUST_SPRITE2);
}

// The type goes last, which also resets the id that the script constant was registered with.
void GunShotEffect_DeleteTaskAndType() {
    GunShotEffect_ReleaseContainer();
    Script_RemoveSymbol("TASKTYPE_GUNSHOTEFFECT");
    TaskType_DeleteAndClear(&GunShotEffect_Type);
}
