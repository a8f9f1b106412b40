// The HTTP client is a module of its own beside the programs, opened with
// the first fetch of a REMOTE: file (the fetches themselves are tested
// against a loopback server in test_remote.cpp): a command that fetches
// nothing never loads libcurl or the libraries behind it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/net/httpclient.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

class HttpModule : public TempDirTest {};

TEST_F(HttpModule, ACommandThatFetchesNothingLoadsNoLibcurl) {
    // The loader names every library it loads on its debug output.
    tv::ProvideWeaponsArchive(".");
    const std::string command = std::string("LD_DEBUG=files ") + TV_TOOL_PATH + " version > tool.out 2> tool.err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string err = tv::ReadWholeFile("tool.err");
    ASSERT_NE(err.find("libSDL2"), std::string::npos) << "the loader's output is missing";
    for (const char* library : {"libcurl", "libssl", "libnghttp2", PLAT_HTTP_CLIENT_FILE}) {
        EXPECT_EQ(err.find(library), std::string::npos) << library;
    }
}

}  // namespace
