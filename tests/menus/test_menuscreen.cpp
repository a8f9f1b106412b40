// Menu screens and frames: the time-out, the right-justified frame and the
// page size taken from its picture; the cursor; the background effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "menu_test.h"
#include "menus/backgroundfx.h"
#include "menus/cursor.h"
#include "menus/menuscreen.h"
#include "platform/window.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "render/texture.h"
#include "script/script_expr.h"
#include "temp_dir.h"
#include "tool_run.h"

// Drives menu screens, the cursor and the background effect through their events and checks the
// state they leave behind. The screen tests load a script through Load, advance the menu with Step
// or Settle where time matters, and look tasks up by their level IDs, 900 and 917. The cursor
// tests set the global mouse state or post a window message, then send the run event. The effect
// tests install a hook that copies each strip into the global strips list, so their indices rely
// on the order of drawing and the list has to be emptied between passes.
class MenuScreenTest : public MenuTest {};

// Wraps the text of screen 900 in a manager that starts on "900" and adds a plain screen 917 as a
// second target. The comma between the two screens is added here, so the argument must end with
// its closing bracket and no comma.
static std::string ScreenScript(const std::string& screen900) {
    return "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"0\",\n" + screen900 +
           ",\n  Task_New(917, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\"));\n";
}

TEST_F(MenuScreenTest, TicksToTimeoutOneSwitchesOnTheFirstRun) {
    // The arguments 1 and 917 after the picture name are the ticks to the time-out and the screen
    // that follows it. One tick is used up by the single Step below, which leaves the counter at 0
    // and 917 as the current screen.
    MenuManager* m = Load("timeout", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", 1, 917, 0, \"\")"));
    Step();
    EXPECT_EQ(m->currentScreenId, 917);
    EXPECT_EQ(m->currentScreen, LevelQTaskID_GetTask(917));
    MenuScreen* first = reinterpret_cast<MenuScreen*>(LevelQTaskID_GetTask(900));
    EXPECT_EQ(first->timeoutTicks, 0);
}

// Gives a screen an init-data script, compiled as a loaded one is.
static void MenuScreenTest_InitScript(int id, const char* text) {
    // The ASSERT below leaves this helper but not the test that called it, so a missing screen is
    // reported here and the caller runs on.
    QTask* task = LevelQTaskID_GetTask(id);
    ASSERT_NE(task, nullptr);
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    // The screen already owns an expression from loading, so that one is released before its
    // source pointer is overwritten.
    LevelExpression_Free(&s->initScript);
    // The source gets its own block from Mem_Alloc instead of pointing at the literal, with one
    // byte more than strlen for the terminator that strcpy writes.
    s->initScript.source = static_cast<char*>(Mem_Alloc(1, std::strlen(text) + 1));
    std::strcpy(s->initScript.source, text);
    // Compiling comes last because it reads the source text just stored; the task is passed along
    // as the expression's owner.
    LevelExpression_Compile(&s->initScript, task);
}

TEST_F(MenuScreenTest, AnUpdateAskedWhileTheScreensInitScriptRunsIsNotRunAgain) {
    // Screen 900 updates itself and screen 917; 917 updates 900 back. Each
    // request made while a screen's script is running is that update: the
    // scripts run once each instead of calling each other until the script
    // machine's stack gives out.
    Load("selfupdate", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\")"));
    // An expression holds one value, so the two requests are joined with + to make both calls run
    // in one script; the sum itself is not used.
    MenuScreenTest_InitScript(900, "MenuManager_ForceUpdateWindow(900) + MenuManager_ForceUpdateWindow(917)");
    MenuScreenTest_InitScript(917, "MenuManager_ForceUpdateWindow(900)");
    // Starting once from each screen covers both ways into the cycle: 900 asks for itself and 917,
    // and 917 asks for 900 again.
    Script_EvalIntText("MenuManager_ForceUpdateWindow(900)");
    Script_EvalIntText("MenuManager_ForceUpdateWindow(917)");
    Step();
    // initRunning marks a script in progress. It has to be back at 0 on both screens, since a mark
    // left set would make later updates look like repeats and be dropped.
    for (int id : {900, 917}) {
        EXPECT_EQ(reinterpret_cast<MenuScreen*>(LevelQTaskID_GetTask(id))->initRunning, 0) << id;
    }
}

