// The binocular screen: its slot rule, box spin and readout text as plain
// functions, then the overlay drawn on a 640 x 480 headless display over a
// world with humans and walls (the suite's engine start-up), read back:
// the mask, the target boxes by team, the compass tape, the readout, the
// slots' life, hidden humans, the infrared view and the near clipping
// distance. Expected positions come from the screen geometry: a camera at
// the origin looking along +x with a field-of-view tangent of 1 puts a
// point at depth d and right offset r at x = 320 + 320 r / d.
#include <cstdlib>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "core/timer.h"
#include "effects_test.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "weapons/zoomoverlay.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "weapons/binocularoverlay.h"
#include "weapons/weaponhandler.h"
#include "world/objmessages.h"
#include "world/qobj.h"

using effects_test::EffectsTest;

namespace {

constexpr int kBinoW = 640;
constexpr int kBinoH = 480;

// --- The clock: one count per millisecond, set by the tests -----------------------
uint64_t binocular_clock = 1000;
int BinocularClockRead(uint64_t* count) {
    *count = binocular_clock;
    return 1;
}

// --- Pictures -----------------------------------------------------------------------
struct BinocularRgb {
    int r, g, b;
};

// A 32-bit Targa image, top row first (rows given top down), written byte by byte.
void BinocularWriteTarga(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width & 255), uint8_t(width >> 8),
                                uint8_t(height & 255), uint8_t(height >> 8), 32, 0x28};
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (uint32_t p : argb) {
        const char bgra[4] = {char(p & 255), char((p >> 8) & 255), char((p >> 16) & 255), char((p >> 24) & 255)};
        out.write(bgra, 4);
    }
}

// One frame on the display: cleared to a colour, a whole-screen viewport with
// two queues current, read back after the flush.
class BinocularFrame {
public:
    BinocularFrame(int red, int green, int blue, int queues = 2) {
        Viewport_Setup(&viewport_, queues);
        ViewportRect rect{0.0f, 0.0f, float(kBinoW), float(kBinoH)};
        Viewport_SetRect(&viewport_, &rect);
        int r, g, b;
        Display_GetClearColour(&r, &g, &b);
        Display_SetClearColour(red, green, blue);
        Display_SwapBuffers();
        Display_SetClearColour(r, g, b);
        Viewport_Submit(&viewport_, 1);
    }
    ~BinocularFrame() { Viewport_Free(&viewport_); }
    void Finish() {
        Display_FlushFrame();
        Display_Present();
        bgr_.assign(size_t(kBinoW) * kBinoH * 3, 0);
        Display_Snapshot(bgr_.data());
    }
    BinocularRgb At(int x, int y) const {
        const uint8_t* p = &bgr_[3 * (size_t(y) * kBinoW + size_t(x))];
        return {p[2], p[1], p[0]};
    }
    // The brightest red, green and blue within `reach` pixels of (x, y)
    // (`reachY` rows up and down when given).
    BinocularRgb PeakNear(int x, int y, int reach, int reachY = -1) const {
        BinocularRgb best{0, 0, 0};
        if (reachY < 0) reachY = reach;
        for (int yy = y - reachY; yy <= y + reachY; yy++) {
            for (int xx = x - reach; xx <= x + reach; xx++) {
                if (xx < 0 || yy < 0 || xx >= kBinoW || yy >= kBinoH) continue;
                const BinocularRgb c = At(xx, yy);
                best.r = std::max(best.r, c.r);
                best.g = std::max(best.g, c.g);
                best.b = std::max(best.b, c.b);
            }
        }
        return best;
    }

private:
    Viewport viewport_{};
    std::vector<uint8_t> bgr_;
};

// The eye frame (right, forward, up) of a camera looking along +x, and the
// renderer's camera frame (right, down, forward) of the same camera.
Matrix33 BinocularEyeAlongX() {
    Matrix33 m{};
    const float v[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(m.m, v, sizeof(v));
    return m;
}
Matrix33 BinocularCameraAlongX() {
    Matrix33 m{};
    const float v[9] = {0, 0, 1, -1, 0, 0, 0, -1, 0};
    std::memcpy(m.m, v, sizeof(v));
    return m;
}

}  // namespace

// --- Plain functions ------------------------------------------------------------------

