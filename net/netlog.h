// The network manager's account of its traffic: the time-stamped multiplayer
// log and the monitor log, the four network output channels, the per-code
// statistics periods ("RECEIVE" and "SEND"), the status page, the player
// table, notices and log lines forwarded to players, and the LIST sender that
// routes remote-console records by kind.
#pragma once

#include <cstdint>

struct NetworkCommand;

// --- Log files -----------------------------------------------------------------------
// A log line: "[hh:mm:ss] " (GMT) and the text; the whole line is at most this long.
constexpr int NETLOG_LINE_MAX = 305;

// NetManager_Log writes "[hh:mm:ss] text" (GMT, at most 305 characters) to
// "PLAYER:Multiplayer.log" (the player's folder), created at the first line of a run once the file
// layer is up, each line added and flushed; on a server the text is then
// forwarded to the players who monitor it. The tap, when set, gets every text
// as well (tests and tools read it).
void NetManager_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
using NetManagerLogTap = void (*)(const char* text);
void NetManager_SetLogTap(NetManagerLogTap tap);
// The next line of either log starts a new file (shutdown, or a new run of the
// network manager).
void NetManager_CloseLog();
// The monitor log "PLAYER:MultiMonitor.log": the text as it is, flushed.
void NetManager_MonitorLog(const char* text);

// --- Channels ------------------------------------------------------------------------
// The four network output channels (100 lines each), made once at start-up.
enum : int {
    NETWORKINFO_CHANNEL_LOG = 0,      // "NetworkInfo Log"
    NETWORKINFO_CHANNEL_SEND = 1,     // "NetworkInfo Send Log"
    NETWORKINFO_CHANNEL_RECEIVE = 2,  // "NetworkInfo Receive Log"
    NETWORKINFO_CHANNEL_STATUS = 3,   // "NetworkInfo" (the status page)
    NETWORKINFO_CHANNEL_COUNT = 4,
};
constexpr int32_t NETWORKINFO_CHANNEL_LINES = 100;
void NetworkInfo_CreateChannels();
// The id of one of the four channels (0 when not made); GetStatusChannel the status page's.
int32_t NetworkInfo_GetChannel(int index);
int32_t NetworkInfo_GetLogChannel();
int32_t NetworkInfo_GetSendChannel();
int32_t NetworkInfo_GetReceiveChannel();
int32_t NetworkInfo_GetStatusChannel();
// Frees the four channels (shutdown).
void NetworkInfo_FreeChannels();

// --- Statistics periods --------------------------------------------------------------
// 30 distinct codes a period; a further code is counted apart in one overflow
// entry (code NETSTAT_CODE_OTHER, printed as "[????]") so that the totals stay whole.
constexpr int NETSTAT_ENTRIES = 30;
constexpr int32_t NETSTAT_CODE_FREE = -1;
constexpr int32_t NETSTAT_CODE_OTHER = 0x3F3F3F3F;  // "????"
constexpr int32_t NETSTAT_PERIOD_MS = 100000;
constexpr int NETSTAT_NAME_SIZE = 20;

struct NetStatEntry {
    int32_t code;  // first letter in the top byte; NETSTAT_CODE_FREE when free
    int32_t count;
    int32_t bytes;
};

struct NetStatBlock {
    char name[NETSTAT_NAME_SIZE];
    uint32_t periodStart;   // ms; 0 at creation
    int32_t periodLength;   // ms
    NetStatEntry entries[NETSTAT_ENTRIES];
    NetStatEntry other;     // codes beyond the 30th of a period
};

// A printer of report text (the log, or the status channel).
using NetStatPrinter = void (*)(const char* text);

