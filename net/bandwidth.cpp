// Bandwidth settings, traffic control, the congestion test, resend delays and receive times.
#include "net/bandwidth.h"

#include <cmath>
#include <cstdio>

#include "core/timer.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/server.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace {

// In milliseconds, and used as a ratio to 1000: NetManager_GetResendDelay multiplies each delay by
// this and divides by 1000, so 1000 leaves delays as computed and 500 halves them.
uint32_t bandwidth_resendBase = 1000;
// One slot per id, 0 to SERVER_MAX_NID inclusive. NetManager_GetLastReceiveTime falls back on it
// only when there is no connection and the local id is not 0.
uint32_t bandwidth_lastReceive[SERVER_MAX_NID + 1];
// Time of the latest receive under any id, even one outside the table. On a client it stands for
// every peer but itself.
uint32_t bandwidth_managerLastReceive;
int32_t bandwidth_chokeHeld;  // pose passes held back by the congestion test
int32_t bandwidth_chokeSent;  // and the others

// Must stay at or above BANDWIDTH_SILENT_MS, so that an id without a player takes the doubling
// branch of NetManager_GetResendDelay.
constexpr int32_t BANDWIDTH_UNKNOWN_PEER_SILENCE_MS = 1010;  // an unknown player counts as silent this long
constexpr int32_t BANDWIDTH_PING_FLOOR_MS = 100;
constexpr int32_t BANDWIDTH_PING_CEILING_MS = 1000;
constexpr double BANDWIDTH_CLIENT_GROWTH = 1.7;
constexpr double BANDWIDTH_SERVER_GROWTH = 1.1;
// Each cut by TrafficControl on a server leaves nine tenths of a player's setting, before the
// limits are applied.
constexpr float BANDWIDTH_TRAFFIC_FACTOR = 0.9f;
constexpr int32_t BANDWIDTH_BREDUCE_MIN = 200;
constexpr int32_t BANDWIDTH_BREDUCE_MAX = 700;

bool Bandwidth_IsServer() { return NetManager_GetLocalClientID(nullptr) == 0 || NetManager_IsServer(); }

}  // namespace

// --- The local setting ----------------------------------------------------------------------

void NetManager_SetLocalBandwidth(int32_t bandwidth) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return;
    // Id 0 is the server's own player, which is kept at 0 (no limit) whatever value was asked for.
    if (local->id == 0) {
        NetManager_Log("NetManager_SetLocalBandwidth: At server - setting to 0\n");
        local->stats.bandwidth = 0;
        return;
    }
    const int32_t value = NetworkClient_ClampBandwidth(bandwidth);
    NetManager_Log("NetManager_SetLocalBandwidth: Changing from [%d] to [%d]\n", local->stats.bandwidth, value);
    local->stats.bandwidth = value;
}

/*
NetManager_ChangeLocalBandwidthPercent: the change is rounded by adding 0.5
and truncating toward zero (-10 % of 95 is -9.5 + 0.5 = -9), and the result
kept within 1..1000.
*/
void NetManager_ChangeLocalBandwidthPercent(int32_t percent) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr || local->id == 0) return;
    int64_t b = local->stats.bandwidth;
    b += int64_t(double(percent) * double(b) * 0.01 + 0.5);
    // The floor is 1 and not 0, because 0 means no limit: a cut must not turn a slow client into
    // an unlimited one.
    if (b < 1) b = 1;
    if (b > BANDWIDTH_MAX) b = BANDWIDTH_MAX;
    NetManager_SetLocalBandwidth(int32_t(b));
}

int NetManager_SetBandwidthFromRemote(int32_t value, int fromServer) {
    if (!fromServer) return 0;
    // An out-of-range request is refused here, before the clamp in NetManager_SetLocalBandwidth
    // could quietly turn it into a legal value.
    if (value < 0 || value > BANDWIDTH_MAX) {
        NetManager_Log("SetBandwidthFromRemoteCB: Server requesting net usage set to bad value: %d\n", value);
        return 0;
    }
    NetManager_Log("SetBandwidthFromRemoteCB: Server requesting bandwidth change to %d\n", value);
    NetManager_SetLocalBandwidth(value);
    return 1;
}

// --- The server's side ----------------------------------------------------------------------