// The slot update: a known human keeps its slot and first sighting; a new one
// takes a free slot, else the first slot in slot order whose human is farther;
// with ten nearer ones it is not recorded.
TEST(BinocularSlots, NearerHumanTakesTheFirstFartherSlot) {
    const float depths[BINOCULAROVERLAY_TARGETS] = {90, 20, 70, 30, 100, 40, 80, 50, 60, 10};
    QTask humans[BINOCULAROVERLAY_TARGETS + 1]{};
    struct Case {
        const char* what;
        float depth;
        int slot;  // -1: not recorded
    } cases[] = {
        {"nearer than all but one: the first farther slot in order", 65, 0},
        {"nearer than the 100 only", 95, 4},
        {"as near as the nearest", 10, 0},
        {"farther than every tracked human", 105, -1},
        {"as far as the farthest", 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinocularOverlay o{};
        for (int i = 0; i < BINOCULAROVERLAY_TARGETS; i++) {
            ASSERT_TRUE(BinocularOverlay_RecordTarget(&o, &humans[i], depths[i], 1.0f, 0, 1, 0, 0, 500));
        }
        const bool recorded = BinocularOverlay_RecordTarget(&o, &humans[10], c.depth, 2.0f, 0, 0, 7, 8, 900);
        EXPECT_EQ(recorded, c.slot >= 0);
        for (int i = 0; i < BINOCULAROVERLAY_TARGETS; i++) {
            const BinocularTarget& t = o.targets[i];
            if (i == c.slot) {
                EXPECT_EQ(t.human, &humans[10]);
                EXPECT_EQ(t.firstSeen, 900u);
                EXPECT_EQ(t.depth, c.depth);
                EXPECT_EQ(t.notTeam1, 0);
            } else {
                EXPECT_EQ(t.human, &humans[i]) << "slot " << i;
                EXPECT_EQ(t.depth, depths[i]);
            }
        }
    }
}

TEST(BinocularSlots, KnownHumanKeepsSlotAndFirstSighting) {
    QTask a{}, b{};
    BinocularOverlay o{};
    ASSERT_TRUE(BinocularOverlay_RecordTarget(&o, &a, 50, 1.0f, 0, 1, 1, 1, 100));
    ASSERT_TRUE(BinocularOverlay_RecordTarget(&o, &b, 60, 1.0f, 0, 1, 1, 1, 100));
    ASSERT_TRUE(BinocularOverlay_RecordTarget(&o, &a, 500, 3.0f, 1, 0, 9, 9, 2400));
    EXPECT_EQ(o.targets[0].human, &a);
    EXPECT_EQ(o.targets[0].firstSeen, 100u);
    EXPECT_EQ(o.targets[0].lastSeen, 2400u);
    EXPECT_EQ(o.targets[0].depth, 500.0f);
    EXPECT_EQ(o.targets[0].hidden, 1);
    EXPECT_EQ(o.targets[0].seen, 1);
    EXPECT_EQ(o.targets[1].human, &b);
}

// A new box: a quarter turn and a shrink from 11 times its size within 250 ms.
TEST(BinocularBox, SpinAndShrinkOverAQuarterSecond) {
    const float quarter = 1.5707963f;
    struct Case {
        int32_t age;
        float turn, scale;
    } cases[] = {
        {0, 0.0f, 11.0f},     {125, quarter / 2, 6.0f}, {250, quarter, 1.0f},
        {2000, quarter, 1.0f}, {-40, 0.0f, 11.0f},
    };
    for (const Case& c : cases) {
        float turn = -1.0f, scale = -1.0f;
        BinocularOverlay_BoxSpin(c.age, &turn, &scale);
        EXPECT_NEAR(turn, c.turn, 1e-5f) << c.age;
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.age;
    }
}

TEST(BinocularReadout, PlainOnAHitPlusWithout) {
    struct Case {
        int32_t hit;
        double distance;
        const char* text;
    } cases[] = {
        {1, 12.0 * 4096.0, "Range: 12m"},
        {1, 12.4 * 4096.0, "Range: 12m"},
        {1, 1000.0 * 4096.0, "Range: 1000m"},
        {0, 1000.0 * 4096.0, "Range: 1000+m"},
        {0, 0.0, "Range: 1000+m"},
    };
    for (const Case& c : cases) {
        char text[64];
        BinocularOverlay_FormatRange("Range", c.hit, c.distance, text, int(sizeof(text)));
        EXPECT_STREQ(text, c.text);
    }
}

// --- On the display -------------------------------------------------------------------

class BinocularTest : public EffectsTest {
protected:
    static void SetUpTestSuite() {
        // The sample game's fonts, sprites and textures: the readout's font, the mask, and
        // every picture the registered types keep ready for a display mode.
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data" / "common";
        for (const char* part : {"fonts", "sprites", "textures"}) {
            std::filesystem::create_directories(std::filesystem::path("common") / part);
            std::filesystem::copy(data / part, std::filesystem::path("common") / part,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        displayReady_ = tv::MenuSetup_OpenDisplay("binoculars", kBinoW, kBinoH, true);
        binocular_clock = 1000;
        Timer_SetCounterSource(BinocularClockRead, 1000);
        Timer_Init();
    }
    static void TearDownTestSuite() {
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
        if (displayReady_) {
            Display_UnsetMode(nullptr);
        }
    }
    void SetUp() override {
        ASSERT_TRUE(displayReady_) << "the headless display did not open";
        EffectsTest::SetUp();
        InfraredViewFlag = 0;
        D3DMesh_SetInfrared(0);
        BinocularOverlay_ResetStats();
        mask_ = Precache_FindSprite(BINOCULAROVERLAY_SPRITE);
        ASSERT_NE(mask_, nullptr);
        viewer_ = MakeHuman(0, 0, 0, 0);
    }
    void TearDown() override {
        FreeMask();
        EffectsTest::TearDown();
        InfraredViewFlag = 0;
        D3DMesh_SetInfrared(0);
    }
    // A human of a team under the level at a place, in the world, of the given radius.
    Human* MakeHuman(int32_t team, double x, double y, double z, float radius = 4096.0f) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
        h->Team = team;
        h->bone.model.base.obj.position = {x, y, z};
        h->bone.model.base.obj.radius = radius;
        h->isInWorld = 1;
        return h;
    }
    QTask* MakeOverlay(Human* holder) {
        QTask* parent = holder != nullptr ? &holder->pWeaponHandler->header : level;
        QTask* task = Task_Create(BinocularOverlay_Type, parent, nullptr);
        EXPECT_NE(BinocularOverlay_From(task), nullptr);
        return task;
    }
    // The weapon handler's path: the eye at the origin looking along +x, then
    // the status display (inside a frame the caller opened).
    static void StatusDisplay(QTask* overlay) {
        WeaponParentParameters parent{};
        parent.orientation = BinocularEyeAlongX();
        Task_SendEvent(overlay, WeaponPositionOverlay_Event, &parent);
        Task_SendEvent(overlay, StatusDisplay_Event, nullptr);
    }
    // The same in a frame of its own, when the picture is not looked at.
    static void DrawFrame(QTask* overlay) {
        BinocularFrame frame(0, 0, 0);
        StatusDisplay(overlay);
        frame.Finish();
    }
    // A view's path: the view's camera (at the origin, along the eye frame turned) active, then Draw.
    static void ViewDraw(QTask* overlay, const Matrix33& camera) {
        TransContext context{};
        const Vec3d origin{0, 0, 0};
        TransContext_Setup(&context, &camera, &origin, 1.0f);
        TransContext_SetActive(&context);
        Task_SendEvent(overlay, Screen_GetDrawEvent(), nullptr);
    }
    void LoadMask(const char* path) {
        FreeMask();
        ASSERT_NE(Sprite_Load(mask_, path), nullptr) << path;
        maskLoaded_ = true;
    }
    void FreeMask() {
        if (maskLoaded_) {
            Sprite_Free(mask_);
            std::memset(mask_, 0, sizeof(*mask_));
            maskLoaded_ = false;
        }
    }
    static BinocularOverlay* Bino(QTask* task) { return BinocularOverlay_From(task); }

    static bool displayReady_;
    Sprite* mask_ = nullptr;
    bool maskLoaded_ = false;
    Human* viewer_ = nullptr;
};
bool BinocularTest::displayReady_ = false;

// The mask's frame goes over the left half from one sprite pixel beyond the
// screen's top-left corner to the middle column one sprite pixel below the
// screen, and mirrored over the right half. A 64 x 64 frame (s = 10 pixels):
// its top quarter clear, below it red in the left half, blue in the right.
TEST_F(BinocularTest, MaskHalvesMirroredFromOneSpritePixelOutside) {
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            pixels[size_t(y) * 64 + x] = y < 16 ? 0x00000000u : (x < 32 ? 0xFFFF0000u : 0xFF0000FFu);
        }
    }
    BinocularWriteTarga("fixture/halves.tga", 64, 64, pixels);
    LoadMask("LOCAL:fixture/halves.tga");
    QTask* overlay = MakeOverlay(viewer_);
    BinocularFrame frame(90, 90, 90);
    StatusDisplay(overlay);
    frame.Finish();
    // Left quad x -10 .. 320 (its middle at 155), right quad 650 .. 320 (its
    // middle at 485); y -10 .. 490, the clear quarter ending at y 115.
    struct Probe {
        int x, y;
        BinocularRgb colour;
    } probes[] = {
        {100, 200, {255, 0, 0}}, {145, 300, {255, 0, 0}}, {165, 300, {0, 0, 255}}, {310, 470, {0, 0, 255}},
        {330, 470, {0, 0, 255}}, {475, 300, {0, 0, 255}}, {495, 300, {255, 0, 0}}, {630, 200, {255, 0, 0}},
        {5, 5, {90, 90, 90}},    {320, 100, {90, 90, 90}}, {630, 100, {90, 90, 90}}, {100, 130, {255, 0, 0}},
    };
    for (const Probe& p : probes) {
        const BinocularRgb c = frame.At(p.x, p.y);
        EXPECT_NEAR(c.r, p.colour.r, 4) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.colour.g, 4) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.colour.b, 4) << p.x << "," << p.y;
    }
    Task_Delete(overlay);
}

