// The network manager's account of its traffic: log files, channels,
// statistics periods, the status page, the player table, notices, forwarding
// to monitoring players and the LIST sender.
#include "net/netlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/timer.h"
#include "menus/statusscreen.h"
#include "net/bandwidth.h"
#include "net/consoled.h"
#include "net/limiter.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace {

constexpr const char* NETLOG_FILE = "PLAYER:Multiplayer.log";
constexpr const char* NETLOG_MONITOR_FILE = "PLAYER:MultiMonitor.log";
// Room for one formatted text before it is cut to a line.
constexpr int NETLOG_TEXT_SIZE = 1024;

struct NetLogFile {
    const char* path;
    bool started;  // this run's file exists: later lines are added to it
};

NetLogFile netlog_main{NETLOG_FILE, false};
NetLogFile netlog_monitor{NETLOG_MONITOR_FILE, false};
NetManagerLogTap netlog_tap;
bool netlog_inLog;  // a forwarded line must not log itself again
int32_t netlog_channels[NETWORKINFO_CHANNEL_COUNT];
int32_t netlog_announceCounter;
NetLogPlayerSource netlog_playerSource;
NetLogShotReset netlog_shotReset;
NetStatBlock netlog_receive;
NetStatBlock netlog_send;
uint32_t netlog_fpsTime;
int netlog_fpsFrame = -1;

}  // namespace

// ---------------------------------------------------------------------------
// Log files

/*
NetLog_Append: one piece of text at the end of a log file. The file is made
at its first line of the run and each later line is added and the file
closed again, so that every line is on disk at once and no handle outlives a
restart of the file layer. A folder that cannot take the log leaves the game
running without it; an entry point that keeps no logs writes none.
*/
static void NetLog_Append(NetLogFile* file, const char* text) {
    if (!File_IsInitialised() || !File_GetPlayerLogs()) {
        return;
    }
    FileHandle* handle = file->started ? File_Open("r+", file->path) : nullptr;
    if (handle == nullptr) {
        handle = File_Open("w", file->path);
    }
    if (handle == nullptr) {
        return;
    }
    file->started = true;
    File_Seek(handle, 0, SEEK_END);
    File_Write(handle, text, std::strlen(text));
    File_Close(handle);
}

void NetManager_SetLogTap(NetManagerLogTap tap) { netlog_tap = tap; }

void NetManager_CloseLog() {
    netlog_main.started = false;
    netlog_monitor.started = false;
}

/*
NetLog_ForwardLogLine: a server passes its log lines on to the players who
monitor it, at most 30 a 10-second window: the 31st line of a window sends
the suppression notice instead and the rest of the window sends nothing.
*/
static void NetLog_ForwardLogLine(const char* text) {
    char line[NETLOG_CHAT_TEXT_MAX + 1];
    if (netlog_announceCounter < NETLOG_ANNOUNCE_LIMIT) {
        std::snprintf(line, sizeof(line), "Server: %s", text);
    } else if (netlog_announceCounter == NETLOG_ANNOUNCE_LIMIT) {
        std::snprintf(line, sizeof(line), "Server: Suppressing announces - too much traffic\n");
    } else {
        return;
    }
    netlog_announceCounter++;
    NetManager_ForwardToPlayers(line, 0);
}

