// Test support for the network manager and game messages: the engine is
// brought up once per program through the program's start-up list (tool
// profile) in a temporary game folder; each case gets a network manager
// under a root task of its own, the test's clock, the log lines, and a
// recording child that sees every game message dispatched to the
// manager's children. Messages are built here from the wire table: sender
// id and sequence number little-endian, then the four letters of the code
// in reverse order, then the body.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/flowclock.h"
#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "game_folder.h"
#include "humans/human.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"

namespace tv {

class NetManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_netmanager_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        ProvideRequiredScripts(".");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        InstallCaptureHandlers();
    }
    void TearDown() override {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path oldDir_, dir_;
};

// What the recording child saw of one dispatched message.
struct NetTestSeen {
    int32_t sender;
    int32_t sequence;
    std::string code;   // the letters, first letter first
    int32_t length;
    std::vector<uint8_t> bytes;
};

inline uint32_t netmanagertest_clock;
inline std::vector<std::string> netmanagertest_log;
inline std::vector<NetTestSeen> netmanagertest_seen;
inline uint16_t netmanagertest_recorderType = QTASK_TYPE_UNDEFINED;

inline uint32_t NetManagerTest_Clock() { return netmanagertest_clock; }
inline void NetManagerTest_LogTap(const char* text) { netmanagertest_log.emplace_back(text); }

// The four wire bytes of a code: its letters in reverse order.
inline std::string NetManagerTest_CodeLetters(const uint8_t* wireCode) {
    return std::string{char(wireCode[3]), char(wireCode[2]), char(wireCode[1]), char(wireCode[0])};
}

inline void NetManagerTest_PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// A whole message: prefix, code (letters reversed), body of `length - 4`
// bytes (length counts code and body), filled with `fill`.
inline std::vector<uint8_t> NetManagerTest_Message(int32_t sender, int32_t sequence, const char* letters,
                                                  int32_t length, uint8_t fill = 0) {
    std::vector<uint8_t> out;
    NetManagerTest_PutLE32(out, uint32_t(sender));
    NetManagerTest_PutLE32(out, uint32_t(sequence));
    for (int i = 3; i >= 0; i--) {
        out.push_back(uint8_t(letters[i]));
    }
    out.resize(size_t(NETMESSAGE_PREFIX_BYTES + length), fill);
    // A client's player message names the client itself (the server drops any other).
    const std::string code(letters, 4);
    const int32_t idAt = code == "RQDR" ? 68 : (code == "CRPL" || code == "DEPL" || code == "SETT") ? 8 : -1;
    if (sender != 0 && idAt >= 0 && NETMESSAGE_PREFIX_BYTES + idAt + 4 <= int32_t(out.size())) {
        for (int i = 0; i < 4; i++) out[size_t(NETMESSAGE_PREFIX_BYTES + idAt + i)] = uint8_t(uint32_t(sender) >> (8 * i));
    }
    return out;
}

// The recording child's handler for every bound event.
inline void NetManagerTest_RecordHandler(QTask*, void* data) {
    const auto* event = static_cast<const NetGameMessageEvent*>(data);
    NetTestSeen seen;
    seen.sender = event->sender;
    seen.sequence = int32_t(uint32_t(event->message[4]) | uint32_t(event->message[5]) << 8 |
                            uint32_t(event->message[6]) << 16 | uint32_t(event->message[7]) << 24);
    seen.code = NetManagerTest_CodeLetters(event->message + 8);
    seen.length = event->length;
    seen.bytes.assign(event->message, event->message + event->length);
    netmanagertest_seen.push_back(seen);
}

class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        netmanagertest_clock = 100000;
        netmanagertest_log.clear();
        netmanagertest_seen.clear();
        Flow_SetTimeSource(NetManagerTest_Clock);
        NetManager_SetLogTap(NetManagerTest_LogTap);
        if (netmanagertest_recorderType == QTASK_TYPE_UNDEFINED) {
            netmanagertest_recorderType =
                TaskType_Create(0, int32_t(sizeof(QTask)), "NetManagerTestRecorder", QTask_GetTypeID());
        }
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root, nullptr));
        NetManager_PushInterruptState(&manager->header, 0);
        NetManager_SetMultiplayer(1);
        NetManager_SetLocalClientID(0);
        recorder = Task_Create(netmanagertest_recorderType, &manager->header, nullptr);
        int32_t count = 0;
        const NetMessageCodeInfo* table = NetMessage_GetCodeTable(&count);
        for (int32_t i = 0; i < count; i++) {
            TaskType_SetHandler(netmanagertest_recorderType, NetManager_FindGameMessage(table[i].code),
                                NetManagerTest_RecordHandler);
        }
        NetManager_ClearSent();
        netmanagertest_log.clear();
    }
    void TearDown() override {
        Task_Delete(root);
        NetMessage_ResetPeers();
        NetMessage_ClearSequences();
        NetManager_SetLogTap(nullptr);
        Flow_SetTimeSource(nullptr);
    }
    // Receives a message as the transport hands it over.
    int Receive(const std::vector<uint8_t>& message, int32_t peer, bool guaranteed) {
        return NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), peer, guaranteed ? 1 : 0);
    }
    bool Logged(const std::string& line) const {
        for (const std::string& text : netmanagertest_log) {
            if (text == line) return true;
        }
        return false;
    }
    bool LoggedContaining(const std::string& part) const {
        for (const std::string& text : netmanagertest_log) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> SeenCodes() const {
        std::vector<std::string> codes;
        for (const NetTestSeen& seen : netmanagertest_seen) codes.push_back(seen.code);
        return codes;
    }
    QTask* root = nullptr;
    NetManager* manager = nullptr;
    QTask* recorder = nullptr;
};

}  // namespace tv
