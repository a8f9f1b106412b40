// Fuzz entry: the network stream scanner over a sequence of datagrams. The
// input is a list of datagrams, each a 16-bit little-endian length (taken
// modulo 20000) and that many bytes (fewer at the end of the input). The
// frames the scanner finds must be valid and whole, and must not depend on
// where the stream was cut into datagrams: the same bytes as one datagram
// give the same frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byteorder.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "net/network.h"

namespace {

struct NetScanFrame {
    std::vector<uint8_t> bytes;
};

// Scans the datagrams with one scanner allocated alone (a write past its
// assembly buffer is caught); every frame found, checked as it comes.
std::vector<NetScanFrame> NetScan_Frames(const std::vector<std::vector<uint8_t>>& datagrams) {
    auto scanner = std::make_unique<NetworkScanner>();
    std::memset(scanner.get(), 0, sizeof(NetworkScanner));
    Network_ScanReset(scanner.get());
    std::vector<NetScanFrame> frames;
    for (const std::vector<uint8_t>& datagram : datagrams) {
        Network_ScanDatagram(scanner.get(), datagram.data(), static_cast<int>(datagram.size()));
        while (Network_ScanPacket(scanner.get())) {
            int length = scanner->frameLength;
            const uint8_t* frame = scanner->assembly;
            if (length < NETPACKET_OVERHEAD || length > NETWORK_BUFFER_SIZE ||
                Byte_ReadU32BE(frame) != NETPACKET_START_MARKER ||
                Byte_ReadU32BE(frame + length - 4) != NETPACKET_END_MARKER ||
                Network_FramePayloadLength(frame) > length - NETPACKET_OVERHEAD ||
                Network_ValidatePacket(frame, length) != 1) {
                __builtin_trap();
            }
            frames.push_back({std::vector<uint8_t>(frame, frame + length)});
        }
    }
    return frames;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM);
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<uint8_t> whole;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = Byte_ReadU16LE(data + at) % 20000;
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        datagrams.emplace_back(data + at, data + at + length);
        whole.insert(whole.end(), data + at, data + at + length);
        at += length;
    }
    std::vector<NetScanFrame> split = NetScan_Frames(datagrams);
    std::vector<NetScanFrame> joined = NetScan_Frames({whole});
    if (split.size() != joined.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < split.size(); i++) {
        if (split[i].bytes != joined[i].bytes) {
            __builtin_trap();
        }
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
