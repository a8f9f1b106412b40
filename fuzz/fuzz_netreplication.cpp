// Fuzz entry: the player messages. Each input is read by every body reader
// (CRPL, DEPL, INIT, SETT, TSCR, STAT, EQUI, DROP, RQDR, HNUP, ZNUP): a body
// a reader takes is written again and read again to the same fields, and
// the packed pose update is decoded, packed again and decoded to the same
// entries. Then the same bytes, under the code the input chooses, go to the
// network manager's handlers as a server or a client, through the receive
// checks or straight to the dispatch with any length; the players the
// handlers made are removed afterwards, and nothing is left behind.
//
// Input: byte 0 the role (low 3 bits: the local client id, 0 the server)
// and path (bit 3: straight to the dispatch), byte 1 the code (modulo the
// table below), byte 2 the sender id (modulo 35), then the body from its
// code on (the code is overwritten).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/replication.h"

namespace {

constexpr uint32_t fuzzrepl_codes[] = {
    NETMSG_CRPL_CODE, NETMSG_DEPL_CODE, NETMSG_INIT_CODE, NETMSG_SETT_CODE, NETMSG_TSCR_CODE, NETMSG_STAT_CODE,
    NETMSG_EQUI_CODE, NETMSG_DROP_CODE, NETMSG_RQDR_CODE, NETMSG_HNUP_CODE, NETMSG_ZNUP_CODE,
};
constexpr size_t FUZZREPL_CODES = sizeof(fuzzrepl_codes) / sizeof(fuzzrepl_codes[0]);

uint32_t fuzzrepl_clock;
NetManager* fuzzrepl_manager;

uint32_t FuzzRepl_Clock() { return fuzzrepl_clock; }

void FuzzRepl_Start() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (started) {
        return;
    }
    started = true;
    fuzzfolder::Make("tv_fuzz_netreplication");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    Flow_SetTimeSource(FuzzRepl_Clock);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    fuzzrepl_manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root, nullptr));
    NetManager_PushInterruptState(&fuzzrepl_manager->header, 0);
    NetManager_SetMultiplayer(1);
}

bool FuzzRepl_SameEntry(const NetPoseEntry& a, const NetPoseEntry& b) {
    return a.clientId == b.clientId && std::memcmp(a.position, b.position, sizeof(a.position)) == 0 &&
           std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0 && a.words[0] == b.words[0] &&
           a.words[1] == b.words[1] && std::memcmp(a.state, b.state, sizeof(a.state)) == 0;
}

// Read, write, read: a reader's fields survive its writer.
template <typename Message, typename Reader, typename Writer, size_t Bytes>
void FuzzRepl_RoundTrip(const uint8_t* body, int32_t size, Reader read, Writer write) {
    Message first{};
    if (read(body, size, &first) != NETREPL_OK) {
        return;
    }
    uint8_t out[Bytes];
    write(&first, out);
    Message second{};
    if (read(out, int32_t(Bytes), &second) != NETREPL_OK) {
        __builtin_trap();
    }
    uint8_t again[Bytes];
    write(&second, again);
    if (std::memcmp(out, again, Bytes) != 0) {
        __builtin_trap();
    }
}

