// The display front: callback lists and their budget, the closest mode, the
// same-mode test, the screen-grab files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display_test.h"
#include "world/screengrab.h"

namespace {

// Shared by the callbacks and the test render mode, so one vector shows how callbacks, set and
// unset follow each other.
std::vector<std::string> g_displayLog;

void LogFirst() { g_displayLog.push_back("first"); }
void LogSecond() { g_displayLog.push_back("second"); }

// A render mode of the test's own that only records what it is asked.
int TestSetMode(void* argument) {
    *Display_GetMode() = *static_cast<DisplayMode*>(argument);
    g_displayLog.push_back("set");
    return 0;
}
int TestUnsetMode(void* argument) {
    g_displayLog.push_back("unset");
    return 0;
}

// Drives the display front through a render mode made of two recording handlers, so the order of
// calls can be checked without creating a device.
class DisplayFront : public DisplayTest {
protected:
    void SetUp() override {
        // Has to run first: it opens the display, and the method ids in Display_Methods are needed
        // for the handlers below.
        DisplayTest::SetUp();
        g_displayLog.clear();
        testMode = RenderMode_Create("test");
        RenderMode_SetMethod(testMode, Display_Methods.setMode, TestSetMode);
        RenderMode_SetMethod(testMode, Display_Methods.unsetMode, TestUnsetMode);
    }
    void TearDown() override {
        *Display_GetModeCount() = 0;
        // Comes after the mode list is emptied, so the base class does not stop the display with
        // hand-made modes still listed.
        DisplayTest::TearDown();
    }
    // Writes over the list from index 0 and then sets the count. An empty list only sets the count
    // to 0; the old entries stay in memory but are no longer looked at.
    void SetModes(std::initializer_list<DisplayMode> modes) {
        int32_t count = 0;
        for (const DisplayMode& mode : modes) {
            Display_GetModeList()[count++] = mode;
        }
        *Display_GetModeCount() = count;
    }
    int32_t testMode = -1;
};

TEST_F(DisplayFront, CallbacksRunNewestFirstAndTheBudgetIsPerRun) {
    Display_RegisterFrameEndCallback(LogFirst);
    Display_RegisterFrameEndCallback(LogSecond);
    Display_SwapBuffers();
    EXPECT_EQ(g_displayLog, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(Display_UnregisterFrameEndCallback(LogFirst), 1);
    // The first call unlinked the callback and returned 1, so the second finds none and returns 0
    // without an error.
    EXPECT_EQ(Display_UnregisterFrameEndCallback(LogFirst), 0);
    // A run's pool of 32 (emptied as a new run's): unlinked nodes stay taken.
    Display_InitCallbacks();
    for (int i = 0; i < DISPLAY_CALLBACKS; i++) {
        Display_RegisterFrameFlushCallback(LogFirst);
        Display_UnregisterFrameFlushCallback(LogFirst);
    }
    // The loop used up the nodes with flush callbacks, but it is a mode-change callback that
    // fails: the budget is shared by the kinds.
    EXPECT_FATAL(Display_RegisterModeChangeCallback(LogSecond), "No more Display callbacks available.");
}

TEST_F(DisplayFront, ClosestModeByArea) {
    struct Case {
        int width, height, bits;
        int wantWidth, wantHeight;
    };
    // The areas are 786432, 480000 and 307200. A request of 700x500 is 350000, nearest to 640x480,
    // but that mode has 16 bits and is passed over for 800x600 at the wanted 32.
    SetModes({Mode(1024, 768, 32, testMode), Mode(800, 600, 32, testMode), Mode(640, 480, 16, testMode)});
    const Case cases[] = {
        {1000, 700, 32, 1024, 768},  // |786432 - 700000| < |700000 - 480000|
        {700, 500, 32, 800, 600},
        {2000, 2000, 32, 1024, 768},
        {1000, 700, 24, 1024, 768},  // no mode of that depth: the first mode's size
        {100, 100, 16, 640, 480},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the search writes the size it finds into the request
        // itself.
        DisplayMode request = Mode(c.width, c.height, c.bits, testMode);
        Display_FindClosestMode(&request);
        EXPECT_EQ(request.width, c.wantWidth) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(request.height, c.wantHeight) << c.width << "x" << c.height << "x" << c.bits;
    }
    // Without an enumerated mode the request stays as it is.
    SetModes({});
    DisplayMode request = Mode(1000, 700, 32, testMode);
    Display_FindClosestMode(&request);
    EXPECT_EQ(request.width, 1000);
    EXPECT_EQ(request.height, 700);
    // Matching by mask: width and depth.
    SetModes({Mode(1024, 768, 32, testMode), Mode(1024, 768, 16, testMode), Mode(800, 600, 32, testMode)});
    DisplayMode pattern = Mode(1024, 0, 32, 0);
    // Bit 1 compares the width and bit 4 the depth, so the zero height in the pattern is ignored.
    // Only one mode is 1024 wide with 32 bits; by width alone there are two.
    EXPECT_EQ(Display_EnumMatching(&pattern, 1 | 4, nullptr), 1);
    EXPECT_EQ(Display_EnumMatching(&pattern, 1, nullptr), 2);
}

TEST_F(DisplayFront, TheSameModeTwiceRunsNothing) {
    Display_RegisterModeChangeCallback(LogFirst);
    DisplayMode mode = Mode(640, 480, 32, testMode);
    Display_SetMode(&mode);
    EXPECT_EQ(g_displayLog, (std::vector<std::string>{"first", "set"}));
    // A separate object with equal values, so the modes must be compared by content and not by
    // address.
    DisplayMode again = Mode(640, 480, 32, testMode);
    Display_SetMode(&again);
    EXPECT_EQ(g_displayLog.size(), 2u);
    // Another size unsets the old mode first.
    DisplayMode other = Mode(800, 600, 32, testMode);
    Display_SetMode(&other);
    // The callback runs while the old mode is still set, then that mode is unset, and only then is
    // the new one set.
    EXPECT_EQ(g_displayLog, (std::vector<std::string>{"first", "set", "first", "unset", "set"}));
    EXPECT_EQ(Display_GetMode()->width, 800);
    // 800 / 600 is 1.333, yet the answer is 1.0, so this value is not simply width divided by
    // height.
    EXPECT_FLOAT_EQ(Display_GetAspectRatio(), 1.0f);
    Display_UnsetMode(nullptr);
    EXPECT_EQ(Display_IsModeSet(), 0);
    EXPECT_EQ(Display_GetMode()->renderMode, -1);
    EXPECT_EQ(RenderMode_GetCurrent(), -1);
}

// The fixture has already opened the display, which makes this call the second one.
TEST_F(DisplayFront, SecondInitIsFatal) { EXPECT_FATAL(Display_Init(), "Display can only be opened once!"); }

// Reads a grab file: its header and the first pixel.
struct Grab {
    std::string bytes;
    // The cast matters where char is signed, as 0xAA would otherwise read as -86. at() throws on a
    // file that is too short instead of reading past its end.
    int Byte(size_t i) const { return static_cast<uint8_t>(bytes.at(i)); }
};
Grab ReadGrab(const std::string& name) { return Grab{tv::ReadWholeFile(std::filesystem::path("grab") / name)}; }

TEST_F(DisplayFront, GrabsOpenANewBlockPerSequence) {
    SetDirect3DMode(64, 48);
    Display_SetClearColour(0xAA, 0x84, 0x84);
    Display_Clear();
    Display_Present();
    ScreenGrab_SequenceFlag = 1;
    // Numbering is started once for each grab, not for each frame. It picks the block, 01 here,
    // and the frames written after it count up inside that block.
    ScreenGrab_StartNumbering();
    ScreenGrab_WriteFrame(nullptr);
    // Naming the directory leads to the same place as null does: this frame becomes A0100001.tga,
    // next to the first.
    ScreenGrab_WriteFrame("LOCAL:grab/");
    ScreenGrab_SequenceFlag = 0;
    ScreenGrab_WriteFrame(nullptr);  // no flag: nothing written
    ScreenGrab_SingleFlag = 1;
    ScreenGrab_StartNumbering();
    ScreenGrab_WriteFrame(nullptr);
    // A single grab clears its own flag after one frame, whereas the sequence flag had to be
    // cleared by hand above.
    EXPECT_EQ(ScreenGrab_SingleFlag, 0);
    EXPECT_EQ(ScreenGrab_IsGrabbing(), 0);

    ASSERT_TRUE(std::filesystem::exists("grab/A0100000.tga"));
    ASSERT_TRUE(std::filesystem::exists("grab/A0100001.tga"));
    ASSERT_TRUE(std::filesystem::exists("grab/A0200000.tga"));
    EXPECT_FALSE(std::filesystem::exists("grab/A0100002.tga"));
    Grab grab = ReadGrab("A0100000.tga");
    // An 18-byte header and 64 * 48 * 3 = 9216 bytes of pixels make 9234, so nothing may follow
    // the image.
    ASSERT_EQ(grab.bytes.size(), 18u + 64 * 48 * 3);
    // A TGA header: type 2 is uncompressed true colour, 64 and 48 are the low bytes of width and
    // height, 24 is the pixel depth, and 0x20 says that rows run from the top down.
    const int header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 48, 0, 24, 0x20};
    for (int i = 0; i < 18; i++) {
        EXPECT_EQ(grab.Byte(i), header[i]) << "header byte " << i;
    }
    EXPECT_EQ(grab.Byte(18), 0x84);
    EXPECT_EQ(grab.Byte(19), 0x84);
    EXPECT_EQ(grab.Byte(20), 0xAA);
    // A block whose first name is taken is skipped whole.
    tv::WriteWholeFile("grab/A0300000.tga", "taken");
    ScreenGrab_SingleFlag = 1;
    ScreenGrab_StartNumbering();
    ScreenGrab_WriteFrame(nullptr);
    // Block 03 would be next, but its first name exists, so the frame goes to block 04.
    EXPECT_TRUE(std::filesystem::exists("grab/A0400000.tga"));
}

}  // namespace
