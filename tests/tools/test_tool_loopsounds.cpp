// The sample's looped sounds that level objects name by definition: the
// electric fence's hum "elfence_loop" (the fence's ambient area) and the
// fighter's engines "su27" (the plane's engine sound), heard through the
// sound layer's mix from an ambient area around the listener.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// The louder channel's level of "mix FRAMES RMS_LEFT RMS_RIGHT", -1 without one.
double LoopSounds_MixLevel(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        long frames = 0;
        double left = 0.0, right = 0.0;
        if (std::sscanf(line.c_str(), "mix %ld %lf %lf", &frames, &left, &right) == 3) return std::max(left, right);
    }
    return -1.0;
}

// Runs in a linked copy of the sample folder, and back out of it and gone
// however the test ends.
struct LoopSoundsFolder {
    std::filesystem::path folder = tv::MakeLinkedSampleFolder("tv_loopsounds");
    std::filesystem::path back = std::filesystem::current_path();
    LoopSoundsFolder() {
        if (!folder.empty()) std::filesystem::current_path(folder);
    }
    ~LoopSoundsFolder() {
        std::filesystem::current_path(back);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

TEST(ToolLoopSoundsTest, TheFenceHumAndTheFighterEnginesAreDefinedAndHeard) {
    LoopSoundsFolder scratch;
    ASSERT_FALSE(scratch.folder.empty());
    struct Case {
        const char* sound;
        bool heard;
    } cases[] = {{"elfence_loop", true}, {"su27", true}, {"no_such_sound", false}};
    double silence = -1.0;
    double levels[2] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        // An 8 m area around the listener, outdoors, at full noise level.
        tv::WriteWholeFile(
            "area.qsc",
            "Task_DeclareParameters(\"AmbientArea\", \"Position\", \"ObjectPos\", \"Size\", \"Real64x3\", \"Falloff\","
            " \"Real64\", \"Min delay\", \"Real64\", \"Random wait\", \"Real64\", \"SoundDef\", \"String256\","
            " \"Inside Buildings\", \"bool8\", \"Outside Buildings\", \"bool8\", \"Fade time\", \"Real64\","
            " \"Noise level\", \"Real32\");\n"
            "Task_New(1, \"AmbientArea\", \"Loop\", 100000, 100000, 100000, 4.0, 4.0, 4.0, 1.0, 0.0, 0.0, \"" +
                std::string(c.sound) + "\", FALSE, TRUE, 1.0, 1.0);\n");
        const tv::ToolRun run = tv::RunTool(
            "mix --folder LOCAL:common/sounds --objects area.qsc --listener 100000,100000,100000 loop.wav");
        ASSERT_EQ(run.status, 0) << run.err;
        const double level = LoopSounds_MixLevel(run.out);
        ASSERT_GE(level, 0.0) << run.out;
        if (c.heard) {
            levels[&c - cases] = level;
        } else {
            silence = level;
        }
    }
    // A missing definition mixes nothing; the hum is quiet beside the jets'
    // roar, and both are well above nothing.
    EXPECT_LT(silence, 5.0);
    EXPECT_GT(levels[0], 100.0);
    EXPECT_GT(levels[1], 3.0 * levels[0]);
}

}  // namespace