TEST_F(MenuScreenTest, NoTimeoutByDefault) {
    // Screen 917 is named as the follower, so the -1 in the ticks argument is all that keeps the
    // menu on screen 900 during the 30 steps.
    MenuManager* m = Load("notimeout", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, 917, 0, \"\")"));
    for (int i = 0; i < 30; i++) {
        Step();
    }
    EXPECT_EQ(m->currentScreenId, 900);
}

TEST_F(MenuScreenTest, TheFrameGivesTheScreenItsRectangle) {
    Load("rect", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 30, 40, 600, 400, \"\", -1, -1, 0, \"\")"));
    MenuScreen* s = reinterpret_cast<MenuScreen*>(LevelQTaskID_GetTask(900));
    // The four script numbers are edges, not a position and a size: the width is 600 - 30 = 570
    // and the height 400 - 40 = 360.
    EXPECT_EQ(s->window.x, 30);
    EXPECT_EQ(s->window.y, 40);
    EXPECT_EQ(s->window.width, 570);
    EXPECT_EQ(s->window.height, 360);
}

TEST_F(MenuScreenTest, RightJustifyOnA1024PixelScreen) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    // The 1 just before the picture name switches right-justifying on. The expected numbers hold
    // for a display 1024 pixels wide.
    Load("right", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 100, 0, 300, 480, \"\", -1, -1, 1, \"\")"));
    MenuScreen* s = reinterpret_cast<MenuScreen*>(LevelQTaskID_GetTask(900));
    // 1024 - 512 + 320: the screen's right edge in menu space.
    EXPECT_EQ(s->frameX1, 832);
    // Both edges move by the same 832 - 300 = 532, so the left edge goes from 100 to 632 and the
    // width stays 832 - 632 = 200.
    EXPECT_EQ(s->frameX0, 100 + (832 - 300));
    EXPECT_EQ(s->window.width, 200);
}

// A targa of WIDTH x HEIGHT grey pixels.
static std::string Targa(int width, int height) {
    // The header of an uncompressed targa is 18 bytes, and the fields not set below stay 0. Width
    // and height are stored low byte first, so 64 x 32 gives the byte pairs 64, 0 and 32, 0.
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = static_cast<char>(width & 0xFF);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xFF);
    t[15] = static_cast<char>(height >> 8);
    t[16] = 24;
    // The 24 bits per pixel set here must agree with the three bytes per pixel appended below; bit
    // 0x20 of the next byte puts the first row at the top.
    t[17] = 0x20;
    // The cast makes the whole product a size_t. A 64 x 32 picture adds 6144 bytes, and equal
    // values in all three channels make it grey.
    t.append(static_cast<size_t>(width) * height * 3, '\x60');
    return t;
}

TEST_F(MenuScreenTest, ABackgroundPictureGivesTheScreenItsSize) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    tv::WriteWholeFile("bg.tga", Targa(64, 32));
    // The picture tool turns the targa into the .pic file the script names, so this has to succeed
    // before the menu is loaded. The tool's error text is attached to the assertion.
    tv::ToolRun run = tv::RunTool("makesprite menusystem/bg.pic bg.tga --tilemap 1 1 0");
    ASSERT_EQ(run.status, 0) << run.err;
    MenuManager* m = Load("picture", ScreenScript("  Task_New(900, \"MenuScreen\", \"\", 10, 10, 600, 400, \"\", -1, -1, 0, \"bg.pic\")"));
    // The script spells the name in lower case and the lookup in upper case, so finding the
    // picture also shows that case does not matter.
    TextObj* picture = Resource_FindPicture(m, "BG.PIC");
    ASSERT_NE(picture, nullptr);
    MenuScreen* s = reinterpret_cast<MenuScreen*>(LevelQTaskID_GetTask(900));
    EXPECT_EQ(s->background, picture);
    EXPECT_EQ(s->window.width, TextObj_GetWidth(picture));
    EXPECT_EQ(s->window.height, TextObj_GetHeight(picture));
    // 590 is 600 - 10, the width the frame edges alone would give. This guards against a pass in
    // which the picture happened to have that same width.
    EXPECT_NE(s->window.width, 590);
    // The screen and its picture are dropped before the file behind them is removed; m, s and
    // picture must not be used after this.
    Task_DeleteChildren(parent);
    std::filesystem::remove("menusystem/bg.pic");
}

