// Glass: breakable glass panes, the bursts of shards they leave, and the one
// container per level that steps the panes, gives each a stable text key and
// saves and restores which panes are gone.
//
// A pane is a magic object of another model (a window, a display case). It
// breaks when the shots it took reach its random threshold, at once when a
// body hits it, and whenever a blast does it any damage; it then bursts into
// falling shards, plays a crush sound and leaves the world at the next step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "core/random.h"
#include "render/polylist.h"
#include "world/magicobj.h"

struct QTask;
struct PolyListDynCubeObj;

constexpr int GLASS_KEY_SIZE = 256;          // a key holds at most 255 characters
constexpr int GLASS_MAX_SHARDS = 1000;
constexpr int32_t GLASS_BURST_STEPS = 30;    // one second
constexpr int GLASS_TUMBLE_STEPS = 30;
// Body impacts and blasts push the shards with these strengths.
constexpr float GLASS_BODY_STRENGTH = 204.8f;
constexpr float GLASS_BLAST_STRENGTH = 409.6f;

struct Glass {
    MagicObj magic;
    void* parameters;          // the one-word block of the definition; never read
    float damage;
    float breakThreshold;      // 0.75 to 1.5
    uint8_t removed;           // taken out of the world after breaking
    uint8_t broken;
    int32_t gameItemId;        // -1: no network game item
    char key[GLASS_KEY_SIZE];
};

struct GlassShard {
    float colour[3];
    float colourCopy[3];
    Vec3 centre;
    Vec3 corners[3];
    int32_t tumble;            // 0 .. 29
    Vec3 velocity;             // units a step
    int32_t active;
};

// What the subdivision of one burst shares (pane frame).
struct GlassBurstSettings {
    Vec3 refineCentre;
    Vec3 impactNormal;
    Vec3 velocityCentre;
    float strength;
};

// The shards of one burst and the polygons that draw them.
struct GlassShardSet {
    int32_t count;
    GlassShard shards[GLASS_MAX_SHARDS];
    PolyListPolygon polygons[GLASS_MAX_SHARDS];
    Vec3 normals[GLASS_MAX_SHARDS];
    float brightness[GLASS_MAX_SHARDS];
};

struct GlassShatter {
    QTask task;
    VirModel* model;
    Vec3d position;
    Matrix33 orientation;
    int32_t life;
    Vec3 blowDirection;        // the shot or impact direction in the pane's frame
    PolyListDynCubeObj* polygonList;
    GlassShardSet set;
};

// --- Panes -------------------------------------------------------------------------------------
// The pane's key ("" for what is no pane).
const char* Glass_GetKey(QTask* pane);
// 1 when the task is a broken pane, 2 when it is also removed, 0 otherwise.
int Glass_GetState(QTask* pane);
// The network item update: a non-zero byte breaks the pane (no shards).
void Glass_ApplyNetworkByte(QTask* pane, uint8_t broken);

// --- Shatter -----------------------------------------------------------------------------------
// Cuts one triangle (pane frame) into shards into `set`, finer near the
// settings' refinement centre; `random` is the shatter stream.
void GlassShatter_Subdivide(GlassShardSet* set, const GlassBurstSettings* settings, const Vec3& a, const Vec3& b,
                            const Vec3& c, RandomState* random);
// The stream every burst draws from (seeded when the type is registered).
RandomState* GlassShatter_GetRandom();
// The tumble matrix of an index 0 .. 29.
const Matrix33* GlassShatter_GetTumble(int32_t index);
// Bursts of a pane hit by a shot (direction d, world) and by an impact from
// `source` with a strength; NULL when the model's first mesh has no
// triangles (nothing is made and nothing sounds).
QTask* GlassShatter_FromShot(VirModel* model, const Vec3& direction, const Vec3d& position,
                             const Matrix33& orientation, const Vec3d& hitPoint, const Vec3& hitNormal);
QTask* GlassShatter_FromImpact(VirModel* model, const Vec3d& position, const Vec3d& source, float strength,
                               const Matrix33& orientation);
// Bursts from triangles given directly (pane frame, 9 floats each), as the
// two entry points do with a model's first mesh; for the tool and the tests.
QTask* GlassShatter_FromTriangles(const float* triangles, int32_t count, const Vec3& blow,
                                  const GlassBurstSettings& settings, const Vec3d& position,
                                  const Matrix33& orientation);
// Sound names made so far, for the tests: index of the last crush (0..2), -1 none; and the count.
int32_t GlassShatter_GetLastSound();
int32_t GlassShatter_GetSoundCount();

// --- Container ---------------------------------------------------------------------------------
// The level's container, or NULL.
QTask* GlassContainer_Get();
// Builds the key of a pane whose owner (the object whose model defines it) is `owner`.
void GlassContainer_BuildKey(QTask* pane, QTask* owner, char* out, size_t size);
// The saved line of a pane: "GlassContainer(\"KEY\", STATE);\r\n".
void GlassContainer_FormatLine(const char* key, int32_t removed, char* out, size_t size);
