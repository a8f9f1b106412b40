// The multiplayer HUD's scoreboard, radar and network statistics: a status
// screen made in a network game under the test level, players made under a
// network manager (they list themselves), and the rows, markers and lines
// the drawing leaves in the screen's record. No display is open: the text
// objects stay unmade and the cells are read from the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/inputport.h"
#include "core/mathlib.h"
#include "menus/scoreboard.h"
#include "menus/statusscreen.h"
#include "net/netclock.h"
#include "net/network.h"
#include "net/networkcommand.h"
#include "menus/language.h"
#include "script/script_expr.h"
#include "team_test.h"

namespace {

class ScoreboardTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        htest::ProvideHudArchive();
        Game_SetMode(1);
        screen_ = StatusScreen_New(level_);
        ASSERT_NE(screen_, nullptr);
        r_ = StatusScreen_GetRecord(screen_);
        r_->viewWidth = 1024;
        r_->viewHeight = 768;
        StatusScreen_SetNetStats(0);
    }
    void TearDown() override {
        if (InputPortState* port = InputPort_GetState(0)) port->bits &= ~0x10000u;
        StatusScreen_SetNetStats(0);
        if (screen_ != nullptr) Task_Delete(screen_);
        Game_SetMode(0);
        TeamFixture::TearDown();
    }
    NetworkClient* Scored(int32_t id, int32_t team, int32_t objectives, int32_t kills, int local = 0) {
        NetworkClient* c = Make(id, team, local);
        EXPECT_NE(c, nullptr);
        if (c != nullptr) {
            c->stats.objectives = objectives;
            c->stats.frags = kills;
            c->isDead = 0;
        }
        return c;
    }
    std::vector<int32_t> RowIds(int32_t table) const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < r_->scoreboard.rowCount[table]; i++) ids.push_back(r_->scoreboard.rows[table][i].clientId);
        return ids;
    }
    const ScoreboardRow* RowOf(int32_t id) const {
        for (int32_t table = 0; table < 2; table++) {
            for (int32_t i = 0; i < r_->scoreboard.rowCount[table]; i++) {
                if (r_->scoreboard.rows[table][i].clientId == id) return &r_->scoreboard.rows[table][i];
            }
        }
        return nullptr;
    }
    static std::string Eval(const char* expression) {
        NetworkCommand_SetResultText("");
        double value = 0.0;
        Script_EvalRealText(expression, &value);
        return NetworkCommand_GetResultText();
    }
    // A team-mate's remote human at a place, in play unless told.
    HumanRemote* Mate(NetworkClient* client, double x, double y, bool inPlay = true) {
        const Vec3d at{x, y, 0.0};
        QTask* task = HumanRemote_New(level_, &at, 0.0f, "velko_1", client->team, &client->id);
        NetManager_SetClientHuman(client->id, task);
        HumanRemote* remote = HumanRemote_FromTask(task);
        remote->human.bone.model.base.obj.position = at;
        remote->human.isDead = 0;
        remote->isInPlay = inPlay ? 1 : 0;
        return remote;
    }
    // The local player alive at the origin facing the heading.
    HumanPlayer* LocalAt(NetworkClient* local, float heading) {
        HumanPlayer* player = MakeLocalPlayer(local, false);
        player->human.bone.model.base.obj.position = Vec3d{0.0, 0.0, 0.0};
        Matrix_SetRotationZ(&player->human.bone.model.orientation, heading);
        return player;
    }
    QTask* screen_ = nullptr;
    StatusScreen* r_ = nullptr;
};