TEST_F(MenuScreenTest, AScreenDrawsThroughAWholeFade) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    // The frame and the effect are nested inside the Task_New of screen 900, which makes them its
    // children, so drawing the screen takes in all three kinds of task.
    std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"0\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                       "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1),\n"
                       "    Task_New(-1, \"BackgroundFX\", \"\")));\n";
    MenuManager* m = Load("drawn", body);
    EXPECT_LT(Settle(), 100);
    // 16 is the final value of a fade-in, so reaching it shows that the screen was drawn up to the
    // last stage.
    EXPECT_EQ(m->drawnFade, 16);
}

// ---------------------------------------------------------------------------
// Cursor

class MenuCursorTest : public MenuTest {
protected:
    // The mouse state and the fullscreen flag are global and outlive the fixture, so they are put
    // back here; otherwise a leftover movement would reach the next test's cursor.
    void TearDown() override {
        Mouse_Get()->x = 0.0f;
        Mouse_Get()->y = 0.0f;
        App_SetFullscreen(0);
        MenuTest::TearDown();
    }
};

TEST_F(MenuCursorTest, AFastMoveLeftStopsAtZeroAndSetsMoved) {
    Cursor* cursor = Cursor_New(parent, nullptr);
    // In fullscreen the cursor moves by the mouse's own relative movement, not by window messages,
    // so the value set below is what drives it.
    App_SetFullscreen(1);
    Mouse_Get()->x = -3.0f;  // three screens' width to the left in one step
    Task_SendEventNoArg(&cursor->task, QTASK_EVENT_RUN);
    EXPECT_EQ(cursor->x, 0);
    EXPECT_EQ(cursor->moved, 1);
    // The mouse reported no vertical movement, so y keeps its starting value, half of the 480
    // units of menu height.
    EXPECT_EQ(cursor->y, 240);
}

TEST_F(MenuCursorTest, WindowedFollowsOnlyMouseMoveMessages) {
    Cursor* cursor = Cursor_New(parent, nullptr);
    App_SetFullscreen(0);
    // The message packs y into the high 16 bits and x into the low 16, so this is the point (320,
    // 240).
    Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, (240 << 16) | 320);
    Task_SendEventNoArg(&cursor->task, QTASK_EVENT_RUN);
    // Cleared by hand so that the next run has to set it again; if the raw movement of 0.5 leaked
    // through in windowed mode, both x and moved would show it.
    cursor->moved = 0;
    Mouse_Get()->x = 0.5f;
    Task_SendEventNoArg(&cursor->task, QTASK_EVENT_RUN);
    EXPECT_EQ(cursor->x, 320);
    EXPECT_EQ(cursor->moved, 0);
    // Signed 16-bit coordinates: a position left of the window is clamped.
    Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, (100 << 16) | 0xFFF6);
    Task_SendEventNoArg(&cursor->task, QTASK_EVENT_RUN);
    // 0xFFF6 read as a signed 16-bit number is -10, which is clamped to 0. Read as unsigned it
    // would be 65526, far to the right.
    EXPECT_EQ(cursor->x, 0);
    EXPECT_EQ(cursor->y, 100);
    EXPECT_EQ(cursor->moved, 1);
}

// ---------------------------------------------------------------------------
// Background effect

namespace {

// One drawn strip as the hook saw it. The vertices are copied, so they stay valid after the
// drawing call; the texture is a borrowed pointer that is compared and not followed.
struct CapturedStrip {
    std::vector<QVertex> vertices;
    int32_t kind;
    uint32_t flags;
    const Texture* texture;
};
// Filled in drawing order and shared by all tests of the effect. It grows with every pass, so a
// test that indexes from the front of a second pass clears it first.
std::vector<CapturedStrip> strips;

// Runs once for each strip handed to the hook. It records the current texture at that moment,
// because the strip does not carry one and the global may change later.
void CaptureStrip(QVertexStrip* strip) {
    strips.push_back(CapturedStrip{std::vector<QVertex>(strip->vertices, strip->vertices + strip->count), strip->kind,
                                   strip->flags, QVertex_CurrentTexture});
}

}  // namespace

