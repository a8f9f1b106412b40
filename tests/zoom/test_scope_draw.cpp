// The scope overlays drawn at 640 x 480 and read back: the mask, the ring of
// radius 0.4 H, each type's reticle, the range readout and the compass tape;
// and the scopes' hold on the two infrared switches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/textobj.h"
#include "zoom_test_support.h"

namespace {

constexpr int kScopeGrey = 160;
constexpr double kScopePi = 3.14159265358979;

class ScopeDrawTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        ZoomOverlay_SetInfraredSwitches(0);
    }
    void TearDown() override {
        for (QTask* task : made_) Task_Delete(task);
        ZoomOverlay_SetInfraredSwitches(0);
        htest::HumanTest::TearDown();
    }
    // A scope of the type (creation data: a parameter object with the infrared flag, or none).
    SniperOverlay* MakeScope(uint16_t type, int infrared = -1) {
        QTask* parameters = nullptr;
        if (infrared >= 0) {
            parameters = Task_Create(SniperOverlay_Type, nullptr, nullptr);
            reinterpret_cast<SniperOverlay*>(parameters)->infrared = infrared;
        }
        QTask* task = Task_Create(type, level_, parameters);
        if (parameters != nullptr) Task_Delete(parameters);
        if (infrared >= 0) ZoomOverlay_SetInfraredSwitches(0);
        made_.push_back(task);
        return reinterpret_cast<SniperOverlay*>(task);
    }
    // The eye at (0, 0, 0) looking along `forward` (yaw about the vertical).
    static void Aim(SniperOverlay* scope, float yaw) {
        WeaponParentParameters parent{};
        Matrix_FromAngles(&parent.orientation, 0.0f, 0.0f, yaw - float(kScopePi / 2));
        Task_SendEvent(&scope->task, WeaponPositionOverlay_Event, &parent);
    }
    ztest::Frame Draw(SniperOverlay* scope) {
        return ztest::DrawFrame(kScopeGrey, [&] { Task_SendEvent(&scope->task, StatusDisplay_Event, nullptr); });
    }
    std::vector<QTask*> made_;
};

#define SCOPE_NEEDS_DISPLAY() \
    if (!ztest::DisplayReady()) GTEST_SKIP() << "no display"

// Pixels of the frame that must be black / keep the clear grey.
struct ScopeProbe {
    int x, y;
    bool black;
    const char* what;
};

void ScopeCheck(const ztest::Frame& frame, const std::vector<ScopeProbe>& probes, const char* type) {
    for (const ScopeProbe& p : probes) {
        if (p.black) {
            EXPECT_TRUE(frame.BlackNear(p.x, p.y, 1)) << type << ": " << p.what << " at " << p.x << "," << p.y;
        } else {
            EXPECT_TRUE(frame.Clear(p.x, p.y, kScopeGrey)) << type << ": " << p.what << " at " << p.x << "," << p.y
                                                           << " is " << frame.r(p.x, p.y) << "," << frame.g(p.x, p.y)
                                                           << "," << frame.b(p.x, p.y);
        }
    }
}

// The ring's points at angles a (a vertex every 7.5 degrees; 3.75 degrees is
// a chord's middle, 192 cos 3.75 from the centre).
ScopeProbe ScopeRing(double degrees, double radius, bool black) {
    const double a = degrees * kScopePi / 180.0;
    return {int(std::lround(320 + radius * std::cos(a))), int(std::lround(240 + radius * std::sin(a))), black, "ring"};
}

// At 640 x 480: W/2 = 320, H/2 = 240, ring radius 0.4 H = 192. The base
// reticle: G = int(7.2) = 7, L = int(96) = 96; right post x 412.5..508.5,
// left 131.5..227.5 (y 236.5..243.5); bottom post x 316.5..323.5 from y
// 428.5 up to 332.5; the thin post 3 wide (318.5..321.5) up to 296.5; the
// hair from x 192 to 448 at y 240 and from y 240 down to 264 at x 320.
TEST_F(ScopeDrawTest, BaseScopeMaskRingAndReticle) {
    SCOPE_NEEDS_DISPLAY();
    SniperOverlay* scope = MakeScope(SniperOverlay_Type);
    Aim(scope, 0.0f);
    ztest::Frame frame = Draw(scope);
    ScopeCheck(frame,
               {{4, 4, true, "mask corner"}, {635, 4, true, "mask corner"}, {4, 475, true, "mask corner"},
                {635, 475, true, "mask corner"}, {320, 20, true, "mask above the opening"},
                {420, 140, false, "opening"}, {240, 380, false, "opening"},
                ScopeRing(45.0, 192.0, true), ScopeRing(3.75, 192.0 * std::cos(3.75 * kScopePi / 180.0), true),
                ScopeRing(135.0, 192.0, true), ScopeRing(45.0, 183.0, false),
                {480, 237, true, "right post"}, {480, 243, true, "right post"}, {480, 247, false, "beside the right post"},
                {160, 237, true, "left post"}, {160, 247, false, "beside the left post"},
                {317, 400, true, "bottom post"}, {323, 400, true, "bottom post"}, {327, 400, false, "beside it"},
                {320, 310, true, "thin post"}, {324, 310, false, "beside the thin post"},
                {250, 240, true, "horizontal hair"}, {250, 244, false, "under the hair"},
                {320, 255, true, "vertical hair"}, {320, 282, false, "between hair and thin post"}},
               "SniperOverlay");
}