// The sample mask at 640 x 480: two eyepieces, circles of radius 157 around
// (198, 240) and its mirror image (442, 240), overlapping in the middle;
// black around them.
TEST_F(BinocularTest, SampleMaskShowsTwoEyepieces) {
    LoadMask("LOCAL:common/sprites/binoculars.spr");
    QTask* overlay = MakeOverlay(nullptr);  // no viewer: no boxes, only the picture
    BinocularFrame frame(90, 90, 90);
    StatusDisplay(overlay);
    frame.Finish();
    struct Probe {
        int x, y;
        bool open;
    } probes[] = {
        {320, 240, true},  {198, 240, true},  {442, 240, true},  {442, 100, true},  {198, 380, true},
        {320, 160, true},  {320, 120, false}, {320, 360, false}, {20, 240, false},  {620, 240, false},
        {5, 5, false},     {634, 474, false}, {60, 60, false},   {580, 420, false},
    };
    for (const Probe& p : probes) {
        const BinocularRgb c = frame.At(p.x, p.y);
        const int want = p.open ? 90 : 0;
        EXPECT_NEAR(c.r, want, 4) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, want, 4) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, want, 4) << p.x << "," << p.y;
    }
    Task_Delete(overlay);
}

// Team 1's box is dark red, any other team's green, both at half alpha over
// black; after a quarter second a box is the human's radius wide on either
// side of it: radius 2048 at 10 m with a scale of 320 is 16 pixels.
TEST_F(BinocularTest, BoxColoursByTeam) {
    MakeHuman(1, 40960, 8192, 0, 2048.0f);    // 2 m left: x 256
    MakeHuman(0, 40960, -8192, 0, 2048.0f);   // 2 m right: x 384
    MakeHuman(-1, 40960, 0, 16384, 2048.0f);  // 4 m up (no team): x 320, y 112
    QTask* overlay = MakeOverlay(viewer_);
    binocular_clock = 5000;
    DrawFrame(overlay);
    binocular_clock = 5300;
    BinocularFrame frame(0, 0, 0);
    StatusDisplay(overlay);
    frame.Finish();
    EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, 3 + 3);
    struct Probe {
        int x, y;
        BinocularRgb colour;
    } probes[] = {
        {240, 240, {64, 0, 0}}, {272, 240, {64, 0, 0}}, {256, 224, {64, 0, 0}},   // team 1: left, right, top edges
        {368, 240, {0, 128, 0}}, {400, 240, {0, 128, 0}}, {384, 256, {0, 128, 0}},  // team 0
        {304, 112, {0, 128, 0}}, {320, 96, {0, 128, 0}},                            // no team
        {256, 240, {0, 0, 0}},   {384, 240, {0, 0, 0}},                              // inside the boxes
    };
    for (const Probe& p : probes) {
        const BinocularRgb c = frame.PeakNear(p.x, p.y, 1);
        EXPECT_NEAR(c.r, p.colour.r, 6) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.colour.g, 6) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.colour.b, 6) << p.x << "," << p.y;
    }
    Task_Delete(overlay);
}

