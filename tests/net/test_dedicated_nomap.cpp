// A dedicated server started on the sample game folder without a map to
// serve: the real program says so on standard error as well as in its
// network log, and ends with a failure status, so that whoever started it
// (a service manager, a script) sees that no game is being served.
#include "game_programs.h"

namespace {

class DedicatedNoMapTest : public GameProgramTest {};

}  // namespace

TEST_F(DedicatedNoMapTest, WithoutAMissionToServeTheServerSaysSoAndFails) {
    struct Case {
        const char* level;  // the Level switch, or none
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "Server: Mission 0 does not exist, aborting...\n"},
        {"Level77", "Server: Mission 77 does not exist, aborting...\n"},
    };
    std::vector<JoinProgram*> servers;
    for (const Case& test : cases) {
        const std::string port = std::to_string(Join_FreePort());
        std::vector<std::string> arguments = {"ServerDedicated", "Port" + port, "quiet"};
        if (test.level != nullptr) {
            arguments.push_back(test.level);
        }
        servers.push_back(&Start("server", {"lo svport " + port}, arguments, false));
    }
    for (size_t i = 0; i < servers.size(); i++) {
        JoinProgram& server = *servers[i];
        SCOPED_TRACE(cases[i].message);
        EXPECT_EQ(server.WaitExit(), 1) << server.Describe();
        EXPECT_NE(server.Errors().find(cases[i].message), std::string::npos) << server.Describe();
        EXPECT_NE(server.Log().find(cases[i].message), std::string::npos) << server.Describe();
    }
}