// Objectives first, then kills; the local player's row is light blue, a
// player without objectives has no objectives cell.
TEST_F(ScoreboardTest, RowsByObjectivesThenKills) {
    Scored(0, 0, 0, 1, 1);
    Scored(1, 0, 2, 5);
    Scored(2, 0, 2, 9);
    Scored(3, 0, 3, 0);
    Scored(4, 1, 1, 1);
    Scored(5, 1, 1, 1);  // a tie keeps its place
    ASSERT_EQ(r_->scoreboard.count, 6);
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_EQ(RowIds(0), (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(RowIds(1), (std::vector<int32_t>{4, 5}));
    const ScoreboardRow* best = RowOf(3);
    ASSERT_NE(best, nullptr);
    EXPECT_STREQ(best->cells[SCORECELL_OBJECTIVES].text, "3");
    EXPECT_TRUE(best->cells[SCORECELL_OBJECTIVES].drawn);
    EXPECT_STREQ(best->cells[SCORECELL_KILLS].text, "0/0");
    EXPECT_STREQ(best->cells[SCORECELL_NAME].text, "p3");
    EXPECT_STREQ(RowOf(2)->cells[SCORECELL_KILLS].text, "9/0");
    const ScoreboardRow* mine = RowOf(0);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->cells[SCORECELL_OBJECTIVES].drawn);
    EXPECT_TRUE(mine->cells[SCORECELL_NAME].drawn);
    EXPECT_FLOAT_EQ(mine->cells[SCORECELL_NAME].rgb[0], 51.2f);
    EXPECT_FLOAT_EQ(mine->cells[SCORECELL_NAME].rgb[2], 128.0f);
    EXPECT_FLOAT_EQ(best->cells[SCORECELL_NAME].rgb[1], 128.0f);
}

// The id label tells a dead player ("S") and, to the bomb team, the bomb carrier ("B").
TEST_F(ScoreboardTest, IdLabelsAndDeadRows) {
    NetworkClient* local = Scored(0, 0, 0, 0, 1);
    NetworkClient* dead = Scored(7, 0, 0, 0);
    NetworkClient* alive = Scored(12, 1, 0, 0);
    Mate(dead, 0.0, 0.0)->human.isDead = 1;
    Mate(alive, 0.0, 0.0);
    LocalAt(local, 0.0f);
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_STREQ(RowOf(7)->cells[SCORECELL_ID].text, "S [7]");
    EXPECT_FLOAT_EQ(RowOf(7)->cells[SCORECELL_NAME].rgb[1], 51.2f);
    EXPECT_FLOAT_EQ(RowOf(7)->cells[SCORECELL_NAME].rgb[2], 38.4f);
    EXPECT_STREQ(RowOf(12)->cells[SCORECELL_ID].text, "  [12]");
    EXPECT_STREQ(RowOf(0)->cells[SCORECELL_ID].text, "  [0]");
}

// Without a local player nothing is laid out.
TEST_F(ScoreboardTest, NoLocalClientNoScoreboard) {
    Scored(3, 0, 1, 1);
    NetManager_SetLocalClientID(5);
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_EQ(r_->scoreboard.rowCount[0], 0);
    EXPECT_EQ(r_->scoreboard.rowCount[1], 0);
}

// "netstats" sets the flag from its argument's low byte and answers it;
// with the overlay on the ping cell carries the three further round trips.
TEST_F(ScoreboardTest, NetstatsNativeAndPingCell) {
    NetworkClient* local = Scored(0, 0, 0, 0, 1);
    local->stats.rttLatest = 40;
    local->stats.rttLow = 30;
    local->stats.rttMiddle = 45;
    local->stats.rttHigh = 90;
    local->stats.lossPercent = 2.5f;
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_STREQ(RowOf(0)->cells[SCORECELL_PING].text, "40/2.5%");
    struct Case {
        const char* expression;
        const char* answer;
        int32_t flag;
    };
    const Case cases[] = {
        {"netstats()", "Value is false", 0},   // only reports
        {"netstats(1)", "Value is true", 1},
        {"netstats()", "Value is true", 1},
        {"netstats(256)", "Value is false", 0},  // the low byte
        {"netstats(257)", "Value is true", 1},
        {"netstats(255)", "Value is true", -1},  // taken as signed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.expression), c.answer) << c.expression;
        EXPECT_EQ(StatusScreen_GetNetStats(), c.flag) << c.expression;
    }
    StatusScreen_SetNetStats(1);
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_STREQ(RowOf(0)->cells[SCORECELL_PING].text, "40[30][45][90]/2.5%");
    EXPECT_EQ(StatusScreen_ToggleNetStats(), 0);
    StatusScreen_SetNetStats(-3);
    EXPECT_EQ(StatusScreen_ToggleNetStats(), 0);
    EXPECT_EQ(StatusScreen_ToggleNetStats(), 1);
}

// The network figures come through the clock's observer while the HUD
// exists: an answered ping puts its round trip first, then the clock's low,
// middle and high round trips.
TEST_F(ScoreboardTest, NetFiguresThroughTheCallback) {
    EXPECT_EQ(NetManager_GetClockObserver(), &StatusScreen_SetNetFigures);
    StatusScreen_SetNetFigures(1, 2, 3, 4);
    EXPECT_STREQ(StatusScreen_GetNetStatsLine(NETSTATS_FIGURES), "4 [1] [2] [3]");
    NetClock_ResetClientState();
    NetworkClientStats stats{};
    NetClock_TakePong(50000, 50000 - 42, 90000, &stats);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "42 [%d] [%d] [%d]", stats.rttLow, stats.rttMiddle, stats.rttHigh);
    EXPECT_STREQ(StatusScreen_GetNetStatsLine(NETSTATS_FIGURES), expected);
    NetClock_ResetClientState();
    Task_Delete(screen_);
    screen_ = nullptr;
    EXPECT_EQ(NetManager_GetClockObserver(), nullptr);
}

