// The server browser (see spybrowser.h).
#include "net/spybrowser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/timer.h"
#include "menus/columnview.h"
#include "menus/language.h"
#include "menus/menutext.h"
#include "net/netlog.h"
#include "net/networkconfig.h"
#include "net/serverlist.h"
#include "platform/net.h"
#include "script/script_symbols.h"

// Finds multiplayer servers on the local network or through a master list, asks each for its
// status over UDP and offers the result to the menu scripts. SpyBrowser_Think drives everything:
// it runs Kit_Think, which receives, times out and sends, and moves the search to its next stage
// once the kit has nothing outstanding. A search must be started before thinking has any effect,
// and the task must exist before the script functions have a browser to act on. Scripts name a
// server by its index in the kit's list, which is also its row in the column view, so whatever
// reorders or shortens the list changes what an index means.
uint16_t SpyBrowser_Type = QTASK_TYPE_UNDEFINED;

// The network side of one browser, made by the create handler and deleted with the task. Its phase
// tells only what is being read now; which stage of the search comes next is kept in the browser's
// eSearchState.
struct SpyBrowserKit {
    // Opened on first need and kept from one search to the next; Kit_Halt leaves it open, and only
    // the delete handler closes it after use.
    int socket = PLAT_UDP_NONE;
    // In display order: an index here is the row in the column view. Adding, sorting or pruning
    // makes earlier pointers into it unusable.
    std::vector<SpyBrowserServer> servers;
    int32_t phase = 0;  // 0 idle, 1 taking sweep replies, 2 reading the master list
    // When the current phase began. Sweep answers measure their ping from it, and both the sweep's
    // wait and the master timeout count from it.
    uint32_t phaseStart = 0;
    int tcp = PLAT_SOCKET_NONE;
    // The master's answer as gathered so far. It is parsed only once it is complete, cut off or
    // timed out, since a record may be split between two reads.
    std::vector<uint8_t> master;
    std::string masterHost;  // the tool's choice; empty: serverlist.cfg
    int32_t masterPort = 0;
    uint8_t own[16][4] = {};  // this machine's IPv4 addresses at the sweep's start
    int32_t ownCount = 0;
};

