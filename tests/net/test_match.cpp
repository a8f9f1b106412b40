// The match in little: tests/net/match.py runs the real program as a
// dedicated server of map 30 and 16 scripted players for one minute on
// loopback (join, spawn, walk, fire, chat, radio, leave and join again).
// The script makes the checks and prints one line per check; the ten-minute
// match is the same script run by hand (README, "A match on loopback").
#include <gtest/gtest.h>

#include <string>

#include "game_programs.h"

namespace {

class MatchTest : public ::testing::Test {};

}  // namespace

/*
Nobody is refused, the server's memory stays flat after the warm-up (the
first 20 s), every player in play for the last 15 s got changing positions
of every other such player, and the shots, chat lines and radio answers
reached the players.
*/
TEST_F(MatchTest, SixteenPlayersPlayForAMinute) {
    int status = -1;
    const std::string out = Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/match.py --game " +
                                                TV_GAME_PATH + " --data " + TV_SOURCE_DIR +
                                                "/data --players 16 --seconds 60",
                                            &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("refused 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("memory flat\n"), std::string::npos) << out;
    EXPECT_NE(out.find("result ok\n"), std::string::npos) << out;
    int shots = 0, chats = 0, radio = 0;
    const size_t at = out.find("shots ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "shots %d chats %d radio %d", &shots, &chats, &radio), 3) << out;
    EXPECT_GT(shots, 0) << out;
    EXPECT_GT(chats, 0) << out;
    EXPECT_GT(radio, 0) << out;
}