// The picture lies over the view's world: what the view queued for the
// frame (here a grey rectangle over the whole screen in the queue of world
// objects) is drawn under the mask and the boxes.
TEST_F(BinocularTest, PictureLiesOverTheQueuedWorld) {
    LoadMask("LOCAL:common/sprites/binoculars.spr");
    MakeHuman(0, 40960, 0, 0, 4096.0f);
    QTask* overlay = MakeOverlay(viewer_);
    binocular_clock = 50000;
    DrawFrame(overlay);
    binocular_clock = 50300;
    BinocularFrame frame(0, 0, 0, DYNCUBEOBJ_DEFAULT_QUEUE + 1);
    Draw2D_Rect(0.0f, 0.0f, float(kBinoW), float(kBinoH), 64.0f, 64.0f, 64.0f, 0, DYNCUBEOBJ_DEFAULT_QUEUE);
    StatusDisplay(overlay);
    frame.Finish();
    const BinocularRgb corner = frame.At(5, 5);
    EXPECT_LT(corner.r + corner.g + corner.b, 12);  // the mask
    const BinocularRgb open = frame.At(320, 300);
    EXPECT_NEAR(open.g, 128, 4);  // the world through the opening
    // The box's edge: green at half alpha over the grey.
    BinocularRgb edge{0, 0, 0};
    for (int x = 351; x <= 353; x++) {
        const BinocularRgb c = frame.At(x, 240);
        if (c.g > edge.g) edge = c;
    }
    EXPECT_NEAR(edge.g, (255 + 128) / 2, 6);
    EXPECT_NEAR(edge.r, 128 / 2, 6);
    Task_Delete(overlay);
}