// Each variant's own picture; the probes tell the types apart.
TEST_F(ScopeDrawTest, VariantsDrawTheirOwnReticles) {
    SCOPE_NEEDS_DISPLAY();
    struct Case {
        uint16_t type;
        const char* name;
        std::vector<ScopeProbe> probes;
    };
    // G36: hairs from the ring inward over int(0.36 H) = 172 (to x 340 and
    // 300), the small circle of radius 19.2, the range sprite at (224, 249.6)
    // to (246.4, 272). Dragunov: no ring, the aim sprite on (192, 240) to
    // (448, 368) with its chevron apex at the top centre. G11: bars 128 long
    // and 7.68 thick from the ring, hairs from 24 to 96 out, the diamond.
    // PSG1: G = 12, L = int(86.4) = 86, posts on all four sides, mil dots of
    // side 6.4 at 19.2, 38.4, 57.6 and 76.8 from the centre. AUG: three posts,
    // hairs ending 19.2 from the centre, the small circle.
    const Case cases[] = {
        {G36SniperOverlay_Type, "G36",
         {ScopeRing(45.0, 192.0, true), {400, 240, true, "right hair"}, {250, 240, true, "left hair"},
          {320, 259, true, "small circle"}, {320, 400, false, "no bottom post"}, {330, 240, false, "inside the circle"},
          {480, 246, false, "no wide post"}}},
        {DragunovSniperOverlay_Type, "Dragunov",
         {ScopeRing(45.0, 192.0, false), {4, 4, true, "mask corner"}, {320, 242, true, "chevron apex"},
          {480, 240, false, "no post"}, {320, 400, false, "no bottom post"}}},
        {G11SniperOverlay_Type, "G11",
         {ScopeRing(45.0, 192.0, true), {200, 240, true, "left bar"}, {320, 100, true, "top bar"},
          {200, 248, false, "beside the left bar"}, {320, 300, true, "lower hair"}, {308, 252, true, "diamond"},
          {320, 240, false, "centre"}}},
        {Psg1SniperOverlay_Type, "PSG1",
         {ScopeRing(45.0, 192.0, true), {470, 235, true, "right post"}, {315, 100, true, "top post"},
          {250, 240, true, "horizontal hair"}, {323, 182, true, "mil dot"}, {323, 190, false, "hair only"},
          {330, 100, false, "beside the top post"}}},
        {AugSniperOverlay_Type, "AUG",
         {ScopeRing(45.0, 192.0, true), {480, 237, true, "right post"}, {360, 240, true, "right hair"},
          {334, 254, true, "small circle"}, {320, 100, false, "no top post"}, {322, 310, false, "no thin post"}}},
    };
    for (const Case& c : cases) {
        SniperOverlay* scope = MakeScope(c.type);
        ztest::Frame frame = Draw(scope);
        ScopeCheck(frame, c.probes, c.name);
    }
}

// The readout: "<label>: 12m" for a wall 12 m ahead, "<label>: 1000+m" when
// nothing lies within 1000 m, also for a zero view direction.
TEST_F(ScopeDrawTest, RangeReadoutText) {
    SCOPE_NEEDS_DISPLAY();
    SniperOverlay* scope = MakeScope(SniperOverlay_Type);
    struct Case {
        double wall;  // metres ahead along +x, 0: none
        bool zeroDirection;
        const char* suffix;
    };
    const Case cases[] = {{12.0, false, ": 12m"}, {999.4, false, ": 999m"}, {0.0, false, ": 1000+m"},
                          {1200.0, false, ": 1000+m"}, {12.0, true, ": 1000+m"}};
    for (const Case& c : cases) {
        surfaces_.clear();
        if (c.wall > 0.0) {
            surfaces_.push_back({Vec3{-1.0f, 0.0f, 0.0f}, Vec3{-1.0f, 0.0f, 0.0f}, -c.wall * 4096.0});
        }
        Aim(scope, 0.0f);
        if (c.zeroDirection) scope->eye.direction = Vec3{0.0f, 0.0f, 0.0f};
        ztest::Frame frame = Draw(scope);
        const std::string text = scope->rangeLine;
        ASSERT_GE(text.size(), std::strlen(c.suffix)) << text;
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.suffix)), c.suffix) << text;
        // Drawn in black from (int(0.365 W), int(0.52 H)) = (233, 249).
        bool ink = false;
        for (int y = 249; y < 266 && !ink; y++) {
            for (int x = 233; x < 310 && !ink; x++) ink = frame.Black(x, y);
        }
        EXPECT_TRUE(ink) << "no readout drawn for " << text;
    }
}

