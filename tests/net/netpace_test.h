// Test support for the network clock, bandwidth control and the server's
// pose passes: the engine with a level (the humans' environment), a network
// manager under a root of its own, players made directly with remote humans
// in the world, the test's clock, the log lines and the messages sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/flowclock.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/netadmin.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/serverposes.h"
#include "net/session.h"

namespace netpace {

inline std::vector<std::string> lines;
inline uint32_t clock = 500000;
inline void Tap(const char* text) { lines.emplace_back(text); }
inline uint32_t Clock() { return clock; }

inline htest::HumanEnvironment& Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

inline int32_t Word(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// The four letters of a message's code as written in the program (first letter first).
inline std::string Code(const uint8_t* message) {
    return std::string{char(message[3]), char(message[2]), char(message[1]), char(message[0])};
}

class Fixture : public htest::HumanTest {
protected:
    static void SetUpTestSuite() { Environment().SetUp(); }
    static void TearDownTestSuite() { Environment().TearDown(); }

    void SetUp() override {
        HumanTest::SetUp();
        lines.clear();
        clock = 500000;
        Flow_SetTimeSource(Clock);
        NetManager_SetLogTap(Tap);
        config_ = *NetworkConfig_Get();
        session_ = *NetManager_GetSessionInfo();
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        manager_ = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root_, nullptr));
        NetManager_PushInterruptState(&manager_->header, 0);
        NetManager_SetMultiplayer(1);
        NetClock_ResetClientState();
        NetManager_ClearSent();
        lines.clear();
    }
    void TearDown() override {
        NetManager_SetGameStarted(0);
        Task_Delete(root_);
        NetMessage_ResetPeers();
        NetMessage_ClearSequences();
        NetClock_ResetClientState();
        NetManager_SetResendBase(1000);
        *NetworkConfig_Get() = config_;
        *NetManager_GetSessionInfo() = session_;
        NetManager_SetLogTap(nullptr);
        Flow_SetTimeSource(nullptr);
        HumanTest::TearDown();
    }

    // This machine as a server (local id 0) or as the client with that id.
    void BeServer() {
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
    }
    void BeClient(int32_t id) {
        NetManager_SetLocalClientID(id);
        NetManager_SetServer(0);
    }

    NetworkClient* Make(int32_t id, int local, int32_t team = 0, int32_t bandwidth = 400) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, local);
        data.team = team;
        data.bandwidth = bandwidth;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        std::snprintf(data.model, sizeof(data.model), "velko_1");
        return NetworkClient_Create(&manager_->header, &data);
    }
    // A remote human for the player, alive, in the world and in play at x, y, z metres.
    Human* Attach(NetworkClient* client, double x = 0.0, double y = 0.0, double z = 0.0) {
        const Vec3d at{x * 4096.0, y * 4096.0, z * 4096.0};
        QTask* task = HumanRemote_New(level_, &at, 0.0f, "velko_1", client->team, &client->id);
        NetManager_SetClientHuman(client->id, task);
        Human* human = reinterpret_cast<Human*>(task);
        human->isInWorld = 1;
        human->isDead = 0;
        HumanRemote_FromTask(task)->isInPlay = 1;
        return human;
    }

    bool Logged(const std::string& needle) const {
        for (const std::string& line : lines) {
            if (line.find(needle) != std::string::npos) return true;
        }
        return false;
    }
    int CountLogged(const std::string& needle) const {
        int n = 0;
        for (const std::string& line : lines) n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }
    // The messages sent since the last clear (code first), in order.
    std::vector<std::vector<uint8_t>> Sent() const {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            out.emplace_back(bytes, bytes + size);
        }
        return out;
    }
    std::vector<std::vector<uint8_t>> SentWithCode(const char* code) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : Sent()) {
            if (m.size() >= 4 && Code(m.data()) == code) out.push_back(m);
        }
        return out;
    }
    // A sent remote-console LIST carrying this text.
    bool SentText(const std::string& text) const {
        for (const auto& m : SentWithCode("LIST")) {
            const std::string body(m.begin(), m.end());
            if (body.find(text) != std::string::npos) return true;
        }
        return false;
    }

    QTask* root_ = nullptr;
    NetManager* manager_ = nullptr;
    NetworkConfig config_{};
    NetworkSessionInfo session_{};
};

}  // namespace netpace