// Ten humans tracked; an eleventh nearer one takes the first slot whose human
// is farther, a twelfth farther than all of them is not recorded (nor
// sight-tested).
TEST_F(BinocularTest, EleventhNearerHumanReplacesTheFirstFartherSlot) {
    std::vector<Human*> humans;
    for (int i = 0; i < 10; i++) {
        humans.push_back(MakeHuman(0, 4096.0 * (20 + 10 * i), 0, 0, 1024.0f));  // 20 .. 110 m
    }
    QTask* overlay = MakeOverlay(viewer_);
    DrawFrame(overlay);
    BinocularOverlay* o = Bino(overlay);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(o->targets[i].human, &humans[size_t(i)]->bone.model.base.obj.task) << i;
    }
    Human* nearer = MakeHuman(0, 4096.0 * 15, 0, 0, 1024.0f);
    Human* farther = MakeHuman(0, 4096.0 * 200, 0, 0, 1024.0f);
    BinocularOverlay_ResetStats();
    DrawFrame(overlay);
    // The ten tracked and the nearer one are sight-tested; the one without a slot is not.
    EXPECT_EQ(BinocularOverlay_GetStats()->sightTests, 11);
    EXPECT_EQ(o->targets[0].human, &nearer->bone.model.base.obj.task);
    EXPECT_NEAR(o->targets[0].depth, 4096.0f * 15, 1.0f);
    for (int i = 1; i < 10; i++) {
        EXPECT_EQ(o->targets[i].human, &humans[size_t(i)]->bone.model.base.obj.task) << i;
    }
    for (const BinocularTarget& t : o->targets) {
        EXPECT_NE(t.human, &farther->bone.model.base.obj.task);
    }
    Task_Delete(overlay);
}