int32_t Bandwidth_Reduced(int32_t bandwidth, float factor, int32_t min, int32_t max) {
    // Without this the lower limit would raise a small setting: 150 with min 200 would come out as
    // 200. It also keeps 0, no limit, as it is when min is not negative.
    if (bandwidth <= min) return bandwidth;
    const double scaled = double(bandwidth) * double(factor) + 0.5;
    // Converting a double outside the integer's range is undefined, so the value is first held
    // within plus or minus 1e9, and a NaN or infinite product becomes min. Example: 400 x 0.9 +
    // 0.5 is about 360.5, which truncates to 360.
    int64_t value = std::isfinite(scaled) ? int64_t(std::fmax(std::fmin(scaled, 1e9), -1e9)) : int64_t(min);
    if (value > max) value = max;
    // Applied after max, so min wins should the two limits ever cross. With 200 and 500, a setting
    // of 210 cut to 189 ends at 200, and 1000 cut to 900 ends at 500.
    if (value < min) value = min;
    return int32_t(value);
}

void NetManager_SendBandwidthToClient(NetworkClient* client, int32_t value) {
    if (client == nullptr || client->id == 0) return;
    // The longest text, with an 11-character number, takes 46 characters and the terminating zero,
    // so it is never cut.
    char text[64];
    std::snprintf(text, sizeof(text), "NetManager_SetBandwidthFromRemote(%d)", value);
    // Only the request goes out; the server's own record of the player is not changed here. A
    // further cut starts again from the value in that record.
    NetworkCommand_SendText(text, 0, client->id);
}

void NetManager_ReduceClientBandwidth(NetworkClient* client, float factor, int32_t min, int32_t max) {
    if (client == nullptr) return;
    const int32_t b = client->stats.bandwidth;
    // Bandwidth_Reduced would return the same value anyway; leaving early saves the log line and a
    // message that changes nothing.
    if (b <= min) return;
    const int32_t reduced = Bandwidth_Reduced(b, factor, min, max);
    NetManager_Log("Reducing b for [%d] from %d to %d\n", client->id, b, reduced);
    NetManager_SendBandwidthToClient(client, reduced);
}

void NetManager_ReduceBandwidths(float factor, int32_t min, int32_t max) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_ReduceClientBandwidth(c, factor, min, max);
    }
}

// A cap of 0 is the server's own "no limit" and caps nobody.
void NetManager_CapBandwidths(int32_t cap) {
    if (cap <= 0) return;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == 0 || c->stats.bandwidth <= cap) continue;
        NetManager_Log("Capping bandwidth for [%d] from %d to %d\n", c->id, c->stats.bandwidth, cap);
        NetManager_SendBandwidthToClient(c, cap);
    }
}

/*
TrafficControl: a server whose pose passes were held back more than one time
in five over at least 100 passes slows every player down; failed sends slow
a server's players, or a client itself, by a tenth.
*/
void TrafficControl() {
    const bool server = Bandwidth_IsServer();
    const int sendsFailed = Network_IsSendErrorPercentReached(BANDWIDTH_SEND_ERROR_PACKETS, BANDWIDTH_SEND_ERROR_PERCENT);
    if (server) {
        // Each counter can reach INT32_MAX, so the sum and the multiplication by 100 below need 64
        // bits.
        const int64_t held = bandwidth_chokeHeld, total = int64_t(bandwidth_chokeHeld) + bandwidth_chokeSent;
        // The minimum number of passes is tested first and so also rules out a division by zero.
        // The percentage is a whole-number division: 209 held of 1000 gives 20 and does nothing,
        // 210 gives 21 and triggers the cut.
        if (total >= BANDWIDTH_CHOKE_MIN_PASSES && 100 * held / total > BANDWIDTH_CHOKE_PERCENT) {
            NetManager_Log("TrafficControl: > 20/100 choke. Reducing traffic\n");
            NetManager_ReduceBandwidths(BANDWIDTH_TRAFFIC_FACTOR, 100, 500);
        }
        // Reset on every call at a server, whether or not a cut was made, so each judgement covers
        // only the passes since the previous call. Fewer than 100 passes are not carried over.
        Bandwidth_ResetChokeCounters();
    }
    if (sendsFailed) {
        if (server) {
            // The floor is higher here than for choke: failed sends leave players at 200 or below
            // alone, while choke still slows those between 100 and 200.
            NetManager_ReduceBandwidths(BANDWIDTH_TRAFFIC_FACTOR, 200, 500);
        } else {
            NetManager_ChangeLocalBandwidthPercent(-10);
        }
        NetManager_Log("TrafficControl: Changed net usage.\n");
    }
}