// The overlay's lines: no local client reads 0.0 loss; no traffic reads 0.0 kBps.
TEST_F(ScoreboardTest, OverlayLines) {
    Network_ZeroStatistics();
    NetManager_SetLocalClientID(9);
    StatusScreen_DrawNetStats();
    EXPECT_STREQ(StatusScreen_GetNetStatsLine(NETSTATS_LOSS), "0.0%");
    EXPECT_STREQ(StatusScreen_GetNetStatsLine(NETSTATS_CHOKE), "");
    EXPECT_EQ(std::string(StatusScreen_GetNetStatsLine(NETSTATS_RECEIVE)), "0.0 kBps IN");
}

// The statistics ring keeps the last 256 records, the write index wrapping to 0.
TEST_F(ScoreboardTest, StatisticsRingWraps) {
    int32_t start = -1;
    StatusScreen_GetNetSamples(&start);
    for (int32_t i = 0; i < NETSTATS_RING + 3; i++) StatusScreen_RecordNetSample(1000 + i, 10 * i, i % 2);
    int32_t index = -1;
    const NetStatsRecord* ring = StatusScreen_GetNetSamples(&index);
    EXPECT_EQ(index, (start + NETSTATS_RING + 3) % NETSTATS_RING);
    const NetStatsRecord& newest = ring[(index + NETSTATS_RING - 1) % NETSTATS_RING];
    EXPECT_EQ(newest.time, 1000 + NETSTATS_RING + 2);
    EXPECT_EQ(newest.size, 10 * (NETSTATS_RING + 2));
    EXPECT_EQ(newest.status, (NETSTATS_RING + 2) % 2);
}

// Rates: a ring wholly inside the 3-second window by its own span; otherwise the window's sum over 3 s.
TEST_F(ScoreboardTest, RingRates) {
    const uint32_t now = 100000;
    std::vector<NetworkRingEntry> ring(NETWORK_RING_SIZE);
    for (int i = 0; i < NETWORK_RING_SIZE; i++) ring[size_t(i)] = NetworkRingEntry{now - 2000 + uint32_t(i) * 10, 100, 0, 0};
    // All 200 inside, oldest at now - 2000: 20000 bytes over 2 s.
    EXPECT_FLOAT_EQ(NetStats_RingRate(ring.data(), NETWORK_RING_SIZE, 0, now), 10000.0f);
    // Half of them older than the window: 100 x 100 bytes / 3.
    for (int i = 0; i < 100; i++) ring[size_t(i)].time = now - 5000;
    EXPECT_NEAR(NetStats_RingRate(ring.data(), NETWORK_RING_SIZE, 0, now), 10000.0f / 3.0f, 0.01f);
}