namespace {

// The browser the script functions act on: the one created last. NULL before the first and after
// that one is deleted, so the natives test it before use.
SpyBrowser* spybrowser_live;
// Kept outside the kit, so a master set before the browser task exists, or between two browsers,
// still counts at the next search.
std::string spybrowser_masterHost;
int32_t spybrowser_masterPort;

constexpr int32_t SPYBROWSER_THINK_MS = 10;
// Room for the largest accepted list: 6 bytes for each record and 7 for the closing "\final\".
constexpr int32_t SPYBROWSER_MASTER_MAX_BYTES = SPYBROWSER_MASTER_MAX_SERVERS * 6 + 7;
constexpr const char* SPYBROWSER_NO_VERSION = "?NO VER";

// --- The kit ----------------------------------------------------------------------------------

bool Kit_OpenSocket(SpyBrowserKit* kit) {
    if (kit->socket != PLAT_UDP_NONE) return true;
    kit->socket = Plat_UdpOpen();
    if (kit->socket < 0) return false;
    PlatUdpAddress any{};
    const uint8_t zero[4] = {0, 0, 0, 0};
    Plat_UdpMakeAddress(&any, zero, 0);
    if (Plat_UdpBind(kit->socket, &any) != 0 || Plat_UdpSetNonBlocking(kit->socket) != 0) {
        Plat_UdpClose(kit->socket);
        kit->socket = PLAT_UDP_NONE;
        return false;
    }
    Plat_UdpSetBroadcast(kit->socket);  // without it the sweep still reaches this machine
    return true;
}

// Drops the connection together with the bytes read from it, so the list has to be parsed before
// this is called.
void Kit_CloseMaster(SpyBrowserKit* kit) {
    if (kit->tcp != PLAT_SOCKET_NONE) Plat_TcpClose(kit->tcp);
    kit->tcp = PLAT_SOCKET_NONE;
    kit->master.clear();
}

// Forgets the search and every listed server, but keeps the UDP socket for the next one.
void Kit_Halt(SpyBrowserKit* kit) {
    Kit_CloseMaster(kit);
    kit->phase = 0;
    kit->servers.clear();
}

// Busy while a phase runs, a server waits for its turn (wanted) or a query is unanswered (state
// 1). The searches refuse to start and SpyBrowser_Think holds its stage as long as this is true.
bool Kit_IsBusy(const SpyBrowserKit* kit) {
    if (kit->phase != 0) return true;
    for (const SpyBrowserServer& s : kit->servers) {
        if (s.wanted || s.state == 1) return true;
    }
    return false;
}

// The query is the same for every server, so it is built on the first call and reused. The 'x'
// fill goes in first and the head is copied over its start, which makes the fill the value of
// "pad". The socket must be open.
void Kit_SendStatus(SpyBrowserKit* kit, const uint8_t ip[4], int32_t port) {
    static uint8_t query[SPYBROWSER_QUERY_BYTES];
    static bool made = false;
    if (!made) {
        // Padded: servers of earlier versions answered only up to three times a query's size.
        const char* head = "\\status\\\\pad\\";
        std::memset(query, 'x', sizeof(query));
        std::memcpy(query, head, std::strlen(head));
        made = true;
    }
    PlatUdpAddress to{};
    Plat_UdpMakeAddress(&to, ip, port);
    Plat_UdpSendTo(kit->socket, query, int(sizeof(query)), &to);
}

// A server is known by address and query port together, so two servers on one machine stay apart.
// The pointer is good only until the list changes.
SpyBrowserServer* Kit_Find(SpyBrowserKit* kit, const uint8_t ip[4], int32_t port) {
    for (SpyBrowserServer& s : kit->servers) {
        if (s.queryPort == port && std::memcmp(s.ip, ip, 4) == 0) return &s;
    }
    return nullptr;
}

// The unknown ping marks a server that has not answered yet: Kit_Receive measures only while it
// stands, and Browser_Prune removes servers that still have it.
SpyBrowserServer Kit_NewServer(const uint8_t ip[4], int32_t port) {
    SpyBrowserServer s{};
    std::memcpy(s.ip, ip, 4);
    s.queryPort = port;
    s.ping = SPYBROWSER_PING_UNKNOWN;
    return s;
}

/*
Kit_SweepAddress: the address a sweep answer is listed under. The sweep asks
the broadcast address and 127.0.0.1 alike, so a server on this machine
answers twice, once from one of the machine's own addresses and once from
127.0.0.1: both are listed as 127.0.0.1, which makes them one server.
*/
void Kit_SweepAddress(const SpyBrowserKit* kit, const uint8_t from[4], uint8_t out[4]) {
    std::memcpy(out, from, 4);
    for (int32_t i = 0; i < kit->ownCount; i++) {
        if (std::memcmp(kit->own[i], from, 4) == 0) {
            const uint8_t loopback[4] = {127, 0, 0, 1};
            std::memcpy(out, loopback, 4);
            return;
        }
    }
}

// Takes the waiting datagrams and adds their keys to the servers they came from. A server stays in
// state 1 until "final" arrives, so an answer spread over several datagrams is gathered piece by
// piece.
void Kit_Receive(SpyBrowserKit* kit, uint32_t now) {
    if (kit->socket == PLAT_UDP_NONE) return;
    static uint8_t buffer[2048];
    // At most 256 datagrams are handled in one pass, so a busy socket cannot hold up the caller;
    // the rest wait for the next think.
    for (int i = 0; i < 256 && Plat_UdpPollReadable(kit->socket) == 1; i++) {
        PlatUdpAddress from{};
        const int n = Plat_UdpRecvFrom(kit->socket, buffer, int(sizeof(buffer)), &from);
        if (n <= 0) continue;
        const int32_t port = Plat_UdpGetPort(&from);
        uint8_t ip[4];
        // Only the sweep merges this machine's addresses into 127.0.0.1. In the other stages a
        // server is listed under the address it was asked at, and the sender must match that as it
        // is.
        if (kit->phase == 1) {
            Kit_SweepAddress(kit, from.ip, ip);
        } else {
            std::memcpy(ip, from.ip, 4);
        }
        SpyBrowserServer* server = Kit_Find(kit, ip, port);
        if (server == nullptr) {
            // Only the sweep takes answers from servers it did not list: from its ports.
            if (kit->phase != 1 || port < SPYBROWSER_LAN_FIRST_PORT || port > SPYBROWSER_LAN_LAST_PORT) continue;
            // A server found by the sweep was never asked by itself, so it enters as already asked
            // at the start of the sweep. That lets the state test below accept this first datagram
            // and gives the ping its starting time.
            kit->servers.push_back(Kit_NewServer(ip, port));
            server = &kit->servers.back();
            server->state = 1;
            server->sentAt = kit->phaseStart;
        }
        if (server->state != 1) continue;  // not asked: an old or a foreign datagram
        // Only the first datagram sets the ping, so later parts of an answer, or the second query
        // pass, do not change it. The unsigned subtraction stays right when the clock wraps.
        if (server->ping == SPYBROWSER_PING_UNKNOWN) server->ping = int32_t(now - server->sentAt);
        if (SpyBrowser_ParseReply(server, buffer, n)) server->state = 2;
    }
}

// Reads what the master has sent without waiting. The list ends with "\final\", a closed or failed
// connection, the size cap or the timeout; in each case the records received so far are used.
void Kit_ReadMaster(SpyBrowserKit* kit, uint32_t now) {
    bool done = int32_t(now - kit->phaseStart) >= SPYBROWSER_MASTER_TIMEOUT_MS;
    while (!done && Plat_TcpWait(kit->tcp, 0) == 1) {
        uint8_t chunk[4096];
        const int n = Plat_TcpRecv(kit->tcp, chunk, sizeof(chunk));
        if (n <= 0) {
            done = true;
            break;
        }
        // The buffer never grows past the cap, so this cannot go below zero. With 100 bytes of
        // room and 150 read, 100 are kept and reading ends.
        const size_t room = size_t(SPYBROWSER_MASTER_MAX_BYTES) - kit->master.size();
        kit->master.insert(kit->master.end(), chunk, chunk + std::min(size_t(n), room));
        if (size_t(n) > room) done = true;  // the rest is past the cap
        const size_t size = kit->master.size();
        if (size >= 7 && std::memcmp(kit->master.data() + size - 7, "\\final\\", 7) == 0) done = true;
    }
    if (!done) return;
    std::vector<SpyBrowserServer> listed;
    SpyBrowser_ParseMasterList(kit->master.data(), int32_t(kit->master.size()), &listed);
    // The check against the kit's list drops records the master repeats as well as servers that
    // SpyBrowser_AddServer put there while the list was being read.
    for (const SpyBrowserServer& s : listed) {
        if (Kit_Find(kit, s.ip, s.queryPort) == nullptr) kit->servers.push_back(s);
    }
    NetManager_Log("Master list: %d server(s)\n", int32_t(listed.size()));
    Kit_CloseMaster(kit);
    kit->phase = 0;
}

// One pass, in a fixed order: answers are taken before queries are timed out, so one that already
// lies in the socket still counts, and timeouts come before sending, so the places they free are
// filled in the same pass.
void Kit_Think(SpyBrowserKit* kit) {
    const uint32_t now = Timer_GetTime();
    Kit_Receive(kit, now);
    // Ends only the taking of unlisted servers. One that has answered in part stays in state 1 and
    // keeps the kit busy until it finishes or times out.
    if (kit->phase == 1 && int32_t(now - kit->phaseStart) >= SPYBROWSER_LAN_WAIT_MS) kit->phase = 0;
    if (kit->phase == 2) Kit_ReadMaster(kit, now);
    // Counts the queries still open, to hold them to SPYBROWSER_MAX_QUERIES. If that many are open
    // and 3 of them time out here, the loop below sends 3 new ones.
    int32_t waiting = 0;
    for (SpyBrowserServer& s : kit->servers) {
        if (s.state == 1 && int32_t(now - s.sentAt) >= SPYBROWSER_QUERY_TIMEOUT_MS) s.state = 3;
        waiting += s.state == 1;
    }
    for (SpyBrowserServer& s : kit->servers) {
        if (waiting >= SPYBROWSER_MAX_QUERIES) break;
        if (!s.wanted || kit->socket == PLAT_UDP_NONE) continue;
        // Moves the server from waiting for its turn to asked. Its old keys stay, so a server that
        // does not answer a repeated query still shows its earlier values.
        s.wanted = 0;
        s.state = 1;
        s.sentAt = now;
        Kit_SendStatus(kit, s.ip, s.queryPort);
        waiting++;
    }
}

// --- Values ---------------------------------------------------------------------------------

const char* Browser_Text(const SpyBrowserServer* s, const char* key) { return SpyBrowser_GetText(s, key, nullptr); }

// Cuts the text to `most` bytes and ends it with a zero; `size` is the room in `out`, which still
// limits the copy if `most` is larger.
void Browser_Cut(const char* text, int32_t most, char* out, int32_t size) {
    std::snprintf(out, size_t(size), "%.*s", most, text);
}

// A key's value compared as the sort wants it.
bool Browser_Before(const SpyBrowserServer& a, const SpyBrowserServer& b, const char* key, bool numeric,
                    bool descending) {
    int order = 0;
    if (std::strcmp(key, "ping") == 0) {
        order = a.ping < b.ping ? -1 : a.ping > b.ping;
    } else if (numeric) {
        const int32_t x = SpyBrowser_GetInt(&a, key, 0);
        const int32_t y = SpyBrowser_GetInt(&b, key, 0);
        order = x < y ? -1 : x > y;
    } else {
        order = strcasecmp(SpyBrowser_GetText(&a, key, ""), SpyBrowser_GetText(&b, key, ""));
    }
    return descending ? order > 0 : order < 0;
}

// Removes servers that gave no positive "maxplayers" or were never timed. Later servers move down,
// so an index taken before the call may name another server afterwards.
void Browser_Prune(SpyBrowserKit* kit) {
    kit->servers.erase(std::remove_if(kit->servers.begin(), kit->servers.end(),
                                      [](const SpyBrowserServer& s) {
                                          return SpyBrowser_GetInt(&s, "maxplayers", 0) <= 0 ||
                                                 s.ping >= SPYBROWSER_PING_UNKNOWN;
                                      }),
                       kit->servers.end());
}

// Only marks the servers; Kit_Think sends the queries as places become free. With onlyUnanswered,
// servers that already gave "maxplayers" are passed over, such as one added by hand while the
// master list was read.
void Browser_QueryAll(SpyBrowserKit* kit, bool onlyUnanswered) {
    for (SpyBrowserServer& s : kit->servers) {
        if (onlyUnanswered && Browser_Text(&s, "maxplayers") != nullptr) continue;
        s.wanted = 1;
    }
}

void Browser_StartReset(SpyBrowser* b) {
    b->nPlayersOnline = 0;
    b->nServers = 0;
    b->nServersAnswering = 0;
    b->nSelected = -1;
}

// Keeps the outcome for the status functions and sets the last think back so that the next one is
// due at once: started at 5000, it stores 4990, and a difference of 10 passes the test in
// SpyBrowser_Think.
void Browser_FinishStart(SpyBrowser* b, int32_t code) {
    b->nSearchError = code;
    b->nLastThink = Timer_GetTime() - uint32_t(SPYBROWSER_THINK_MS);
}

// --- Script functions --------------------------------------------------------------------------

ScriptValue* Browser_Empty(ScriptValue* result) { return Script_SetEmptyValue(result); }

// Text does not go back as the script's value: it becomes the menu's active text and the function
// itself returns an empty value.
ScriptValue* Browser_TextResult(ScriptValue* result, const char* text) {
    MenuText_SetActiveText(text, 0);
    return Script_SetEmptyValue(result);
}

// Returns a copy, because the text may lie in the local buffer, which ends with this call. A
// missing string becomes an empty one.
std::string Browser_StringArg(int i, ScriptCallContext* ctx) {
    char buffer[256];
    const char* text = Script_GetStringArg(i, ctx, buffer, int(sizeof(buffer)));
    return text != nullptr ? text : "";
}

ScriptValue* Native_SearchLan(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (spybrowser_live != nullptr) SpyBrowser_StartLanSearch(spybrowser_live);
    return Browser_Empty(r);
}
ScriptValue* Native_MasterList(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (spybrowser_live != nullptr) SpyBrowser_StartMasterSearch(spybrowser_live);
    return Browser_Empty(r);
}
ScriptValue* Native_Fill(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (spybrowser_live != nullptr) SpyBrowser_FillColumns(spybrowser_live);
    return Browser_Empty(r);
}
ScriptValue* Native_Sort(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (spybrowser_live != nullptr && Script_GetArgCount(ctx) >= 1) {
        SpyBrowser_SortList(spybrowser_live, Script_GetIntArg(0, ctx));
    }
    return Browser_Empty(r);
}
ScriptValue* Native_GetSelected(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, spybrowser_live != nullptr ? spybrowser_live->nSelected : -1);
}
ScriptValue* Native_SetSelected(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (spybrowser_live != nullptr && Script_GetArgCount(ctx) >= 1) spybrowser_live->nSelected = Script_GetIntArg(0, ctx);
    return Browser_Empty(r);
}
ScriptValue* Native_IsItemEnabled(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    const int32_t index = Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : -1;
    return Script_SetIntValue(r, spybrowser_live != nullptr ? SpyBrowser_IsEnabled(spybrowser_live, index) : 0);
}
ScriptValue* Native_ServerDetails(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    char text[512] = "";
    if (spybrowser_live != nullptr) {
        SpyBrowser_FormatDetails(spybrowser_live, spybrowser_live->nSelected, text, int32_t(sizeof(text)));
    }
    return Browser_TextResult(r, text);
}
// Prepares the connection to the selected server; without a valid selection nothing changes. The
// game is joined at the "hostport" the server reported, which may differ from the port that
// answers queries; the query port serves when none was reported.
ScriptValue* Native_SetSocket(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const SpyBrowserServer* s =
        spybrowser_live != nullptr ? SpyBrowser_GetServer(spybrowser_live, spybrowser_live->nSelected) : nullptr;
    if (s != nullptr) {
        // Fits the longest dotted address exactly: 15 characters and the closing zero.
        char address[16];
        std::snprintf(address, sizeof(address), "%d.%d.%d.%d", s->ip[0], s->ip[1], s->ip[2], s->ip[3]);
        App_SetServerAddress(address);
        App_SetPort(SpyBrowser_GetInt(s, "hostport", s->queryPort));
        App_SetPlayerName(NetworkConfig_Get()->playerName);
        NetManager_Log("%s connecting to %s:%d...\n", App_GetPlayerName(), App_GetServerAddress(), App_GetPort());
    }
    return Browser_Empty(r);
}
// The arguments come as port, then address. The address is cut to 15 characters, and a port text
// that does not start with a number leaves the port as it was.
ScriptValue* Native_SetManualSocket(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) == 2) {
        const std::string port = Browser_StringArg(0, ctx);
        const std::string address = Browser_StringArg(1, ctx);
        char cut[16];
        std::snprintf(cut, sizeof(cut), "%s", address.c_str());
        App_SetServerAddress(cut);
        int value = 0;
        if (std::sscanf(port.c_str(), "%d", &value) == 1) App_SetPort(value);
        App_SetPlayerName(NetworkConfig_Get()->playerName);
    }
    NetManager_Log("%s manually connecting to %s:%d...\n", App_GetPlayerName(), App_GetServerAddress(), App_GetPort());
    return Browser_Empty(r);
}
ScriptValue* Native_IsManualValid(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) != 2) return Script_SetIntValue(r, 0);
    const std::string port = Browser_StringArg(0, ctx);
    const std::string address = Browser_StringArg(1, ctx);
    return Script_SetIntValue(r, SpyBrowser_IsManualSocketValid(port.c_str(), address.c_str()));
}
// Text that does not start with a number, or a negative one, leaves the limit unchanged. "120ms"
// is read as 120.
ScriptValue* Native_SetMaxPing(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (spybrowser_live != nullptr && Script_GetArgCount(ctx) >= 1) {
        int value = -1;
        if (std::sscanf(Browser_StringArg(0, ctx).c_str(), "%d", &value) == 1 && value >= 0) {
            spybrowser_live->nMaxPing = value;
        }
    }
    return Browser_Empty(r);
}
ScriptValue* Native_GetMaxPing(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", spybrowser_live != nullptr ? spybrowser_live->nMaxPing : 1000);
    return Browser_TextResult(r, text);
}
ScriptValue* Native_PlayersOnline(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", spybrowser_live != nullptr ? spybrowser_live->nPlayersOnline : 0);
    return Browser_TextResult(r, text);
}
// Shows answering and listed servers, such as "3 / 5". Both counts come from the last
// SpyBrowser_FillColumns and are zero between the start of a search and the next fill.
ScriptValue* Native_ServersOnline(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d / %d", spybrowser_live != nullptr ? spybrowser_live->nServersAnswering : 0,
                  spybrowser_live != nullptr ? spybrowser_live->nServers : 0);
    return Browser_TextResult(r, text);
}
// A busy result is no failure: the earlier search is still running and will deliver its list.
bool Browser_SearchFailed() {
    return spybrowser_live != nullptr && spybrowser_live->nSearchError != 0 &&
           spybrowser_live->nSearchError != SPYBROWSER_SEARCH_BUSY;
}
ScriptValue* Native_SearchStatus(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Browser_TextResult(r, Browser_SearchFailed() ? Language_GetText("/CONNECTION_PROBLEM") : "");
}
ScriptValue* Native_IsSearchError(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, Browser_SearchFailed());
}
ScriptValue* Native_FFText(ScriptValue* r, uintptr_t, ScriptCallContext*) { return Browser_TextResult(r, "FF"); }
ScriptValue* Native_PWText(ScriptValue* r, uintptr_t, ScriptCallContext*) { return Browser_TextResult(r, "P"); }
ScriptValue* Native_DEText(ScriptValue* r, uintptr_t, ScriptCallContext*) { return Browser_TextResult(r, "D"); }