// A human out of sight keeps its slot for 3000 ms (drawing nothing), then
// loses it; one that comes back within that time keeps its first sighting,
// so its box comes back at its final size instead of spinning in again.
TEST_F(BinocularTest, SlotLivesThreeSecondsOutOfSightWithoutReplayingItsShrink) {
    Human* target = MakeHuman(0, 40960, 0, 0, 4096.0f);  // x 320, half size 32 when done
    QTask* overlay = MakeOverlay(viewer_);
    BinocularOverlay* o = Bino(overlay);
    const QTask* task = &target->bone.model.base.obj.task;
    auto draw = [&](uint64_t now, bool inWorld) {
        binocular_clock = now;
        target->isInWorld = inWorld ? 1 : 0;
        DrawFrame(overlay);
    };
    binocular_clock = 10000;
    const uint32_t first = Timer_GetTime();
    draw(10000, true);
    draw(10300, true);
    ASSERT_EQ(o->targets[0].human, task);
    const int32_t drawn = BinocularOverlay_GetStats()->boxesDrawn;
    draw(10400, false);
    draw(13300, false);  // 3000 ms after the last sighting: kept
    EXPECT_EQ(o->targets[0].human, task);
    EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, drawn);
    {
        // Back in sight: the box is at its final size at once.
        binocular_clock = 13300;
        target->isInWorld = 1;
        BinocularFrame frame(0, 0, 0);
        StatusDisplay(overlay);
        frame.Finish();
        EXPECT_EQ(o->targets[0].firstSeen, first);
        EXPECT_NEAR(frame.PeakNear(352, 240, 1).g, 128, 6);
        EXPECT_NEAR(frame.PeakNear(320, 208, 1).g, 128, 6);
    }
    draw(13400, false);
    draw(16300, false);
    EXPECT_EQ(o->targets[0].human, task);
    draw(16301, false);  // more than 3000 ms: freed
    EXPECT_EQ(o->targets[0].human, nullptr);
    {
        // Seen again after that: a new sighting, spinning in at 11 times its
        // size (beyond the screen), nothing at the final edge.
        binocular_clock = 16500;
        const uint32_t again = Timer_GetTime();
        target->isInWorld = 1;
        BinocularFrame frame(0, 0, 0);
        StatusDisplay(overlay);
        frame.Finish();
        EXPECT_EQ(o->targets[0].firstSeen, again);
        EXPECT_LT(frame.PeakNear(352, 240, 1).g, 10);
    }
    Task_Delete(overlay);
}

// A human whose line of sight to the camera is blocked keeps a slot but draws no box.
TEST_F(BinocularTest, HiddenHumanKeepsSlotWithoutBox) {
    MakeHuman(0, 40960, 0, -6922.24, 4096.0f);  // its eye 10 m ahead at the camera's height
    MakeWall(20480, 8192);
    QTask* overlay = MakeOverlay(viewer_);
    binocular_clock = 20000;
    DrawFrame(overlay);
    binocular_clock = 20400;
    BinocularFrame frame(0, 0, 0);
    StatusDisplay(overlay);
    frame.Finish();
    const BinocularOverlay* o = Bino(overlay);
    EXPECT_NE(o->targets[0].human, nullptr);
    EXPECT_EQ(o->targets[0].hidden, 1);
    EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, 0);
    EXPECT_GT(BinocularOverlay_GetStats()->sightTests, 0);
    for (int x = 280; x <= 360; x += 4) {
        EXPECT_LT(frame.PeakNear(x, 240 - 32, 1).g, 10) << x;
    }
    Task_Delete(overlay);
}

// The range trace: a wall 12 m ahead reads 12 m; nothing within 1000 m, or a
// zero view direction, reads 1000 with the plus sign.
TEST_F(BinocularTest, RangeTraceMeasuresTheWall) {
    QTask* overlay = MakeOverlay(viewer_);
    BinocularOverlay* o = Bino(overlay);
    DrawFrame(overlay);
    EXPECT_EQ(o->rangeHit, 0);
    EXPECT_EQ(o->measuredDistance, BINOCULAROVERLAY_RANGE);
    MakeWall(12.0 * 4096.0, 8192);
    DrawFrame(overlay);
    EXPECT_EQ(o->rangeHit, 1);
    EXPECT_NEAR(o->measuredDistance, 12.0 * 4096.0, 0.01);
    char text[64];
    BinocularOverlay_FormatRange("Range", o->rangeHit, o->measuredDistance, text, int(sizeof(text)));
    EXPECT_STREQ(text, "Range: 12m");
    // A zero eye frame: no direction to measure along.
    WeaponParentParameters zero{};
    Task_SendEvent(overlay, WeaponPositionOverlay_Event, &zero);
    {
        BinocularFrame frame(0, 0, 0);
        Task_SendEvent(overlay, StatusDisplay_Event, nullptr);
        frame.Finish();
    }
    EXPECT_EQ(o->rangeHit, 0);
    EXPECT_EQ(o->measuredDistance, BINOCULAROVERLAY_RANGE);
    Task_Delete(overlay);
}

