// The player's status display drawn on a 640 x 480 headless display and
// read back: the health bar's colour and share, the spotted sign, the
// visibility bar's colour and share, the stance icon, the progress bar's
// box, fill and frame, the weapon bar's columns, the zoomed and multiplayer
// cases, the damage flash and the white-out; then the map marker and the
// pickup offer's pictures. The HUD pictures are white test sprites of known
// sizes, so that every expected place and colour follows from the layout
// rules and the sizes alone.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "game/computerobject.h"
#include "humans/humanquery.h"
#include "humans/playeraction.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "humans/playerstatus.h"
#include "menu_setup.h"
#include "game/gamestate.h"
#include "net/localmode.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/texture.h"
#include "render/viewport.h"
#include "tga_shot.h"
#include "tool_run.h"
#include "weapons/gunpickup.h"
#include "weapons/laserdot.h"
#include "weapons/weaponinventory.h"
#include "world/boneobj.h"

namespace {

constexpr int kStatusW = 640;
constexpr int kStatusH = 480;
constexpr int kStatusGrey = 64;  // the cleared screen
constexpr const char* kStatusFont = "LOCAL:common/fonts/font3.fnt";

struct StatusRgb {
    double r, g, b;
};

// A colour of the 0..128 scale as the display shows it.
StatusRgb StatusShown(double r, double g, double b) { return {r / 128.0 * 255.0, g / 128.0 * 255.0, b / 128.0 * 255.0}; }
// A colour of the 0..128 scale at alpha a over the cleared grey.
StatusRgb StatusOverGrey(double r, double g, double b, double a) {
    const StatusRgb c = StatusShown(r, g, b);
    return {a * c.r + (1 - a) * kStatusGrey, a * c.g + (1 - a) * kStatusGrey, a * c.b + (1 - a) * kStatusGrey};
}
const StatusRgb kStatusClear{kStatusGrey, kStatusGrey, kStatusGrey};
const StatusRgb kStatusBlue = StatusShown(51.2, 76.8, 128.0);

struct StatusFrame {
    std::vector<uint8_t> bgr;
    StatusRgb At(int x, int y) const {
        const uint8_t* p = &bgr[3 * (size_t(y) * kStatusW + size_t(x))];
        return {double(p[2]), double(p[1]), double(p[0])};
    }
    bool Near(int x, int y, const StatusRgb& c, double tolerance = 5.0) const {
        const StatusRgb p = At(x, y);
        return std::fabs(p.r - c.r) <= tolerance && std::fabs(p.g - c.g) <= tolerance && std::fabs(p.b - c.b) <= tolerance;
    }
    // Whether a pixel within `reach` of (x, y) has the colour.
    bool NearAround(int x, int y, int reach, const StatusRgb& c) const {
        for (int dy = -reach; dy <= reach; dy++) {
            for (int dx = -reach; dx <= reach; dx++) {
                if (Near(x + dx, y + dy, c)) return true;
            }
        }
        return false;
    }
};

::testing::AssertionResult StatusPixelIs(const StatusFrame& frame, int x, int y, const StatusRgb& c) {
    if (frame.Near(x, y, c)) return ::testing::AssertionSuccess();
    const StatusRgb p = frame.At(x, y);
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << p.r << ", " << p.g << ", " << p.b
                                         << "), expected (" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool& StatusDisplayOpen() {
    static bool open = false;
    return open;
}

class PlayerStatusTest : public htest::PlayerTest {
protected:
    static void SetUpTestSuite() {
        if (!StatusDisplayOpen()) StatusDisplayOpen() = tv::MenuSetup_OpenDisplay("playerstatus", kStatusW, kStatusH, true);
    }
    static void TearDownTestSuite() {
        // The fonts still cached give their textures back while the device they were made on lives.
        if (StatusDisplayOpen()) Font_DisplayModeChange();
        if (StatusDisplayOpen()) Display_UnsetMode(nullptr);
        StatusDisplayOpen() = false;
    }

    void SetUp() override {
        htest::PlayerTest::SetUp();
        ASSERT_TRUE(StatusDisplayOpen());
        screen_ = StatusScreen{};
        screen_.viewWidth = kStatusW;
        screen_.viewHeight = kStatusH;
        // The HUD pictures: the wells of the health bar and the meter are open frames.
        screen_.sprites[STATUSSPRITE_POWERBAR_BACKGROUND] = MakeSprite(kBackW, kBackH, 2);
        screen_.sprites[STATUSSPRITE_POWERBAR] = MakeSprite(kBarW, kBarH, 0);
        screen_.sprites[STATUSSPRITE_VISIBILITY_METER] = MakeSprite(kMeterW, kMeterH, 1);
        screen_.sprites[STATUSSPRITE_VISIBILITY_BAR] = MakeSprite(kVisW, kVisH, 0);
        screen_.sprites[STATUSSPRITE_VISIBILITY_ALERT] = MakeSprite(kAlertW, kAlertH, 0);
        for (int i = 0; i < 5; i++) {
            screen_.sprites[STATUSSPRITE_STANCE_STANDING + i] = MakeSprite(kStanceWidths[i], kStanceH, 0);
        }
        font_ = Font_Get(kStatusFont);
        ASSERT_NE(font_, nullptr);
        for (int i = 0; i < STATUSTEXT_COUNT; i++) screen_.texts[i] = TextObj_Create(font_, 0.0f, 0.0f, "Test");
        handler_ = H()->pWeaponHandler;
        ASSERT_NE(handler_, nullptr);
        LIST_FOREACH(node, &handler_->weapons) { reinterpret_cast<WeaponItem*>(node)->carried = 0; }
        handler_->wanted = nullptr;
        player_->nChangeWeaponID = -1;
        player_->isProgressBar = 0;
        H()->eHumanCameraMode = HUMANCAMERA_MODE_FIRST_PERSON;
        H()->isRunning = 0;
        H()->ePose = 0;
        H()->nSpotted = 0;
        H()->vVisibilityFactor = 0.0f;
        H()->damage.damage = 0.0f;
        H()->damage.maxDamage = 1.0f;
        Game_SetHumanCamera(nullptr);
    }
    void TearDown() override {
        for (int i = 0; i < STATUSTEXT_COUNT; i++) TextObj_Free(screen_.texts[i]);
        Font_ReleaseByName(kStatusFont);
        for (Sprite* s : sprites_) {
            Sprite_Free(s);
            delete s;
        }
        sprites_.clear();
        Game_SetMode(0);
        NetManager_SetLocalMode(NETMANAGER_MODE_PLAY);
        htest::PlayerTest::TearDown();
    }

    // A white sprite of width x height; with a border, only a frame that thick (the inside clear).
    Sprite* MakeSprite(int width, int height, int border) {
        Sprite* s = new Sprite{};
        Sprite_Setup(s, 1, 3, 0, 0, uint16_t(width), uint16_t(height), int16_t(width), 0, nullptr, 1);
        std::vector<uint32_t> pixels(size_t(width) * height, 0xFFFFFFFFu);
        if (border > 0) {
            for (int y = border; y < height - border; y++) {
                for (int x = border; x < width - border; x++) pixels[size_t(y) * width + x] = 0u;
            }
        }
        Sprite_CreateTexture(s, 0, uint32_t(width) * 4, uint32_t(width), uint32_t(height), TEXFMT_A8R8G8B8, 0, 0,
                             pixels.data());
        Sprite_SetFrame(s, 0, 0, uint16_t(width), uint16_t(height), 0, 0, int16_t(width), 0, 0.0f, 0.0f, 1.0f, 1.0f);
        sprites_.push_back(s);
        return s;
    }

    // One frame: the screen cleared to grey, a HUD viewport of 6 queues, `draw`, read back.
    template <typename Draw>
    StatusFrame Frame(Draw draw) {
        StatusFrame frame;
        frame.bgr.assign(size_t(kStatusW) * kStatusH * 3, 0);
        int red = 0, green = 0, blue = 0;
        Display_GetClearColour(&red, &green, &blue);
        Display_SetClearColour(kStatusGrey, kStatusGrey, kStatusGrey);
        Display_SwapBuffers();
        Display_SetClearColour(red, green, blue);
        Viewport viewport{};
        Viewport_Setup(&viewport, 6);
        ViewportRect rect{0.0f, 0.0f, float(kStatusW), float(kStatusH)};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 1);
        draw();
        Display_FlushFrame();
        Display_Present();
        Display_Snapshot(frame.bgr.data());
        Viewport_Free(&viewport);
        return frame;
    }
    StatusFrame Display() {
        return Frame([&] { Task_SendEvent(Task(), StatusDisplay_Event, &screen_); });
    }

    void Give(const char* id) { WeaponHandler_GiveWeapon(handler_, id, 1); }
    void Hold(const char* id) { handler_->wanted = WeaponHandler_FindWeapon(handler_, id); }

    // The layout's anchors from the Part's rules and the test sprites' sizes.
    static float TopY() { return kStatusH - 50.0f - kBackH / 2.0f; }          // y_t
    static float MeterX() { return 40.0f - kBackW / 2.0f + kBackW + 5.0f; }  // x_m
    static float MeterY() { return TopY() + 10.0f; }                       // y_m
    static float BarX() { return MeterX() + 7.0f; }                        // x_b

    static constexpr int kBackW = 24, kBackH = 64;
    static constexpr int kBarW = 16, kBarH = 60;
    static constexpr int kMeterW = 20, kMeterH = 34;
    static constexpr int kVisW = 8, kVisH = 30;
    static constexpr int kAlertW = 20, kAlertH = 8;
    static constexpr int kStanceH = 12;
    // Standing, running, crouching, lying, flying: told apart by their widths.
    static constexpr int kStanceWidths[5] = {6, 8, 10, 12, 14};

    StatusScreen screen_{};
    Sprite* font_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    std::vector<Sprite*> sprites_;
};

// --- The status block -----------------------------------------------------------------------

// h = 1 - damage / maximum; the bar shows its lower share h in
// ((0.8 - 0.52h), (0.22h + 0.2), (0.7h + 0.2)) x 128: blue when full, red when almost empty.
// Maxima of the engine's scale: a life of 1, and the 0.7 of it that medium difficulty leaves the
// player; one and two rifle rounds in the chest take 0.42 each.
TEST_F(PlayerStatusTest, HealthBarShowsItsShareInAColourFromBlueToRed) {
    const struct {
        float damage, maximum;
    } cases[] = {{0.0f, 1.0f}, {0.42f, 1.0f}, {0.84f, 1.0f}, {0.42f, 0.7f}, {0.0f, 0.7f}};
    for (const auto& c : cases) {
        const float damage = c.damage;
        H()->damage.damage = c.damage;
        H()->damage.maxDamage = c.maximum;
        const double h = 1.0 - double(c.damage) / double(c.maximum);
        const StatusFrame frame = Display();
        const double top = (kStatusH - 52.0) - kBarH / 2.0 + kBarH * (1.0 - h);
        const double bottom = (kStatusH - 52.0) + kBarH / 2.0;
        const StatusRgb colour = StatusShown((0.8 - 0.52 * h) * 128, (0.22 * h + 0.2) * 128, (0.7 * h + 0.2) * 128);
        EXPECT_TRUE(StatusPixelIs(frame, 38, int(bottom) - 3, colour)) << "damage " << damage << " of " << c.maximum;
        EXPECT_TRUE(StatusPixelIs(frame, 38, int(top) + 2, colour)) << "damage " << damage << " of " << c.maximum;
        if (h < 1.0) {
            EXPECT_TRUE(StatusPixelIs(frame, 38, int(top) - 3, kStatusClear)) << "damage " << damage << " of "
                                                                              << c.maximum;
        }
        // The well's frame in the HUD blue: its left edge at x = 40 - w/2, its top at y_t.
        EXPECT_TRUE(StatusPixelIs(frame, 40 - kBackW / 2, int(TopY()) + 20, kStatusBlue));
        EXPECT_TRUE(StatusPixelIs(frame, 45, int(TopY()) + kBackH - 1, kStatusBlue));
    }
    // A full bar is (35.84, 53.76, 115.2).
    float colour[3];
    PlayerStatus_HealthColour(1.0f, colour);
    EXPECT_NEAR(colour[0], 35.84f, 1e-3f);
    EXPECT_NEAR(colour[1], 53.76f, 1e-3f);
    EXPECT_NEAR(colour[2], 115.2f, 1e-3f);
}

TEST_F(PlayerStatusTest, NoHealthLeftDrawsNoBar) {
    H()->damage.damage = 1.3f;
    const StatusFrame frame = Display();
    EXPECT_TRUE(StatusPixelIs(frame, 38, kStatusH - 52, kStatusClear));
    // A body without a damage limit neither divides by it nor shows a bar.
    H()->damage.damage = 0.0f;
    H()->damage.maxDamage = 0.0f;
    EXPECT_TRUE(StatusPixelIs(Display(), 38, kStatusH - 52, kStatusClear));
}

// The visibility bar is blue up to a factor of 0.5 and (102.4, 25.6, 25.6) at 1.0, showing its lower share.
TEST_F(PlayerStatusTest, VisibilityBarIsBlueToHalfAndRedAtFull) {
    const struct {
        float factor;
        StatusRgb colour;
    } rows[] = {{0.25f, kStatusBlue},
                {0.5f, kStatusBlue},
                {0.75f, StatusShown(1.5 * 0.4 * 128, (0.6 - 0.4 * 0.5) * 128, (1 - 0.8 * 0.5) * 128)},
                {1.0f, StatusShown(102.4, 25.6, 25.6)}};
    for (const auto& row : rows) {
        H()->vVisibilityFactor = row.factor;
        const StatusFrame frame = Display();
        const int x = int(BarX()) + kVisW / 2;
        const double top = MeterY() + kVisH * (1.0 - row.factor);
        EXPECT_TRUE(StatusPixelIs(frame, x, int(MeterY()) + kVisH - 2, row.colour)) << row.factor;
        EXPECT_TRUE(StatusPixelIs(frame, x, int(std::ceil(top)) + 1, row.colour)) << row.factor;
        if (row.factor < 1.0f) {
            EXPECT_TRUE(StatusPixelIs(frame, x, int(top) - 2, kStatusClear)) << row.factor;
        }
        // The meter's case in the HUD blue at (x_m, y_m).
        EXPECT_TRUE(StatusPixelIs(frame, int(MeterX()), int(MeterY()) + 5, kStatusBlue)) << row.factor;
    }
}

TEST_F(PlayerStatusTest, SpottedSignTurnsFromBlueToAlert) {
    const int x = int(MeterX()) + 10 + kAlertW / 2;
    const int y = int(TopY()) + kAlertH / 2;
    EXPECT_TRUE(StatusPixelIs(Display(), x, y, kStatusBlue));
    H()->nSpotted = 2;
    EXPECT_TRUE(StatusPixelIs(Display(), x, y, StatusShown(102.4, 51.2, 64)));
}

// The stance icon at (x_b + 4, H - 21 - height): flying in state 57, else by pose, else running or standing.
TEST_F(PlayerStatusTest, StanceIconFollowsPoseRunAndFlight) {
    const struct {
        int32_t pose;
        uint8_t running;
        int32_t state;
        int width;
    } rows[] = {{0, 0, HPSTATE_STAND, kStanceWidths[0]}, {0, 1, HPSTATE_STAND, kStanceWidths[1]},
                {1, 1, HPSTATE_STAND, kStanceWidths[2]}, {2, 0, HPSTATE_STAND, kStanceWidths[3]},
                {2, 1, HPSTATE_MP_FLY, kStanceWidths[4]}};
    for (const auto& row : rows) {
        H()->ePose = row.pose;
        H()->isRunning = row.running;
        H()->State.nStateState = row.state;
        const StatusFrame frame = Display();
        const int left = int(BarX()) + 4;
        const int y = kStatusH - 21 - kStanceH / 2;
        int width = 0;
        while (width < 40 && frame.Near(left + width, y, kStatusBlue)) width++;
        EXPECT_EQ(width, row.width) << "pose " << row.pose << " run " << int(row.running) << " state " << row.state;
        EXPECT_TRUE(StatusPixelIs(frame, left, kStatusH - 21 - kStanceH, kStatusBlue));
        EXPECT_TRUE(StatusPixelIs(frame, left, kStatusH - 20, kStatusClear));
    }
    H()->State.nStateState = HPSTATE_STAND;
}

// --- The progress bar -----------------------------------------------------------------------

// Box (0.3125 W, 0.8333333 H), 0.375 W x 0.01875 H in (25.6, 64, 128) at alpha 0.5; the fill
// (0.315625 W, 0.8375 H), timer / time x 0.36875 W by 0.010416667 H, white; four frame lines.
TEST_F(PlayerStatusTest, ProgressBarBoxFillAndFrame) {
    player_->isProgressBar = 1;
    player_->nHumanPlayerActivateTime = 300;
    player_->nHumanPlayerActivateTimer = 150;
    const StatusFrame frame = Display();
    const double x0 = 0.3125 * kStatusW, y0 = 0.8333333 * kStatusH;
    const double x1 = x0 + 0.375 * kStatusW, y1 = y0 + 0.01875 * kStatusH;
    const double fillEnd = 0.315625 * kStatusW + 0.5 * 0.36875 * kStatusW;
    const double fillY = 0.8375 * kStatusH + 0.010416667 * kStatusH / 2;
    const StatusRgb box = StatusOverGrey(25.6, 64, 128, 0.5);
    const StatusRgb white = StatusShown(128, 128, 128);
    EXPECT_TRUE(StatusPixelIs(frame, int(0.315625 * kStatusW) + 3, int(fillY), white));
    EXPECT_TRUE(StatusPixelIs(frame, int(fillEnd) - 2, int(fillY), white));
    EXPECT_TRUE(StatusPixelIs(frame, int(fillEnd) + 3, int(fillY), box));
    EXPECT_TRUE(StatusPixelIs(frame, int(x1) - 4, int(y0) + 2, box));
    EXPECT_TRUE(StatusPixelIs(frame, int(x0) - 3, int(fillY), kStatusClear));
    EXPECT_TRUE(StatusPixelIs(frame, int(x1) + 3, int(fillY), kStatusClear));
    const StatusRgb line{0.51 * 255, 0.63 * 255, 0.98 * 255};
    const int midX = int((x0 + x1) / 2), midY = int((y0 + y1) / 2);
    EXPECT_TRUE(frame.NearAround(midX, int(y0), 1, line)) << "top";
    EXPECT_TRUE(frame.NearAround(midX, int(y1), 1, line)) << "bottom";
    EXPECT_TRUE(frame.NearAround(int(x0), midY, 1, line)) << "left";
    EXPECT_TRUE(frame.NearAround(int(x1), midY, 1, line)) << "right";
    // Without the flag there is no bar.
    player_->isProgressBar = 0;
    EXPECT_TRUE(StatusPixelIs(Display(), int(x1) - 4, int(y0) + 2, kStatusClear));
}

TEST_F(PlayerStatusTest, ProgressBarOfNoLengthShowsNoFill) {
    player_->isProgressBar = 1;
    player_->nHumanPlayerActivateTime = 0;
    player_->nHumanPlayerActivateTimer = 40;
    const StatusFrame frame = Display();
    EXPECT_TRUE(StatusPixelIs(frame, int(0.315625 * kStatusW) + 3, int(0.8375 * kStatusH) + 2,
                              StatusOverGrey(25.6, 64, 128, 0.5)));
}

// --- The weapon bar -------------------------------------------------------------------------

// Columns from x = 5, each 1 pixel after the last drawn one; a category not
// carried leaves no gap; the grenade kinds share one column, the smoke
// grenade's name stacked under the grenade's without a head of its own.
TEST_F(PlayerStatusTest, WeaponBarColumnsStackTheGrenadeGroupAndLeaveNoGaps) {
    for (const char* id : {"WEAPON_ID_KNIFE", "WEAPON_ID_RIFLE", "WEAPON_ID_GRENADE", "WEAPON_ID_SMOKEGRENADE"}) Give(id);
    Hold("WEAPON_ID_RIFLE");
    const StatusFrame frame = Display();
    const float nameHeight = float(TextObj_GetHeight(screen_.texts[STATUSTEXT_NAME]));
    const struct {
        int32_t category;
        float x, nameY;
        bool head;
    } expected[] = {{WEAPONCATEGORY_PRIMARY, 5, 62, true},
                    {WEAPONCATEGORY_KNIFE, 5 + 1 + 120, 62, true},  // no side arm: no gap
                    {WEAPONCATEGORY_GRENADE, 126 + 1 + 64, 62, true},
                    {WEAPONCATEGORY_SMOKEGRENADE, 191, 62 + nameHeight + 1, false}};
    ASSERT_EQ(PlayerStatus_GetBarCellCount(), 4);
    for (int i = 0; i < 4; i++) {
        const PlayerStatusBarCell* cell = PlayerStatus_GetBarCell(i);
        EXPECT_EQ(cell->category, expected[i].category) << i;
        EXPECT_FLOAT_EQ(cell->x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(cell->nameY, expected[i].nameY) << i;
        EXPECT_EQ(cell->columnHead, expected[i].head) << i;
    }
    // The heads' black boxes at alpha 0.5: the rifle's from x 5 to 125, 56 high from y 5; then the 1-pixel gap.
    const StatusRgb dark = StatusOverGrey(0, 0, 0, 0.5);
    EXPECT_TRUE(StatusPixelIs(frame, 60, 30, dark));
    EXPECT_TRUE(StatusPixelIs(frame, 124, 30, dark));
    EXPECT_TRUE(StatusPixelIs(frame, 125, 30, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(frame, 126, 30, dark));
    EXPECT_TRUE(StatusPixelIs(frame, 60, 5 + 56 - 1 - 1, dark));
    EXPECT_TRUE(StatusPixelIs(frame, 60, 4, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(frame, 191 + 64 + 2, 30, kStatusClear));
    // Text reaches the screen: some pixel of the rifle's name row differs from its dark row.
    bool text = false;
    for (int x = 6; x < 60 && !text; x++) {
        for (int y = 63; y < 62 + int(nameHeight) && !text; y++) text = !frame.Near(x, y, dark, 12.0);
    }
    EXPECT_TRUE(text);
}

// Holding a flash grenade puts its entry at the head of the grenade column.
TEST_F(PlayerStatusTest, HeldGrenadeKindLeadsTheGroup) {
    for (const char* id : {"WEAPON_ID_GRENADE", "WEAPON_ID_FLASHBANG", "WEAPON_ID_SMOKEGRENADE"}) Give(id);
    const struct {
        const char* held;
        int32_t order[3];
    } rows[] = {{"WEAPON_ID_FLASHBANG", {WEAPONCATEGORY_FLASHBANG, WEAPONCATEGORY_SMOKEGRENADE, WEAPONCATEGORY_GRENADE}},
                {"WEAPON_ID_SMOKEGRENADE", {WEAPONCATEGORY_SMOKEGRENADE, WEAPONCATEGORY_GRENADE, WEAPONCATEGORY_FLASHBANG}},
                {"WEAPON_ID_GRENADE", {WEAPONCATEGORY_GRENADE, WEAPONCATEGORY_FLASHBANG, WEAPONCATEGORY_SMOKEGRENADE}}};
    for (const auto& row : rows) {
        Hold(row.held);
        Display();
        ASSERT_EQ(PlayerStatus_GetBarCellCount(), 3) << row.held;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(PlayerStatus_GetBarCell(i)->category, row.order[i]) << row.held << " " << i;
            EXPECT_EQ(PlayerStatus_GetBarCell(i)->columnHead, i == 0) << row.held << " " << i;
            EXPECT_FLOAT_EQ(PlayerStatus_GetBarCell(i)->x, 5.0f) << row.held << " " << i;
        }
    }
}

// The group shares its column whether or not the knife before it is carried.
TEST_F(PlayerStatusTest, GrenadeGroupSharesOneColumnWithoutTheKnife) {
    for (const char* id : {"WEAPON_ID_PISTOL", "WEAPON_ID_GRENADE", "WEAPON_ID_FLASHBANG"}) Give(id);
    Hold("WEAPON_ID_PISTOL");
    Display();
    ASSERT_EQ(PlayerStatus_GetBarCellCount(), 3);
    EXPECT_TRUE(PlayerStatus_GetBarCell(1)->columnHead);
    EXPECT_FLOAT_EQ(PlayerStatus_GetBarCell(1)->x, 5.0f + 1 + 72);
    EXPECT_FALSE(PlayerStatus_GetBarCell(2)->columnHead);
    EXPECT_FLOAT_EQ(PlayerStatus_GetBarCell(2)->x, 5.0f + 1 + 72);
}

// Counts: clip and pool for a gun, the pool alone for a grenade column; a
// category with two carried weapons shows the first of the list.
TEST_F(PlayerStatusTest, ColumnCountsAndTheFirstWeaponOfACategory) {
    for (const char* id : {"WEAPON_ID_RIFLE", "WEAPON_ID_SHOTGUN", "WEAPON_ID_GRENADE"}) Give(id);
    WeaponHandler_AddAmmo("AMMO_ID_556X45", handler_, 90);
    WeaponHandler_AddAmmo("AMMO_ID_HANDGRENADE", handler_, 3);
    WeaponItem* rifle = WeaponHandler_FindWeapon(handler_, "WEAPON_ID_RIFLE");
    WeaponItem* grenade = WeaponHandler_FindWeapon(handler_, "WEAPON_ID_GRENADE");
    rifle->clip[0] = 17;
    grenade->clip[0] = 1;
    Hold("WEAPON_ID_SHOTGUN");
    Display();
    ASSERT_EQ(PlayerStatus_GetBarCellCount(), 2);
    // The rifle comes before the shotgun in the list.
    WeaponItem* first = nullptr;
    LIST_FOREACH(node, &handler_->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (first == nullptr && item->carried && item->weapon->category == WEAPONCATEGORY_PRIMARY) first = item;
    }
    ASSERT_EQ(first, rifle);
    WeaponFireTypeInfo r{}, g{};
    WeaponHandler_GetFireTypeInfo(handler_, rifle, 0, &r);
    WeaponHandler_GetFireTypeInfo(handler_, grenade, 0, &g);
    EXPECT_EQ(std::string(PlayerStatus_GetBarCell(0)->ammo), std::to_string(r.pool + 17));
    EXPECT_EQ(std::string(PlayerStatus_GetBarCell(0)->name), "Rifle");
    EXPECT_EQ(std::string(PlayerStatus_GetBarCell(1)->ammo), std::to_string(g.pool));
    EXPECT_GE(g.pool, 3);
}

// The two-pool weapon shows clip + pool of its first fire type, a slash and its second fire type's pool.
TEST_F(PlayerStatusTest, TwoPoolWeaponShowsBothPools) {
    WeaponType* launcher = WeaponType_GetFromIDText("WEAPON_ID_GRENADELAUNCHER");
    ASSERT_NE(launcher, nullptr);
    char saved[sizeof(launcher->weaponId)];
    std::memcpy(saved, launcher->weaponId, sizeof(saved));
    Give("WEAPON_ID_GRENADELAUNCHER");
    WeaponItem* item = WeaponHandler_FindWeapon(handler_, "WEAPON_ID_GRENADELAUNCHER");
    ASSERT_NE(item, nullptr);
    std::snprintf(launcher->weaponId, sizeof(launcher->weaponId), "%s", "WEAPON_ID_M16A2");
    WeaponHandler_AddAmmo("AMMO_ID_556X45", handler_, 60);
    WeaponHandler_AddAmmo("AMMO_ID_40MM", handler_, 4);
    item->clip[0] = 12;
    item->clip[1] = 1;
    handler_->wanted = item;
    Display();
    WeaponFireTypeInfo a{}, b{};
    WeaponHandler_GetFireTypeInfo(handler_, item, 0, &a);
    WeaponHandler_GetFireTypeInfo(handler_, item, 1, &b);
    std::memcpy(launcher->weaponId, saved, sizeof(saved));
    ASSERT_EQ(PlayerStatus_GetBarCellCount(), 1);
    EXPECT_EQ(std::string(PlayerStatus_GetBarCell(0)->ammo),
              std::to_string(a.clip + a.pool) + "/" + std::to_string(b.pool));
    EXPECT_GT(a.pool + b.pool, 0);
}

// A weapon being drawn is shown as the held one.
TEST_F(PlayerStatusTest, WeaponBeingDrawnBecomesTheWantedItem) {
    Give("WEAPON_ID_RIFLE");
    Give("WEAPON_ID_PISTOL");
    Hold("WEAPON_ID_RIFLE");
    player_->nChangeWeaponID = WeaponType_GetFromIDText("WEAPON_ID_PISTOL")->id;
    Display();
    EXPECT_EQ(handler_->wanted, WeaponHandler_FindWeapon(handler_, "WEAPON_ID_PISTOL"));
    // A weapon that is not carried changes nothing.
    player_->nChangeWeaponID = WeaponType_GetFromIDText("WEAPON_ID_SHOTGUN")->id;
    Display();
    EXPECT_EQ(handler_->wanted, WeaponHandler_FindWeapon(handler_, "WEAPON_ID_PISTOL"));
}

TEST_F(PlayerStatusTest, HiddenInventoryOrNoWantedWeaponDrawsNoBar) {
    Give("WEAPON_ID_RIFLE");
    handler_->wanted = nullptr;
    Display();
    EXPECT_EQ(PlayerStatus_GetBarCellCount(), 0);
    Hold("WEAPON_ID_RIFLE");
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (profile == nullptr) {
        Config_Load("playerstatus_config.qsc");
        profile = Config_GetActivePlayerProfile();
    }
    ASSERT_NE(profile, nullptr);
    profile->hideInventory = 1;
    const StatusFrame hidden = Display();
    profile->hideInventory = 0;
    EXPECT_TRUE(StatusPixelIs(hidden, 60, 30, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(Display(), 60, 30, StatusOverGrey(0, 0, 0, 0.5)));
}

// --- Camera, zoom and multiplayer -------------------------------------------------------------

// Zoomed with an overlay in first person: the white-out over the overlay and
// the weapon handler's display only; no health bar, weapon bar, progress bar or damage flash.
TEST_F(PlayerStatusTest, ZoomOverlayInFirstPersonDrawsOnlyTheSightAndWhiteOut) {
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_RIFLE");
    player_->isProgressBar = 1;
    player_->nHumanPlayerActivateTime = 10;
    player_->nHumanPlayerActivateTimer = 10;
    player_->avDamageFlash2 = 1.0f;
    player_->vFlashBangFlash = 0.5f;
    handler_->zoomState = 2;
    const StatusFrame frame = Display();
    handler_->zoomState = 0;
    const StatusRgb whiteOut = StatusOverGrey(128, 128, 128, 0.5);
    EXPECT_TRUE(StatusPixelIs(frame, 38, kStatusH - 52, whiteOut));                        // no health bar
    EXPECT_TRUE(StatusPixelIs(frame, 60, 30, whiteOut));                                    // no weapon bar
    EXPECT_TRUE(StatusPixelIs(frame, 320, int(0.8375 * kStatusH) + 2, whiteOut));          // no progress bar
    EXPECT_TRUE(StatusPixelIs(frame, kStatusW - 2, kStatusH - 2, whiteOut));                // no damage flash
    EXPECT_EQ(PlayerStatus_GetBarCellCount(), 0);
}

// In another camera mode with the zoom overlay the status block shows and nothing after it.
TEST_F(PlayerStatusTest, ZoomOverlayInThirdPersonDrawsTheStatusBlockOnly) {
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_RIFLE");
    H()->eHumanCameraMode = HUMANCAMERA_MODE_CHASE;
    player_->isProgressBar = 1;
    player_->nHumanPlayerActivateTime = 10;
    player_->nHumanPlayerActivateTimer = 10;
    player_->vFlashBangFlash = 0.5f;
    handler_->zoomState = 2;
    const StatusFrame frame = Display();
    handler_->zoomState = 0;
    float colour[3];
    PlayerStatus_HealthColour(1.0f, colour);
    EXPECT_TRUE(StatusPixelIs(frame, 38, kStatusH - 52, StatusShown(colour[0], colour[1], colour[2])));
    EXPECT_TRUE(StatusPixelIs(frame, 60, 30, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(frame, 320, int(0.8375 * kStatusH) + 2, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(frame, 600, 200, kStatusClear));  // the white-out draws in first person only
}

// A dead multiplayer player in the shop sees no health bar and no weapon bar; in mode 4 both show.
TEST_F(PlayerStatusTest, MultiplayerModesChooseTheStatusBlock) {
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_RIFLE");
    Game_SetMode(1);
    H()->isDead = 1;
    const struct {
        int32_t mode;
        uint8_t dead;
        bool shown;
    } rows[] = {{NETMANAGER_MODE_SHOP, 1, false}, {NETMANAGER_MODE_SHOP, 0, true},     {4, 1, true},
                {NETMANAGER_MODE_PLAY, 1, true},  {NETMANAGER_MODE_SPECTATE, 0, false}, {NETMANAGER_MODE_DEAD, 1, false}};
    float colour[3];
    PlayerStatus_HealthColour(1.0f, colour);
    for (const auto& row : rows) {
        // Entering play with a dead player turns to spectating: the mode is set while alive.
        H()->isDead = 0;
        NetManager_SetLocalMode(row.mode);
        H()->isDead = row.dead;
        const StatusFrame frame = Display();
        const StatusRgb health = row.shown ? StatusShown(colour[0], colour[1], colour[2]) : kStatusClear;
        const StatusRgb bar = row.shown ? StatusOverGrey(0, 0, 0, 0.5) : kStatusClear;
        EXPECT_TRUE(StatusPixelIs(frame, 38, kStatusH - 52, health)) << "mode " << row.mode << " dead " << int(row.dead);
        EXPECT_TRUE(StatusPixelIs(frame, 60, 30, bar)) << "mode " << row.mode << " dead " << int(row.dead);
    }
    H()->isDead = 0;
}

// --- Screen effects ---------------------------------------------------------------------------

// Red over the screen, each corner at its own flash: top left 0, top right 3, bottom left 1, bottom right 2.
TEST_F(PlayerStatusTest, DamageFlashCornersAndWhiteOut) {
    const struct {
        float flash[4];
        int x, y;
    } rows[] = {{{1, 0, 0, 0}, 1, 1}, {{0, 0, 0, 1}, kStatusW - 2, 1}, {{0, 1, 0, 0}, 1, kStatusH - 2},
                {{0, 0, 1, 0}, kStatusW - 2, kStatusH - 2}};
    for (const auto& row : rows) {
        player_->avDamageFlash0 = row.flash[0];
        player_->avDamageFlash1 = row.flash[1];
        player_->avDamageFlash2 = row.flash[2];
        player_->avDamageFlash3 = row.flash[3];
        const StatusFrame frame = Display();
        EXPECT_TRUE(frame.Near(row.x, row.y, StatusOverGrey(128, 0, 0, 1.0), 12.0))
            << row.x << ", " << row.y << ": " << frame.At(row.x, row.y).r;
        // The opposite corner stays clear.
        EXPECT_TRUE(StatusPixelIs(frame, kStatusW - 1 - row.x, kStatusH - 1 - row.y, kStatusClear));
    }
    player_->avDamageFlash0 = player_->avDamageFlash1 = player_->avDamageFlash2 = player_->avDamageFlash3 = 0.0f;
    // The white-out at its alpha, limited to 0.99.
    player_->vFlashBangFlash = 0.5f;
    EXPECT_TRUE(StatusPixelIs(Display(), 600, 200, StatusOverGrey(128, 128, 128, 0.5)));
    player_->vFlashBangFlash = 3.0f;
    EXPECT_TRUE(StatusPixelIs(Display(), 600, 200, StatusOverGrey(128, 128, 128, 0.99)));
    // Not in first person: neither.
    H()->eHumanCameraMode = HUMANCAMERA_MODE_ORBIT;
    player_->avDamageFlash0 = 1.0f;
    const StatusFrame third = Display();
    EXPECT_TRUE(StatusPixelIs(third, 600, 200, kStatusClear));
    EXPECT_TRUE(StatusPixelIs(third, 1, 1, kStatusClear));
    player_->avDamageFlash0 = 0.0f;
    player_->vFlashBangFlash = 0.0f;
}

// The laser dot shows in first person outside a reload and out of the water.
TEST_F(PlayerStatusTest, LaserDotSwitchedByCameraReloadAndSwimming) {
    LaserDot* dot = LaserDot_Create();
    ASSERT_NE(dot, nullptr);
    handler_->laserDot = Task_NewRef(&dot->base.obj.task);
    const struct {
        int32_t camera, action, state;
        int32_t enabled;
    } rows[] = {{HUMANCAMERA_MODE_FIRST_PERSON, HUMANPLAYER_ACTION_READY, HPSTATE_STAND, 1},
                {HUMANCAMERA_MODE_FIRST_PERSON, HPACTION_RELOAD, HPSTATE_STAND, 0},
                {HUMANCAMERA_MODE_FIRST_PERSON, HUMANPLAYER_ACTION_READY, HPSTATE_SWIM_TREAD, 0},
                {HUMANCAMERA_MODE_FIRST_PERSON, HUMANPLAYER_ACTION_READY, HPSTATE_SWIM_BACKWARD, 0},
                {HUMANCAMERA_MODE_CHASE, HUMANPLAYER_ACTION_READY, HPSTATE_STAND, 0}};
    for (const auto& row : rows) {
        H()->eHumanCameraMode = row.camera;
        player_->Action.nStateState = row.action;
        H()->State.nStateState = row.state;
        dot->enabled = 1 - row.enabled;
        Display();
        EXPECT_EQ(dot->enabled, row.enabled) << row.camera << " " << row.action << " " << row.state;
    }
    H()->State.nStateState = HPSTATE_STAND;
    player_->Action.nStateState = HUMANPLAYER_ACTION_READY;
    Task_ReleaseRef(handler_->laserDot);
    handler_->laserDot = nullptr;
    Task_Delete(&dot->base.obj.task);
}

// --- The map marker and the pickup offer ----------------------------------------------------

TEST_F(PlayerStatusTest, MapMarkerIsThePlayerAliveOrDead) {
    for (uint8_t dead : {uint8_t(0), uint8_t(1)}) {
        H()->isDead = dead;
        ComputerObjectDrawInfo marker{};
        marker.shape = -1;
        Task_SendEvent(Task(), HumanPlayer_GetDrawComputerObjectEvent(), &marker);
        const Vec3d& p = H()->bone.model.base.obj.position;
        EXPECT_EQ(marker.objectPosition.x, p.x);
        EXPECT_EQ(marker.objectPosition.y, p.y);
        EXPECT_EQ(marker.objectPosition.z, p.z);
        EXPECT_EQ(std::memcmp(marker.objectOrientation.m, H()->bone.model.orientation.m,
                              sizeof(marker.objectOrientation.m)),
                  0);
        const Vec3& offset = H()->bone.rootOffset;
        const float size = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) +
                           H()->bone.boundingRadius;
        EXPECT_FLOAT_EQ(marker.objectSize, size);
        EXPECT_GT(marker.objectSize, 0.0f);
        EXPECT_EQ(marker.shape, 1);
        EXPECT_EQ(marker.colour, 2);
    }
    H()->isDead = 0;
}

// The offered weapon's picture, 10 pixels, then the given-up weapon's picture under it.
TEST_F(PlayerStatusTest, PickupOfferShowsBothPictures) {
    WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    WeaponType* pistol = WeaponType_GetFromIDText("WEAPON_ID_PISTOL");
    Sprite* offeredPicture = MakeSprite(48, 20, 0);
    Sprite* givenPicture = MakeSprite(40, 14, 0);
    const uint8_t rifleLoaded = rifle->pickupSpriteLoaded, pistolLoaded = pistol->pickupSpriteLoaded;
    Sprite* rifleData = rifle->pickupSpriteData;
    Sprite* pistolData = pistol->pickupSpriteData;
    rifle->pickupSpriteLoaded = pistol->pickupSpriteLoaded = 1;
    rifle->pickupSpriteData = offeredPicture;
    pistol->pickupSpriteData = givenPicture;
    GunPickupRequest request{};
    request.weaponType = rifle;
    Matrix_SetIdentity(&request.orientation);
    QTask* pickup = GunPickup_Create(&request);
    ASSERT_NE(pickup, nullptr);
    const struct {
        QTask* item;
        WeaponType* second;
        float height;
    } rows[] = {{pickup, pistol, 20 + 10 + 14}, {pickup, nullptr, 20 + 10}, {nullptr, pistol, 14}, {nullptr, nullptr, 0}};
    for (const auto& row : rows) {
        ActionItemDrawRecord record{};
        record.item = row.item;
        record.x = 300;
        record.y = 200;
        record.secondWeapon = row.second;
        Task_SendEvent(Task(), DrawActionItem_Event, &record);
        EXPECT_FLOAT_EQ(record.height, row.height) << (row.item != nullptr) << " " << (row.second != nullptr);
    }
    rifle->pickupSpriteLoaded = rifleLoaded;
    pistol->pickupSpriteLoaded = pistolLoaded;
    rifle->pickupSpriteData = rifleData;
    pistol->pickupSpriteData = pistolData;

}

}  // namespace

// --- End to end -----------------------------------------------------------------------------

namespace {

// The shot read back (tga_shot.h), with this test's looks at its pixels.
struct PlayerStatusShot : tv::TgaShot {
    StatusRgb At(int x, int y) const { return {double(Channel(x, y, 0)), double(Channel(x, y, 1)), double(Channel(x, y, 2))}; }
    // Whether a pixel of the box is at least `level` in every channel, blue at least `blue`.
    bool AnyLight(int x0, int y0, int x1, int y1, double level, double blue) const {
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const StatusRgb c = At(x, y);
                if (c.r >= level && c.g >= level && c.b >= blue) return true;
            }
        }
        return false;
    }
};

}  // namespace

// The sample player level with the rifle, shot with --hud: the full health
// bar in its colour at the bottom left, the rifle's column (picture, key
// label) and its highlighted name at the top left.
TEST(PlayerStatusToolTest, PlainHudShotShowsHealthAndWeaponBars) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_hudtool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/player",
                             "levels/world", "screens/game/status", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --select 0,WEAPON_ID_RIFLE --camera 0 --steps 2 "
        "--hud --shot hud.tga");
    PlayerStatusShot shot;
    const bool read = shot.Read(folder / "hud.tga");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("shot hud.tga 640 480"), std::string::npos) << run.out;
    ASSERT_TRUE(read);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The full bar's colour (35.84, 53.76, 115.2) at its middle: x 38, y H - 52.
    const StatusRgb full = StatusShown(35.84, 53.76, 115.2);
    const StatusRgb bar = shot.At(38, 480 - 52);
    EXPECT_NEAR(bar.r, full.r, 6.0);
    EXPECT_NEAR(bar.g, full.g, 6.0);
    EXPECT_NEAR(bar.b, full.b, 6.0);
    // The rifle's column head from x 5, 120 wide, y 5 to 61: its light grey picture.
    EXPECT_TRUE(shot.AnyLight(5, 5, 125, 61, 150, 150));
    EXPECT_FALSE(shot.AnyLight(5, 5, 125, 61, 250, 250)) << "the head's box darkens what lies under it";
    // The held rifle's name, (115.2, 115.2, 128), in the row under the head.
    EXPECT_TRUE(shot.AnyLight(6, 63, 60, 80, 170, 190));
}