// Names the block, sets the period (100000 ms), start 0 and frees the entries.
void NetManager_InitStatBlock(NetStatBlock* block, const char* name);
void NetManager_CountMessage(NetStatBlock* block, int32_t code, int32_t bytes);
void NetManager_PrintPeriod(const NetStatBlock* block, NetStatPrinter printer);
// Prints to the log, frees the entries and starts a new period when more than
// the period length has passed since the period start.
void NetManager_ClosePeriod(NetStatBlock* block);
void NetManager_ResetCounters(NetStatBlock* block);
// The two blocks of the network manager.
NetStatBlock* NetManager_GetReceiveStats();
NetStatBlock* NetManager_GetSendStats();
// Sets both blocks up anew (the manager's Create).
void NetManager_InitStats();
// The name of a rate in bits per second: nine characters, or ">10Mb".
const char* NetManager_BandwidthName(double bitsPerSecond);
// The log and the status channel as report printers.
void NetManager_PrintToLog(const char* text);
void NetManager_PrintToStatus(const char* text);

// --- Players, notices and forwarding -------------------------------------------------
// What the log and the forwarding know of one connected player.
struct NetLogPlayer {
    int32_t id;
    int32_t team;
    int8_t monitor;         // asked to monitor the server
    int8_t rconAuthorized;  // has remote-admin rights
    int8_t hasShotCounters; // its human keeps the six shot counters
    char name[64];
    char address[32];
    int32_t ping;
    float lossPercent;
    int32_t minutesJoined;
    int32_t idleMs;
    int32_t guaranteedOut;
    int32_t guaranteedIn;
    int32_t bandwidth;
    int32_t shots[6];
};
// The connected players as the log sees them: visit calls fn for each one.
using NetLogPlayerVisitor = void (*)(const NetLogPlayer* player, void* user);
using NetLogPlayerSource = void (*)(NetLogPlayerVisitor fn, void* user);
// Tests and the player records install the source; NULL restores the built-in (no players).
void NetManager_SetPlayerSource(NetLogPlayerSource source);
// Zeroes the six shot counters of a player after the table printed them.
using NetLogShotReset = void (*)(int32_t id);
void NetManager_SetShotReset(NetLogShotReset reset);

// Lines forwarded per 10 s window to monitoring players.
constexpr int32_t NETLOG_ANNOUNCE_LIMIT = 30;
// The 10-second duty of the main update resets the window.
void NetManager_ResetAnnounceCounter();
int32_t NetManager_GetAnnounceCounter();
void NetManager_ForwardToPlayers(const char* text, int everyone);
// A CHAT notice (272 bytes, guaranteed) from sender 0 to one player.
constexpr int32_t NETLOG_CHAT_BYTES = 272;
constexpr int32_t NETLOG_CHAT_TEXT_MAX = 255;
void NetManager_SendNotice(int32_t player, const char* text);
// The player table, to the log.
void NetManager_LogPlayers();

// --- Remote-console records -----------------------------------------------------------
// LIST records: 48 bytes and 48 per entry, the entry count at offset 44.
constexpr int32_t NETLIST_HEADER_BYTES = 48;
constexpr int32_t NETLIST_ENTRY_BYTES = 48;
enum : int32_t {
    NETLIST_KIND_CLIENT = 0,
    NETLIST_KIND_ALL = 1,
    NETLIST_KIND_ALL_BUT = 2,
    NETLIST_KIND_ALL_BUT_AND_SERVER = 3,
    NETLIST_KIND_TEAM = 4,
    NETLIST_KIND_OTHER_TEAMS = 5,
    NETLIST_KIND_MONITORS = 6,
};
// Sends a network command as one guaranteed LIST message by kind (or to one
// destination): stamps the network time and the local client id, lets the
// remote console fill the redirect fields, encodes it once. 0 when it was not
// sent (no local socket on a client, a count the wire cannot carry, a bad kind).
int NetManager_SendList(NetworkCommand* command, int32_t kind, int32_t clientId);
int NetManager_SendListTo(NetworkCommand* command, int32_t destination);

// --- Status page and frame rate -------------------------------------------------------
// Rebuilds the "NetworkInfo" channel and closes the statistics periods that are due.
void NetManager_WriteStatusPage();
// "FPS: % 2.2f\n" once 30 frames have passed since the last measurement: 1 when printed.
int NetManager_GetFPSText(char* buffer, int size);

// The "announce" console command and native.
void NetLog_RegisterCommands();
void NetLog_UnregisterCommands();
