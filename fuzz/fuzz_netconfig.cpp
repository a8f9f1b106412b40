// Fuzz entry: "networkconfig.cfg" text read by the real loader
// (NetworkConfig_Load runs each line as a remote-console line), written back
// by the real writer, read and written again: the second text must equal the
// first, the record's texts stay terminated and free of quotes, backslashes
// and control characters, the player limit and the bandwidth stay in their
// ranges, and nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <string>

#include "fuzz_live.h"
#include "fuzz_options_support.h"
#include "net/networkconfig.h"

static void NetConfigFuzz_Check() {
    const NetworkConfig* config = NetworkConfig_Get();
    for (const char* text : {config->serverName, config->joinPassword, config->adminPassword, config->playerName,
                             config->playerPassword}) {
        if (std::memchr(text, '\0', NETWORKCONFIG_TEXT_SIZE) == nullptr || !NetworkConfig_IsSafeText(text)) {
            __builtin_trap();
        }
    }
    if (config->maxPlayers > NETWORKCONFIG_MAX_PLAYERS || config->bandwidth < 0 ||
        config->bandwidth > NETWORKCONFIG_BANDWIDTH_MAX) {
        __builtin_trap();
    }
}

// Whether a written text was read back already (a 64-bit FNV-1a digest in a
// fixed ring, so that remembering allocates nothing); most inputs write the
// defaults or a near copy, and the second reading is the costly part.
static bool NetConfigFuzz_SeenBefore(const std::string& text) {
    static std::array<uint64_t, 4096> seen{};
    static size_t next = 0;
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    hash |= 1;  // never 0, the empty slot
    for (uint64_t d : seen) {
        if (d == hash) {
            return true;
        }
    }
    seen[next] = hash;
    next = (next + 1) % seen.size();
    return false;
}

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzoptions::Start();
    fuzzoptions::WriteFile("RAM:input.cfg", std::string(reinterpret_cast<const char*>(data), size));
    try {
        NetworkConfig_Load("RAM:input.cfg");
        NetConfigFuzz_Check();
        if (!NetworkConfig_Save("RAM:first.cfg")) {
            __builtin_trap();
        }
        std::string first = fuzzoptions::ReadFile("RAM:first.cfg");
        if (NetConfigFuzz_SeenBefore(first)) {
            fuzzoptions::DeleteFiles({"RAM:input.cfg", "RAM:first.cfg"});
            return 0;
        }
        NetworkConfig_Load("RAM:first.cfg");
        NetConfigFuzz_Check();
        if (!NetworkConfig_Save("RAM:second.cfg")) {
            __builtin_trap();
        }
        if (first != fuzzoptions::ReadFile("RAM:second.cfg")) {
            __builtin_trap();
        }
        fuzzoptions::DeleteFiles({"RAM:input.cfg", "RAM:first.cfg", "RAM:second.cfg"});
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no line of the file may stop the program
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
