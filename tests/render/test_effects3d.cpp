// The effect objects of the 3D world: flashes and their lights, the
// camera-tiled particle fields and their sprite-drawn kind (cells, fade,
// level, orientation, depth buckets), the extended quad sprite, 3D sprites,
// the point and spot light objects and the free camera.
#include <gtest/gtest.h>
#include "engine_start.h"

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "../world/cubeworld_test.h"
#include "render/flash.h"
#include "render/freecamera.h"
#include "render/light.h"
#include "render/lightobj.h"
#include "render/particlesystem.h"
#include "render/qspriteex.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/sprite3d.h"
#include "render/transcontext.h"
#include "world/camtask.h"
#include "world/rigidobj.h"

namespace {

// Runs the 3D effect objects in a test world and checks the strips, lights, task state and reports
// they leave behind. The fixture selects a render mode whose strip method copies each strip into
// g_fx3dStrips, and activates a camera whose projection can be worked out by hand. Tests create an
// effect, send it run or enter events or call its drawing functions directly, and then read the
// records. The strip and cell records are global, so a test that draws repeatedly either clears
// them or counts on from the earlier total.
struct Fx3DStrip {
    QVertexStrip strip;
    std::vector<QVertex> vertices;
};
std::vector<Fx3DStrip> g_fx3dStrips;

int Fx3DRecordStrip(void* argument) {
    const QVertexStrip* strip = static_cast<const QVertexStrip*>(argument);
    // The vertices are copied because the saved strip still holds the sender's pointer, which need
    // not stay valid after this call. Tests should read the vector, not strip.vertices.
    g_fx3dStrips.push_back({*strip, std::vector<QVertex>(strip->vertices, strip->vertices + strip->count)});
    return 1;
}

// The effect types in a world, a mode that records every strip and a camera
// at the origin looking along +z (right +x, down +y) with the view axis at (320, 240).
class Effects3D : public WorldTest {
protected:
    // Start and stop must be given the same set of parts, so both take it from here.
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_TYPES;
    TransContext context{};
    Sprite frameSprite{};
    void SetUp() override {
        WorldTest::SetUp();
        // The devices and the engine's types, the effects among them.
        tv::Engine_Start(kParts);
        int32_t mode = RenderMode_Create("fx3d");
        RenderMode_SetMethod(mode, QVertex_GetRegisterStripMethod(), Fx3DRecordStrip);
        RenderMode_Select(mode);
        Look(Vec3d{0, 0, 0}, 1.0f);
        // One 16 x 8 frame without a texture.
        Sprite_Setup(&frameSprite, 1, 3, 0, 0, 16, 8, 16, 0, nullptr, 0);
        // The frame has no texture to take a size from, so its size and its full 0 to 1 texture
        // range are filled in by hand. Expected corner positions below build on this 16 x 8 size.
        frameSprite.frames[0].width = 16;
        frameSprite.frames[0].height = 8;
        frameSprite.frames[0].u1 = frameSprite.frames[0].v1 = 1.0f;
        g_fx3dStrips.clear();
    }
    void TearDown() override {
        Sprite_Free(&frameSprite);
        tv::Engine_Stop(kParts);
        WorldTest::TearDown();
    }
    // The rotation is the identity, so a point lands at 320 + 100 * x / z and 240 + 100 * y / z
    // relative to the camera. A point 50 to the right at depth 1000 is thus drawn at x = 325. The
    // tangent widens or narrows what counts as in view without changing this scale.
    void Look(const Vec3d& position, float tangent) {
        context = TransContext{};
        context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
        context.position = position;
        context.horizontalTangent = context.verticalTangent = tangent;
        context.scaleX = context.scaleY = 100.0f;
        context.centreX = 320.0f;
        context.centreY = 240.0f;
        TransContext_SetActive(&context);
    }
    // An extended sprite over the test frame (the test owns the record).
    QSpriteEx MakeQSprite() {
        QSpriteEx q{};
        q.sprite = frameSprite;
        for (QVertex& c : q.corners) {
            c.red = c.green = c.blue = c.alpha = c.depth = 1.0f;
        }
        // With a single colour set, one colour serves every corner of the drawn strip.
        q.colourSets = 1;
        return q;
    }
};

// ---------------------------------------------------------------------------
// Flashes

TEST_F(Effects3D, FlashFadesToBlackOverTenTicksThenStartsAgain) {
    const FlashKey keys[2] = {{{1, 1, 1}, 10, 500}, {{0, 0, 0}, FLASHKEY_REPEAT, 0}};
    const Vec3d at{1000, 2000, 3000};
    FlashTask* flash = FlashTask_Create(world, &at, keys, 2);
    PointlightDynCubeObj* light = flash->light;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->colour[0], 1.0f);
    EXPECT_EQ(light->radius, 500.0f);
    EXPECT_TRUE(FiledRightly(world, &light->base));