struct BrowserNative {
    const char* name;
    ScriptNative native;
    int32_t args;
};
// SpyBrowser_Register and SpyBrowser_Unregister both walk this table, so an entry added here is
// also removed again. The functions entered with -1 that read arguments check the count
// themselves.
const BrowserNative spybrowser_natives[] = {
    {"SpyBrowser_SearchLanSessions", Native_SearchLan, -1},
    {"SpyBrowser_MasterList", Native_MasterList, 0},
    {"SpyBrowser_FillColumnView", Native_Fill, 0},
    {"SpyBrowser_Sort", Native_Sort, -1},
    {"SpyBrowser_GetSelected", Native_GetSelected, 0},
    {"SpyBrowser_SetSelected", Native_SetSelected, -1},
    {"SpyBrowser_IsItemEnabled", Native_IsItemEnabled, -1},
    {"SpyBrowser_ServerDetails", Native_ServerDetails, 0},
    {"SpyBrowser_SetSocket", Native_SetSocket, 0},
    {"SpyBrowser_SetManualSocket", Native_SetManualSocket, -1},
    {"SpyBrowser_IsManualSocketValidCB", Native_IsManualValid, -1},
    {"SpyBrowser_SetMaxPing", Native_SetMaxPing, -1},
    {"SpyBrowser_GetMaxPing", Native_GetMaxPing, 0},
    {"SpyBrowser_PlayersOnline", Native_PlayersOnline, 0},
    {"SpyBrowser_ServersOnline", Native_ServersOnline, 0},
    {"SpyBrowser_SearchStatus", Native_SearchStatus, 0},
    {"SpyBrowser_IsSearchError", Native_IsSearchError, 0},
    {"SpyBrowser_FFText", Native_FFText, 0},
    {"SpyBrowser_PWText", Native_PWText, 0},
    {"SpyBrowser_DEText", Native_DEText, 0},
};
// Scripts pass these values to SpyBrowser_Sort, where they index the table in SpyBrowser_SortList;
// the two must stay in step.
const struct {
    const char* name;
    int32_t value;
} spybrowser_constants[] = {
    {"SPYBROWSER_SORT_PING", SPYBROWSER_SORT_PING},
    {"SPYBROWSER_SORT_NUMPLAYERS", SPYBROWSER_SORT_NUMPLAYERS},
    {"SPYBROWSER_SORT_FF", SPYBROWSER_SORT_FF},
    {"SPYBROWSER_SORT_HOSTNAME", SPYBROWSER_SORT_HOSTNAME},
    {"SPYBROWSER_SORT_MAPNAME", SPYBROWSER_SORT_MAPNAME},
    {"SPYBROWSER_SORT_VERSION", SPYBROWSER_SORT_VERSION},
    {"SPYBROWSER_SORT_PASSWORD", SPYBROWSER_SORT_PASSWORD},
    {"SPYBROWSER_SORT_DEDICATED", SPYBROWSER_SORT_DEDICATED},
};

