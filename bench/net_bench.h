// Benchmark support for the network benchmarks: a plain non-blocking UDP
// socket on 127.0.0.1 and packet frames laid out from the wire tables, not
// by the transport's own code.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net.h"

namespace tv {

// A non-blocking UDP socket bound to a free port of 127.0.0.1.
inline int NetBench_OpenLoopback() {
    const int socket = Plat_UdpOpen();
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatUdpAddress address{};
    Plat_UdpMakeAddress(&address, loopback, 0);
    Plat_UdpBind(socket, &address);
    Plat_UdpSetNonBlocking(socket);
    return socket;
}

// One frame: DE AD BE EF, number and index (LE), checksum and payload
// length (BE), the type, three zero bytes, the payload, BA DE AB EE.
inline std::vector<uint8_t> NetBench_Frame(int type, uint32_t number, uint32_t index,
                                           const std::vector<uint8_t>& payload) {
    const size_t n = payload.size();
    std::vector<uint8_t> frame(n + 24, 0);
    const uint8_t start[4] = {0xDE, 0xAD, 0xBE, 0xEF}, end[4] = {0xBA, 0xDE, 0xAB, 0xEE};
    std::memcpy(frame.data(), start, 4);
    for (int i = 0; i < 4; i++) {
        frame[size_t(4 + i)] = uint8_t(number >> (8 * i));
        frame[size_t(8 + i)] = uint8_t(index >> (8 * i));
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < n; i++) {
        frame[20 + i] = payload[i];
        sum += payload[i];
    }
    frame[12] = uint8_t(sum >> 8);
    frame[13] = uint8_t(sum);
    frame[14] = uint8_t(n >> 8);
    frame[15] = uint8_t(n);
    frame[16] = uint8_t(type);
    std::memcpy(frame.data() + 20 + n, end, 4);
    return frame;
}

}  // namespace tv
