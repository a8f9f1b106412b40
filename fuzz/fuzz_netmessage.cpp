// Fuzz entry: game-message receive and dispatch. One network manager (the
// program's whole start-up under the tool profile made its type and codes)
// takes each input from its resting state as a server or a client, then runs
// a sequence of operations: receive a message from a peer (guaranteed or
// not), push or pop the buffering stack, enter or leave the interrupt step,
// drain, clear, step. A checking child of the manager sees every dispatched
// message and traps on one that breaks what handlers rely on: within
// 12..8192 bytes, at least its code's length, a valid sender, codes only a
// server sends from the server, CHAT and LIST texts terminated. The held
// messages stay bounded and go out once buffering ends, and nothing is left
// behind.
//
// Input: byte 0 chooses the role (low 3 bits: local client id 0 server, else
// client), then records: op byte (low 3 bits the operation, bit 3
// guaranteed), peer byte, 16-bit little-endian length, that many message
// bytes (receive only).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmanager.h"
#include "net/netmessage.h"

namespace {

uint16_t fuzznetmsg_checkerType = QTASK_TYPE_UNDEFINED;
int32_t fuzznetmsg_local;
uint32_t fuzznetmsg_clock;

uint32_t FuzzNetMsg_Clock() { return fuzznetmsg_clock; }

uint32_t FuzzNetMsg_Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What every handler may rely on in a dispatched message.
void FuzzNetMsg_Check(QTask*, void* data) {
    const auto* event = static_cast<const NetGameMessageEvent*>(data);
    if (event->length < NETMESSAGE_HEADER_BYTES || event->length > NETMESSAGE_MAX_BYTES) {
        __builtin_trap();
    }
    const uint8_t* m = event->message;
    const uint32_t code = FuzzNetMsg_Read32(m + 8);
    const NetMessageCodeInfo* info = NetMessage_FindCodeInfo(code);
    if (info == nullptr || event->length - NETMESSAGE_PREFIX_BYTES < info->length) {
        __builtin_trap();
    }
    if (event->sender < 0 || event->sender > NETMANAGER_MAX_CLIENT_ID) {
        __builtin_trap();
    }
    if (info->serverOnly && event->sender != 0) {
        __builtin_trap();
    }
    if (code == NetMessage_Code("CHAT") && m[8 + 8 + 255] != 0) {
        __builtin_trap();
    }
    if (code == NetMessage_Code("LIST")) {
        for (int32_t at = 48; at + 48 <= event->length - 8; at += 48) {
            if (m[8 + at + 8 + 39] != 0) {
                __builtin_trap();
            }
        }
    }
}

NetManager* fuzznetmsg_manager;

// Once: the program's start-up, the checking type, the test's clock, and one
// network manager (with the checking child) that every input reuses.
void FuzzNetMsg_Start() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (started) {
        return;
    }
    started = true;
    fuzzfolder::Make("tv_fuzz_netmessage");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    fuzznetmsg_checkerType = TaskType_Create(0, int32_t(sizeof(QTask)), "FuzzNetMessageChecker", QTask_GetTypeID());
    int32_t count = 0;
    const NetMessageCodeInfo* table = NetMessage_GetCodeTable(&count);
    for (int32_t i = 0; i < count; i++) {
        TaskType_SetHandler(fuzznetmsg_checkerType, NetManager_FindGameMessage(table[i].code), FuzzNetMsg_Check);
    }
    Flow_SetTimeSource(FuzzNetMsg_Clock);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    fuzznetmsg_manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root, nullptr));
    Task_Create(fuzznetmsg_checkerType, &fuzznetmsg_manager->header, nullptr);
    NetManager_SetMultiplayer(1);
}

// The state an input starts from: the root's 0 alone on the buffering stack,
// nothing held, outside the interrupt, no numbers seen or sent.
void FuzzNetMsg_Reset(int32_t local) {
    NetManager* manager = fuzznetmsg_manager;
    while (NetManager_GetBufferingDepth() >= 0) {
        NetManager_PopInterruptState(&manager->header);
    }
    NetManager_PushInterruptState(&manager->header, 0);
    manager->inInterrupt = 0;
    ClearBuffer();
    NetMessage_ResetPeers();
    NetMessage_ClearSequences();
    NetManager_SetLocalClientID(local);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    FuzzNetMsg_Start();
    if (size < 1) {
        return 0;
    }
    NetManager* manager = fuzznetmsg_manager;
    fuzznetmsg_local = data[0] & 7;
    FuzzNetMsg_Reset(fuzznetmsg_local);

    size_t at = 1;
    while (at + 4 <= size) {
        const uint8_t op = data[at];
        const int32_t peer = data[at + 1] == 0xFF ? -1 : data[at + 1] % 40;
        const size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        at += 4;
        switch (op & 7) {
        case 0:
        case 1: {
            const size_t take = length < size - at ? length : size - at;
            NetManager_ReceiveGameMessage(data + at, int32_t(take), peer, (op & 8) != 0);
            at += take;
            break;
        }
        case 2: NetManager_PushInterruptState(&manager->header, (op >> 4) & 1); break;
        case 3: NetManager_PopInterruptState(&manager->header); break;
        case 4: manager->inInterrupt = (op >> 4) & 1; break;
        case 5: NetManager_DrainReceiveBuffer(); break;
        case 6: ClearBuffer(); break;
        default:
            fuzznetmsg_clock += op >> 3;
            NetManager_NetworkStep("fuzz");
            break;
        }
        if (manager->slotCount < 0 || manager->slotCount > NETMESSAGE_MAX_HELD ||
            manager->slotFirst + manager->slotCount > manager->slotCapacity) {
            __builtin_trap();
        }
        if (manager->slotCount > 0 && !NetManager_IsBuffering() && (op & 7) != 6) {
            // Held messages never outlast the end of buffering past the next drain.
            NetManager_DrainReceiveBuffer();
            if (manager->slotCount != 0) {
                __builtin_trap();
            }
        }
    }
    FuzzNetMsg_Reset(fuzznetmsg_local);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