// --- The task ------------------------------------------------------------------------------------

void SpyBrowser_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(SpyBrowser_Type, QTASK_EVENT_CREATE, task, data);
    SpyBrowser* b = reinterpret_cast<SpyBrowser*>(task);
    b->ptServerList = new SpyBrowserKit();
    b->eSearchState = 0;
    b->nSelected = -1;
    b->nMaxPing = 1000;
    Browser_StartReset(b);
    b->nSearchError = 0;
    b->nLastThink = Timer_GetTime();
    spybrowser_live = b;
}

// Undoes the creation in reverse: the connections and the kit go first and the base handler comes
// last, while the task's fields can still be read.
void SpyBrowser_DeleteHandler(QTask* task, void* data) {
    SpyBrowser* b = reinterpret_cast<SpyBrowser*>(task);
    if (b->ptServerList != nullptr) {
        Kit_Halt(b->ptServerList);
        if (b->ptServerList->socket != PLAT_UDP_NONE) Plat_UdpClose(b->ptServerList->socket);
        delete b->ptServerList;
        b->ptServerList = nullptr;
    }
    // If a newer browser has become the live one, it must stay so when an older one is deleted.
    if (spybrowser_live == b) spybrowser_live = nullptr;
    TaskType_CallBaseHandler(SpyBrowser_Type, QTASK_EVENT_DELETE, task, data);
}

}  // namespace

