// A raw UDP socket on 127.0.0.1 for tests that play a peer by hand: bound to
// a free port, non-blocking, closed with the object.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net.h"

namespace tv {

struct LoopbackUdp {
    int socket = -1;
    int port = 0;

    // Bound to 127.0.0.`host` (any of 127.0.0.0/8 is this machine; another
    // host byte is another source IP to the server).
    explicit LoopbackUdp(uint8_t host = 1) {
        socket = Plat_UdpOpen();
        PlatUdpAddress any{};
        const uint8_t loopback[4] = {127, 0, 0, host};
        Plat_UdpMakeAddress(&any, loopback, 0);
        Plat_UdpBind(socket, &any);
        Plat_UdpSetNonBlocking(socket);
        PlatUdpAddress bound{};
        Plat_UdpGetLocalAddress(socket, &bound);
        port = Plat_UdpGetPort(&bound);
    }
    ~LoopbackUdp() { Plat_UdpClose(socket); }
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    // The bytes as one datagram to a port on 127.0.0.1.
    void Send(const std::vector<uint8_t>& bytes, int toPort) const {
        PlatUdpAddress to{};
        const uint8_t loopback[4] = {127, 0, 0, 1};
        Plat_UdpMakeAddress(&to, loopback, toPort);
        Plat_UdpSendTo(socket, bytes.data(), int(bytes.size()), &to);
    }
};

}  // namespace tv
