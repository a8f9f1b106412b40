// The team of a joining player on the joiner's own machine. The joiner picks
// its team when the server accepts its connection, before the server has
// told it of anyone (the server describes the players only in answer to the
// joiner's announcement), so with an empty list its pick is the team
// generator's. The server settles the team on the list it holds and tells
// the joiner in its settings message: the joiner takes that team, whichever
// it had guessed, and the other players only ever hear of the settled one.
#include "team_test.h"

#include <vector>

#include "core/byteorder.h"
#include "core/random.h"
#include "net/network.h"

namespace {

using teamtest::CountLogged;

class JoinTeamTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        saved_ = *TeamManager_GetGenerator();
        // The joiner's machine: a client with no id yet.
        NetManager_SetServer(0);
        NetManager_SetLocalClientID(-1);
    }
    void TearDown() override {
        *TeamManager_GetGenerator() = saved_;
        NetManager_RemoveAllClients();
        NetManager_SetLocalClientID(0);
        TeamFixture::TearDown();
    }

    // Seeds the team generator so that its next draw is `team`.
    static void SeedForDraw(int32_t team) {
        for (uint32_t t = 1;; t++) {
            TeamManager_SeedGenerator(t);
            RandomState peek = *TeamManager_GetGenerator();
            if (int32_t(Random_Next(&peek) & 1u) == team) {
                return;
            }
        }
    }

    // The server's answer to the connect request: accepted, as player `id`.
    static void Accept(int32_t id) {
        uint8_t payload[NETPACKET_RESPONSE_SIZE] = {};
        Byte_WriteU32LE(payload + 4, 100000u);
        Byte_WriteU32LE(payload + 8, uint32_t(id));
        NetworkPacketInfo info{};
        info.peerId = 0;
        info.payload = payload;
        info.payloadLength = NETPACKET_RESPONSE_SIZE;
        NetManager_ClientHandler(nullptr, NETWORKMESSAGE_CLIENT_CONNECTIONSUCCEEDED, &info);
    }

    // A guaranteed message from the server, as the transport hands it on.
    static void FromServer(const uint8_t* body, int32_t size) {
        std::vector<uint8_t> wire(size_t(NETMESSAGE_PREFIX_BYTES + size), 0);
        for (int i = 4; i < 8; i++) wire[size_t(i)] = 0xFF;
        std::memcpy(wire.data() + NETMESSAGE_PREFIX_BYTES, body, size_t(size));
        NetManager_DispatchGameMessage(wire.data(), int32_t(wire.size()));
    }

    RandomState saved_{};
};

/*
A player already holds team 1 on the server. The joiner's own pick, made
with no player known, is either team; the server, which knows the holder,
settles on team 0 and says so after describing the holder. Whatever the
joiner guessed, it plays on team 0 with team 0's body, and the announcement
it sent carried its guess only as the preference the server weighed.
*/
TEST_F(JoinTeamTest, AJoinerTakesTheTeamTheServerSettledWhateverItGuessedBeforeItKnewThePlayers) {
    for (int32_t guess : {1, 0}) {
        SCOPED_TRACE(guess);
        NetManager_RemoveAllClients();
        NetManager_SetLocalClientID(-1);
        NetManager_ClearSent();
        teamtest::Lines().clear();
        SeedForDraw(guess);

        Accept(2);
        NetworkClient* self = NetManager_GetLocalClient();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(CountLogged("TeamManager: Selecting RANDOM TEAM (was balanced)\n"), 1);
        EXPECT_EQ(self->team, guess);
        EXPECT_EQ(NetManager_GetLocalTeam(), guess);
        const std::vector<teamtest::SentMessage> announced = Sent("CRPL");
        ASSERT_EQ(announced.size(), 1u);
        // CRPL: code, time, id, team.
        EXPECT_EQ(announced[0].words[2], 2);
        EXPECT_EQ(announced[0].words[3], guess);

        // The server's answer in its order: the holder, then the joiner's settings.
        NetworkClientCreateData holder;
        NetworkClientCreateData_Init(&holder, 1, 0);
        holder.team = 1;
        std::snprintf(holder.name, sizeof(holder.name), "holder");
        NetManager_FormatModelName(1, 0, holder.model, 1);
        NetCreatePlayerMessage describe;
        NetCreatePlayer_FromCreateData(&holder, 100000, &describe);
        describe.newPlayer = 0;
        uint8_t crpl[NETMSG_CRPL_BYTES];
        NetCreatePlayer_Write(&describe, crpl);
        FromServer(crpl, NETMSG_CRPL_BYTES);
        ASSERT_NE(NetManager_FindClient(1), nullptr);

        NetSettingsMessage settings{};
        settings.netTime = 100000;
        settings.clientId = 2;
        settings.team = 0;
        settings.body = 0;
        settings.skin = 1;
        std::snprintf(settings.name, sizeof(settings.name), "dana");
        uint8_t sett[NETMSG_SETT_BYTES];
        NetSettings_Write(&settings, sett);
        FromServer(sett, NETMSG_SETT_BYTES);

        EXPECT_EQ(self->team, 0);
        EXPECT_EQ(NetManager_GetLocalTeam(), 0);
        char body0[NETREPL_MODEL_BYTES] = "";
        NetManager_FormatModelName(1, 0, body0, 0);
        EXPECT_STREQ(self->model, body0);
        EXPECT_EQ(TeamManager_CountPlayers(0), 1);
        EXPECT_EQ(TeamManager_CountPlayers(1), 1);
    }
}

}  // namespace