    auto tick = [&] { Task_SendEvent(&flash->task, QTASK_EVENT_RUN, nullptr); };
    tick();  // key 0 starts
    EXPECT_FLOAT_EQ(light->colour[1], 1.0f);
    EXPECT_FLOAT_EQ(light->radius, 500.0f);
    // The tick above only starts key 0, so ten more are needed to reach key 1. At t = 3 the colour
    // is 0.7 and the radius is 500 - 150 = 350.
    for (int t = 1; t <= 10; t++) {
        tick();
        for (float c : light->colour) {
            EXPECT_NEAR(c, 1.0f - 0.1f * t, 1e-5f) << t;
        }
        EXPECT_NEAR(light->radius, 500.0f - 50.0f * t, 1e-3f) << t;
        // The light must stay filed in a cube on each step, even when its radius has shrunk to 0.
        EXPECT_EQ(light->base.cube != nullptr, true);
    }
    EXPECT_NEAR(light->colour[2], 0.0f, 1e-5f);
    tick();  // past the last key: back to key 0 on the next tick
    EXPECT_EQ(flash->keyIndex, 0);
    // The wrap tick only rewinds to key 0 and marks it to be started. The key's full colour and
    // radius return on the tick after it.
    EXPECT_EQ(flash->start, 1);
    tick();
    EXPECT_FLOAT_EQ(light->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(light->radius, 500.0f);
    EXPECT_EQ(Pointlight_GetCount(), 1);
    Task_Delete(&flash->task);
    // The flash owns its light, so deleting the task must take the light out of the count as well.
    EXPECT_EQ(Pointlight_GetCount(), 0);
}

TEST_F(Effects3D, FlashWhoseLastKeyIsNotRepeatDeletesItselfAndItsLight) {
    struct Case {
        int32_t firstDuration;
        int32_t lastDuration;
        int ticksToEnd;  // ticks until the flash is gone
    };
    // A key of no length lasts one tick.
    const Case cases[] = {{4, 0, 6}, {4, 7, 6}, {0, 3, 3}};
    // For a first key of 4 ticks, tick 1 starts it, ticks 2 to 5 blend, and tick 6 ends the flash
    // whether the last key says 0 or 7. A first key of 0 counts as 1, which gives 3 ticks.
    for (const Case& c : cases) {
        const FlashKey keys[2] = {{{1, 0.5f, 0}, c.firstDuration, 100}, {{0, 0, 1}, c.lastDuration, 300}};
        const Vec3d at{0, 0, 0};
        FlashTask* flash = FlashTask_Create(world, &at, keys, 2);
        // The reference outlives the task and yields null once the task is gone, so the loop can
        // ask about the flash without touching freed memory.
        QTaskRef* ref = Task_NewRef(&flash->task);
        int ticks = 0;
        while (QTaskRef_GetTask(ref) != nullptr && ticks < 100) {
            // The light is fetched before the tick because the flash may delete itself during it.
            // It is read afterwards only if the reference still finds the task.
            PointlightDynCubeObj* light = flash->light;
            Task_SendEvent(&flash->task, QTASK_EVENT_RUN, nullptr);
            ticks++;
            if (QTaskRef_GetTask(ref) != nullptr) {
                for (float v : light->colour) {
                    // A key of no length would put a zero under the blend fraction, so the values
                    // are checked to be finite after each tick.
                    EXPECT_TRUE(std::isfinite(v));
                }
                EXPECT_TRUE(std::isfinite(light->radius));
            }
        }
        EXPECT_EQ(ticks, c.ticksToEnd) << c.firstDuration << " " << c.lastDuration;
        EXPECT_EQ(Pointlight_GetCount(), 0);
        Task_ReleaseRef(ref);
    }
}

// ---------------------------------------------------------------------------
// Particle fields

std::vector<std::tuple<double, double, double>> g_fx3dCells;
// Passed to the field as its cell drawing callback. It stores the corner by value instead of
// drawing, which leaves the test free to compare cells after the event.
void Fx3DCountCell(ParticleSystemDynCubeObj*, const double corner[3]) {
    g_fx3dCells.emplace_back(corner[0], corner[1], corner[2]);
}

TEST_F(Effects3D, FieldDrawsTheGridCellsAroundTheCameraThatAreInView) {
    struct Case {
        int32_t gridRadius;
        float tangent;
        size_t most;
    };
    // The upper limit is the cube of 2m - 1 for grid radius m: 5 * 5 * 5 = 125 for 3, 27 for 2, 1
    // for 1, and nothing for 0. The tangent of 100 opens the view so far that culling at the sides
    // hardly matters.
    const Case cases[] = {{3, 1.0f, 125}, {3, 100.0f, 125}, {2, 100.0f, 27}, {1, 100.0f, 1}, {0, 100.0f, 0}};
    for (const Case& c : cases) {
        // The negative y matters: the cell start is rounded down, so -300 belongs to -512 and not
        // to -256.
        const Vec3d camera{1000.5, -300.0, 5000.0};
        Look(camera, c.tangent);
        ParticleSystemOwner owner{};
        ParticleSystemDynCubeObj* field = ParticleSystem_Create(
            ParticleSystem_GetTypeID(), 4, 256, sizeof(ParticleSystemParticle), c.gridRadius, nullptr, Fx3DCountCell,
            &owner);
        g_fx3dCells.clear();
        Task_SendEvent(&field->base.obj.task, QTASK_EVENT_ENTER, nullptr);
        EXPECT_LE(g_fx3dCells.size(), c.most) << c.gridRadius;
        if (c.most > 0) {
            EXPECT_GT(g_fx3dCells.size(), 0u);
        }
        // A set drops duplicates, so equal sizes mean that no cell was drawn twice.
        std::set<std::tuple<double, double, double>> distinct(g_fx3dCells.begin(), g_fx3dCells.end());
        EXPECT_EQ(distinct.size(), g_fx3dCells.size());
        // The camera cell is (768, -512, 4864): the corners lie on its lattice within the grid.
        const double s = 256, m = c.gridRadius;
        for (const auto& [x, y, z] : g_fx3dCells) {
            EXPECT_EQ(std::fmod(768 + s * m - x, s), 0.0);
            // From m - 2 cells below to m cells above there are 2m - 1 corners. For m = 3 these
            // are 512, 768, 1024, 1280 and 1536 in x.
            EXPECT_GE(x, 768 - s * (m - 2));
            EXPECT_LE(x, 768 + s * m);
            EXPECT_GE(y, -512 - s * (m - 2));
            EXPECT_LE(y, -512 + s * m);
            EXPECT_LE(z, 4864 + s * m + s / 2);
            // Nothing wholly behind the camera.
            EXPECT_GT(z - camera.z, -256 * PARTICLESYSTEM_CELL_RADIUS);
        }
        Task_Delete(&field->base.obj.task);
        EXPECT_EQ(owner.newest, nullptr);
    }
}

// A grid radius past the largest is held there with a warning, before its
// cube or 2m - 1 overflows; one below 0 is held at 0 and draws nothing.
TEST_F(Effects3D, FieldGridRadiusIsHeldWithinItsRange) {
    struct Case {
        int32_t gridRadius;
        int32_t used;
        bool warned;
    };
    // The extreme values would overflow if 2m - 1 or its cube were worked out before the limit is
    // applied. The smallest int is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {{16, 16, false}, {0, 0, false}, {17, 16, true}, {1 << 30, 16, true},
                          {2147483647, 16, true}, {-1, 0, true}, {-2147483647 - 1, 0, true}};
    Look(Vec3d{0.0, 0.0, 0.0}, 100.0f);
    for (const Case& c : cases) {
        // Warnings pile up across cases, so they are cleared to make the check below concern this
        // creation alone.
        reports().warnings.clear();
        ParticleSystemOwner owner{};
        ParticleSystemDynCubeObj* field = ParticleSystem_Create(
            ParticleSystem_GetTypeID(), 4, 256, sizeof(ParticleSystemParticle), c.gridRadius, nullptr, Fx3DCountCell,
            &owner);
        EXPECT_EQ(field->gridRadius, c.used) << c.gridRadius;
        EXPECT_EQ(!reports().warnings.empty(), c.warned) << c.gridRadius;
        if (c.warned) {
            EXPECT_NE(reports().warnings[0].find("grid radius " + std::to_string(c.gridRadius) + " is outside 0..16"),
                      std::string::npos)
                << reports().warnings[0];
        }
        g_fx3dCells.clear();
        Task_SendEvent(&field->base.obj.task, QTASK_EVENT_ENTER, nullptr);
        // Radius 0 needs its own branch, since 2 * 0 - 1 = -1 would turn into a huge unsigned
        // limit. The largest radius, 16, gives a side of 31.
        const size_t side = c.used > 0 ? static_cast<size_t>(2 * c.used - 1) : 0;
        EXPECT_LE(g_fx3dCells.size(), side * side * side) << c.gridRadius;
        Task_Delete(&field->base.obj.task);
    }
}