// The scores key shows the scoreboard; in mode 9 it shows once the hold-off is over.
TEST_F(ScoreboardTest, WhenTheScoreboardShows) {
    Scored(0, 0, 0, 0, 1);
    struct Case {
        bool key;
        int32_t mode;
        int32_t holdOff;
        int32_t shown;
    };
    const Case cases[] = {{false, 7, 0, 0}, {true, 7, 0, 1}, {false, 9, 0, 1}, {false, 9, 40, 0}, {true, 9, 40, 1}};
    InputPortState* port = InputPort_GetState(0);
    ASSERT_NE(port, nullptr);
    for (const Case& c : cases) {
        port->bits = c.key ? 0x10000u : 0u;
        NetManager_SetLocalMode(c.mode);
        r_->holdOff = c.holdOff;
        r_->scoreboard.rowCount[0] = 0;
        Scoreboard_DrawEnd(r_, 1024.0f, 768.0f);
        EXPECT_EQ(r_->scoreboardShown, c.shown) << c.key << " " << c.mode << " " << c.holdOff;
        EXPECT_EQ(r_->scoreboard.rowCount[0], c.shown) << c.key << " " << c.mode;
    }
}

// Team-mates on the radar: beyond the range on the rim in their direction,
// ahead of the local player up; out of play or on the other team not at all.
TEST_F(ScoreboardTest, RadarMatesAndTheRim) {
    const float range = r_->radarRange;
    NetworkClient* local = Scored(0, 0, 0, 0, 1);
    const float halfPi = 1.5707964f;
    LocalAt(local, halfPi);  // facing -x
    Mate(Scored(1, 0, 0, 0), -10.0 * range, 0.0);         // far ahead
    Mate(Scored(2, 0, 0, 0), 0.0, 0.5 * range);           // half the range to the right
    Mate(Scored(3, 0, 0, 0), 0.0, 0.0, false);            // not in play
    Mate(Scored(4, 1, 0, 0), -0.1 * range, 0.0);          // the other team
    StatusScreen_DrawRadar(screen_);
    const StatusScoreboard& s = r_->scoreboard;
    ASSERT_EQ(s.markerCount, 2);
    const float cx = 0.91f * 1024.0f, cy = 0.115f * 768.0f;
    const RadarMarker& far = s.markers[0];
    EXPECT_EQ(far.kind, 3);
    EXPECT_NEAR(far.dx, 0.0f, 1e-5f);
    EXPECT_NEAR(far.dy, 1.0f, 1e-5f);
    EXPECT_NEAR(far.x, cx, 1e-3f);
    EXPECT_NEAR(far.y, cy - 59.0f, 1e-3f);
    EXPECT_FLOAT_EQ(far.rgb[0], 128.0f);
    const RadarMarker& near = s.markers[1];
    EXPECT_NEAR(near.dx, 0.5f, 1e-5f);
    EXPECT_NEAR(near.dy, 0.0f, 1e-5f);
    EXPECT_NEAR(near.x, cx + 29.5f, 1e-3f);
    const std::string label = Language_GetText("mp/Range");
    EXPECT_EQ(s.rangeText, label + " 1/5: 50m");
    r_->radarRange = STATUSSCREEN_RADAR_MAX;
    StatusScreen_DrawRadar(screen_);
    EXPECT_EQ(r_->scoreboard.rangeText, label + " 5/5: 500m");
}

