// The debug console on a headless display: the grid laid out from the font
// and the screen, the Font name with its fallback, the frame's pixels
// (background, text), maximised drawing and the title lifetime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "engine_start.h"
#include "render/debugfont.h"
#include "render/draw2d.h"
#include "render/dyngeom.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"
#include "temp_dir.h"
#include "texture_test.h"

namespace {

class ConsoleDraw : public TextureTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        TextureTest::SetUp();
        // The engine's types (the debug font and the console's tasks among
        // them) before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        RenderMode_Select(Direct3D_GetModeIndex());
        SetDirect3DMode(640, 480);
        ASSERT_NE(Direct3D.device, nullptr);
        tv::Engine_Start(tv::ENGINE_PERIPHERALS);
        owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        channel = DebugConsole_Alloc("Main", 100);
        DebugConsole_Push(channel);
        task = DebugConsoleTask_Load(owner);
        ASSERT_NE(task, nullptr);
    }
    void TearDown() override {
        Task_Delete(owner);
        DebugConsole_Pop();
        DebugConsole_DeAlloc(channel);
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        Keyboard_SetBlocked(0);
        tv::Engine_Stop(kTypes);
        Viewport_ResetFrameList();
        Resource_FreeAny(DEBUGFONT_NAME);
        TextureTest::TearDown();
    }
    DebugConsoleTask* Console() { return reinterpret_cast<DebugConsoleTask*>(task); }
    void Relayout() {
        try {
            Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        } catch (const tv::FatalCaught& fatal) {
            FAIL() << fatal.text;
        }
    }
    void Run() { Task_SendEvent(task, QTASK_EVENT_RUN, nullptr); }
    // One frame: the console draws after the frame's viewports; the frame is
    // read back as red, green, blue bytes, top row first.
    void Frame() {
        Display_SwapBuffers();
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(640u * 480u * 3u);
        Display_Snapshot(bgr.data());
        pixels.swap(bgr);
    }
    // A frame whose 2D drawing fills the frame's scratch memory before the
    // console draws: a HUD viewport with red rectangles queued over the
    // second cell of the top row until no record fits.
    void FullFrame() {
        Display_SwapBuffers();
        Viewport hud{};
        Viewport_Setup(&hud, 1);
        ViewportRect rect{0.0f, 0.0f, 640.0f, 480.0f};
        Viewport_SetRect(&hud, &rect);
        Viewport_Submit(&hud, 1);
        for (int i = 0; i < 20000 && RenderScratch_GetHighest() < RENDERSCRATCH_SIZE; i++) {
            Draw2D_Rect(8.0f, 0.0f, 8.0f, 8.0f, 128.0f, 0.0f, 0.0f, 0, 0);
        }
        scratchFull = RenderScratch_GetHighest() == RENDERSCRATCH_SIZE;
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(640u * 480u * 3u);
        Display_Snapshot(bgr.data());
        pixels.swap(bgr);
        Viewport_Free(&hud);
    }
    int Channel(int x, int y, int c) const { return pixels[(static_cast<size_t>(y) * 640 + x) * 3 + (2 - c)]; }
    // Cells first..last of a row that hold some pixel unlike grey g.
    int MarkedCells(int row, int first, int last, int g) const {
        int cells = 0;
        for (int column = first; column <= last; column++) {
            bool marked = false;
            for (int y = row * 8; y < row * 8 + 8 && !marked; y++) {
                for (int x = column * 8; x < column * 8 + 8 && !marked; x++) {
                    int d = std::abs(Channel(x, y, 0) - g) + std::abs(Channel(x, y, 1) - g) +
                            std::abs(Channel(x, y, 2) - g);
                    marked = d > 24;
                }
            }
            cells += marked ? 1 : 0;
        }
        return cells;
    }
    // Pixels of the first `columns` cells of a row that differ from grey g.
    int Differing(int row, int columns, int g) const {
        int count = 0;
        for (int y = row * 8; y < row * 8 + 8; y++) {
            for (int x = 0; x < columns * 8; x++) {
                int d = std::abs(Channel(x, y, 0) - g) + std::abs(Channel(x, y, 1) - g) + std::abs(Channel(x, y, 2) - g);
                count += d > 24 ? 1 : 0;
            }
        }
        return count;
    }
    std::string Row(int i) { return Console()->rowStrings[i]; }

    QTask* owner = nullptr;
    QTask* task = nullptr;
    int32_t channel = -1;
    std::vector<uint8_t> pixels;
    bool scratchFull = false;
};

