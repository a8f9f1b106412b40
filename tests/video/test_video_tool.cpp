// tessavoor-tool video, run as the separate program: the sample clip plays
// in real time to its end, and a frame written half a second in shows the
// clip's colours of its first second, the right way up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"
#include "video_test.h"

namespace {

class VideoTool : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
    }
};

// The colour of pixel (x, y) of a 24-bit top-row-first Targa image.
void VideoTool_Probe(const std::string& image, int width, int x, int y, int out[3]) {
    const size_t at = 18 + (size_t(y) * size_t(width) + size_t(x)) * 3;
    out[0] = static_cast<uint8_t>(image[at + 2]);
    out[1] = static_cast<uint8_t>(image[at + 1]);
    out[2] = static_cast<uint8_t>(image[at]);
}

TEST_F(VideoTool, PlaysTheClipToItsEndAndWritesAFrameOfItsFirstSecond) {
    tv::WriteWholeFile("data/screens/intro/sample.avi", tv::ClipBytes());
    tv::ToolRun run = tv::RunTool("video data/screens/intro/sample.avi --shot 0.5:frame.tga");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int seconds = 0, shots = 0, ends = 0, plays = 0;
    while (std::getline(lines, line)) {
        int n = 0, flag = -1, width = 0, height = 0;
        double at = 0.0;
        char file[64] = "";
        if (std::sscanf(line.c_str(), "play %d", &flag) == 1) {
            EXPECT_EQ(flag, 1);
            plays++;
        } else if (std::sscanf(line.c_str(), "second %d playing %d", &n, &flag) == 2) {
            EXPECT_EQ(n, seconds + 1) << line;
            seconds = n;
            // The clip lasts 3 s: it plays through its first two seconds.
            if (n <= 2) {
                EXPECT_EQ(flag, 1) << line;
            }
        } else if (std::sscanf(line.c_str(), "shot %lf %63s %d %d", &at, file, &width, &height) == 4) {
            EXPECT_GE(at, 0.5);
            EXPECT_STREQ(file, "frame.tga");
            EXPECT_EQ(width, 640);
            EXPECT_EQ(height, 480);
            shots++;
        } else if (std::sscanf(line.c_str(), "end %lf", &at) == 1) {
            EXPECT_GE(at, 3.0);
            ends++;
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    EXPECT_EQ(plays, 1);
    EXPECT_GE(seconds, 3);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(ends, 1);
    const std::string image = tv::ReadWholeFile("frame.tga");
    ASSERT_EQ(image.size(), 18u + 640 * 480 * 3);
    ASSERT_EQ(static_cast<uint8_t>(image[17]), 0x20);  // top row first
    // The frame covers the whole screen: the top half red, the bottom half blue.
    const tv::ClipColours& first = tv::kClipColours[0];
    for (int x : {40, 320, 600}) {
        int top[3], bottom[3];
        VideoTool_Probe(image, 640, x, 120, top);
        VideoTool_Probe(image, 640, x, 360, bottom);
        EXPECT_TRUE(tv::ColourNear(top, first.top)) << "x " << x;
        EXPECT_TRUE(tv::ColourNear(bottom, first.bottom)) << "x " << x;
    }
}

TEST_F(VideoTool, RefusesBadArgumentsAndFilesItCannotPlay) {
    const struct {
        const char* arguments;
        int status;
    } cases[] = {
        // (Each start of the tool costs; the player's own refusals are tested in-process.)
        {"video notes.avi --shot -1:x.tga", 2},
        {"video missing.avi", 1},
    };
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << c.arguments;
    }
}

}  // namespace