// --- Parsers ---------------------------------------------------------------------------------------

/*
SpyBrowser_ParseReply: "\key\value" pairs; "queryid" is passed over and
"final" ends the answer. A later value of a key replaces the earlier one;
a pair without its value is left out. Keys and values are cut at 255
characters and a server keeps at most 512 keys.
*/
int32_t SpyBrowser_ParseReply(SpyBrowserServer* server, const uint8_t* bytes, int32_t length) {
    if (length < 1 || bytes[0] != '\\') return 0;
    int32_t at = 1;
    // Reads up to the next backslash, steps over it and returns whether there was one. A word
    // longer than 255 bytes is stored cut, but the position still moves past all of it, so the
    // pairs after it stay in step.
    auto word = [&](std::string* out) {
        const int32_t start = at;
        while (at < length && bytes[at] != '\\') at++;
        out->assign(reinterpret_cast<const char*>(bytes + start), size_t(std::min(at - start, 255)));
        const bool closed = at < length;
        if (closed) at++;
        return closed;
    };
    std::string key;
    std::string value;
    while (at < length) {
        const bool keyClosed = word(&key);
        // Tested before the closing backslash, so an answer that ends in "\final" without one is
        // complete too.
        if (key == "final") return 1;
        if (!keyClosed) break;
        const bool valueClosed = word(&value);
        (void)valueClosed;
        if (key.empty() || key == "queryid") continue;
        // Values are handed out as C strings, where a zero byte inside would hide the rest, so
        // such pairs are left out.
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) continue;
        auto found = std::find_if(server->keys.begin(), server->keys.end(),
                                  [&](const std::pair<std::string, std::string>& p) { return p.first == key; });
        // A known key is replaced even when the list is full; the limit of 512 holds back new keys
        // only.
        if (found != server->keys.end()) {
            found->second = value;
        } else if (server->keys.size() < 512) {
            server->keys.emplace_back(key, value);
        }
    }
    return 0;
}