// The tape from x 208 over 224 pixels: at heading 0 the "W" tick (long) is
// at its left edge and tick 16 ("N") at 264; at heading 90 degrees the tape
// moves by 56: "W" at 264 and "S" (tick 48, pushed past the right edge)
// wraps to 208.
TEST_F(ScopeDrawTest, CompassTapeWrapsAtTheHeading) {
    SCOPE_NEEDS_DISPLAY();
    SniperOverlay* scope = MakeScope(SniperOverlay_Type);
    struct Case {
        float yawDegrees;
        int longTicks[2];
    };
    const Case cases[] = {{0.0f, {208, 264}}, {90.0f, {264, 208}}};
    for (const Case& c : cases) {
        Aim(scope, float(c.yawDegrees * kScopePi / 180.0));
        ztest::Frame frame = Draw(scope);
        ASSERT_NE(scope->letters[0], nullptr);
        const int letter = TextObj_GetHeight(scope->letters[0]);
        const double top = 0.56 * 480;
        const int middle = int(top + (2 * letter + 26) / 2.0);
        for (int x : c.longTicks) {
            EXPECT_TRUE(frame.BlackNear(x, middle - 5, 1)) << "long tick at " << x << " heading " << c.yawDegrees;
        }
        // A short tick (4 long) is not black 5 pixels from the middle line.
        EXPECT_FALSE(frame.Black(208 + 7, middle - 5)) << "heading " << c.yawDegrees;
        // Nothing at the right end: the tick there wrapped to the start.
        EXPECT_FALSE(frame.BlackNear(432, middle - 5, 0)) << "heading " << c.yawDegrees;
        // A letter above the left-edge tick.
        bool glyph = false;
        for (int y = middle - 8 - letter; y < middle - 7 && !glyph; y++) {
            for (int x = 200; x < 217 && !glyph; x++) glyph = frame.Black(x, y);
        }
        EXPECT_TRUE(glyph) << "letter over the left edge, heading " << c.yawDegrees;
    }
}

// With its infrared flag the base scope draws the infrared wash over the opening.
TEST_F(ScopeDrawTest, InfraredScopeTintsTheOpening) {
    SCOPE_NEEDS_DISPLAY();
    SniperOverlay* scope = MakeScope(SniperOverlay_Type, 1);
    EXPECT_EQ(scope->infrared, 1);
    ztest::Frame frame = Draw(scope);
    EXPECT_FALSE(frame.Clear(420, 140, kScopeGrey));
    EXPECT_GT(frame.g(420, 140), frame.r(420, 140));
}

// Creating a scope sets both switches to its flag and deleting it clears
// them, whatever set them before; the AUG scope leaves them as they are.
TEST_F(ScopeDrawTest, ScopesDriveTheInfraredSwitches) {
    struct Case {
        uint16_t type;
        int flag;       // creation data's flag, -1: none
        int before;     // switches before
        int whileThere; // switches while the scope exists
        int after;      // after its deletion
    };
    const Case cases[] = {{SniperOverlay_Type, 1, 0, 1, 0},      {SniperOverlay_Type, 0, 1, 0, 0},
                          {G36SniperOverlay_Type, -1, 1, 0, 0},  {Psg1SniperOverlay_Type, 1, 0, 1, 0},
                          {DragunovSniperOverlay_Type, 1, 0, 1, 0}, {G11SniperOverlay_Type, 0, 1, 0, 0},
                          {AugSniperOverlay_Type, 1, 1, 1, 1},   {AugSniperOverlay_Type, -1, 0, 0, 0}};
    for (const Case& c : cases) {
        QTask* parameters = nullptr;
        if (c.flag >= 0) {
            parameters = Task_Create(SniperOverlay_Type, nullptr, nullptr);
            reinterpret_cast<SniperOverlay*>(parameters)->infrared = c.flag;
        }
        ZoomOverlay_SetInfraredSwitches(c.before);
        QTask* scope = Task_Create(c.type, level_, parameters);
        EXPECT_EQ(InfraredViewFlag, c.whileThere) << TaskType_GetName(c.type);
        EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), c.whileThere) << TaskType_GetName(c.type);
        Task_Delete(scope);
        EXPECT_EQ(InfraredViewFlag, c.after) << TaskType_GetName(c.type);
        EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), c.after) << TaskType_GetName(c.type);
        if (parameters != nullptr) {
            ZoomOverlay_SetInfraredSwitches(c.before);
            Task_Delete(parameters);
        }
    }
}

}  // namespace