TEST_F(ConsoleDraw, TheGridComesFromTheFontAndTheScreen) {
    EXPECT_EQ(Console()->columns, 80);
    EXPECT_EQ(Console()->rows, 60);
    ASSERT_NE(Console()->rowStrings, nullptr);
    EXPECT_EQ(Row(59), std::string(80, ' '));
    EXPECT_EQ(Console()->viewportSetUp, 1);
    EXPECT_EQ(DebugConsoleTask_GetFont(), Font_Find(DEBUGFONT_NAME)->font);

    // A mode change takes the grid with the fonts; the next frame of a
    // visible console lays it out again for the new screen.
    SetDirect3DMode(320, 200);
    EXPECT_EQ(Console()->rows, 0);
    DebugConsoleTask_SetVisible(1);
    Display_SwapBuffers();
    Display_FlushFrame();
    EXPECT_EQ(Console()->columns, 40);
    EXPECT_EQ(Console()->rows, 25);
}

// The Font name is used when it names a font; otherwise (no file, not a
// font, a damaged font) the debug font is, and the console says so on its
// own channel.
TEST_F(ConsoleDraw, TheFontNameIsHonouredWithAFallback) {
    tv::WriteWholeFile("other.fnt", std::string(reinterpret_cast<const char*>(DebugFont_Data), DEBUGFONT_SIZE));
    std::snprintf(Console()->fontName, sizeof(Console()->fontName), "%s", "other.fnt");
    Relayout();
    ASSERT_NE(Font_Find("other.fnt"), nullptr);
    EXPECT_EQ(DebugConsoleTask_GetFont(), Font_Find("other.fnt")->font);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME), nullptr);  // the module's count moved
    EXPECT_EQ(Console()->rows, 60);

    // A font file whose header chunk is gone: the font loader's fatal
    // "KZF file corrupt" if it were handed over.
    std::string damaged(reinterpret_cast<const char*>(DebugFont_Data), DEBUGFONT_SIZE);
    size_t header = damaged.find("FNTH");
    ASSERT_NE(header, std::string::npos);
    damaged.replace(header, 4, "XXXX");
    tv::WriteWholeFile("damaged.fnt", damaged);
    for (const char* missing : {"no_such.fnt", "keys.txt", "damaged.fnt"}) {
        tv::WriteWholeFile("keys.txt", "not a font");
        std::snprintf(Console()->fontName, sizeof(Console()->fontName), "%s", missing);
        Relayout();
        ASSERT_NE(Font_Find(DEBUGFONT_NAME), nullptr) << missing;
        EXPECT_EQ(DebugConsoleTask_GetFont(), Font_Find(DEBUGFONT_NAME)->font) << missing;
        EXPECT_EQ(Console()->rows, 60) << missing;
        DebugConsole_Push(Console()->ownConsole);
        char text[256] = "";
        DebugConsole_GetLineText(DebugConsole_GetLine(DebugConsole_GetCurrent(), DebugConsole_GetLineCount() - 2, 0), text,
                                 sizeof(text));
        DebugConsole_Pop();
        EXPECT_EQ(std::string(text), std::string("Font \"") + missing + "\" not found; using \"LOCAL:debug.fnt\".");
    }
}

TEST_F(ConsoleDraw, AnOpenConsoleDrawsBackgroundAndText) {
    DebugConsole_Print("HELLO\n");
    DebugConsoleTask_Open(channel, 41);
    Run();
    Frame();
    // White at alpha 0.5 over the black clear colour, everywhere in the window.
    EXPECT_NEAR(Channel(600, 400, 0), 128, 2);
    EXPECT_NEAR(Channel(600, 400, 2), 128, 2);
    EXPECT_EQ(Row(1).substr(0, 6), "HELLO ");
    EXPECT_GT(Differing(1, 5, 128), 20);  // the glyphs of "HELLO"
    EXPECT_EQ(Differing(1, 80, 128) > Differing(1, 5, 128), false);
    EXPECT_EQ(Differing(30, 80, 128), 0);

    // Visible but not active: the text without background. The titles stay
    // for their lifetime after the console closes; a loaded machine may take
    // longer than the default 3 s over the next frame, so the lifetime here
    // outlasts any frame.
    Console()->titlebarLifetime = 3600.0f;
    DebugConsoleTask_SetActive(0);
    Run();
    Frame();
    EXPECT_EQ(Channel(600, 400, 0) + Channel(600, 400, 1) + Channel(600, 400, 2), 0);
    EXPECT_GT(Differing(1, 5, 0), 20);

    // Hidden: nothing at all.
    DebugConsoleTask_SetVisible(0);
    Frame();
    EXPECT_EQ(Differing(1, 80, 0), 0);
}