class BackgroundFXTest : public ::testing::Test {
protected:
    void SetUp() override {
        strips.clear();
        // The list is emptied before the hook is set, so a test starts with no strips from the one
        // before it.
        BackgroundFX_SetStripHook(CaptureStrip);
    }
    // The hook is a global setting, so it is removed here to keep later tests from recording into
    // the list.
    void TearDown() override { BackgroundFX_SetStripHook(nullptr); }
};

TEST_F(BackgroundFXTest, AtTimeZeroLayerOneIsA450PixelGridCentredOn200And300) {
    BackgroundFX_DrawLayers(0.0f);
    // Layer 1: 21 lines across and 21 down; layer 2: 5 lines and 2 circles;
    // layer 3: 5 lines and 1 circle.
    ASSERT_EQ(strips.size(), 42u + 7u + 6u);
    // The 21 lines leave 20 steps of 22.5, which makes 450: y runs from 75 to 525 about 300, and x
    // from -25 to 425 about 200.
    for (int i = 0; i < 21; i++) {
        SCOPED_TRACE(i);
        const CapturedStrip& across = strips[static_cast<size_t>(i)];
        ASSERT_EQ(across.vertices.size(), 2u);
        EXPECT_NEAR(across.vertices[0].x, -25.0f, 1e-3);
        EXPECT_NEAR(across.vertices[1].x, 425.0f, 1e-3);
        EXPECT_NEAR(across.vertices[0].y, 75.0f + 22.5f * i, 1e-3);
        // The 21 lines down follow the 21 across, so line i of this group sits at index 21 + i.
        const CapturedStrip& down = strips[static_cast<size_t>(21 + i)];
        EXPECT_NEAR(down.vertices[0].y, 75.0f, 1e-3);
        EXPECT_NEAR(down.vertices[1].y, 525.0f, 1e-3);
        EXPECT_NEAR(down.vertices[0].x, -25.0f + 22.5f * i, 1e-3);
    }
    // All three layers share one kind, flag value, colour and depth, so the check runs over every
    // strip and not just the grid.
    for (const CapturedStrip& s : strips) {
        EXPECT_EQ(s.kind, QVERTEX_STRIP_LINE);
        EXPECT_EQ(s.flags, 0x80000u);
        EXPECT_FLOAT_EQ(s.vertices[0].alpha, 0.075f);
        EXPECT_FLOAT_EQ(s.vertices[0].red, 0.4f);
        EXPECT_FLOAT_EQ(s.vertices[0].green, 0.6f);
        EXPECT_FLOAT_EQ(s.vertices[0].blue, 1.0f);
        EXPECT_FLOAT_EQ(s.vertices[0].depth, 1.0f);
    }
    // Layer 2's circles: radius 130 (40 segments) and 78 (24); layer 3's 400 (40).
    EXPECT_EQ(strips[42 + 5].vertices.size(), 41u);
    // A closed circle has one vertex more than it has segments. Radius 78 gives 78 * 0.314159 =
    // 24.5, cut to 24 segments and so 25 vertices.
    EXPECT_EQ(strips[42 + 6].vertices.size(), 25u);
    const CapturedStrip& big = strips.back();
    ASSERT_EQ(big.vertices.size(), 41u);
    EXPECT_FLOAT_EQ(big.vertices.front().x, big.vertices.back().x) << "closed";
    // Layer 3 at t 0 (scale 2): centre (150, 250 - 100 * 2), radius 400.
    float cx = 150.0f, cy = 50.0f;
    // Vertex 10 of 40 is a quarter of the way round. Measuring its distance from the centre checks
    // the radius without relying on the direction of the first vertex.
    EXPECT_NEAR(std::hypot(big.vertices[10].x - cx, big.vertices[10].y - cy), 400.0f, 0.05f);
}

