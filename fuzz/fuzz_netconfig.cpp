// Fuzz entry: "networkconfig.cfg" text read by the real loader
// (NetworkConfig_Load runs each line as a remote-console line), written back
// by the real writer, read and written again: the second text must equal the
// first, the record's texts stay terminated and free of quotes, backslashes
// and control characters, the player limit and the bandwidth stay in their
// ranges, and nothing is left behind.
#include <cstddef>
#include <cstdint>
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