TEST_F(Effects3D, FieldOffsetsAreInsideTheCellAndOwnersKeepTheirNewest) {
    ParticleSystemOwner owner{};
    ParticleSystemDynCubeObj* a = ParticleSystem_Create(ParticleSystem_GetTypeID(), 50, 64,
                                                        sizeof(ParticleSystemParticle), 3, nullptr, nullptr, &owner);
    ParticleSystemDynCubeObj* b = ParticleSystem_Create(ParticleSystem_GetTypeID(), 50, 64,
                                                        sizeof(ParticleSystemParticle), 3, nullptr, nullptr, &owner);
    // The owner points at the newest field, and the fields link to each other through prev and
    // next. Deleting the newest must hand that place back to the one before it, and deleting the
    // last must leave null.
    EXPECT_EQ(owner.newest, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(a->next, b);
    for (int32_t i = 0; i < a->count; i++) {
        const auto* p = reinterpret_cast<const ParticleSystemParticle*>(ParticleSystem_GetParticle(a, i));
        for (double v : p->offset) {
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 64.0);
        }
    }
    Task_Delete(&b->base.obj.task);
    EXPECT_EQ(owner.newest, a);
    EXPECT_EQ(a->next, nullptr);
    Task_Delete(&a->base.obj.task);
    EXPECT_EQ(owner.newest, nullptr);
    // A cell size of 100 is refused with a fatal report, while the 64 and 256 used elsewhere are
    // accepted.
    EXPECT_FATAL(ParticleSystem_Create(ParticleSystem_GetTypeID(), 1, 100, sizeof(ParticleSystemParticle), 3, nullptr,
                                       nullptr, &owner),
                 "power of two");
}