void Bandwidth_CountPosePass(int congested) {
    int32_t& counter = congested ? bandwidth_chokeHeld : bandwidth_chokeSent;
    // The count stops at the top instead of overflowing, which would be undefined for a signed
    // integer.
    if (counter < INT32_MAX) counter++;
}

void Bandwidth_GetChokeCounters(int32_t* held, int32_t* sent) {
    if (held != nullptr) *held = bandwidth_chokeHeld;
    if (sent != nullptr) *sent = bandwidth_chokeSent;
}

void Bandwidth_ResetChokeCounters() { bandwidth_chokeHeld = bandwidth_chokeSent = 0; }

int NetManager_IsOutboundCongested() {
    const NetManager* manager = NetManager_Get();
    if (manager == nullptr || !Bandwidth_IsServer()) return 0;
    const NetworkConfig* config = NetworkConfig_Get();
    // The floor of one hundredth keeps a zero or negative fill percentage from making the limit
    // zero. Example: fillPercent 80 and choke 50 allow 0.8 x 50 = 40, and only a rate above that
    // counts as congested.
    const float fill = std::fmax(float(config->fillPercent) * 0.01f, 0.01f);
    return manager->sendRate > fill * float(config->choke) ? 1 : 0;
}

int NetManager_IsChoking() {
    const NetManager* manager = NetManager_Get();
    // The same limit as in NetManager_IsOutboundCongested, but the condition is a connection and
    // not the server's role, so clients can ask too.
    if (manager == nullptr || !NetManager_HasConnection(nullptr)) return 0;
    const NetworkConfig* config = NetworkConfig_Get();
    const float fill = std::fmax(float(config->fillPercent) * 0.01f, 0.01f);
    return manager->sendRate > fill * float(config->choke) ? 1 : 0;
}

// --- "breduce" ------------------------------------------------------------------------------

namespace {

// The factor in tenths; on the server's own console only.
int Bandwidth_ReduceCommand(int hasArgument, int32_t tenths) {
    // Cleared first, because Bandwidth_ReduceConsole prints whatever text is left after the call
    // and would otherwise repeat an earlier command's result.
    NetworkCommand_SetResultText("");
    if (!NetManager_IsServer() || NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Locally on server only");
        return 0;
    }
    if (!hasArgument) {
        NetworkCommand_SetResultText("breduce <factor x 10>");
        return 0;
    }
    const float factor = float(tenths) * 0.1f;
    // Tenths from 1 to 9 pass: 9 becomes a factor of 0.9. Zero, negative values and 10 or more are
    // refused, since they would not be a reduction.
    if (factor > 0.0f && factor < 1.0f) {
        NetManager_Log("NetManager_ReduceBandwidths by factor %f. min=200, max=700\n", double(factor));
        NetManager_ReduceBandwidths(factor, BANDWIDTH_BREDUCE_MIN, BANDWIDTH_BREDUCE_MAX);
        return 1;
    }
    NetManager_Log("NetManager_ReduceBandwidthCB got invalid argument:%d\n", tenths);
    return 0;
}

void Bandwidth_ReduceConsole(int argc, char** argv, void*) {
    int32_t tenths = 0;
    const int has = argc >= 2 && std::sscanf(argv[1], "%d", &tenths) == 1;
    // An argument that is not a number is passed on as 0, so it is logged as invalid; the usage
    // text appears only when the argument is absent.
    Bandwidth_ReduceCommand(argc >= 2 ? 1 : 0, has ? tenths : 0);
    const char* result = NetworkCommand_GetResultText();
    if (result[0] != '\0') DebugConsole_Printf("%s\n", result);
}

ScriptValue* Bandwidth_ReduceNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const int has = Script_GetArgCount(ctx) >= 1;
    return Script_SetIntValue(result, Bandwidth_ReduceCommand(has, has ? Script_GetIntArg(0, ctx) : 0));
}

}  // namespace

void Bandwidth_RegisterCommands() {
    Console_AddGlobalCommand("breduce", "<factor x 10>", "Lower every player's bandwidth by a factor.",
                             Bandwidth_ReduceConsole, nullptr);
    Script_RegisterIntFunction("breduce", Bandwidth_ReduceNative, -1);
}

