// tessavoor-tool netpacket run as a separate program: its frames and scans
// checked by the test peer (tests/net/peer.py), which frames packets from the
// wire layout on its own, and its answers to bad arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

TEST(NetToolTest, NetpacketAgreesWithTheTestPeer) {
    tv::PrivateWorkingFolder folder;
    tv::ProvideWeaponsArchive(".");
    std::string command = std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/peer.py check-tool " + TV_TOOL_PATH +
                          " > peer.out 2> peer.err";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << tv::ReadWholeFile("peer.out") << tv::ReadWholeFile("peer.err");
    EXPECT_EQ(tv::ReadWholeFile("peer.out"), "checked\n");
}

TEST(NetToolTest, NetpacketRefusesBadArgumentsWithAMessage) {
    tv::PrivateWorkingFolder folder;
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"netpacket --type 2 --payload ABC", "bad value for --payload: 'ABC'"},
        {"netpacket --scan missing.bin", "cannot read 'missing.bin'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}
