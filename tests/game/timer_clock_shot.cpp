// The mission timer's clock as the player sees it: mission 3 of the sample
// data run by the program itself headless (`tessavoor-tool play`), its
// countdown started early from the console, its level logic watched, and
// the frames before and after the start read back from the shots: the
// clock's pixels sit centred at half the width, from nine tenths of the
// height down, only once it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "temp_dir.h"
#include "tool_run.h"
#include "sample_links.h"

namespace {

struct ClockShotImage {
    int width = 0;
    int height = 0;
    std::string pixels;  // BGR, top row first
};

// A 24-bit Targa image as the shots write it (top row first).
ClockShotImage ClockShot_Read(const std::string& path) {
    ClockShotImage image;
    std::string bytes = tv::ReadWholeFile(path);
    if (bytes.size() < 18) return image;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const size_t start = 18 + byte(0);
    image.width = byte(12) | (byte(13) << 8);
    image.height = byte(14) | (byte(15) << 8);
    if (byte(16) != 24 || bytes.size() < start + static_cast<size_t>(image.width) * image.height * 3) {
        image.width = image.height = 0;
        return image;
    }
    image.pixels = bytes.substr(start, static_cast<size_t>(image.width) * image.height * 3);
    return image;
}

// The bright (text) pixels in the lower middle of the frame: their count, mean x and top row.
struct ClockShotText {
    int count = 0;
    double meanX = 0;
    int top = 0;
};

ClockShotText ClockShot_FindText(const ClockShotImage& image) {
    ClockShotText text;
    text.top = image.height;
    double sumX = 0;
    for (int y = image.height * 80 / 100; y < image.height; y++) {
        for (int x = image.width * 35 / 100; x < image.width * 65 / 100; x++) {
            const char* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
            if (static_cast<uint8_t>(p[0]) > 160 && static_cast<uint8_t>(p[1]) > 160 && static_cast<uint8_t>(p[2]) > 160) {
                text.count++;
                sumX += x;
                text.top = std::min(text.top, y);
            }
        }
    }
    text.meanX = text.count > 0 ? sumX / text.count : 0;
    return text;
}

TEST(TimerClockShot, ClockShowsOnceTheCountdownRuns) {
    const std::filesystem::path oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_clock_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    tv::LinkSampleData(dir);
    std::filesystem::current_path(dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Step 2 puts the step counter just before the alarm: the sequence reaches the countdown's start in
    // step 3, and the frame after step 4 shows 01 : 29.
    tv::ToolRun run = tv::RunTool(
        "play Level3 --steps 4 --at '2:eval EditVariable_30.nValue = 299' --watch EditVariable_31.nValue "
        "--watch ConditionalContainer_20.isRun --shot 1:before.tga --shot 4:clock.tga");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The sequence's stage and the relay lamp's container follow the step counter.
    for (const char* line : {"1: watch EditVariable_31.nValue = 1.000000\n", "1: watch ConditionalContainer_20.isRun = 0.000000\n",
                             "2: watch EditVariable_31.nValue = 1.000000\n", "2: watch ConditionalContainer_20.isRun = 1.000000\n",
                             "3: watch EditVariable_31.nValue = 2.000000\n", "4: watch EditVariable_31.nValue = 3.000000\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    EXPECT_NE(run.out.find("shot 4 clock.tga"), std::string::npos) << run.out;
    ClockShotImage before = ClockShot_Read("before.tga");
    ClockShotImage after = ClockShot_Read("clock.tga");
    ASSERT_GT(after.width, 0);
    ASSERT_EQ(before.width, after.width);
    EXPECT_EQ(ClockShot_FindText(before).count, 0) << "no clock before the countdown starts";
    ClockShotText text = ClockShot_FindText(after);
    EXPECT_GT(text.count, 40) << "the clock's digits";
    EXPECT_NEAR(text.meanX, after.width * 0.5, after.width * 0.02) << "centred at half the width";
    EXPECT_GE(text.top, after.height * 9 / 10 - 1) << "from nine tenths of the height down";
    EXPECT_LT(text.top, after.height * 9 / 10 + 8);
    std::filesystem::current_path(oldDir);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

}  // namespace
