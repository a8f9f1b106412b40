// Fuzz entry: bytes from a telnet client through the server's line reader,
// in chunks as they would arrive, with its option replies and its log.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/telnet.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    static TelnetServer* server = new TelnetServer();
    // The first byte picks the chunk size, so lines and commands split anywhere.
    size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
    size_t position = size > 0 ? 1 : 0;
    while (position < size) {
        size_t n = size - position < chunk ? size - position : chunk;
        static char line[TELNET_BUFFER_SIZE];
        char replies[255];  // whole replies only (three bytes each)
        int replyCount = 0;
        TelnetServer_ReadLineFrom(server, reinterpret_cast<const char*>(data + position), static_cast<int>(n), line,
                                  sizeof(line), 1, replies, sizeof(replies), &replyCount);
        if (std::strlen(line) > TELNET_LINE_MAX || replyCount % 3 != 0 || server->logLength >= TELNET_BUFFER_SIZE ||
            server->log[server->logLength] != '\0') {
            __builtin_trap();
        }
        for (int i = 0; i < replyCount; i += 3) {
            if (static_cast<uint8_t>(replies[i]) != 255) __builtin_trap();
        }
        position += n;
    }
    // A long flood in one piece, for one input in two (bit 7 of the first byte).
    if (size > 0 && (data[0] & 0x80) != 0) {
        static char flood[TELNET_BUFFER_SIZE + 100];
        static const bool filled = (std::memset(flood, 'x', sizeof(flood)), true);
        (void)filled;
        char line[64];
        TelnetServer_ReadLineFrom(server, flood, sizeof(flood), line, sizeof(line), 0, nullptr, 0, nullptr);
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
