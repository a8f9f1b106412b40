// tessavoor-tool netpacket: builds a network frame as the transport sends it,
// or scans files as received datagrams and lists the frames found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/network.h"
#include "tools/tool.h"


// A whole unsigned 32-bit decimal number as the whole of the text.
static bool Tool_ParseU32(const char* text, uint32_t* out) {
    long value = 0;
    if (!Tool_ParseLong(text, 0, 0xFFFFFFFFL, &value) || text[0] == '-') {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

static int Tool_HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Hex digits in pairs (upper or lower case) to bytes; false for anything else.
static bool Tool_ParseHex(const char* text, std::vector<uint8_t>* out) {
    size_t length = std::strlen(text);
    if (length % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < length; i += 2) {
        int high = Tool_HexDigit(text[i]);
        int low = Tool_HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

/*
Tool_NetpacketScan: each file is one datagram to the same scanner, so a frame
may begin in one file and end in the next, as it may over two datagrams. A
file is taken whole, whatever its size: what is tested is the scanner, not
the receive limit.
*/
static int Tool_NetpacketScan(int argc, char** argv) {
    if (argc < 1) {
        Tool_UsageError("netpacket");
        return 2;
    }
    auto scanner = std::make_unique<NetworkScanner>();
    std::memset(scanner.get(), 0, sizeof(NetworkScanner));
    Network_ScanReset(scanner.get());
    int found = 0;
    for (int i = 0; i < argc; i++) {
        FILE* file = std::fopen(argv[i], "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "tessavoor-tool netpacket: cannot read '%s'\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
            if (bytes.size() > (1u << 24)) {
                std::fclose(file);
                std::fprintf(stderr, "tessavoor-tool netpacket: '%s' is larger than 16 MB\n", argv[i]);
                return 1;
            }
        }
        std::fclose(file);
        Network_ScanDatagram(scanner.get(), bytes.data(), static_cast<int>(bytes.size()));
        while (Network_ScanPacket(scanner.get())) {
            const uint8_t* frame = scanner->assembly;
            std::printf("packet type %d number %u index %u length %d\n", Network_FrameType(frame),
                        Network_FrameNumber(frame), Network_FrameIndex(frame), Network_FramePayloadLength(frame));
            found++;
        }
    }
    std::printf("packets %d\n", found);
    return 0;
}

int Tool_Netpacket(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "--scan") == 0) {
        return Tool_NetpacketScan(argc - 1, argv + 1);
    }
    int type = -1;
    uint32_t number = 0;
    uint32_t index = 0;
    std::vector<uint8_t> payload;
    for (int i = 0; i < argc; i++) {
        const char* option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tessavoor-tool netpacket: %s needs a value\n", option);
            return 2;
        }
        const char* value = argv[++i];
        bool ok;
        if (std::strcmp(option, "--type") == 0) {
            ok = Tool_ParseInt(value, 0, 255, &type);
        } else if (std::strcmp(option, "--number") == 0) {
            ok = Tool_ParseU32(value, &number);
        } else if (std::strcmp(option, "--index") == 0) {
            ok = Tool_ParseU32(value, &index);
        } else if (std::strcmp(option, "--payload") == 0) {
            payload.clear();
            ok = Tool_ParseHex(value, &payload) && payload.size() <= static_cast<size_t>(NETPACKET_MAX_PAYLOAD);
        } else {
            std::fprintf(stderr, "tessavoor-tool netpacket: unknown option '%s'\n", option);
            Tool_UsageError("netpacket");
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "tessavoor-tool netpacket: bad value for %s: '%s'\n", option, value);
            return 2;
        }
    }
    if (type < 0) {
        Tool_UsageError("netpacket");
        return 2;
    }
    NetPacket* packet = Network_NewPacket(static_cast<int>(payload.size()), type);
    if (packet == nullptr) {
        std::fprintf(stderr, "tessavoor-tool netpacket: cannot build the frame\n");
        return 1;
    }
    Network_SetPacketNumber(packet, number);
    Network_SetPacketIndex(packet, index);
    if (!payload.empty()) {
        std::memcpy(Network_PacketPayload(packet), payload.data(), payload.size());
    }
    Network_StampChecksum(packet);  // as the send does
    std::string hex;
    char digits[3];
    for (int i = 0; i < packet->size; i++) {
        std::snprintf(digits, sizeof(digits), "%02X", packet->bytes[i]);
        hex += digits;
    }
    std::printf("length %d\n", packet->size);
    std::printf("frame %s\n", hex.c_str());
    Network_FreePacket(packet);
    return 0;
}
