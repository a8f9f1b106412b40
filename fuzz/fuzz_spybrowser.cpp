// Fuzz entry: arbitrary bytes as what servers and masters send the
// browser. The program starts once through its own start-up lists. The
// first byte picks the parser: even, the rest is split at zero bytes into
// answer datagrams of one server (its keys then hold no backslash or zero
// byte, at most 512 of them, and each is read back by both value lookups);
// odd, the rest is a master list (the servers it gives are at most the
// whole six-byte records in it, none with address or port 0).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/spybrowser.h"

namespace {

void SpyBrowserFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_spybrowser");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (SpyBrowserFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > 65536) return 0;
    const uint8_t* rest = data + 1;
    const int32_t length = int32_t(size - 1);
    if ((data[0] & 1) == 0) {
        SpyBrowserServer server{};
        int32_t at = 0;
        while (at <= length) {
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(rest + at, 0, size_t(length - at)));
            const int32_t stop = end != nullptr ? int32_t(end - rest) : length;
            SpyBrowser_ParseReply(&server, rest + at, stop - at);
            at = stop + 1;
        }
        if (server.keys.size() > 512) __builtin_trap();
        for (const auto& pair : server.keys) {
            if (pair.first.empty() || pair.first.find('\\') != std::string::npos ||
                pair.second.find('\\') != std::string::npos || pair.first.find('\0') != std::string::npos ||
                pair.first.size() > 255 || pair.second.size() > 255) {
                __builtin_trap();
            }
            if (std::strcmp(SpyBrowser_GetText(&server, pair.first.c_str(), nullptr), pair.second.c_str()) != 0) {
                __builtin_trap();
            }
            SpyBrowser_GetInt(&server, pair.first.c_str(), 0);
        }
    } else {
        std::vector<SpyBrowserServer> out;
        const int32_t n = SpyBrowser_ParseMasterList(rest, length, &out);
        if (n != int32_t(out.size()) || n > length / 6 || n > SPYBROWSER_MASTER_MAX_SERVERS) __builtin_trap();
        for (const SpyBrowserServer& s : out) {
            if (s.queryPort <= 0 || s.queryPort > 65535 || (s.ip[0] | s.ip[1] | s.ip[2] | s.ip[3]) == 0) __builtin_trap();
        }
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
