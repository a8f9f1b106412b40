// The server browser: the `SpyBrowser` task under the network manager with
// its server list. A search either sweeps the local network (a padded
// "\status\" to the broadcast address and to 127.0.0.1 on the ports 26001
// to 26011) or fetches the master's list over TCP (the request
// "\list\cmp\gamename\<game>\final\" is answered by six-byte records: four address bytes and the
// port in network order, closed by "\final\"); then every listed server is
// asked for its status, at most 10 at once, twice, and the servers that
// gave no "maxplayers" or never answered are pruned. The menus reach the
// list through the SpyBrowser_ script functions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/qtask.h"

constexpr int32_t SPYBROWSER_SORT_PING = 0;
constexpr int32_t SPYBROWSER_SORT_NUMPLAYERS = 1;
constexpr int32_t SPYBROWSER_SORT_FF = 2;
constexpr int32_t SPYBROWSER_SORT_HOSTNAME = 3;
constexpr int32_t SPYBROWSER_SORT_MAPNAME = 4;
constexpr int32_t SPYBROWSER_SORT_VERSION = 5;
constexpr int32_t SPYBROWSER_SORT_PASSWORD = 6;
constexpr int32_t SPYBROWSER_SORT_DEDICATED = 7;

constexpr int32_t SPYBROWSER_PING_UNKNOWN = 9999;
constexpr int32_t SPYBROWSER_LAN_FIRST_PORT = 26001;
constexpr int32_t SPYBROWSER_LAN_LAST_PORT = 26011;
constexpr int32_t SPYBROWSER_MAX_QUERIES = 10;      // servers asked at once
constexpr int32_t SPYBROWSER_QUERY_BYTES = 1200;    // the padded status query
constexpr int32_t SPYBROWSER_QUERY_TIMEOUT_MS = 2000;
constexpr int32_t SPYBROWSER_LAN_WAIT_MS = 1500;    // replies to the sweep are taken this long
constexpr int32_t SPYBROWSER_MASTER_TIMEOUT_MS = 10000;
constexpr int32_t SPYBROWSER_MASTER_MAX_SERVERS = 4096;
constexpr int32_t SPYBROWSER_SEARCH_BUSY = 4;      // result code: a search was already running
constexpr int32_t SPYBROWSER_SEARCH_NO_MASTER = 1; // no master named, or it cannot be reached

// One listed server and the keys it reported.
struct SpyBrowserServer {
    uint8_t ip[4];
    int32_t queryPort;
    int32_t ping;             // 9999 while unknown
    int32_t state;            // 0 not asked, 1 waiting, 2 answered, 3 no answer
    uint32_t sentAt;
    int32_t wanted;           // a query is to be sent
    std::vector<std::pair<std::string, std::string>> keys;
};

// The list and the network work behind it.
struct SpyBrowserKit;

struct SpyBrowser {
    QTask header;
    SpyBrowserKit* ptServerList;
    int32_t eSearchState;     // 0 idle, 1 local search, 2 master list requested, 3 first pass, 4 second pass
    int32_t nSelected;
    uint32_t nLastThink;
    int32_t nMaxPing;
    int32_t nPlayersOnline;
    int32_t nServers;
    int32_t nServersAnswering;
    int32_t nSearchError;
};

extern uint16_t SpyBrowser_Type;
void SpyBrowser_Register();
void SpyBrowser_Unregister();
SpyBrowser* SpyBrowser_Get();

// Every network-manager run, in single player too.
void SpyBrowser_Think(SpyBrowser* browser);

// The operations behind the script functions (result codes as the kit gives them).
int32_t SpyBrowser_StartLanSearch(SpyBrowser* browser);
int32_t SpyBrowser_StartMasterSearch(SpyBrowser* browser);
// The master the next Internet search asks (an empty host: the one "serverlist.cfg" names).
void SpyBrowser_SetMaster(const char* host, int32_t port);
// Also asks one named server (the tool's --server); 0 when the address is not one.
int32_t SpyBrowser_AddServer(SpyBrowser* browser, const char* address, int32_t port);
void SpyBrowser_FillColumns(SpyBrowser* browser);
// 0 for an unknown method (logged).
int32_t SpyBrowser_SortList(SpyBrowser* browser, int32_t method);
int32_t SpyBrowser_IsEnabled(SpyBrowser* browser, int32_t index);
void SpyBrowser_FormatDetails(SpyBrowser* browser, int32_t index, char* out, int32_t size);
int32_t SpyBrowser_IsManualSocketValid(const char* portText, const char* addressText);
int32_t SpyBrowser_IsBusy(SpyBrowser* browser);
int32_t SpyBrowser_GetCount(SpyBrowser* browser);
const SpyBrowserServer* SpyBrowser_GetServer(SpyBrowser* browser, int32_t index);
// A reported key's value, or the default.
const char* SpyBrowser_GetText(const SpyBrowserServer* server, const char* key, const char* fallback);
int32_t SpyBrowser_GetInt(const SpyBrowserServer* server, const char* key, int32_t fallback);

// Parsers, for the kit and the fuzz entries: one answer datagram's pairs
// into the server's keys (1 when it closed with "\final\"), and a master
// list's records (whole records only; at most SPYBROWSER_MASTER_MAX_SERVERS).
int32_t SpyBrowser_ParseReply(SpyBrowserServer* server, const uint8_t* bytes, int32_t length);
int32_t SpyBrowser_ParseMasterList(const uint8_t* bytes, int32_t length, std::vector<SpyBrowserServer>* out);
