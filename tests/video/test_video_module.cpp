// The video decoder is a module of its own beside the programs, opened with
// the first video: a program started without it beside it plays no video,
// says why in its warnings and goes on as with a file it cannot read, and
// never takes a module from the current folder or from the loader's search
// path; a command that plays no video never loads FFmpeg's libraries.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"
#include "platform/video/videodecoder.h"
#include "video_test.h"

namespace {

class VideoModule : public TempDirTest {};

// Runs the tool from `tool` (a path) with `environment` before it, in the current folder.
tv::ToolRun VideoModule_Run(const std::string& environment, const std::string& tool, const std::string& arguments) {
    tv::ProvideWeaponsArchive(".");
    const std::string command = environment + " " + tool + " " + arguments + " > tool.out 2> tool.err";
    const int status = std::system(command.c_str());
    tv::ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tv::ReadWholeFile("tool.out"),
                    tv::ReadWholeFile("tool.err")};
    std::filesystem::remove("tool.out");
    std::filesystem::remove("tool.err");
    return run;
}

TEST_F(VideoModule, AToolWithoutTheModuleBesideItPlaysNothingAndSaysWhy) {
    // The same program in a folder of its own (a hard link keeps the build's
    // file; a copy where the link cannot be made), without the module.
    std::filesystem::create_directories("alone");
    std::error_code linked;
    std::filesystem::create_hard_link(TV_TOOL_PATH, "alone/tessavoor-tool", linked);
    if (linked) {
        std::filesystem::copy_file(TV_TOOL_PATH, "alone/tessavoor-tool");
    }
    tv::WriteWholeFile("data/screens/intro/sample.avi", tv::ClipBytes());
    // A decoder in the current folder, and the build's folder on the loader's
    // search path, are not looked at: only the program's own folder is.
    tv::WriteWholeFile(PLAT_VIDEO_DECODER_FILE, "not a module");
    const std::string buildFolder = std::filesystem::path(TV_TOOL_PATH).parent_path().string();
    tv::ToolRun run = VideoModule_Run("LD_LIBRARY_PATH='" + buildFolder + "'", "alone/tessavoor-tool",
                                      "video data/screens/intro/sample.avi");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "play 0\n");
    const std::string folder = std::filesystem::absolute("alone").string();
    EXPECT_NE(run.err.find("Video 'data/screens/intro/sample.avi' not played: the video decoder cannot be loaded (" +
                           folder + "/" + PLAT_VIDEO_DECODER_FILE),
              std::string::npos)
        << run.err;
    // The tool goes on to its own failure message, as for a file it cannot play.
    EXPECT_NE(run.err.find("data/screens/intro/sample.avi cannot be played"), std::string::npos) << run.err;
}

TEST_F(VideoModule, ACommandThatPlaysNoVideoLoadsNoFfmpegLibrary) {
    // The loader names every library it loads on its debug output.
    tv::ToolRun run = VideoModule_Run("LD_DEBUG=files", TV_TOOL_PATH, "version");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("libSDL2"), std::string::npos) << "the loader's output is missing";
    for (const char* library : {"libavformat", "libavcodec", "libswscale", "libswresample", "libavutil",
                                PLAT_VIDEO_DECODER_FILE}) {
        EXPECT_EQ(run.err.find(library), std::string::npos) << library;
    }
}

}  // namespace
