// netserve: the server role of the network transport on the command line,
// for tests and for trying a client against it.
#include <cstdio>
#include <cstring>

#include "core/timer.h"
#include "net/bandwidth.h"
#include "net/netconnect.h"
#include "net/network.h"
#include "net/server.h"
#include "net/session.h"
#include "platform/window.h"
#include "tools/tool.h"

namespace {

struct NetserveOptions {
    int port = 26001;
    int answer = NETWORKCONNECTIONRESPONSE_SUCCESS;
    int started = 1;
    bool echo = false;
    int seconds = 0;  // 0: until SIGTERM or SIGINT
    int resend = 1000;
};

// A game message's four-letter code, first letter first (the wire holds it reversed).
void Netserve_FormatCode(const uint8_t* message, int length, char out[5]) {
    std::memcpy(out, "----", 5);
    if (length >= 12) {
        for (int i = 0; i < 4; i++) {
            const uint8_t c = message[11 - i];
            out[i] = c >= 0x20 && c < 0x7F ? char(c) : '?';
        }
    }
}

int32_t Netserve_ReadLE32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

/*
Netserve_Handler: answers a connect with the chosen code, or with "already
up" when the address holds an id (a client repeats its request when the
answer was lost); answers every server-info request; prints one line per
data or guaranteed message and with --echo sends guaranteed payloads back.
*/
int Netserve_Handler(void* user, int event, NetworkPacketInfo* info) {
    const NetserveOptions* options = static_cast<const NetserveOptions*>(user);
    switch (event) {
    case NETWORKMESSAGE_SERVER_CLIENTCONNECT:
        if (Network_FindIDItemByAddress(&info->source) != nullptr) {
            return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
        }
        return options->answer;
    case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST:
        return 1;
    case NETWORKMESSAGE_DATA:
    case NETWORKMESSAGE_GUARANTEEDDATA: {
        char code[5];
        Netserve_FormatCode(info->payload, info->payloadLength, code);
        const int32_t sender = info->payloadLength >= 4 ? Netserve_ReadLE32(info->payload) : -1;
        const int32_t sequence = info->payloadLength >= 8 ? Netserve_ReadLE32(info->payload + 4) : 0;
        std::printf("%s %d %d %s %d %d\n", event == NETWORKMESSAGE_DATA ? "data" : "guaranteed", info->peerId,
                    info->payloadLength, code, sender, sequence);
        std::fflush(stdout);
        if (options->echo && event == NETWORKMESSAGE_GUARANTEEDDATA) {
            Network_AddPacketToQueue(info->payloadLength, info->peerId, 0, info->payload);
            Network_HandleSendQueues();
        }
        return 0;
    }
    default:
        return 0;
    }
}

void Netserve_Print(const char* text) { std::fputs(text, stdout); }

bool Netserve_ParseOptions(int argc, char** argv, NetserveOptions* options) {
    for (int i = 0; i < argc; i++) {
        const char* option = argv[i];
        int* target = nullptr;
        int minimum = 0;
        int maximum = 0;
        if (std::strcmp(option, "--echo") == 0) {
            options->echo = true;
            continue;
        }
        if (std::strcmp(option, "--port") == 0) {
            target = &options->port, maximum = 65535;
        } else if (std::strcmp(option, "--answer") == 0) {
            target = &options->answer, maximum = 255;
        } else if (std::strcmp(option, "--started") == 0) {
            target = &options->started, maximum = 1;
        } else if (std::strcmp(option, "--seconds") == 0) {
            target = &options->seconds, maximum = 86400;
        } else if (std::strcmp(option, "--resend") == 0) {
            target = &options->resend, minimum = 1, maximum = 60000;
        } else {
            std::fprintf(stderr, "netserve: unknown option '%s'\n", option);
            return false;
        }
        if (i + 1 >= argc || !Tool_ParseInt(argv[i + 1], minimum, maximum, target)) {
            std::fprintf(stderr, "netserve: %s needs a whole number from %d to %d\n", option, minimum, maximum);
            return false;
        }
        i++;
    }
    return true;
}

}  // namespace

/*
Tool_NetServe: starts the server role on every interface, prints a
readiness line with the bound port, steps the transport about every
millisecond until the time is up or a quit signal came, then stops the
role and prints the traffic statistics and the transport's refusals.
*/
int Tool_NetServe(int argc, char** argv) {
    NetserveOptions options;
    if (!Netserve_ParseOptions(argc, argv, &options)) {
        return 2;
    }
    NetManager_SetResendBase(uint32_t(options.resend));
    NetManager_SetGameStarted(options.started);
    Server_InitIDPool();
    static const uint8_t info[1] = {0};
    NetworkServerStart start{0, options.port, info, 0};
    NetworkContext* context = Network_StartServer(&start, Netserve_Handler, &options);
    if (context == nullptr) {
        std::fprintf(stderr, "netserve: the server could not open port %d (see Multiplayer.log)\n", options.port);
        return 1;
    }
    std::printf("ready %d\n", Plat_UdpGetPort(Network_GetLocalAddress()));
    std::fflush(stdout);
    Plat_InstallQuitSignals();
    const uint32_t begin = Timer_GetTime();
    while (!Plat_QuitRequested()) {
        if (options.seconds > 0 && Timer_Diff(Timer_GetTime(), begin) >= options.seconds * 1000) {
            break;
        }
        if (Network_RunServer(context) == 0) {
            Plat_Sleep(1);
        }
    }
    Network_PrintStatistics(Netserve_Print);
    const NetworkRefusals* refused = Network_GetRefusals();
    std::printf("refused [info %d][loadqueue %d][ahead %d][held %d][misaddressed %d][payload %d]\n",
                refused->infoAnswers, refused->loadQueueEntries, refused->farAhead, refused->heldFull,
                refused->misaddressed, refused->badPayload);
    std::fflush(stdout);
    Network_StopServer(context);
    NetManager_SetGameStarted(0);
    return 0;
}