TEST_F(ConsoleDraw, MaximisedDrawsOnlyTheCurrentWindowOverTheWholeArea) {
    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsole_Push(other);
    DebugConsole_Print("OTHER TEXT\n");
    DebugConsole_Pop();
    DebugConsole_Print("MAIN TEXT\n");
    DebugConsoleTask_SetVisible(1);
    DebugConsoleTask_SetActive(1);
    DebugConsoleTask_OpenWindow(1, other);  // "Other" left, "Main" right; clears maximised
    Run();

    Frame();
    EXPECT_EQ(Row(0).substr(0, 17), "- Other [Active] ");
    EXPECT_EQ(Row(0).substr(40, 8), "- Main -");
    EXPECT_EQ(Row(1).substr(40, 9), "MAIN TEXT");

    DebugConsoleTask_SetMaximised(1);
    Frame();
    EXPECT_EQ(Row(0).substr(0, 31), "- Other [Active] [Maximised] --");
    EXPECT_EQ(Row(0).substr(40), std::string(40, '-'));
    EXPECT_EQ(Row(1).substr(0, 10), "OTHER TEXT");
    EXPECT_EQ(Row(1).find("MAIN"), std::string::npos);
    // The background covers the whole screen.
    EXPECT_NEAR(Channel(620, 470, 0), 128, 2);
    DebugConsole_DeAlloc(other);
}

TEST_F(ConsoleDraw, WithNoTitleLifetimeTitlesGoWhenTheConsoleCloses) {
    DebugConsole_Print("LINE\n");
    Console()->titlebarLifetime = 0.0f;
    DebugConsoleTask_Open(channel, 41);
    Run();
    DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    uint32_t key = 'x';
    Task_SendEvent(&window->task, DebugConsoleWindow_GetKeystrokeEvent(), &key);
    Frame();
    EXPECT_EQ(Row(0).substr(0, 7), "- Main ");
    EXPECT_EQ(Row(2).substr(0, 2), "x ");

    DebugConsoleTask_SetActive(0);
    Run();
    Frame();
    EXPECT_EQ(Row(0).substr(0, 5), "LINE ");
    EXPECT_EQ(Row(1), std::string(80, ' '));

    // With a lifetime they stay a while after closing (one that outlasts any
    // frame on a loaded machine; the default is 3 s).
    Console()->titlebarLifetime = 3600.0f;
    DebugConsoleTask_SetActive(1);
    Frame();
    DebugConsoleTask_SetActive(0);
    Frame();
    EXPECT_EQ(Row(0).substr(0, 7), "- Main ");
}

// A full 80 x 60 console beside a 2D frame that took all the frame's scratch
// memory: the title, every text row and the command line show, each to its
// last column, and the HUD still shows under the background.
TEST_F(ConsoleDraw, AFullConsoleShowsEveryRowBesideAFullFrame) {
    for (int line = 0; line < 70; line++) {
        std::string text(80, static_cast<char>('A' + line % 26));
        DebugConsole_Print((text + "\n").c_str());
    }
    DebugConsoleTask_Open(channel, 41);
    Run();
    DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 80; i++) {
        uint32_t key = static_cast<uint32_t>(i % 2 ? '#' : 'M');
        Task_SendEvent(&window->task, DebugConsoleWindow_GetKeystrokeEvent(), &key);
    }
    FullFrame();
    ASSERT_TRUE(scratchFull);
    EXPECT_EQ(Row(0).substr(0, 7), "- Main ");
    // The title's dashes run to the last column.
    EXPECT_EQ(MarkedCells(0, 30, 79, 128), 50) << Row(0);
    for (int row = 1; row < 60; row++) {
        EXPECT_EQ(MarkedCells(row, 0, 79, 128), 80) << "row " << row << ": " << Row(row);
    }
    // The command line is the last row, as typed.
    std::string typed;
    for (int i = 0; i < 80; i++) typed += i % 2 ? '#' : 'M';
    EXPECT_EQ(Row(59), typed);
    // The HUD's red cell (a blank of the title) shows through the half-white background.
    EXPECT_EQ(Row(0)[1], ' ');
    EXPECT_GT(Channel(12, 4, 0), Channel(12, 4, 1) + 40);
}

}  // namespace