// The readout is drawn under the screen's middle while the distance display
// is on, and not at all while it is off.
TEST_F(BinocularTest, ReadoutFollowsTheDistanceSwitch) {
    QTask* overlay = MakeOverlay(viewer_);
    for (int show : {1, 0}) {
        SCOPED_TRACE(show);
        BinocularOverlay_SetShowDistance(overlay, show);
        BinocularFrame frame(0, 0, 0);
        StatusDisplay(overlay);
        frame.Finish();
        const BinocularOverlay* o = Bino(overlay);
        ASSERT_NE(o->rangeText, nullptr);
        const int height = TextObj_GetHeight(o->rangeText);
        const int x0 = int(0.46875f * kBinoW), y0 = int(0.7291667f * kBinoH - float(height));
        int lit = 0;
        for (int y = y0; y < y0 + height; y++) {
            for (int x = x0; x < x0 + 120 && x < kBinoW; x++) {
                const BinocularRgb c = frame.At(x, y);
                lit += (c.r + c.g + c.b) > 150 ? 1 : 0;
            }
        }
        if (show) {
            EXPECT_GT(lit, 20);
        } else {
            EXPECT_EQ(lit, 0);
        }
    }
    Task_Delete(overlay);
}

// The compass tape from 0.625 W over 0.28125 W (400 .. 580 here): its
// lettered ticks 45 pixels apart, at heading 0 the "W" tick at the left
// edge; at a heading of 100 degrees the tape scrolls 50 pixels right and
// the "S" tick, pushed 5 pixels past the right edge, wraps to 405.
TEST_F(BinocularTest, CompassTapeScrollsAndWraps) {
    QTask* overlay = MakeOverlay(viewer_);
    const BinocularOverlay* o = Bino(overlay);
    ASSERT_NE(o->letters[0], nullptr);
    const int letterHeight = TextObj_GetHeight(o->letters[0]);
    const float top = 0.7916667f * kBinoH;
    const int middle = int(top + (2.0f * float(letterHeight) + 26.0f) * 0.5f);
    const float a = 100.0f * 3.14159265f / 180.0f;
    Matrix33 turned{};
    const float eye[9] = {std::sin(a), std::cos(a), 0, -std::cos(a), std::sin(a), 0, 0, 0, 1};
    std::memcpy(turned.m, eye, sizeof(eye));
    struct Case {
        const char* what;
        Matrix33 eye;
        std::vector<int> lettered;  // x of the 12-pixel ticks
        std::vector<int> none;      // x where no long tick stands
    } cases[] = {
        {"heading 0", BinocularEyeAlongX(), {400, 445, 490, 535}, {423, 468, 512, 557, 578}},
        {"heading 100 degrees", turned, {405, 450, 495, 540}, {400, 445, 490, 535, 580}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeaponParentParameters parent{};
        parent.orientation = c.eye;
        Task_SendEvent(overlay, WeaponPositionOverlay_Event, &parent);
        BinocularFrame frame(0, 0, 0);
        Task_SendEvent(overlay, StatusDisplay_Event, nullptr);
        frame.Finish();
        // Six pixels above the middle line only the lettered ticks (12 long) reach.
        for (int x : c.lettered) {
            const BinocularRgb peak = frame.PeakNear(x, middle - 6, 1, 0);
            EXPECT_NEAR(peak.g, 128, 8) << x;
            EXPECT_LT(peak.r, 10) << x;
        }
        for (int x : c.none) {
            EXPECT_LT(frame.PeakNear(x, middle - 6, 1, 0).g, 10) << x;
        }
    }
    Task_Delete(overlay);
}

// In the infrared view only the infrared picture is drawn: no trace, no
// readout, compass or boxes; the renderer's infrared switch follows, and the
// overlay's end clears it.
TEST_F(BinocularTest, InfraredShowsNoReadoutCompassOrBoxes) {
    MakeHuman(0, 40960, 0, 0, 4096.0f);
    QTask* overlay = MakeOverlay(viewer_);
    binocular_clock = 30000;
    DrawFrame(overlay);
    binocular_clock = 30300;
    InfraredViewFlag = 1;
    BinocularOverlay_ResetStats();
    BinocularFrame frame(0, 0, 0);
    StatusDisplay(overlay);
    frame.Finish();
    EXPECT_EQ(D3DMesh_GetInfrared(), 1);
    EXPECT_EQ(BinocularOverlay_GetStats()->draws, 1);
    EXPECT_EQ(BinocularOverlay_GetStats()->rangeTraces, 0);
    EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, 0);
    int lit = 0;
    for (int y = 0; y < kBinoH; y += 2) {
        for (int x = 0; x < kBinoW; x += 2) {
            const BinocularRgb c = frame.At(x, y);
            lit += (c.r + c.g + c.b) > 30 ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 0);
    InfraredViewFlag = 0;
    DrawFrame(overlay);
    EXPECT_EQ(D3DMesh_GetInfrared(), 0);
    EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, 1);
    InfraredViewFlag = 1;
    DrawFrame(overlay);
    Task_Delete(overlay);
    EXPECT_EQ(D3DMesh_GetInfrared(), 0);
}