/*
NetManager_Log: "[hh:mm:ss] " in GMT and the text, cut so that the line
holds at most 305 characters (a cut line keeps its line end).
*/
void NetManager_Log(const char* format, ...) {
    // A line a stranger's datagram causes is held back beyond the limiter's rate.
    if (!Limiter_AllowStrangerLine(Timer_GetTime())) {
        return;
    }
    char text[NETLOG_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // No control byte but the line end (CR LF too) and tab reaches the file: a
    // text that came from a peer cannot move a terminal's cursor or overwrite a line.
    for (char* p = text; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool lineEnd = c == '\n' || (c == '\r' && p[1] == '\n');
        if ((c < 32 && !lineEnd && c != '\t') || c == 127) {
            *p = ' ';
        }
    }
    if (netlog_tap != nullptr) {
        netlog_tap(text);
    }
    std::time_t now = std::time(nullptr);
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    char line[NETLOG_LINE_MAX + 1];
    int length = std::snprintf(line, sizeof(line), "[%02d:%02d:%02d] %s", gmt.tm_hour % 100, gmt.tm_min % 100,
                               gmt.tm_sec % 100, text);
    size_t textLength = std::strlen(text);
    if (length > NETLOG_LINE_MAX && textLength > 0 && text[textLength - 1] == '\n') {
        line[NETLOG_LINE_MAX - 1] = '\n';
    }
    NetLog_Append(&netlog_main, line);
    if (netlog_inLog) {
        return;
    }
    netlog_inLog = true;
    if (NetManager_IsServer()) {
        NetLog_ForwardLogLine(text);
    }
    netlog_inLog = false;
}

void NetManager_MonitorLog(const char* text) { NetLog_Append(&netlog_monitor, text != nullptr ? text : ""); }

// ---------------------------------------------------------------------------
// Channels

void NetworkInfo_CreateChannels() {
    static constexpr const char* names[NETWORKINFO_CHANNEL_COUNT] = {"NetworkInfo Log", "NetworkInfo Send Log",
                                                                     "NetworkInfo Receive Log", "NetworkInfo"};
    for (int i = 0; i < NETWORKINFO_CHANNEL_COUNT; i++) {
        netlog_channels[i] = DebugConsole_Alloc(names[i], NETWORKINFO_CHANNEL_LINES);
    }
}

int32_t NetworkInfo_GetChannel(int index) {
    return (index >= 0 && index < NETWORKINFO_CHANNEL_COUNT) ? netlog_channels[index] : 0;
}
int32_t NetworkInfo_GetLogChannel() { return netlog_channels[NETWORKINFO_CHANNEL_LOG]; }
int32_t NetworkInfo_GetSendChannel() { return netlog_channels[NETWORKINFO_CHANNEL_SEND]; }
int32_t NetworkInfo_GetReceiveChannel() { return netlog_channels[NETWORKINFO_CHANNEL_RECEIVE]; }
int32_t NetworkInfo_GetStatusChannel() { return netlog_channels[NETWORKINFO_CHANNEL_STATUS]; }

void NetworkInfo_FreeChannels() {
    for (int32_t& channel : netlog_channels) {
        if (channel != 0) {
            DebugConsole_DeAlloc(channel);
            channel = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Statistics periods

void NetManager_ResetCounters(NetStatBlock* block) {
    for (NetStatEntry& entry : block->entries) {
        entry = NetStatEntry{NETSTAT_CODE_FREE, 0, 0};
    }
    block->other = NetStatEntry{NETSTAT_CODE_OTHER, 0, 0};
}

void NetManager_InitStatBlock(NetStatBlock* block, const char* name) {
    std::snprintf(block->name, sizeof(block->name), "%s", name);
    block->periodStart = 0;
    block->periodLength = NETSTAT_PERIOD_MS;
    NetManager_ResetCounters(block);
}

NetStatBlock* NetManager_GetReceiveStats() { return &netlog_receive; }
NetStatBlock* NetManager_GetSendStats() { return &netlog_send; }

void NetManager_InitStats() {
    NetManager_InitStatBlock(&netlog_receive, "RECEIVE");
    NetManager_InitStatBlock(&netlog_send, "SEND");
}

/*
NetManager_CountMessage: the entry of the code, or the first free one for a
new code. A period holds 30 codes; what comes beyond them is counted in the
overflow entry, so the period's totals stay whole and nothing is lost silently.
*/
void NetManager_CountMessage(NetStatBlock* block, int32_t code, int32_t bytes) {
    NetStatEntry* target = nullptr;
    for (NetStatEntry& entry : block->entries) {
        if (entry.code == code && code != NETSTAT_CODE_FREE) {
            target = &entry;
            break;
        }
        if (entry.code == NETSTAT_CODE_FREE) {
            entry.code = code;
            target = &entry;
            break;
        }
    }
    if (target == nullptr) {
        target = &block->other;
    }
    target->count++;
    target->bytes += bytes;
}

const char* NetManager_BandwidthName(double r) {
    struct Step {
        double below;
        const char* name;
    };
    static constexpr Step bits[] = {{0.1, "NO DATA  "},  {300, "300 BAUD "}, {9600, "9600 BAUD"},
                                    {14400, "14.4k    "}, {28800, "28.8k    "}, {64000, "ISDN     "},
                                    {128000, "2xISDN   "}};
    static constexpr Step kilo[] = {{256, "256k     "}, {384, "384k     "}, {512, "512k     "},
                                    {640, "640k     "}, {768, "768k     "}, {1024, "1Mb      "},
                                    {2048, "2Mb      "}, {10240, "10Mb     "}};
    for (const Step& step : bits) {
        if (r < step.below) {
            return step.name;
        }
    }
    double k = r / 1024.0;
    for (const Step& step : kilo) {
        if (k < step.below) {
            return step.name;
        }
    }
    return ">10Mb";
}

static void NetLog_PrintEntry(const NetStatEntry& entry, NetStatPrinter printer) {
    char line[96];
    uint32_t code = static_cast<uint32_t>(entry.code);
    auto letter = [](uint32_t byte) { return (byte >= 32 && byte < 127) ? static_cast<char>(byte) : '?'; };
    std::snprintf(line, sizeof(line), "[%c%c%c%c] count=%4d, #bytes=%6d\r\n", letter(code >> 24),
                  letter((code >> 16) & 0xFF), letter((code >> 8) & 0xFF), letter(code & 0xFF), entry.count,
                  entry.bytes);
    printer(line);
}

/*
NetManager_PrintPeriod: the block's report, every line ending in CR LF.
Totals are summed in 64 bits: a long period's byte count can pass 2^31.
*/
void NetManager_PrintPeriod(const NetStatBlock* block, NetStatPrinter printer) {
    char line[256];
    std::snprintf(line, sizeof(line), "-----%s-----\r\n", block->name);
    printer(line);
    int32_t elapsed = Timer_Diff(Timer_GetTime(), block->periodStart);
    if (elapsed >= 1) {
        int64_t messages = 0;
        int64_t bytes = 0;
        for (const NetStatEntry& entry : block->entries) {
            if (entry.code != NETSTAT_CODE_FREE && entry.count >= 1) {
                NetLog_PrintEntry(entry, printer);
                messages += entry.count;
                bytes += entry.bytes;
            }
        }
        if (block->other.count >= 1) {
            NetLog_PrintEntry(block->other, printer);
            messages += block->other.count;
            bytes += block->other.bytes;
        }
        if (messages == 0) {
            printer("NO DATA IN COUNTERS\r\n");
        } else {
            std::snprintf(line, sizeof(line), "MESSAGES  [#%lld] [ave.size %3.1f ] [%3.1f /sec]\r\n",
                          static_cast<long long>(messages), static_cast<double>(bytes) / static_cast<double>(messages),
                          static_cast<double>(messages) * 1000.0 / elapsed);
            printer(line);
            double r = static_cast<double>(bytes) * 8000.0 / elapsed;
            std::snprintf(line, sizeof(line), "DATA      [#Bytes %lld] [%s] [%.1f kbits/sec] [%.1f Bps]\r\n",
                          static_cast<long long>(bytes), NetManager_BandwidthName(r), r / 1000.0, r / 8.0);
            printer(line);
        }
        std::snprintf(line, sizeof(line), "Period: %3.0f s. Time to reset: (%2.0f/100)\r\n",
                      block->periodLength / 1000.0, static_cast<double>(elapsed) * 100.0 / block->periodLength);
        printer(line);
    }
    printer("\r\n");
}

void NetManager_PrintToLog(const char* text) { NetManager_Log("%s", text); }

void NetManager_PrintToStatus(const char* text) {
    if (netlog_channels[NETWORKINFO_CHANNEL_STATUS] == 0 ||
        DebugConsole_Push(netlog_channels[NETWORKINFO_CHANNEL_STATUS]) == 0) {
        return;
    }
    DebugConsole_Print(text);
    DebugConsole_Pop();
}

void NetManager_ClosePeriod(NetStatBlock* block) {
    uint32_t now = Timer_GetTime();
    if (Timer_Diff(now, block->periodStart) <= block->periodLength) {
        return;
    }
    NetManager_PrintPeriod(block, NetManager_PrintToLog);
    NetManager_ResetCounters(block);
    block->periodStart = now;
}

// ---------------------------------------------------------------------------
// Players, notices and forwarding

void NetManager_SetPlayerSource(NetLogPlayerSource source) { netlog_playerSource = source; }
void NetManager_SetShotReset(NetLogShotReset reset) { netlog_shotReset = reset; }

static void NetLog_VisitPlayers(NetLogPlayerVisitor fn, void* user) {
    (netlog_playerSource != nullptr ? netlog_playerSource : NetworkClient_VisitForLog)(fn, user);
}

void NetManager_ResetAnnounceCounter() { netlog_announceCounter = 0; }
int32_t NetManager_GetAnnounceCounter() { return netlog_announceCounter; }

/*
NetManager_SendNotice: a guaranteed CHAT from sender 0 with the text (at most
255 characters and the terminator), team -1 and the server-notice flag. The
whole record is zeroed first: no stale bytes leave the machine.
*/
void NetManager_SendNotice(int32_t player, const char* text) {
    uint8_t message[NETLOG_CHAT_BYTES] = {};
    Byte_WriteU32LE(&message[0], 0x43484154u);  // "CHAT", first letter in the top byte
    Byte_WriteU32LE(&message[4], static_cast<uint32_t>(NetManager_GetNetTime()));
    size_t length = std::strlen(text != nullptr ? text : "");
    if (length > static_cast<size_t>(NETLOG_CHAT_TEXT_MAX)) {
        length = NETLOG_CHAT_TEXT_MAX;
    }
    if (length > 0) {
        std::memcpy(&message[8], text, length);
    }
    Byte_WriteU32LE(&message[264], 0xFFFFFFFFu);
    message[268] = 1;
    NetManager_SendMessage(message, NETLOG_CHAT_BYTES, 0, player, 0);
}

namespace {
struct NetLogForward {
    const char* text;
    int everyone;
};
}  // namespace

static void NetLog_ForwardOne(const NetLogPlayer* player, void* user) {
    const NetLogForward* forward = static_cast<const NetLogForward*>(user);
    if (player->id != 0) {
        if (forward->everyone != 0 || player->monitor != 0) {
            NetManager_SendNotice(player->id, forward->text);
        }
    } else if (forward->everyone != 0) {
        StatusScreen_AddLoggedMessage(forward->text, 5);
    }
}

void NetManager_ForwardToPlayers(const char* text, int everyone) {
    NetLogForward forward{text != nullptr ? text : "", everyone};
    NetLog_VisitPlayers(NetLog_ForwardOne, &forward);
}

static void NetLog_LogPlayer(const NetLogPlayer* player, void* user) {
    bool* any = static_cast<bool*>(user);
    if (!*any) {
        NetManager_Log("\n");
        NetManager_Log("--Players\n");
        *any = true;
    }
    NetManager_Log("[%d]%c%s[%s]\n", player->id, player->rconAuthorized != 0 ? '*' : ' ', player->name,
                   player->address);
    NetManager_Log("   [%03d][%2.1f][%d]m [%d]msIdle gout[%d] gin[%d] b[%d]\n", player->ping,
                   static_cast<double>(player->lossPercent), player->minutesJoined, player->idleMs,
                   player->guaranteedOut, player->guaranteedIn, player->bandwidth);
    if (player->hasShotCounters == 0) {
        return;
    }
    const int32_t* s = player->shots;
    if (s[0] > 0 && (s[1] > 0 || s[2] > 0 || s[3] > 0 || s[4] > 0 || s[5] > 0)) {
        char counters[160];
        std::snprintf(counters, sizeof(counters), "t[%d]s[%d]a[%d]g[%d]as[%d]gs[%d]", s[0], s[1], s[2], s[3],
                      s[4], s[5]);
        NetManager_Log("   %s\n", counters);
    }
    if (netlog_shotReset != nullptr) {
        netlog_shotReset(player->id);
    }
}

void NetManager_LogPlayers() {
    bool any = false;
    NetLog_VisitPlayers(NetLog_LogPlayer, &any);
    if (!any) {
        return;
    }
    if (!NetManager_IsServer() && NetManager_IsClientConnected()) {
        int32_t inbound = Network_CountHeldPackets(0);
        int32_t outbound = Network_CountQueued(0);
        if (inbound != 0) {
            NetManager_Log("Inbound g-queue from server non-null: %d\n", inbound);
        }
        if (outbound != 0) {
            NetManager_Log("Outbound q-queue to server non-null: %d\n", outbound);
        }
    }
}

// ---------------------------------------------------------------------------
// LIST records

namespace {
struct NetLogListSend {
    uint8_t* record;
    int32_t length;
    int32_t kind;
    int32_t clientId;
    int32_t clientTeam;
    bool serverPlayer;  // a player with id 0 exists (a listen server)
};
}  // namespace

static void NetLog_FindClient(const NetLogPlayer* player, void* user) {
    NetLogListSend* send = static_cast<NetLogListSend*>(user);
    if (player->id == send->clientId) {
        send->clientTeam = player->team;
    }
    if (player->id == 0) {
        send->serverPlayer = true;
    }
}

static void NetLog_SendListOne(const NetLogPlayer* player, void* user) {
    const NetLogListSend* send = static_cast<const NetLogListSend*>(user);
    bool to = false;
    switch (send->kind) {
        case NETLIST_KIND_CLIENT:
            to = player->id == send->clientId;
            break;
        case NETLIST_KIND_ALL:
            to = true;
            break;
        case NETLIST_KIND_ALL_BUT:
            to = player->id != send->clientId;
            break;
        case NETLIST_KIND_ALL_BUT_AND_SERVER:
            to = player->id != send->clientId && player->id != 0;
            break;
        case NETLIST_KIND_TEAM:
            to = player->team == send->clientTeam;
            break;
        case NETLIST_KIND_OTHER_TEAMS:
            to = player->team != send->clientTeam;
            break;
        case NETLIST_KIND_MONITORS:
            to = player->monitor != 0;
            break;
        default:
            break;
    }
    if (to) {
        NetManager_SendMessage(send->record, send->length, static_cast<int32_t>(Byte_ReadU32LE(&send->record[8])),
                               player->id, 0);
    }
}

/*
NetLog_PrepareList: stamps the network time and the local client id on the
command, lets the remote console fill its redirect fields and encodes it
once, field by field, into bytes. The length to send, or 0 when the command
cannot go (no local socket on a client, a count the wire cannot carry).
*/
static int32_t NetLog_PrepareList(NetworkCommand* command, uint8_t* bytes, int32_t capacity) {
    if (command == nullptr) {
        return 0;
    }
    // The machine with local client id 0 is the server; a client sends once it has its id.
    const int32_t localId = NetManager_GetLocalClientID(nullptr);
    const bool server = NetManager_IsServer() || localId == 0;
    if (!server && localId <= 0 && !NetManager_IsClientConnected()) {
        DebugConsole_Print("\nNetManager: Client not assigned local IP socket\n");
        return 0;
    }
    command->time = NetManager_GetNetTime();
    command->sender = server ? 0 : localId;
    Consoled_ConfigListMessage(command);
    return NetworkCommand_Encode(command, bytes, capacity);
}

int NetManager_SendList(NetworkCommand* command, int32_t kind, int32_t clientId) {
    static uint8_t bytes[NETWORKCOMMAND_MESSAGE_MAX];
    if (kind < NETLIST_KIND_CLIENT || kind > NETLIST_KIND_MONITORS) {
        return 0;
    }
    int32_t length = NetLog_PrepareList(command, bytes, int32_t(sizeof(bytes)));
    if (length == 0) {
        return 0;
    }
    // One client: straight to it, whether or not the player table knows it yet.
    if (kind == NETLIST_KIND_CLIENT) {
        NetManager_SendMessage(bytes, length, command->sender, clientId, 0);
        return 1;
    }
    NetLogListSend send{bytes, length, kind, clientId, -2, false};
    NetLog_VisitPlayers(NetLog_FindClient, &send);
    NetLog_VisitPlayers(NetLog_SendListOne, &send);
    // A dedicated server has no player 0: its own console still gets a copy.
    if (!send.serverPlayer &&
        (kind == NETLIST_KIND_ALL || (kind == NETLIST_KIND_ALL_BUT && clientId != 0))) {
        NetManager_SendMessage(bytes, length, command->sender, 0, 0);
    }
    return 1;
}

int NetManager_SendListTo(NetworkCommand* command, int32_t destination) {
    static uint8_t bytes[NETWORKCOMMAND_MESSAGE_MAX];
    int32_t length = NetLog_PrepareList(command, bytes, int32_t(sizeof(bytes)));
    if (length == 0) {
        return 0;
    }
    NetManager_SendMessage(bytes, length, command->sender, destination, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Status page and frame rate

static void NetLog_StatusPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void NetLog_StatusPrintf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NetManager_PrintToStatus(text);
}

void NetManager_WriteStatusPage() {
    int32_t channel = netlog_channels[NETWORKINFO_CHANNEL_STATUS];
    if (channel != 0) {
        DebugConsole_Clear(DebugConsole_Find(channel), 1);
        NetManager_PrintToStatus("\n");
        NetManager_PrintPeriod(&netlog_receive, NetManager_PrintToStatus);
        NetManager_PrintToStatus("\n");
        NetManager_PrintPeriod(&netlog_send, NetManager_PrintToStatus);
        NetManager_PrintToStatus("\n");
        if (DebugConsole_Push(channel) != 0) {
            Network_PrintPacketLoss();
            DebugConsole_Pop();
        }
        NetManager_PrintToStatus("\n");
        Network_PrintStatistics(NetManager_PrintToStatus);
        NetLog_StatusPrintf("\nLast received time=%d. Timer=%d", static_cast<int32_t>(NetManager_GetLastReceiveTime(-1)),
                            NetManager_GetNetTime());
        if (!NetManager_IsServer() && NetManager_IsClientConnected()) {
            NetLog_StatusPrintf("\nInbound g-queue from server: %d", Network_CountHeldPackets(0));
            NetLog_StatusPrintf("\nOutbound q-queue to server: %d", Network_CountQueued(0));
        }
        float late = NetManager_GetLateRunAverage();
        if (!(late < 0.0f)) {
            NetLog_StatusPrintf("\nAve delay for late runs (> 20ms )=%.1f", static_cast<double>(late));
        }
        const NetworkConfig* config = NetworkConfig_Get();
        int relevant = NetManager_IsAnyClientRelevant(static_cast<float>(config->nearDistance) * 4096.0f,
                                                      static_cast<float>(config->farDistance) * 4096.0f);
        NetLog_StatusPrintf("\nGlobal priority: %c", relevant != 0 ? 'H' : 'L');
    }
    NetManager_ClosePeriod(&netlog_receive);
    NetManager_ClosePeriod(&netlog_send);
}

/*
NetManager_GetFPSText: once 30 frames have passed since the last
measurement, 30 / (elapsed ms x 0.001). A frame counter that went backwards
(a new run of the flow) starts the measurement again.
*/
int NetManager_GetFPSText(char* buffer, int size) {
    int frame = Flow_GetStepCount();
    uint32_t now = Timer_GetTime();
    if (netlog_fpsFrame < 0 || frame < netlog_fpsFrame) {
        netlog_fpsFrame = frame;
        netlog_fpsTime = now;
        return 0;
    }
    if (frame - netlog_fpsFrame < 30) {
        return 0;
    }
    int32_t elapsed = Timer_Diff(now, netlog_fpsTime);
    netlog_fpsFrame = frame;
    netlog_fpsTime = now;
    if (elapsed <= 0 || buffer == nullptr || size <= 0) {
        return 0;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "FPS: % 2.2f\n", 30.0 / (elapsed * 0.001));
    return 1;
}

// ---------------------------------------------------------------------------
// "announce"

/*
NetLog_Announce: the operator's notice to every player. Only the server's
own console may send it: a client, or a remote caller on the server, gets
"Available from server only". At most 40 characters are sent.
*/
static int NetLog_Announce(const char* text) {
    NetworkCommand_SetResultText("");
    if (!NetManager_IsServer() || NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Available from server only");
        return 0;
    }
    if (text == nullptr) {
        NetworkCommand_SetResultText("announce <msg>");
        return 0;
    }
    char notice[41];
    std::snprintf(notice, sizeof(notice), "%s", text);
    if (notice[0] != '\0') {
        NetManager_ForwardToPlayers(notice, 1);
    }
    return 1;
}

static void NetLog_AnnounceCommand(int argc, char** argv, void*) {
    NetLog_Announce(argc >= 2 ? argv[1] : nullptr);
    const char* result = NetworkCommand_GetResultText();
    if (result[0] != '\0') {
        DebugConsole_Printf("%s\n", result);
    }
}

static ScriptValue* NetLog_AnnounceNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    char text[64];
    const char* arg = nullptr;
    if (Script_GetArgCount(ctx) >= 1) {
        arg = Script_GetStringArg(0, ctx, text, sizeof(text));
    }
    return Script_SetIntValue(result, NetLog_Announce(arg));
}

void NetLog_RegisterCommands() {
    Console_AddGlobalCommand("announce", "<msg>", "Send a notice to every player.", NetLog_AnnounceCommand, nullptr);
    Script_RegisterIntFunction("announce", NetLog_AnnounceNative, -1);
}

void NetLog_UnregisterCommands() {
    Console_RemoveGlobalCommand("announce");
    Script_RemoveSymbol("announce");
}