// Each record is 6 bytes: the IPv4 address, then the port with its high byte first, so 0x1D 0x4C
// is 29 x 256 + 76 = 7500. An incomplete record at the end is ignored.
int32_t SpyBrowser_ParseMasterList(const uint8_t* bytes, int32_t length, std::vector<SpyBrowserServer>* out) {
    out->clear();
    // The end mark has to go before the division, or its 7 bytes would count as a record: two
    // records with the mark are 19 bytes, which would give 3 instead of 2.
    if (length >= 7 && std::memcmp(bytes + length - 7, "\\final\\", 7) == 0) length -= 7;
    const int32_t records = std::min(length / 6, SPYBROWSER_MASTER_MAX_SERVERS);
    for (int32_t i = 0; i < records; i++) {
        const uint8_t* r = bytes + 6 * i;
        const int32_t port = int32_t(r[4]) << 8 | r[5];
        // Port 0 and the all-zero address cannot be asked, so such records are left out.
        if (port == 0) continue;
        const uint8_t zero[4] = {0, 0, 0, 0};
        if (std::memcmp(r, zero, 4) == 0) continue;
        out->push_back(Kit_NewServer(r, port));
    }
    return int32_t(out->size());
}

// --- Operations ------------------------------------------------------------------------------------

SpyBrowser* SpyBrowser_Get() { return spybrowser_live; }

// Takes effect at the next master search. A NULL or empty host goes back to the master named in
// the settings file.
void SpyBrowser_SetMaster(const char* host, int32_t port) {
    spybrowser_masterHost = host != nullptr ? host : "";
    spybrowser_masterPort = port;
}

// Sends a status query to each LAN port and returns at once; the thinks collect the answers.
// Returns 0 when started. The counts and the selection are reset even when the search is refused
// as busy, but the server list is then left alone.
int32_t SpyBrowser_StartLanSearch(SpyBrowser* b) {
    SpyBrowserKit* kit = b->ptServerList;
    Browser_StartReset(b);
    int32_t code = SPYBROWSER_SEARCH_BUSY;
    if (!Kit_IsBusy(kit)) {
        Kit_Halt(kit);
        // A socket that cannot be opened is reported with the same code as a missing master, so
        // the scripts see it as a search error.
        code = Kit_OpenSocket(kit) ? 0 : SPYBROWSER_SEARCH_NO_MASTER;
        if (code == 0) {
            const uint8_t broadcast[4] = {255, 255, 255, 255};
            const uint8_t loopback[4] = {127, 0, 0, 1};
            // A failed listing becomes a count of 0: the sweep still runs, but answers from this
            // machine's own addresses are then not merged with those from 127.0.0.1.
            kit->ownCount = std::max(0, Plat_UdpListIPv4(kit->own, 16));
            for (int32_t port = SPYBROWSER_LAN_FIRST_PORT; port <= SPYBROWSER_LAN_LAST_PORT; port++) {
                Kit_SendStatus(kit, broadcast, port);
                Kit_SendStatus(kit, loopback, port);
            }
            kit->phase = 1;
            kit->phaseStart = Timer_GetTime();
            b->eSearchState = 1;
        }
    }
    NetManager_Log("GameSpy LAN search initated: %d, %s\n", code, code == 0 ? "ok" : code == 4 ? "busy" : "no socket");
    Browser_FinishStart(b, code);
    return code;
}