int32_t g_fx3dLevel = 255;
// The field asks this function for its level on update, so a test sets g_fx3dLevel before calling
// SpriteParticleSystem_Update.
int32_t Fx3DLevel(ParticleSystemDynCubeObj*) { return g_fx3dLevel; }

TEST_F(Effects3D, SpriteParticlesFadeWithDepthAndLevel) {
    // Cell 256, grid radius 4: fade distance 512.
    struct Case {
        float z;
        int32_t level;
        bool drawn;
        float colour;  // of every corner, 0..1
    };
    // At full level the brightness is 128 * (512 - z) / 512. Depth 128 gives 96, and depth 3 gives
    // 127.25, which is past 127 and so becomes 128. Dividing by 128 gives the corner colour.
    const Case cases[] = {
        {256.0f, 255, true, 64.0f / 128},  // half the fade distance
        {256.0f, 128, true, 32.0f / 128},  // a level of 128 halves it
        {128.0f, 255, true, 96.0f / 128},
        {3.0f, 255, true, 1.0f},           // above 127 becomes 128
        {512.0f, 255, false, 0},           // at the fade distance
        {600.0f, 255, false, 0},
        {-10.0f, 255, false, 0},           // behind the camera
    };
    QSpriteEx q = MakeQSprite();
    QSpriteEx_SetFlags(&q, 0x8);
    for (const Case& c : cases) {
        ParticleSystemOwner owner{};
        SpriteParticleSystemDynCubeObj* field =
            SpriteParticleSystem_Create(1, 256, 4, &owner, &q, Fx3DLevel, 20.0f);
        ASSERT_EQ(field->fadeDistance, 512.0f);
        auto* particle = reinterpret_cast<SpriteParticle*>(ParticleSystem_GetParticle(&field->system, 0));
        // Offsets normally differ from particle to particle within the cell. Zeroing them puts the
        // particle half a cell below the corner on each axis, which is why 128 is added to the
        // wanted position.
        particle->base.offset[0] = particle->base.offset[1] = particle->base.offset[2] = 0.0;
        g_fx3dLevel = c.level;
        // The update stores the level in the field, and drawing the cell relies on it, so this has
        // to come first.
        SpriteParticleSystem_Update(&field->system);
        EXPECT_EQ(field->level, c.level);
        EXPECT_EQ(field->lastLevel, c.level);
        g_fx3dStrips.clear();
        // A cell whose particle lies straight ahead at depth z.
        const double corner[3] = {128.0, 128.0, c.z + 128.0};
        SpriteParticleSystem_DrawCell(&field->system, corner);
        ASSERT_EQ(g_fx3dStrips.size(), c.drawn ? 1u : 0u) << c.z;
        if (c.drawn) {
            const Fx3DStrip& s = g_fx3dStrips[0];
            ASSERT_EQ(s.vertices.size(), 4u);
            for (const QVertex& v : s.vertices) {
                EXPECT_FLOAT_EQ(v.red, c.colour) << c.z << " " << c.level;
                EXPECT_FLOAT_EQ(v.green, c.colour);
                EXPECT_FLOAT_EQ(v.blue, c.colour);
            }
            EXPECT_EQ(s.strip.queue, Math_Log2Eighths(c.z));
            EXPECT_EQ(s.strip.flags & 0x1008u, 0x1008u);
        }
        Task_Delete(&field->system.base.obj.task);
    }
}

