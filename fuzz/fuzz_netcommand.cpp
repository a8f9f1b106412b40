// Fuzz entry: LIST records (network commands) as the LIST handler hands them
// to the remote console, after the program's whole start-up. The first
// byte picks the sender and whether it is a connected player (and an
// administrator); the rest is the record. Every record is also read,
// written and read again: the second reading must give the first. Script
// natives that a remote caller may not reach are hidden, so that nothing
// but the remote call list could run.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "script/script_symbols.h"

namespace {

// Only names a remote caller may call stay visible to the evaluator.
int NetCommandFuzz_Filter(const ScriptSymbol* symbol) {
    char call[96];
    std::snprintf(call, sizeof(call), "%.80s()", symbol->name);
    return NetworkCommand_IsRemoteCallAllowed(call, 1);
}

void NetCommandFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_netcommand");
    App_StartProfile(APP_PROFILE_TOOL);
    Script_SetSymbolFilter(NetCommandFuzz_Filter);
}

bool NetCommandFuzz_Same(const NetworkCommand& a, const NetworkCommand& b) {
    if (a.time != b.time || a.sender != b.sender || a.type != b.type || a.requester != b.requester ||
        a.answerer != b.answerer || a.redirect != b.redirect || a.count != b.count) {
        return false;
    }
    if (a.redirect && std::memcmp(&a.address, &b.address, sizeof(a.address)) != 0) {
        return false;
    }
    for (int32_t i = 0; i < a.count; i++) {
        if (a.entries[i].number != b.entries[i].number || std::strcmp(a.entries[i].text, b.entries[i].text) != 0) {
            return false;
        }
    }
    return true;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetCommandFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > size_t(NETWORKCOMMAND_MESSAGE_MAX) + 1) {
        return 0;
    }
    const int32_t sender = data[0] % 36;
    const int flag = (data[0] / 36) % 3 - 1;  // -1 not connected, 0 player, 1 administrator
    NetworkClient_SetRemoteAdminFlag(sender, flag);
    const uint8_t* body = data + 1;
    const int length = int(size - 1);
    static NetworkCommand first;
    static NetworkCommand second;
    static uint8_t written[NETWORKCOMMAND_MESSAGE_MAX];
    if (NetworkCommand_Decode(body, length, &first)) {
        const int bytes = NetworkCommand_Encode(&first, written, int(sizeof(written)));
        if (bytes != NetworkCommand_WireSize(first.count) || bytes > length ||
            !NetworkCommand_Decode(written, bytes, &second) || !NetCommandFuzz_Same(first, second)) {
            __builtin_trap();
        }
    }
    NetManager_ClearSent();
    NetworkCommand_Dispatch(body, length, sender);
    if (NetworkCommand_GetCaller() != -1 || std::strlen(NetworkCommand_GetResultText()) >= NETWORKCOMMAND_RESULT_SIZE) {
        __builtin_trap();
    }
    NetworkClient_SetRemoteAdminFlag(sender, -1);
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