void FuzzRepl_Readers(const uint8_t* body, int32_t size) {
    FuzzRepl_RoundTrip<NetCreatePlayerMessage, decltype(&NetCreatePlayer_Read), decltype(&NetCreatePlayer_Write),
                       NETMSG_CRPL_BYTES>(body, size, NetCreatePlayer_Read, NetCreatePlayer_Write);
    FuzzRepl_RoundTrip<NetDestroyPlayerMessage, decltype(&NetDestroyPlayer_Read), decltype(&NetDestroyPlayer_Write),
                       NETMSG_DEPL_BYTES>(body, size, NetDestroyPlayer_Read, NetDestroyPlayer_Write);
    FuzzRepl_RoundTrip<NetInitMessage, decltype(&NetInit_Read), decltype(&NetInit_Write), NETMSG_INIT_BYTES>(
        body, size, NetInit_Read, NetInit_Write);
    FuzzRepl_RoundTrip<NetSettingsMessage, decltype(&NetSettings_Read), decltype(&NetSettings_Write),
                       NETMSG_SETT_BYTES>(body, size, NetSettings_Read, NetSettings_Write);
    FuzzRepl_RoundTrip<NetTeamScoreMessage, decltype(&NetTeamScore_Read), decltype(&NetTeamScore_Write),
                       NETMSG_TSCR_BYTES>(body, size, NetTeamScore_Read, NetTeamScore_Write);
    FuzzRepl_RoundTrip<NetEquipMessage, decltype(&NetEquip_Read), decltype(&NetEquip_Write), NETMSG_EQUI_BYTES>(
        body, size, NetEquip_Read, NetEquip_Write);
    FuzzRepl_RoundTrip<NetDropMessage, decltype(&NetDrop_Read), decltype(&NetDrop_Write), NETMSG_DROP_BYTES>(
        body, size, NetDrop_Read, NetDrop_Write);
    NetRequestDropMessage rq{};
    if (NetRequestDrop_Read(body, size, &rq)) {
        uint8_t out[NETMSG_RQDR_BYTES];
        NetRequestDrop_Write(&rq, out);
        NetRequestDropMessage back{};
        if (!NetRequestDrop_Read(out, NETMSG_RQDR_BYTES, &back) || back.weaponId != rq.weaponId ||
            back.clientId != rq.clientId || back.netTime != rq.netTime) {
            __builtin_trap();
        }
    }
    const int32_t blocks = NetStats_Count(body, size);
    if (blocks > 0 && int64_t(NETMSG_STAT_HEADER_BYTES) + int64_t(NETMSG_STAT_BLOCK_BYTES) * blocks > size) {
        __builtin_trap();  // a block beyond the message
    }
    for (int32_t i = 0; i < blocks; i++) {
        NetworkClientStats block{};
        NetStats_ReadBlock(body, i, &block);
        if (!std::isfinite(block.lossPercent)) {
            __builtin_trap();
        }
    }

    static NetPoseEntry entries[NETREPL_MAX_POSE_ENTRIES], again[NETREPL_MAX_POSE_ENTRIES];
    int32_t time = 0;
    const int32_t poses = NetPoseUpdate_Read(body, size, &time, entries, NETREPL_MAX_POSE_ENTRIES);
    if (poses > 0) {
        std::vector<uint8_t> out(size_t(16 + 32 * poses));
        if (NetPoseUpdate_Write(time, entries, poses, out.data(), int32_t(out.size())) != int32_t(out.size())) {
            __builtin_trap();
        }
        int32_t time2 = 0;
        if (NetPoseUpdate_Read(out.data(), int32_t(out.size()), &time2, again, NETREPL_MAX_POSE_ENTRIES) != poses) {
            __builtin_trap();
        }
        for (int32_t i = 0; i < poses; i++) {
            if (!FuzzRepl_SameEntry(entries[i], again[i])) __builtin_trap();
        }
    }
    NetReplStatus status = NETREPL_OK;
    const int32_t packed = NetPackedPoseUpdate_Read(body, size, &time, entries, NETREPL_MAX_POSE_ENTRIES, &status);
    if (packed > 0) {
        std::vector<uint8_t> out(size_t(28 + 14 * packed + 4 * 3 * packed + 8));
        const int32_t length = NetPackedPoseUpdate_Write(time, entries, packed, out.data(), int32_t(out.size()));
        if (length <= 0) {
            __builtin_trap();
        }
        int32_t time2 = 0;
        NetReplStatus status2 = NETREPL_OK;
        if (NetPackedPoseUpdate_Read(out.data(), length, &time2, again, NETREPL_MAX_POSE_ENTRIES, &status2) !=
            packed) {
            __builtin_trap();
        }
        for (int32_t i = 0; i < packed; i++) {
            if (!FuzzRepl_SameEntry(entries[i], again[i])) __builtin_trap();
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    FuzzRepl_Start();
    if (size < 3) {
        return 0;
    }
    const int32_t local = data[0] & 7;
    const bool straight = (data[0] & 8) != 0;
    const uint32_t code = fuzzrepl_codes[data[1] % FUZZREPL_CODES];
    const int32_t sender = data[2] % (NETMANAGER_MAX_CLIENT_ID + 1);
    const size_t bodySize = size - 3 < size_t(NETMESSAGE_MAX_BYTES - NETMESSAGE_PREFIX_BYTES)
                                ? size - 3
                                : size_t(NETMESSAGE_MAX_BYTES - NETMESSAGE_PREFIX_BYTES);
    // An exact-size copy of the body, so that a read past it is seen.
    std::vector<uint8_t> body(data + 3, data + 3 + bodySize);
    FuzzRepl_Readers(body.data(), int32_t(body.size()));

    if (body.size() < 4) {
        return 0;
    }
    Byte_WriteU32LE(body.data(), code);
    std::vector<uint8_t> message(NETMESSAGE_PREFIX_BYTES + body.size());
    Byte_WriteU32LE(message.data(), uint32_t(sender));
    Byte_WriteU32LE(message.data() + 4, 0xFFFFFFFFu);
    std::memcpy(message.data() + NETMESSAGE_PREFIX_BYTES, body.data(), body.size());
    NetManager_SetLocalClientID(local);
    fuzzrepl_clock += 17;
    if (straight) {
        NetManager_DispatchGameMessage(message.data(), int32_t(message.size()));
    } else {
        NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), local == 0 ? sender : 0, 1);
    }
    NetManager_RemoveAllClients();
    ClearBuffer();
    NetMessage_ResetPeers();
    NetManager_ClearSent();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