TEST_F(Effects3D, SpriteParticleOrientationTurnsTheQuadAndHugeQuadsAreSkipped) {
    QSpriteEx q = MakeQSprite();
    ParticleSystemOwner owner{};
    SpriteParticleSystemDynCubeObj* field = SpriteParticleSystem_Create(4, 256, 4, &owner, &q, nullptr, 10.0f);
    for (int32_t i = 0; i < 4; i++) {
        auto* p = reinterpret_cast<SpriteParticle*>(ParticleSystem_GetParticle(&field->system, i));
        // Orientation follows the particle's index, so four particles cover all four turns in a
        // single cell.
        EXPECT_EQ(p->orientation, i);
        p->base.offset[0] = p->base.offset[1] = p->base.offset[2] = 0.0;
    }
    SpriteParticleSystem_Update(&field->system);
    const double corner[3] = {128.0, 128.0, 100.0 + 128.0};
    SpriteParticleSystem_DrawCell(&field->system, corner);
    ASSERT_EQ(g_fx3dStrips.size(), 4u);
    // Screen corners (320, 240) and (330, 250); the ring top-left, top-right,
    // bottom-right, bottom-left turns one step per orientation.
    const float ring[4][2] = {{320, 240}, {330, 240}, {330, 250}, {320, 250}};
    // The strip stores its corners as top-left, top-right, bottom-left, bottom-right. This table
    // maps ring order to strip order, so the last two places are swapped.
    const int slotOf[4] = {0, 1, 3, 2};
    for (int o = 0; o < 4; o++) {
        for (int k = 0; k < 4; k++) {
            const QVertex& v = g_fx3dStrips[o].vertices[slotOf[k]];
            // With orientation 1, the vertex in the top-left slot takes ring entry (0 + 1) & 3 =
            // 1, the point (330, 240). The mask wraps the last corner round to the first.
            EXPECT_NEAR(v.x, ring[(k + o) & 3][0], 1e-3f) << o << " " << k;
            EXPECT_NEAR(v.y, ring[(k + o) & 3][1], 1e-3f) << o << " " << k;
        }
    }
    // A particle 1024 pixels wide or wider is not drawn.
    field->particleSize = 1024.0f;
    g_fx3dStrips.clear();
    SpriteParticleSystem_DrawCell(&field->system, corner);
    // At depth 100 with a scale of 100, a size of 1024 comes out as exactly 1024 pixels, the
    // smallest width that is skipped.
    EXPECT_TRUE(g_fx3dStrips.empty());
    Task_Delete(&field->system.base.obj.task);
}