// Connects to the master, sends the request and leaves the reading to the thinks. The stage is set
// only after the request has gone out, so a failed attempt starts no reading.
int32_t SpyBrowser_StartMasterSearch(SpyBrowser* b) {
    SpyBrowserKit* kit = b->ptServerList;
    Browser_StartReset(b);
    int32_t code = SPYBROWSER_SEARCH_BUSY;
    const char* why = "busy";
    if (!Kit_IsBusy(kit)) {
        Kit_Halt(kit);
        std::string host = spybrowser_masterHost;
        int32_t port = spybrowser_masterPort;
        if (host.empty()) {
            ServerListSettings settings;
            char reason[256];
            ServerListSettings_Load(SERVERLIST_SETTINGS_FILE, &settings, reason, int(sizeof(reason)));
            host = settings.masterHost;
            port = settings.masterPort;
        }
        uint8_t ip[4];
        char dotted[16];
        code = SPYBROWSER_SEARCH_NO_MASTER;
        why = "no master";
        // The order matters: an empty host is never looked up, and the UDP socket is made ready
        // before connecting, since the listed servers will be queried through it.
        if (!host.empty() && Plat_ResolveIPv4(host.c_str(), ip) && Kit_OpenSocket(kit)) {
            std::snprintf(dotted, sizeof(dotted), "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
            kit->tcp = Plat_TcpConnectTimeout(dotted, port, 3000);
            if (kit->tcp != PLAT_SOCKET_NONE) {
                char request[96];
                const int n = std::snprintf(request, sizeof(request), "\\list\\cmp\\gamename\\%s\\final\\",
                                            SERVERLIST_GAME_NAME);
                if (Plat_TcpSend(kit->tcp, request, size_t(n)) == 0) {
                    kit->phase = 2;
                    kit->phaseStart = Timer_GetTime();
                    b->eSearchState = 2;
                    code = 0;
                    why = "ok";
                } else {
                    Kit_CloseMaster(kit);
                }
            }
            // Reached only with an address and a UDP socket, so the failure lies in the connection
            // or the sending; otherwise the text stays "no master".
            if (code != 0) why = "master not reached";
        }
    }
    NetManager_Log("GameSpy Internet search initated: %d, %s\n", code, why);
    Browser_FinishStart(b, code);
    return code;
}

// Adds a server by address, or asks a listed one again, and returns 0 for a port outside 1 to
// 65535, an address that does not resolve or a missing socket. It may be called during a search,
// which then keeps its stage.
int32_t SpyBrowser_AddServer(SpyBrowser* b, const char* address, int32_t port) {
    uint8_t ip[4];
    if (address == nullptr || port < 1 || port > 65535 || !Plat_ResolveIPv4(address, ip)) return 0;
    SpyBrowserKit* kit = b->ptServerList;
    if (!Kit_OpenSocket(kit)) return 0;
    SpyBrowserServer* s = Kit_Find(kit, ip, port);
    if (s == nullptr) {
        kit->servers.push_back(Kit_NewServer(ip, port));
        s = &kit->servers.back();
    }
    s->wanted = 1;
    if (b->eSearchState == 0) b->eSearchState = 3;  // the passes ask it as a listed server
    b->nLastThink = Timer_GetTime() - uint32_t(SPYBROWSER_THINK_MS);
    return 1;
}

// Call it regularly; it returns at once when no search runs or less than SPYBROWSER_THINK_MS has
// passed. The stage changes only when the kit is no longer busy, by at most one step a call.
void SpyBrowser_Think(SpyBrowser* b) {
    if (b == nullptr || b->eSearchState == 0) return;
    const uint32_t now = Timer_GetTime();
    if (int32_t(now - b->nLastThink) <= SPYBROWSER_THINK_MS - 1) return;
    SpyBrowserKit* kit = b->ptServerList;
    Kit_Think(kit);
    b->nLastThink = now;
    if (Kit_IsBusy(kit)) return;
    // A LAN search goes from 1 to 0, as the sweep's answers already hold the details. A master
    // search goes 2, 3, 4, 0: read the list, ask every server, ask those that answered once more,
    // finish. With an empty list the stages simply follow one another.
    switch (b->eSearchState) {
    case 1:
        Browser_Prune(kit);
        b->eSearchState = 0;
        break;
    case 2:
        b->eSearchState = 3;
        Browser_QueryAll(kit, true);
        break;
    case 3:
        b->eSearchState = 4;
        // Pruning comes before the second round, so silent servers are not asked again. That round
        // refreshes the keys, while the ping stays the one measured in the first.
        Browser_Prune(kit);
        Browser_QueryAll(kit, false);
        break;
    default:
        b->eSearchState = 0;
        Browser_Prune(kit);
        break;
    }
}

// Tells whether a search is under way, which includes the moments between two stages when the kit
// itself is idle.
int32_t SpyBrowser_IsBusy(SpyBrowser* b) { return b->eSearchState != 0; }

int32_t SpyBrowser_GetCount(SpyBrowser* b) { return int32_t(b->ptServerList->servers.size()); }

// NULL for an index outside the list, including the -1 that stands for no selection. The pointer
// must not be kept across a think, a sort or a new search.
const SpyBrowserServer* SpyBrowser_GetServer(SpyBrowser* b, int32_t index) {
    if (index < 0 || index >= SpyBrowser_GetCount(b)) return nullptr;
    return &b->ptServerList->servers[size_t(index)];
}

// The text belongs to the server's entry and lasts only while that entry and its keys are
// unchanged.
const char* SpyBrowser_GetText(const SpyBrowserServer* s, const char* key, const char* fallback) {
    for (const auto& pair : s->keys) {
        if (pair.first == key) return pair.second.c_str();
    }
    return fallback;
}

// Reads the number at the start of the value: "12abc" gives 12, while "abc" or a missing key gives
// the fallback.
int32_t SpyBrowser_GetInt(const SpyBrowserServer* s, const char* key, int32_t fallback) {
    const char* text = SpyBrowser_GetText(s, key, nullptr);
    int value = 0;
    return text != nullptr && std::sscanf(text, "%d", &value) == 1 ? int32_t(value) : fallback;
}

/*
SpyBrowser_FillColumns: the column view being filled (the one whose script
runs) gets one row per listed server, in list order, so that a row's index
is the server's. Without such a view only the counts are taken.
*/
void SpyBrowser_FillColumns(SpyBrowser* b) {
    // Read before the view is cleared, so that the test at the end knows whether the player had
    // chosen a server before this refill.
    const int32_t wasSelected = b->nSelected;
    ColumnView* view = ColumnView_GetCurrent();
    ColumnView_Clear(view);
    b->nServersAnswering = 0;
    b->nPlayersOnline = 0;
    for (int32_t i = 0; i < SpyBrowser_GetCount(b); i++) {
        const SpyBrowserServer* s = SpyBrowser_GetServer(b, i);
        char hostname[40], version[16], map[24], teamdamage[32], players[32], ping[16];
        const char* host = Browser_Text(s, "hostname");
        Browser_Cut(host != nullptr ? host : "-", 34, hostname, int32_t(sizeof(hostname)));
        Browser_Cut(SpyBrowser_GetText(s, "gamever", "-"), 7, version, int32_t(sizeof(version)));
        Browser_Cut(SpyBrowser_GetText(s, "mapname", "-"), 19, map, int32_t(sizeof(map)));
        Browser_Cut(SpyBrowser_GetText(s, "teamdamage", "-"), 31, teamdamage, int32_t(sizeof(teamdamage)));
        const int32_t numPlayers = SpyBrowser_GetInt(s, "numplayers", 0);
        const int32_t maxPlayers = SpyBrowser_GetInt(s, "maxplayers", 0);
        if (maxPlayers < 1) {
            std::snprintf(players, sizeof(players), "-");
        } else {
            std::snprintf(players, sizeof(players), "%d/%d", numPlayers, maxPlayers);
        }
        // Keeps the column to four digits and shows a server without a measured ping as "-".
        if (s->ping > 9998) {
            std::snprintf(ping, sizeof(ping), "-");
        } else {
            std::snprintf(ping, sizeof(ping), "%d", s->ping);
        }
        // The order is the order of the view's columns, numbered from 0: dedicated, password, host
        // name, version, map, team damage, players, ping.
        const char* columns[8] = {SpyBrowser_GetInt(s, "dedicated", 0) != 0 ? "D" : "",
                                  SpyBrowser_GetInt(s, "password", 0) != 0 ? "P" : "",
                                  hostname,
                                  version,
                                  map,
                                  teamdamage,
                                  players,
                                  ping};
        if (view != nullptr) {
            const int32_t row = ColumnView_NewRow();
            for (int32_t column = 0; column < 8; column++) ColumnView_AddItem(column, row, 0, columns[column]);
        }
        // Judged by the key itself and not by the text shown, where a missing name already reads
        // "-".
        if (host != nullptr) b->nServersAnswering++;
        b->nPlayersOnline += numPlayers;
    }
    b->nServers = SpyBrowser_GetCount(b);
    // If the view has no selected row, or none was chosen before the refill, both the view and the
    // browser go to -1, so they agree that nothing is selected.
    if (ColumnView_GetSelection(view) < 0 || wasSelected == -1) {
        ColumnView_SetSelection(view, -1);
        b->nSelected = -1;
    }
}

// The method is the index into the table. An unknown one returns 0 and leaves order and selection
// alone. The number of players, team damage and the two flags sort downwards, which puts the set
// flags first.
int32_t SpyBrowser_SortList(SpyBrowser* b, int32_t method) {
    static const struct {
        const char* key;
        bool numeric;
        bool descending;
    } sorts[] = {{"ping", true, false},        {"numplayers", true, true}, {"teamdamage", false, true},
                 {"hostname", false, false},   {"mapname", false, false},  {"gamever", false, false},
                 {"password", true, true},     {"dedicated", true, true}};
    if (method < 0 || method >= int32_t(sizeof(sorts) / sizeof(sorts[0]))) {
        // A script's argument: told and ignored rather than the end of the program.
        NetManager_Log("Bad sort method %d: the list keeps its order\n", method);
        return 0;
    }
    std::vector<SpyBrowserServer>& list = b->ptServerList->servers;
    // Stable, so sorts can be combined: by host name and then by ping leaves servers of equal ping
    // in the order of their names.
    std::stable_sort(list.begin(), list.end(), [&](const SpyBrowserServer& x, const SpyBrowserServer& y) {
        return Browser_Before(x, y, sorts[method].key, sorts[method].numeric, sorts[method].descending);
    });
    // The old index would now name whichever server moved to that place.
    b->nSelected = -1;
    return 1;
}

// 1 only for a listed server whose "gamever" is exactly "0.0". A server that sent no version gets
// the placeholder, which never matches, so it stays disabled until it answers.
int32_t SpyBrowser_IsEnabled(SpyBrowser* b, int32_t index) {
    const SpyBrowserServer* s = SpyBrowser_GetServer(b, index);
    return s != nullptr && s->queryPort != 0 &&
           std::strcmp(SpyBrowser_GetText(s, "gamever", SPYBROWSER_NO_VERSION), "0.0") == 0;
}

// Writes an empty text when the index names no server, and "?" for each value the server did not
// send. Text longer than `size` is cut.
void SpyBrowser_FormatDetails(SpyBrowser* b, int32_t index, char* out, int32_t size) {
    const SpyBrowserServer* s = SpyBrowser_GetServer(b, index);
    if (s == nullptr) {
        if (size > 0) out[0] = '\0';
        return;
    }
    char address[40];
    const int32_t hostPort = SpyBrowser_GetInt(s, "hostport", s->queryPort);
    // Brackets show that the game port is not the port that was queried: with query port 7500 and
    // host port 7600 the address ends in ":[7600]", with both 7500 in ":7500".
    if (hostPort == s->queryPort) {
        std::snprintf(address, sizeof(address), "%d.%d.%d.%d:%d", s->ip[0], s->ip[1], s->ip[2], s->ip[3], s->queryPort);
    } else {
        std::snprintf(address, sizeof(address), "%d.%d.%d.%d:[%d]", s->ip[0], s->ip[1], s->ip[2], s->ip[3], hostPort);
    }
    std::snprintf(out, size_t(size), "roundtime_%s  %s  balance_%s  snipers_%s  spectate_%s  IP_%s",
                  SpyBrowser_GetText(s, "timeleft", "?"), SpyBrowser_GetText(s, "mapstat", "?"),
                  SpyBrowser_GetText(s, "autobalance", "?"), SpyBrowser_GetText(s, "sniper", "?"),
                  SpyBrowser_GetText(s, "specmode", "?"), address);
}

// Needs four numbers with dots between them and a port of at least 1. A host name fails at the
// first number, and so does an empty text.
int32_t SpyBrowser_IsManualSocketValid(const char* portText, const char* addressText) {
    int a = 0, b = 0, c = 0, d = 0, port = 0;
    if (std::sscanf(addressText, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 0;
    if (std::sscanf(portText, "%d", &port) != 1) return 0;
    return port >= 1 ? 1 : 0;
}

// The type is created first, because the handlers are attached to the number it receives. Call it
// before a browser task is made or a script uses these names.
void SpyBrowser_Register() {
    SpyBrowser_Type = TaskType_Create(0, int32_t(sizeof(SpyBrowser)), "SpyBrowser", QTask_GetTypeID());
    TaskType_SetHandler(SpyBrowser_Type, QTASK_EVENT_CREATE, SpyBrowser_CreateHandler);
    TaskType_SetHandlerNoArg(SpyBrowser_Type, QTASK_EVENT_DELETE, SpyBrowser_DeleteHandler);
    for (const BrowserNative& n : spybrowser_natives) Script_RegisterFunction(n.name, n.native, n.args);
    for (const auto& c : spybrowser_constants) Script_RegisterIntConstant(c.name, c.value);
}

void SpyBrowser_Unregister() {
    for (const BrowserNative& n : spybrowser_natives) Script_RemoveSymbol(n.name);
    for (const auto& c : spybrowser_constants) Script_RemoveSymbol(c.name);
    TaskType_DeleteAndClear(&SpyBrowser_Type);
}