// The main view's near clipping distance: 0.3 m from a measured metre on
// while the infrared view is off, the saved one below a metre or in the
// infrared view, and the saved one again when the overlay goes.
TEST_F(BinocularTest, NearClipFromOneMetreAndRestored) {
    FirstPersonView* camera = BinocularOverlay_GetMainCamera();
    ASSERT_NE(camera, nullptr);
    const float before = camera->nearDistance;
    camera->nearDistance = 600.0f;
    QTask* overlay = MakeOverlay(viewer_);
    BinocularOverlay* o = Bino(overlay);
    struct Case {
        double measured;
        int32_t infrared;
        float nearDistance;
    } cases[] = {
        {0.0, 0, 600.0f},    {4096.0, 0, 1228.8f}, {4095.9, 0, 600.0f},   {4096000.0, 0, 1228.8f},
        {8192.0, 1, 600.0f}, {12.0 * 4096, 0, 1228.8f}, {2048.0, 0, 600.0f},
    };
    for (const Case& c : cases) {
        o->measuredDistance = c.measured;
        InfraredViewFlag = c.infrared;
        Task_SendEvent(overlay, QTASK_EVENT_RUN, nullptr);
        EXPECT_FLOAT_EQ(camera->nearDistance, c.nearDistance) << c.measured << " infrared " << c.infrared;
    }
    InfraredViewFlag = 0;
    o->measuredDistance = 8192.0;
    Task_SendEvent(overlay, QTASK_EVENT_RUN, nullptr);
    ASSERT_FLOAT_EQ(camera->nearDistance, 1228.8f);
    Task_Delete(overlay);
    EXPECT_FLOAT_EQ(camera->nearDistance, 600.0f);
    camera->nearDistance = before;
}

// The status display's boxes are placed through the viewer's current
// (zoomed) field of view: at a view tangent of 0.25 a point 0.25 m right at
// 10 m sits 32 pixels right of the middle, at the unzoomed 1 only 8.
TEST_F(BinocularTest, StatusDisplayPlacesBoxesThroughTheViewersZoom) {
    MakeHuman(0, 40960, -1024, 0, 1024.0f);
    QTask* overlay = MakeOverlay(viewer_);
    BinocularOverlay* o = Bino(overlay);
    DrawFrame(overlay);
    EXPECT_NEAR(o->targets[0].x, 328.0f, 0.01f);
    QTask* view = HumanView_Create(viewer_, "");
    viewer_->pHumanView = view;
    reinterpret_cast<HumanView*>(view)->vFOV = 0.25f;
    DrawFrame(overlay);
    EXPECT_NEAR(o->targets[0].x, 352.0f, 0.01f);
    EXPECT_NEAR(o->targets[0].y, 240.0f, 0.01f);
    Task_Delete(overlay);
}

// Drawn inside a view: the eye is the view's camera. Without a human above
// the overlay (an OverlayHolder's) no boxes are drawn.
TEST_F(BinocularTest, ViewDrawUsesTheCameraAndNeedsAViewerForBoxes) {
    MakeHuman(0, 40960, 0, 0, 4096.0f);
    struct Case {
        const char* what;
        bool viewer;
        int boxes;
    } cases[] = {{"below the viewer's weapon handler", true, 1}, {"below no human", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTask* overlay = MakeOverlay(c.viewer ? viewer_ : nullptr);
        BinocularOverlay_ResetStats();
        binocular_clock = 40000;
        BinocularFrame frame(0, 0, 0);
        ViewDraw(overlay, BinocularCameraAlongX());
        frame.Finish();
        const BinocularOverlay* o = Bino(overlay);
        EXPECT_FLOAT_EQ(o->viewDirection[0], 1.0f);
        EXPECT_FLOAT_EQ(o->viewDirection[1], 0.0f);
        EXPECT_FLOAT_EQ(o->viewDirection[2], 0.0f);
        EXPECT_EQ(BinocularOverlay_GetStats()->rangeTraces, 1);
        EXPECT_EQ(BinocularOverlay_GetStats()->boxesDrawn, c.boxes);
        Task_Delete(overlay);
    }
}