// The lines are untextured whatever texture the last sprite drawn left
// current: that sprite may have been freed since (a menu loaded again).
TEST_F(BackgroundFXTest, LinesDrawUntexturedWhateverTextureWasLeftCurrent) {
    // Just its address matters: any strip drawn with this texture would be recorded with a
    // non-null pointer.
    Texture stale{};
    QVertex_CurrentTexture = &stale;
    BackgroundFX_DrawLayers(0.0f);
    ASSERT_FALSE(strips.empty());
    for (const CapturedStrip& s : strips) {
        EXPECT_EQ(s.texture, nullptr);
    }
    // The global would otherwise keep the address of a local that ends with this test.
    QVertex_CurrentTexture = nullptr;
}

TEST_F(BackgroundFXTest, LayerThreesCircleAlwaysHas40Segments) {
    // With one segment per 10/pi pixels, the cap of 40 is reached from a radius of about 127.3, so
    // the circle has to stay above that at each of these times.
    for (float t : {0.0f, 300.0f, 471.0f, 1000.0f, 1413.0f}) {
        strips.clear();
        BackgroundFX_DrawLayers(t);
        EXPECT_EQ(strips.back().vertices.size(), 41u) << t;
    }
}

// Layer 2's first circle (radius 100 about the layer's origin, the layer at
// (400, 250) scaled by 1.15 + 0.15 cos(0.0025 t)): vertex k of n lies at the
// angle 2 pi k / n, n one per 10/pi pixels of radius up to 40, the last
// closing on the first.
TEST_F(BackgroundFXTest, CircleVerticesStepEvenlyRoundTheCircle) {
    // The times span half a cosine wave and more. At 0 the radius is 130 and the count is capped
    // at 40; at 628 it is about 115 with 36 segments; at 1257 it is about 100 with 31.
    for (float t : {0.0f, 1.0f, 250.0f, 628.0f, 1257.0f, 2000.0f}) {
        SCOPED_TRACE(t);
        strips.clear();
        BackgroundFX_DrawLayers(t);
        ASSERT_EQ(strips.size(), 42u + 7u + 6u);
        // Index 47 is the first circle of layer 2: 42 grid lines and then the layer's 5 straight
        // lines come before it.
        const CapturedStrip& circle = strips[42 + 5];
        float radius = 100.0f * (1.15f + 0.15f * std::cos(0.0025f * t));
        int n = std::min(40, static_cast<int>(radius * 0.31415927f));
        ASSERT_EQ(circle.vertices.size(), static_cast<size_t>(n + 1));
        for (int k = 0; k <= n; k++) {
            double angle = 2.0 * 3.14159265358979 * k / n;
            EXPECT_NEAR(circle.vertices[k].x, 400.0 + radius * std::cos(angle), 2e-3) << k;
            EXPECT_NEAR(circle.vertices[k].y, 250.0 + radius * std::sin(angle), 2e-3) << k;
            EXPECT_FLOAT_EQ(circle.vertices[k].alpha, 0.075f);
            EXPECT_FLOAT_EQ(circle.vertices[k].depth, 1.0f);
        }
        // The comparison is exact on purpose, since a rounding difference between the first and
        // last vertex would leave the circle slightly open.
        EXPECT_EQ(circle.vertices.front().x, circle.vertices.back().x);
        EXPECT_EQ(circle.vertices.front().y, circle.vertices.back().y);
    }
}

TEST_F(BackgroundFXTest, EachFrameDrawsEveryLineTwiceTheSecondOneStepAhead) {
    QTask* fx = BackgroundFX_New(nullptr);
    // Each run event moves the effect's time on by 1, so after two of them the draw event works at
    // time 2 and also draws the step ahead, time 3.
    Task_SendEventNoArg(fx, QTASK_EVENT_RUN);
    Task_SendEventNoArg(fx, QTASK_EVENT_RUN);
    Task_SendEventNoArg(fx, Screen_GetDrawEvent());
    // The frame is copied before the list is cleared, because the two direct passes below record
    // into the same list to build the expected order.
    std::vector<CapturedStrip> frame = strips;
    strips.clear();
    BackgroundFX_DrawLayers(2.0f);
    BackgroundFX_DrawLayers(3.0f);
    ASSERT_EQ(frame.size(), strips.size());
    for (size_t i = 0; i < frame.size(); i++) {
        ASSERT_EQ(frame[i].vertices.size(), strips[i].vertices.size());
        EXPECT_FLOAT_EQ(frame[i].vertices[0].x, strips[i].vertices[0].x);
    }
    BackgroundFX_Delete(fx);
}