// ---------------------------------------------------------------------------
// The extended quad sprite

TEST_F(Effects3D, QSpriteExPlacementAndStrips) {
    QSpriteEx q = MakeQSprite();
    q.offsetX = 2;
    q.offsetY = 3;
    QSpriteEx_SetPosition(&q, 100, 50);
    QSpriteEx_SetColour(&q, 64, 32, 128);
    QSpriteEx_Draw(&q);
    ASSERT_EQ(g_fx3dStrips.size(), 1u);
    const Fx3DStrip& two = g_fx3dStrips[0];
    ASSERT_EQ(two.vertices.size(), 2u);
    // The offset is subtracted from the position: 100 - 2 = 98 and 50 - 3 = 47. Adding the 16 x 8
    // frame gives the opposite corner at (114, 55).
    EXPECT_EQ(two.vertices[0].x, 98.0f);
    EXPECT_EQ(two.vertices[0].y, 47.0f);
    EXPECT_EQ(two.vertices[1].x, 114.0f);
    EXPECT_EQ(two.vertices[1].y, 55.0f);
    // Colour values are divided by 128, so 64 becomes 0.5 and 128 is full strength.
    EXPECT_EQ(two.vertices[1].red, 0.5f);
    EXPECT_EQ(two.vertices[1].green, 0.25f);
    EXPECT_EQ(two.vertices[1].blue, 1.0f);
    EXPECT_EQ(two.vertices[1].u, 1.0f);

    // Alignment: half the frame in x, all of it in y.
    QSpriteEx a = MakeQSprite();
    QSpriteEx_SetFlags(&a, QSPRITEEX_CENTRE_X | QSPRITEEX_BOTTOM_Y);
    QSpriteEx_SetAlignment(&a);
    EXPECT_EQ(a.offsetX, 8.0f);
    EXPECT_EQ(a.offsetY, 8.0f);

    const float points[8] = {0, 0, 10, 0, 0, 10, 10, 10};
    // The points are x and y pairs in strip order. Setting them switches the sprite to four
    // corners, so the next draw sends four vertices where a plain position sends two.
    QSpriteEx_SetCorners(&q, points);
    QSpriteEx_SetDepth(&q, 5.0f);
    QSpriteEx_SetSortKey(&q, 3);
    QSpriteEx_Draw(&q);
    ASSERT_EQ(g_fx3dStrips.size(), 2u);
    const Fx3DStrip& four = g_fx3dStrips[1];
    EXPECT_EQ(four.vertices.size(), 4u);
    EXPECT_EQ(four.strip.queue, 3);
    EXPECT_NE(four.strip.flags & QSPRITEEX_DEPTH, 0u);
    for (const QVertex& v : four.vertices) {
        EXPECT_EQ(v.depth, 1.0f);  // limited to 1
        EXPECT_EQ(v.red, 0.5f);    // one colour set
    }
    // Positioning again returns to two corners.
    QSpriteEx_SetPosition(&q, 0, 0);
    EXPECT_EQ(q.flags & QSPRITEEX_FOUR_CORNERS, 0);
}

