// Test support for the team and local-mode suites: a network manager with its
// team manager under the human test environment, players made on chosen
// teams, a log tap, and the messages this machine sent read back by code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "fatal_guard.h"
#include "net_players.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "menus/slotcategory.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netshop.h"
#include "net/networkcommand.h"
#include "net/replication.h"
#include "net/slotselector.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "net/teammanager.h"
#include "game/netmission.h"

namespace teamtest {

// The list is a function-local static of an inline function, so each source file that includes
// this header shares one list, built on first use. Tap gets nothing but the text, which is why it
// reaches its target this way.
inline std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void Tap(const char* text) { Lines().emplace_back(text); }
// Counts lines, not occurrences: a line holding the text twice adds 1, and an empty text matches
// each line.
inline int CountLogged(const std::string& needle) {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

inline htest::HumanEnvironment& Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

// Reads four bytes, lowest first, whatever the alignment: 01 02 00 00 gives 513.
inline int32_t Word(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// A sent message's words (code first), as the game message's body holds them.
struct SentMessage {
    std::string code;
    // The code is words[0], so the first field after it is words[1].
    std::vector<int32_t> words;
};

class TeamFixture : public htest::HumanTest {
protected:
    static void SetUpTestSuite() { Environment().SetUp(); }
    static void TearDownTestSuite() { Environment().TearDown(); }

    void SetUp() override {
        HumanTest::SetUp();
        Lines().clear();
        NetManager_SetLogTap(Tap);
        // Copied before the manager exists and before autoBalance is cleared below, so TearDown
        // can put back the values from before the case.
        config_ = *NetworkConfig_Get();
        session_ = *NetManager_GetSessionInfo();
        manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
        NetManager_SetNetTime(100000);
        // Drops whatever the steps above sent, so that Sent reports the case's own messages.
        NetManager_ClearSent();
        NetworkConfig_Get()->autoBalance = 0;
        NetManager_GetSessionInfo()->autoBalance = 0;
        LocalMode_Reset();
    }
    void TearDown() override {
        // The manager goes before the settings are restored, so a change made during its deletion
        // is overwritten. The log tap is still set here; SetUp clears such lines.
        Task_Delete(manager_);
        *NetworkConfig_Get() = config_;
        *NetManager_GetSessionInfo() = session_;
        NetMission_SetCurrentObjective(0);
        NetworkMission_SetAttackingTeam(-1);
        SpawnArea_SetCurrent(nullptr);
        LocalMode_Reset();
        NetManager_SetLogTap(nullptr);
        HumanTest::TearDown();
    }

    NetworkClient* Make(int32_t id, int32_t team, int local = 0) {
        NetworkClient* c = tv::NetPlayers_Make(manager_, id, team, local);
        // Set again after creation, so the player ends on the requested team whatever creation
        // chose.
        if (c != nullptr) c->team = team;
        return c;
    }
    // Players on team 0, then on team 1, then without a team, ids from `first`.
    void MakeTeams(int32_t on0, int32_t on1, int32_t first = 1) {
        // MakeTeams(2, 1) puts ids 1 and 2 on team 0 and id 3 on team 1. A second call needs a
        // higher `first`, or it repeats ids.
        int32_t id = first;
        for (int32_t i = 0; i < on0; i++) Make(id++, 0);
        for (int32_t i = 0; i < on1; i++) Make(id++, 1);
    }
    // A remote human for a client, alive unless told.
    Human* Attach(NetworkClient* client, bool dead = false) {
        // The id spreads the humans along x, so clients 1 and 3 stand at 1000 and 3000.
        const Vec3d at{1000.0 * client->id, 0.0, 0.0};
        QTask* task = HumanRemote_New(level_, &at, 0.0f, "velko_1", client->team, &client->id);
        NetManager_SetClientHuman(client->id, task);
        Human* human = reinterpret_cast<Human*>(task);
        human->isDead = dead ? 1 : 0;
        return human;
    }
    // The local HumanPlayer (dead unless told) for the local client.
    HumanPlayer* MakeLocalPlayer(NetworkClient* local, bool dead = true) {
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), level_, nullptr);
        HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
        std::snprintf(player->human.Model, sizeof(player->human.Model), "velko_1");
        // Sent after the model name is written, so its handler can see it; isDead is set
        // afterwards so that the handler cannot change it.
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        player->human.isDead = dead ? 1 : 0;
        if (local != nullptr) NetManager_SetClientHuman(local->id, task);
        return player;
    }
    // Reading leaves the sent messages in place, so repeated calls see them again until
    // NetManager_ClearSent.
    std::vector<SentMessage> Sent(const char* code) {
        std::vector<SentMessage> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            if (size < 4) continue;
            const uint32_t word = uint32_t(Word(bytes));
            // The top byte comes first: the bytes "TSIL" read as "LIST".
            const char text[5] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word), 0};
            if (std::strcmp(text, code) != 0) continue;
            SentMessage m{text, {}};
            // Only whole words are kept: 10 bytes give two words, and the last 2 bytes are
            // dropped.
            for (int at = 0; at + 4 <= size; at += 4) m.words.push_back(Word(bytes + at));
            out.push_back(m);
        }
        return out;
    }
    // Settings and session hold separate flags, so both change together. Pass 0 or 1, since the
    // session's copy is cut to 8 bits.
    void SetAutoBalance(int on) {
        NetworkConfig_Get()->autoBalance = on;
        NetManager_GetSessionInfo()->autoBalance = uint8_t(on);
    }

    QTask* manager_ = nullptr;
    NetworkConfig config_{};
    NetworkSessionInfo session_{};
};

}  // namespace teamtest
