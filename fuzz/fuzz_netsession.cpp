// Fuzz entry: the session record and the server's connect answer, after the
// program's whole start-up. The first byte picks what the rest is: a
// 204-byte session record (read, written, read and written again: both
// writings must be the same bytes, and the texts must end within their
// widths), a server-info reply as the search adds it to the session list
// (then the join checks run on it), or a connect request's payload with a
// join password taken from the input (the answer must be one of the codes
// the server gives).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/networkconfig.h"
#include "net/session.h"

namespace {

void NetSessionFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_netsession");
    App_StartProfile(APP_PROFILE_TOOL);
}

bool NetSessionFuzz_TextsEnd(const NetworkSessionInfo& info) {
    return std::memchr(info.serverName, 0, sizeof(info.serverName)) != nullptr &&
           std::memchr(info.version, 0, sizeof(info.version)) != nullptr;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetSessionFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const uint8_t* body = data + 1;
    const int32_t length = int32_t(size - 1);
    NetAddress source{};
    const uint8_t ip[4] = {127, 0, 0, uint8_t(1 + (data[0] >> 4))};
    Plat_UdpMakeAddress(&source, ip, 26015 + (data[0] >> 4));
    switch (data[0] % 3) {
    case 0: {
        NetworkSessionInfo first{};
        NetworkSessionInfo second{};
        if (!NetworkSessionInfo_Read(body, length, &first)) {
            return 0;
        }
        uint8_t once[NETSESSION_INFO_BYTES];
        uint8_t twice[NETSESSION_INFO_BYTES];
        NetworkSessionInfo_Write(&first, once);
        if (!NetworkSessionInfo_Read(once, NETSESSION_INFO_BYTES, &second) || !NetSessionFuzz_TextsEnd(second)) {
            __builtin_trap();
        }
        NetworkSessionInfo_Write(&second, twice);
        if (std::memcmp(once, twice, sizeof(once)) != 0) {
            __builtin_trap();
        }
        break;
    }
    case 1: {
        NetManager_ClearSessions();
        NetManager_AddSessionReply(&source, body, length);
        NetManager_SelectSession(0);
        const NetworkSessionEntry* entry = NetManager_GetSession(0);
        if (entry == nullptr || !NetSessionFuzz_TextsEnd(entry->info)) {
            __builtin_trap();
        }
        NetManager_CheckSessionRoom();
        NetManager_IsSessionPasswordFree();
        NetManager_IsSessionVersionCompatible();
        NetManager_GetSessionMapID();
        NetManager_ClearSessions();
        break;
    }
    default: {
        // The first bytes up to a zero (at most 20) are the server's join password.
        char password[21] = {};
        int32_t used = 0;
        while (used < length && used < 20 && body[used] != 0) {
            password[used] = char(body[used]);
            used++;
        }
        std::snprintf(NetworkConfig_Get()->joinPassword, NETWORKCONFIG_TEXT_SIZE, "%s", password);
        const int32_t rest = length - (used < length ? used + 1 : used);
        const int code = NetManager_AnswerConnect(&source, body + (length - rest), rest);
        if (code < 0 || code > 7 || code == 5) {
            __builtin_trap();
        }
        NetworkConfig_Get()->joinPassword[0] = '\0';
        break;
    }
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