TEST_F(Effects3D, QSpriteExRotationOrScalingIsFatal) {
    for (int32_t flag : {0x2000, 0x4000, 0x8000}) {
        QSpriteEx q = MakeQSprite();
        QSpriteEx_SetFlags(&q, flag);
        // Each of the three flags can be set without complaint. The fatal report comes only when
        // the sprite is positioned.
        EXPECT_FATAL(QSpriteEx_SetPosition(&q, 1, 1), "Rotation and scaling for QSpriteEx not implemented.");
    }
    // A missing image is not fatal: the loader returns null, which callers have to check.
    EXPECT_EQ(QSpriteEx_Load("LOCAL:no/such/sprite.tga"), nullptr);
}

// ---------------------------------------------------------------------------
// 3D sprites

TEST_F(Effects3D, Sprite3DIsFiledAndDrawsItsQuadAtItsDepth) {
    const Vec3d at{0, 0, 1000};
    const float colour[3] = {1, 1, 1};
    Sprite3D* s = Sprite3D_Create(world, &at, 50, 20, colour, &frameSprite, 0);
    // The radius equals the half width of 50, not the half diagonal, which would be about 53.9.
    EXPECT_EQ(s->base.obj.radius, 50.0f);
    EXPECT_TRUE(FiledRightly(world, &s->base));
    s->base.drawQueue = 2;
    Task_SendEvent(&s->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_fx3dStrips.size(), 1u);
    const Fx3DStrip& strip = g_fx3dStrips[0];
    EXPECT_EQ(strip.strip.queue, 2);
    ASSERT_EQ(strip.vertices.size(), 4u);
    // Half sizes of 50 and 20 at depth 1000 shrink to 50 * 100 / 1000 = 5 and 2 pixels around the
    // centre (320, 240).
    EXPECT_NEAR(strip.vertices[0].x, 315.0f, 1e-3f);
    EXPECT_NEAR(strip.vertices[0].y, 238.0f, 1e-3f);
    EXPECT_NEAR(strip.vertices[3].x, 325.0f, 1e-3f);
    EXPECT_NEAR(strip.vertices[3].y, 242.0f, 1e-3f);
    EXPECT_EQ(strip.vertices[0].depth, 1000.0f);
    // A colour of 1 is scaled to 255 and then divided by 128, so it reaches the strip as almost 2.
    EXPECT_FLOAT_EQ(strip.vertices[0].red, 255.0f / 128.0f);
    // Behind the camera nothing is drawn.
    Look(Vec3d{0, 0, 2000}, 1.0f);
    Task_SendEvent(&s->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(g_fx3dStrips.size(), 1u);
    Sprite3D_Free(s, world);
    EXPECT_EQ(world->root->objects, nullptr);
}

// ---------------------------------------------------------------------------
// Light objects and the free camera

TEST_F(Effects3D, PointLightMovedToANewRadiusIsFoundWithIt) {
    const Vec3d at{5000, 6000, 7000};
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    PointlightDynCubeObj* light = Pointlight_Create(world, &at, colour, 500);
    EXPECT_TRUE(FiledRightly(world, &light->base));
    // The world is needed because the cube that holds a light depends on its radius. Changing the
    // radius field alone would leave the light filed where it no longer belongs.
    Pointlight_SetRadius(light, world, 1000);
    EXPECT_EQ(light->radius, 1000.0f);
    EXPECT_EQ(light->base.obj.radius, 1000.0f);
    EXPECT_TRUE(FiledRightly(world, &light->base));
    // Drawn: the frame's light list holds it with the new radius.
    Light_ResetFrame();
    // The enter event adds the light to the frame's list and the leave event below ends its active
    // state, so the two must come as a pair.
    Task_SendEvent(&light->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(Light_GetPointCount(), 1);
    EXPECT_EQ(Light_GetPoint(0)->radius, 1000.0f);
    EXPECT_EQ(Light_GetPoint(0)->position[2], 7000.0);
    Task_SendEvent(&light->base.obj.task, QTASK_EVENT_LEAVE, nullptr);
    EXPECT_EQ(Light_GetActiveCount(), 0);

    char name[32] = {};
    CameraTargetRecord record{};
    // The object writes its name through this pointer, so the buffer must be attached before the
    // event is sent.
    record.name = name;
    Task_SendEvent(&light->base.obj.task, QTASK_EVENT_GETCAMERATARGET, &record);
    EXPECT_STREQ(name, "Pointlight");
    EXPECT_EQ(record.radius, 1000.0f);
    EXPECT_EQ(record.position.y, 6000.0);
    Pointlight_Free(light, world);
    EXPECT_EQ(world->root->objects, nullptr);
}

TEST_F(Effects3D, FreeingALightInTheMiddleKeepsTheOthersReachable) {
    const float colour[3] = {1, 1, 1};
    const float down[3] = {0, 0, 1};
    std::vector<PointlightDynCubeObj*> points;
    std::vector<SpotlightDynCubeObj*> spots;
    for (int i = 0; i < 5; i++) {
        const Vec3d at{1000.0 * i, 0, 0};
        points.push_back(Pointlight_Create(world, &at, colour, 100));
        spots.push_back(Spotlight_Create(world, &at, colour, 100, down, 0.5f));
    }
    Pointlight_Free(points[2], world);
    Spotlight_Free(spots[1], world);
    // The local lists drop the freed lights too, both for the comparison below and so that the
    // final loops do not free them twice.
    points.erase(points.begin() + 2);
    spots.erase(spots.begin() + 1);
    ASSERT_EQ(Pointlight_GetCount(), 4);
    ASSERT_EQ(Spotlight_GetCount(), 4);
    std::set<void*> seenPoints, seenSpots;
    for (int32_t i = 0; i < 4; i++) {
        seenPoints.insert(Pointlight_Get(i));
        seenSpots.insert(Spotlight_Get(i));
        EXPECT_TRUE(FiledRightly(world, &Pointlight_Get(i)->base));
    }
    // Sets are compared because only reachability matters here. The index of a light may change
    // when another one is freed.
    EXPECT_EQ(seenPoints, std::set<void*>(points.begin(), points.end()));
    EXPECT_EQ(seenSpots, std::set<void*>(spots.begin(), spots.end()));
    // With four lights left, index 4 is one past the end. An index outside the range, on either
    // side, gives null.
    EXPECT_EQ(Pointlight_Get(4), nullptr);
    EXPECT_EQ(Spotlight_Get(-1), nullptr);
    char name[32] = {};
    CameraTargetRecord record{};
    record.name = name;
    Task_SendEvent(&spots[0]->base.obj.task, QTASK_EVENT_GETCAMERATARGET, &record);
    EXPECT_STREQ(name, "Spotlight");
    for (PointlightDynCubeObj* p : points) {
        Pointlight_Free(p, world);
    }
    for (SpotlightDynCubeObj* s : spots) {
        Spotlight_Free(s, world);
    }
    EXPECT_EQ(Pointlight_GetCount(), 0);
    EXPECT_EQ(Spotlight_GetCount(), 0);
}

TEST_F(Effects3D, OnlyAnActiveFreeCameraOffersItsView) {
    QTask* owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    FreeCamera* camera = FreeCamera_Create(owner);
    EXPECT_EQ(camera->zoom, 1.0f);
    EXPECT_EQ(camera->active, 0);
    EXPECT_EQ(camera->orientation.m[0], 1.0f);
    FirstPersonView* view = AnimCam_GetViewRecord();
    FirstPerson_ResetView(view);
    // The offer count is compared with this starting value, so the test does not depend on what a
    // reset leaves in it.
    const int32_t offers = view->offers;
    Task_SendEvent(&camera->task, QTASK_EVENT_RUN, nullptr);
    EXPECT_EQ(view->offers, offers);
    camera->active = 1;
    camera->position = Vec3d{1, 2, 3};
    camera->zoom = 0.5f;
    Task_SendEvent(&camera->task, QTASK_EVENT_RUN, nullptr);
    EXPECT_EQ(view->offers, offers + 1);
    EXPECT_EQ(view->owner, owner);
    // The view keeps the camera task that made the offer apart from the owner on whose behalf it
    // was made.
    EXPECT_EQ(view->offering, &camera->task);
    EXPECT_EQ(view->position.z, 3.0);
    EXPECT_EQ(view->fieldOfView, 0.5f);
    EXPECT_EQ(view->priority, FREECAMERA_PRIORITY);
    Task_Delete(&camera->task);
    Task_Delete(owner);
}

}  // namespace
