// The shop over the wire with the real program: a scripted player
// (tests/net/shop_peers.py) buys from a dedicated server through LIST
// requests and reads the answers with its balance. Every wait ends at a line
// of the server's log or of the script's output, with a deadline.
#include <string>

#include "game_programs.h"

namespace {

class ShopPlayTest : public GameProgramTest {};

}  // namespace

/*
The sample weapons offer only the team pistols, each to its own team, and
every ammunition type to both. The buyer plays on team 0 with the starting
1000 dollars: an unknown id answers "ITEM NOT FOUND"; the rifle (item 1),
which nobody may buy, and the other team's Makarov (item 19) "TOO EXPENSIVE
OR INCOMPATIBLE"; his own team's Glock (item 20, 400 dollars) "BOUGHT" with
600 left; the first ammunition type (item 22, after the 22 weapon types; 40
dollars) "BOUGHT" with 560 left; an EQUI reaches the buyer for each purchase.
*/
TEST_F(ShopPlayTest, APlayerBuysThroughListRequests) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo moneystart 1000", "lo moneycap 15000"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string out = Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR +
                                                "/tests/net/shop_peers.py buy --items 119,1,19,20,22 --port " +
                                                std::to_string(port),
                                            &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    for (const char* line :
         {"answer 119 1000 ITEM NOT FOUND\n", "answer 1 1000 TOO EXPENSIVE OR INCOMPATIBLE\n",
          "answer 19 1000 TOO EXPENSIVE OR INCOMPATIBLE\n", "answer 20 600 BOUGHT\n", "answer 22 560 BOUGHT\n",
          "equi 2\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    EXPECT_NE(server.Log().find("Netshop: Client ["), std::string::npos) << server.Log();
}
