// Kick votes and leaving: a vote names a network id, and ids are handed out
// again, so the votes naming a player must end when that player leaves.
#include "netpace_test.h"

#include "net/netadmin.h"
#include "net/netconnect.h"
#include "net/server.h"

namespace {

class VotesLeaveTest : public netpace::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        BeServer();
        Server_InitIDPool();
    }
    void TearDown() override {
        Network_FreeIDList();
        Fixture::TearDown();
    }
};

}  // namespace

/*
Six players; players 1 and 2 vote to kick player 4, player 3 votes for
player 5. Player 4 leaves before the count; a new player gets id 4. The
count kicks nobody, the votes for the leaver are gone, the vote for player
5 stays.
*/
TEST_F(VotesLeaveTest, VotesForALeaverDoNotPassToTheNextHolderOfItsId) {
    for (int32_t id = 1; id <= 6; id++) {
        Make(id, 0);
        Server_TakeNID(id);
    }
    NetManager_GetSessionInfo()->players = 6;
    NetManager_FindClient(1)->kickVote = 4;
    NetManager_FindClient(2)->kickVote = 4;
    NetManager_FindClient(3)->kickVote = 5;
    ASSERT_EQ(NetManager_CountKickVotesFor(4), 2);
    ASSERT_EQ(NetManager_RemoveClient(4), 1);
    ASSERT_EQ(NetManager_FindClient(4), nullptr);
    EXPECT_EQ(NetManager_FindClient(1)->kickVote, -1);
    EXPECT_EQ(NetManager_FindClient(2)->kickVote, -1);
    EXPECT_EQ(NetManager_FindClient(3)->kickVote, 5);
    // The id goes to someone else; the count finds no votes against the newcomer.
    Make(4, 0);
    NetManager_GetSessionInfo()->players = 6;
    EXPECT_EQ(NetManager_CountKickVotesFor(4), 0);
    NetManager_ClearSent();
    NetManager_CountKickVotes();
    EXPECT_FALSE(Logged("SERVER KICKING PLAYER [4]"));
}