// Spawn areas of the local team under objectives 1 to 3: a defender sees
// those up to the current objective, an attacker all three.
TEST_F(ScoreboardTest, RadarSpawnAreasByObjective) {
    ASSERT_NE(Network_Objective_Type, QTASK_TYPE_UNDEFINED);
    NetworkClient* local = Scored(0, 0, 0, 0, 1);
    LocalAt(local, 0.0f);
    QTask* mission = Task_Create(QTask_GetTypeID(), level_, nullptr);
    for (int32_t order = 1; order <= 3; order++) {
        QTask* objective = Task_Create(Network_Objective_Type, mission, nullptr);
        reinterpret_cast<Network_Objective*>(objective)->orderNumber = order;
        for (int32_t team = 0; team < 2; team++) {
            SpawnArea* area = SpawnArea_FromTask(Task_Create(SpawnArea_Type, objective, nullptr));
            ASSERT_NE(area, nullptr);
            area->team = team;
            area->position = Vec3d{4096.0 * order, 0.0, 0.0};
        }
    }
    struct Case {
        int32_t attacking;
        int32_t current;
        int32_t markers;
    };
    const Case cases[] = {{1, 2, 2}, {1, 3, 3}, {0, 1, 3}, {1, 0, 0}};
    for (const Case& c : cases) {
        NetworkMission_SetAttackingTeam(c.attacking);
        NetMission_SetCurrentObjective(c.current);
        StatusScreen_DrawRadar(screen_);
        int32_t areas = 0;
        for (int32_t i = 0; i < r_->scoreboard.markerCount; i++) {
            const RadarMarker& m = r_->scoreboard.markers[i];
            if (m.kind != 4) continue;
            areas++;
            EXPECT_FLOAT_EQ(m.rgb[0], 128.0f);
            EXPECT_FLOAT_EQ(m.rgb[2], 0.0f);
        }
        EXPECT_EQ(areas, c.markers) << c.attacking << " " << c.current;
    }
    SpawnArea_SetCurrent(nullptr);
    Task_Delete(mission);
}

// 34 players: 32 listed, 16 rows a team, the rest left out with a log line each time it starts.
TEST_F(ScoreboardTest, ThirtyFourPlayersStayWithinBounds) {
    Scored(0, 0, 0, 0, 1);
    for (int32_t id = 1; id <= 33; id++) Scored(id, id <= 20 ? 0 : 1, 0, id);
    EXPECT_EQ(r_->scoreboard.count, SCOREBOARD_LIST_MAX);
    EXPECT_EQ(teamtest::CountLogged("Scoreboard: list full"), 2);
    StatusScreen_DrawScoreboard(screen_);
    StatusScreen_DrawScoreboard(screen_);
    EXPECT_EQ(r_->scoreboard.rowCount[0], SCOREBOARD_ROWS);
    EXPECT_EQ(r_->scoreboard.rowCount[1], 11);
    EXPECT_EQ(teamtest::CountLogged("Scoreboard: team 0 has more than 16"), 1);
    // A player leaving closes the gap; the list keeps its order.
    std::vector<QTask*> before(r_->scoreboard.clients, r_->scoreboard.clients + r_->scoreboard.count);
    QTask* leaving = before[5];
    NetManager_RemoveClient(NetworkClient_FromTask(leaving)->id);
    ASSERT_EQ(r_->scoreboard.count, SCOREBOARD_LIST_MAX - 1);
    before.erase(before.begin() + 5);
    EXPECT_EQ(std::vector<QTask*>(r_->scoreboard.clients, r_->scoreboard.clients + r_->scoreboard.count), before);
    EXPECT_EQ(r_->scoreboard.clients[SCOREBOARD_LIST_MAX - 1], nullptr);
    // Listing every player again adds each once.
    NetManager_ListClients(nullptr);
    EXPECT_EQ(r_->scoreboard.count, SCOREBOARD_LIST_MAX);
}

}  // namespace