void Bandwidth_UnregisterCommands() {
    Console_RemoveGlobalCommand("breduce");
    Script_RemoveSymbol("breduce");
}

// --- Resends and receive times --------------------------------------------------------------

int32_t NetManager_GetPing(int32_t id) {
    const int32_t local = NetManager_GetLocalClientID(nullptr);
    // A local id above 0 means a client, where the id asked for is ignored and the local player's
    // own round trip is given.
    const NetworkClient* client = local > 0 ? NetManager_GetLocalClient() : NetManager_FindClient(id);
    return client != nullptr ? client->stats.rttLatest : -1;
}

/*
NetManager_GetResendDelay: a silent peer is resent to by doubling from one
second; a live one at twice its ping (100..1000 ms) grown per send. A
shortened resend base scales every delay alike.
*/
uint32_t NetManager_GetResendDelay(int32_t id, int32_t sends) {
    if (sends <= 0) return 0;
    // The cap bounds both the shift and the power below, so the longest wait for a silent peer is
    // 1000 x 2^7 = 128000 ms at the standard base.
    const int32_t n = sends > BANDWIDTH_RESEND_MAX_DOUBLINGS ? BANDWIDTH_RESEND_MAX_DOUBLINGS : sends;
    const uint32_t now = Timer_GetTime();
    double delay;
    if (Timer_Diff(now, NetManager_GetLastReceiveTime(id)) >= BANDWIDTH_SILENT_MS) {
        delay = double(BANDWIDTH_SILENT_MS) * double(1u << (n - 1));
    } else {
        int64_t p = 2 * int64_t(NetManager_GetPing(id));
        // Also catches an unknown ping: -1 doubles to -2 and is raised to 100.
        if (p < BANDWIDTH_PING_FLOOR_MS) p = BANDWIDTH_PING_FLOOR_MS;
        if (p > BANDWIDTH_PING_CEILING_MS) p = BANDWIDTH_PING_CEILING_MS;
        const double growth = Bandwidth_IsServer() ? BANDWIDTH_SERVER_GROWTH : BANDWIDTH_CLIENT_GROWTH;
        // Example: a ping of 80 gives 160; on the third send a client waits 160 x 1.7 x 1.7, about
        // 462 ms, and a server 160 x 1.1 x 1.1, about 193 ms.
        delay = double(p) * std::pow(growth, double(n - 1));
    }
    return uint32_t(delay * double(bandwidth_resendBase) / 1000.0);
}

// Zero would make every resend immediate, so it and anything above 1000000 fall back to the
// standard 1000.
void NetManager_SetResendBase(uint32_t ms) { bandwidth_resendBase = ms > 0 && ms <= 1000000 ? ms : 1000; }

void NetManager_NoteReceive(int32_t id) {
    const uint32_t now = Timer_GetTime();
    // An id outside the table updates only the manager's time below.
    if (id >= 0 && id <= SERVER_MAX_NID) {
        bandwidth_lastReceive[id] = now;
        if (NetworkClient* client = NetManager_FindClient(id)) client->lastReceiveTime = now;
    }
    bandwidth_managerLastReceive = now;
    if (NetManager* manager = NetManager_Get()) manager->lastReceiveTime = now;
}

uint32_t NetManager_GetLastReceiveTime(int32_t id) {
    const uint32_t now = Timer_GetTime();
    const int32_t local = NetManager_GetLocalClientID(nullptr);
    // Must come before the table is indexed at the end; -1 is the usual way to ask for the
    // manager's time.
    if (id < 0 || id > SERVER_MAX_NID) return bandwidth_managerLastReceive;
    // The local player is never silent to itself.
    if (local >= 0 && id == local) return now;
    if (local > 0) return bandwidth_managerLastReceive;
    if (NetManager_HasConnection(nullptr) || local == 0) {
        const NetworkClient* client = NetManager_FindClient(id);
        return client != nullptr ? client->lastReceiveTime : now - uint32_t(BANDWIDTH_UNKNOWN_PEER_SILENCE_MS);
    }
    return bandwidth_lastReceive[id];
}

void Bandwidth_Reset() {
    bandwidth_resendBase = 1000;
    bandwidth_chokeHeld = bandwidth_chokeSent = 0;
}
