// Fuzz entry: network commands of types 9 to 12 from the players of a
// running server, after the program's whole start-up. The server holds
// eight connected players; the input picks the sender, its rights, the
// command type, the ids and either a call of an administration function
// with fuzzed arguments or a raw text. Kicked players come back after each
// input, so that every input meets the same server; the vote counts run
// every input. Script natives that a remote caller may not reach are hidden.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netadmin.h"
#include "net/netconnect.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/session.h"
#include "script/script_symbols.h"

namespace {

constexpr int32_t NETADMINFUZZ_PLAYERS = 8;

QTask* netadminfuzz_manager = nullptr;

int NetAdminFuzz_Filter(const ScriptSymbol* symbol) {
    char call[96];
    std::snprintf(call, sizeof(call), "%.80s()", symbol->name);
    return NetworkCommand_IsRemoteCallAllowed(call, 1);
}

// Players 1..8 connected with transport entries, no votes, no rights.
void NetAdminFuzz_Players() {
    for (int32_t id = 1; id <= NETADMINFUZZ_PLAYERS; id++) {
        NetworkClient* c = NetManager_FindClient(id);
        if (c == nullptr) {
            NetworkClientCreateData data;
            NetworkClientCreateData_Init(&data, id, 0);
            data.newPlayer = 0;
            std::snprintf(data.name, sizeof(data.name), "fuzz%d", id);
            c = NetworkClient_Create(netadminfuzz_manager, &data);
        }
        if (c != nullptr) {
            c->remoteAdmin = 0;
            c->monitor = 0;
            c->kickVote = -1;
            c->mapVote = -1;
        }
        if (Network_FindIDItem(id) == nullptr) {
            NetAddress address{};
            address.family = 2;
            address.ip[0] = 10;
            address.ip[3] = uint8_t(id);
            Network_AddIDItem(id, &address);
        }
    }
    NetManager_GetSessionInfo()->players = uint8_t(NETADMINFUZZ_PLAYERS);
}

void NetAdminFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_netadmin");
    App_StartProfile(APP_PROFILE_TOOL);
    Script_SetSymbolFilter(NetAdminFuzz_Filter);
    netadminfuzz_manager = Task_Create(TaskType_Find("NetManager"), nullptr, nullptr);
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    NetAdminFuzz_Players();
}

constexpr const char* netadminfuzz_calls[] = {
    "rcon", "kick", "votekick", "votemap", "votenext", "showvotes", "finger", "monitor", "ban", "unban",
    "listban", "suicide", "rbandwidth", "NetManager_ListSockets", "NetManager_SetBandwidthFromRemote",
};

int32_t NetAdminFuzz_Word(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetAdminFuzz_Start(), true);
    (void)started;
    if (size < 13 || size > 600) return 0;
    const int32_t sender = data[0] % (NETADMINFUZZ_PLAYERS + 3);  // 9, 10: nobody
    const int32_t type = 9 + data[1] % 4;
    const int admin = data[2] & 1;
    const int32_t requester = (data[3] & 0x80) ? NetAdminFuzz_Word(data + 4) : sender;
    const int32_t answerer = NetAdminFuzz_Word(data + 8);
    if (NetworkClient* c = NetManager_FindClient(sender)) c->remoteAdmin = admin;
    static NetworkCommand command;
    NetworkCommand_Clear(&command, type);
    command.sender = sender;
    command.requester = requester;
    command.answerer = answerer;
    char text[NETWORKCOMMAND_TEXT_SIZE] = {};
    const uint8_t* rest = data + 12;
    const size_t restSize = size - 12;
    if (data[3] & 0x40) {
        // A raw text.
        std::memcpy(text, rest, restSize < sizeof(text) - 1 ? restSize : sizeof(text) - 1);
    } else {
        // A call with up to two numbers or a quoted text made of the rest.
        const char* name = netadminfuzz_calls[rest[0] % (sizeof(netadminfuzz_calls) / sizeof(netadminfuzz_calls[0]))];
        const int32_t a = restSize >= 5 ? NetAdminFuzz_Word(rest + 1) % 64 : 0;
        const int32_t b = restSize >= 9 ? NetAdminFuzz_Word(rest + 5) : 0;
        switch (data[3] & 3) {
        case 0: std::snprintf(text, sizeof(text), "%s()", name); break;
        case 1: std::snprintf(text, sizeof(text), "%s(%d)", name, a); break;
        case 2: std::snprintf(text, sizeof(text), "%s(%d,%d)", name, a, b); break;
        default: {
            char word[24] = {};
            for (size_t i = 0; i + 1 < sizeof(word) && i + 1 < restSize; i++) {
                const char ch = char(rest[i + 1]);
                word[i] = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : 'Q';
            }
            std::snprintf(text, sizeof(text), "%s(\"%s\")", name, word);
        }
        }
    }
    NetworkCommand_SetText(&command, rest[0], text);
    static uint8_t bytes[NETWORKCOMMAND_MESSAGE_MAX];
    const int length = NetworkCommand_Encode(&command, bytes, int(sizeof(bytes)));
    NetManager_ClearSent();
    NetworkCommand_Dispatch(bytes, length, sender);
    NetManager_CountKickVotes();
    NetManager_CountMapVotesCB();
    if (NetworkCommand_GetCaller() != -1 || std::strlen(NetworkCommand_GetResultText()) >= NETWORKCOMMAND_RESULT_SIZE) {
        __builtin_trap();
    }
    NetAdminFuzz_Players();
    Network_FreeBannedList();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
