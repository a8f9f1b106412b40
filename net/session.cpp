// Sessions and joining: the session record and list, the server search, the
// join checks, the server's connect answers, starting and stopping a server
// or a client, the local player's creation, the connection checks, idle
// players, leaving and closing.
#include "net/limiter.h"
#include "net/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/flow.h"
#include "core/app.h"
#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "game/gamestate.h"
#include "game/netmission.h"
#include "humans/human.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/bandwidth.h"
#include "net/consoled.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/server.h"
#include "net/serverlist.h"
#include "net/teammanager.h"
#include "platform/window.h"

namespace {

// Waits of the search and of the join, in ms, with their reasons.
constexpr uint32_t SESSION_SEARCH_FIRST_WAIT = 100;   // after a request, before polling
constexpr int32_t SESSION_SEARCH_POLLS = 30;          // polls of 20 ms per round
constexpr uint32_t SESSION_SEARCH_POLL_WAIT = 20;
constexpr uint32_t SESSION_SEARCH_ROUND_WAIT = 3000;  // between rounds and interfaces
constexpr uint32_t SESSION_CLIENT_CHECK_MS = 2000;    // the client's connection check
constexpr int32_t SESSION_WARMUP_MS = 20000;          // a game younger than this uses the long limit
constexpr int32_t SESSION_IDLE_FLOOR_S = 30;          // idle players are kept at least this long
constexpr int32_t SESSION_LEAVE_ROUNDS = 6;           // rounds a leaving client waits for its removal
constexpr uint8_t SESSION_NONE = 255;

struct SessionState {
    NetworkSessionInfo info;
    uint8_t infoBytes[NETSESSION_INFO_BYTES];
    NetworkSessionEntry list[NETSESSION_MAX_SESSIONS];
    int32_t count;
    int32_t selected;
    int32_t gameStarted;
    int32_t noDataWarnings;
    int32_t connectStart;      // application ms, -1 none
    int32_t lastServerSequence;
    int32_t requestNumber;
    int32_t requestNumber2;
    char leaveText[256];
    bool restarted[NETWORK_ID_SLOTS];  // players whose address asked to connect again, dropped at the next step
    NetAddress restartedFrom[NETWORK_ID_SLOTS];
};
SessionState session;

int32_t Session_Since(uint32_t now, uint32_t earlier) { return Timer_Diff(now, earlier); }

// A text into a fixed field: at most width - 1 characters, the rest zero.
void Session_PutText(uint8_t* out, int32_t width, const char* text) {
    const size_t n = strnlen(text, size_t(width - 1));
    std::memcpy(out, text, n);
}

// A fixed field into a text that always ends within the width.
void Session_GetText(const uint8_t* in, int32_t width, char* out) {
    std::memcpy(out, in, size_t(width));
    out[width - 1] = '\0';
}

void Session_FormatPeer(const NetAddress* a, char* text, size_t size) {
    std::snprintf(text, size, "[%u.%u.%u.%u:%d]", a->ip[0], a->ip[1], a->ip[2], a->ip[3], Plat_UdpGetPort(a));
}

NetManager* Session_Manager() { return NetManager_Get(); }

// Strict dotted IPv4: four numbers 0..255 and nothing else.
bool Session_ParseAddress(const char* text, uint8_t ip[4]) {
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        int value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (++digits > 3 || value > 255) {
                return false;
            }
            p++;
        }
        ip[i] = uint8_t(value);
        if (i < 3) {
            if (*p != '.') {
                return false;
            }
            p++;
        }
    }
    return *p == '\0';
}

// The team a new local player asks for: the team manager's choice of no preference.
int32_t Session_ChooseTeam() { return TeamManager_ChooseTeam(-1); }

// The DEPL of a player with a reason, as it goes on the wire (code first).
void Session_BuildDestroy(int32_t id, int32_t reason, uint8_t out[NETMSG_DEPL_BYTES]) {
    const NetDestroyPlayerMessage m{NetManager_GetNetTime(), id, uint8_t(reason)};
    NetDestroyPlayer_Write(&m, out);
}

// A new player's CRPL from its creation data: dead, new, no weapons.
void Session_BuildCreate(const NetworkClientCreateData* data, uint8_t out[NETMSG_CRPL_BYTES]) {
    NetCreatePlayerMessage m;
    NetCreatePlayer_FromCreateData(data, NetManager_GetNetTime(), &m);
    NetCreatePlayer_Write(&m, out);
}

/*
Session_ServerRemovePlayer: the server removes a player by handing itself
the DEPL (as from id 0, guaranteed), so that its own DEPL handler forwards it
to everybody and deletes the record, in order with what it already holds.
*/
void Session_ServerRemovePlayer(int32_t id, int32_t reason) {
    uint8_t message[NETMESSAGE_PREFIX_BYTES + NETMSG_DEPL_BYTES] = {};
    Byte_WriteU32LE(message, 0);
    Byte_WriteU32LE(message + 4, uint32_t(-1));
    Session_BuildDestroy(id, reason, message + NETMESSAGE_PREFIX_BYTES);
    NetManager_ReceiveGameMessage(message, int32_t(sizeof(message)), 0, 1);
}

// Deletes the manager's children of one type (the server's companion tasks).
void Session_DeleteChildrenOfType(QTask* manager, uint16_t type) {
    if (manager == nullptr || type >= QTASK_MAX_TYPES || !TaskType_IsDefined(type)) {
        return;
    }
    QTask* child = Task_GetFirstChild(manager);
    while (child != nullptr) {
        QTask* next = Task_GetNextSibling(child);
        if (child->type == type) {
            Task_Delete(child);
        }
        child = next;
    }
}

// The first body of the team with skin 1, and the team's base name.
void Session_ModelName(int32_t team, NetworkClientCreateData* data) {
    NetManager_FormatModelName(1, 0, data->model, team);
    std::snprintf(data->teamBaseName, sizeof(data->teamBaseName), "%s", NetManager_TeamBaseName(team == 1 ? 1 : 0));
}

/*
Session_FormatText: a language text with its argument. A text missing from
the language files shows as its key and the argument, since formatting
would take the key's own "/x" pairs for placeholders.
*/
void Session_FormatText(const char* key, const char* argument, char* out, int size) {
    if (Language_FindText(key) == nullptr) {
        std::snprintf(out, size_t(size), argument[0] != '\0' ? "%s %s" : "%s", key, argument);
        return;
    }
    Language_FormatText(key, out, size, argument, "", nullptr);
}

// Leaves the session with a text shown and logged as a status message.
void Session_Leave(const char* text) {
    std::snprintf(session.leaveText, sizeof(session.leaveText), "%s", text);
    NetManager_Log("NetManager: Leaving the session: %s\n", text);
    StatusScreen_AddLoggedMessage(text, 0);
    LeaveGame();
    NetManager_Quit();
}

// The password a joining client sends: the one given for this session, else the configured one.
const char* Session_JoinPassword() {
    const char* given = NetworkConfig_GetSessionPassword();
    return given[0] != '\0' ? given : NetworkConfig_GetJoinPassword();
}

// Players a server holds: the transport's client ids and its own local player.
int32_t Session_ServerPlayers() {
    int32_t players = 0;
    for (int32_t id = 1; id <= NETWORK_MAX_ID; id++) {
        players += Network_FindIDItem(id) != nullptr || NetManager_FindClient(id) != nullptr;
    }
    return players + (NetManager_FindClient(0) != nullptr);
}

}  // namespace

// --- The record ------------------------------------------------------------------------------

void NetworkSessionInfo_Clear(NetworkSessionInfo* info) {
    std::memset(info, 0, sizeof(*info));
    std::snprintf(info->version, sizeof(info->version), "%s", NETSESSION_VERSION);
    info->currentObjective = SESSION_NONE;
    info->teamScore[0] = info->teamScore[1] = SESSION_NONE;
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        info->objectiveResult[i] = SESSION_NONE;
        info->objectiveTime[i] = -1;
    }
    info->missionField = -1;
    info->missionStartTime = -1;
    info->missionEndTime = -1;
    info->spawnAreaId = -1;
}

// The record's single-byte and 32-bit fields with their wire offsets: one
// table for the writer and the reader (texts and the objective arrays apart).
struct SessionByteField {
    int32_t offset;
    uint8_t NetworkSessionInfo::*member;
};
struct SessionWordField {
    int32_t offset;
    int32_t NetworkSessionInfo::*member;
};
constexpr SessionByteField session_byteFields[] = {
    {NETSESSION_OFS_PASSWORD, &NetworkSessionInfo::passwordFlag},
    {NETSESSION_OFS_PLAYERS, &NetworkSessionInfo::players},
    {NETSESSION_OFS_MAXPLAYERS, &NetworkSessionInfo::maxPlayers},
    {NETSESSION_OFS_OBJECTIVE, &NetworkSessionInfo::currentObjective},
    {NETSESSION_OFS_JOINING, &NetworkSessionInfo::joining},
    {NETSESSION_OFS_ROUND, &NetworkSessionInfo::roundNumber},
    {NETSESSION_OFS_ROUNDLIMIT, &NetworkSessionInfo::roundLimit},
    {NETSESSION_OFS_SCORELIMIT, &NetworkSessionInfo::teamScoreLimit},
    {NETSESSION_OFS_MEDIPACKSALE, &NetworkSessionInfo::medipackSale},
    {NETSESSION_OFS_TEAMDAMAGE, &NetworkSessionInfo::teamDamage},
    {NETSESSION_OFS_AUTOBALANCE, &NetworkSessionInfo::autoBalance},
    {NETSESSION_OFS_FORCEFIRSTSPEC, &NetworkSessionInfo::forceFirstSpec},
    {NETSESSION_OFS_SNIPERRIFLES, &NetworkSessionInfo::allowSniperRifles},
};
constexpr SessionWordField session_wordFields[] = {
    {NETSESSION_OFS_MAPID, &NetworkSessionInfo::mapId},
    {NETSESSION_OFS_MISSIONFIELD, &NetworkSessionInfo::missionField},
    {NETSESSION_OFS_MISSIONSTART, &NetworkSessionInfo::missionStartTime},
    {NETSESSION_OFS_OBJTIME, &NetworkSessionInfo::objectiveTimeSetting},
    {NETSESSION_OFS_MISSIONEND, &NetworkSessionInfo::missionEndTime},
    {NETSESSION_OFS_WARMUP, &NetworkSessionInfo::warmup},
    {NETSESSION_OFS_MAPEND, &NetworkSessionInfo::mapEndTime},
    {NETSESSION_OFS_TIMELIMIT, &NetworkSessionInfo::timeLimit},
    {NETSESSION_OFS_SPAWNAREA, &NetworkSessionInfo::spawnAreaId},
    {NETSESSION_OFS_SPAWNTIMER, &NetworkSessionInfo::spawnTimer},
    {NETSESSION_OFS_SPAWNCOST, &NetworkSessionInfo::spawnCost},
    {NETSESSION_OFS_SPECMODE, &NetworkSessionInfo::specMode},
    {NETSESSION_OFS_SERVERTIME, &NetworkSessionInfo::serverTime},
    {NETSESSION_OFS_AUTOKICK, &NetworkSessionInfo::autoKick},
    {NETSESSION_OFS_BOMBREPOSTIME, &NetworkSessionInfo::bombReposTime},
    {NETSESSION_OFS_SPAWNSAFETIMER, &NetworkSessionInfo::spawnSafeTimer},
};

void NetworkSessionInfo_Write(const NetworkSessionInfo* in, uint8_t out[NETSESSION_INFO_BYTES]) {
    std::memset(out, 0, NETSESSION_INFO_BYTES);
    Session_PutText(out + NETSESSION_OFS_NAME, NETSESSION_NAME_SIZE, in->serverName);
    Session_PutText(out + NETSESSION_OFS_VERSION, NETSESSION_VERSION_SIZE, in->version);
    for (const SessionByteField& field : session_byteFields) {
        out[field.offset] = in->*field.member;
    }
    for (const SessionWordField& field : session_wordFields) {
        Byte_WriteU32LE(out + field.offset, uint32_t(in->*field.member));
    }
    out[NETSESSION_OFS_SCORES] = in->teamScore[0];
    out[NETSESSION_OFS_SCORES + 1] = in->teamScore[1];
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        out[NETSESSION_OFS_RESULTS + i] = in->objectiveResult[i];
        Byte_WriteU32LE(out + NETSESSION_OFS_TIMES + 4 * i, uint32_t(in->objectiveTime[i]));
    }
}

bool NetworkSessionInfo_Read(const uint8_t* b, int32_t size, NetworkSessionInfo* info) {
    if (b == nullptr || size < NETSESSION_INFO_BYTES) {
        return false;
    }
    NetworkSessionInfo r{};
    Session_GetText(b + NETSESSION_OFS_NAME, NETSESSION_NAME_SIZE, r.serverName);
    Session_GetText(b + NETSESSION_OFS_VERSION, NETSESSION_VERSION_SIZE, r.version);
    // A server's texts are shown, printed and logged: no control bytes.
    Net_CleanText(r.serverName);
    Net_CleanText(r.version);
    for (const SessionByteField& field : session_byteFields) {
        r.*field.member = b[field.offset];
    }
    for (const SessionWordField& field : session_wordFields) {
        r.*field.member = int32_t(Byte_ReadU32LE(b + field.offset));
    }
    r.teamScore[0] = b[NETSESSION_OFS_SCORES];
    r.teamScore[1] = b[NETSESSION_OFS_SCORES + 1];
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        r.objectiveResult[i] = b[NETSESSION_OFS_RESULTS + i];
        r.objectiveTime[i] = int32_t(Byte_ReadU32LE(b + NETSESSION_OFS_TIMES + 4 * i));
    }
    *info = r;
    return true;
}

// --- The embedded record and the list -------------------------------------------------------

NetworkSessionInfo* NetManager_GetSessionInfo() { return &session.info; }
const uint8_t* NetManager_GetSessionInfoBytes() { return session.infoBytes; }

int32_t NetManager_GetSessionCount() { return session.count; }

const NetworkSessionEntry* NetManager_GetSession(int32_t index) {
    return index >= 0 && index < session.count ? &session.list[index] : nullptr;
}

int32_t NetManager_GetSelectedSession() { return session.selected; }

void NetManager_SelectSession(int32_t index) { session.selected = index >= 0 && index < session.count ? index : -1; }

void NetManager_ClearSessions() {
    session.count = 0;
    session.selected = -1;
}

int NetManager_AddSessionReply(const NetAddress* source, const uint8_t* payload, int32_t length) {
    if (session.count >= NETSESSION_MAX_SESSIONS) {
        return 0;
    }
    NetworkSessionEntry& entry = session.list[session.count];
    entry.address = *source;
    if (payload != nullptr && length >= 2 + NETSESSION_INFO_BYTES &&
        Byte_ReadU16LE(payload) == uint16_t(NETSESSION_INFO_BYTES)) {
        NetworkSessionInfo_Read(payload + 2, length - 2, &entry.info);
    } else {
        NetManager_Log("Incompatible initial data size. Setting remote version to 'no version'\n");
        NetworkSessionInfo_Clear(&entry.info);
        std::snprintf(entry.info.version, sizeof(entry.info.version), "%s", NETSESSION_NO_VERSION);
    }
    session.count++;
    return 1;
}

// The search's handler: each server-info reply becomes a list entry.
static int NetManager_SearchHandler(void*, int event, NetworkPacketInfo* info) {
    if (event == NETWORKMESSAGE_CLIENT_SERVERINFO) {
        NetManager_AddSessionReply(&info->source, info->payload, info->payloadLength);
    }
    return 0;
}

int NetManager_IsSessionSelected() { return session.selected >= 0 && session.selected < session.count; }

static const NetworkSessionInfo* NetManager_SelectedInfo() {
    return NetManager_IsSessionSelected() ? &session.list[session.selected].info : nullptr;
}

int32_t NetManager_GetSelectedSessionMapID(int32_t index) {
    const NetworkSessionEntry* entry = NetManager_GetSession(index);
    return entry != nullptr ? entry->info.mapId : -1;
}

int NetManager_GetSessionMapID() {
    const NetworkSessionInfo* selected = NetManager_SelectedInfo();
    return selected != nullptr ? selected->mapId : session.info.mapId;
}

const char* NetManager_GetSessionVersion() {
    const NetworkSessionInfo* selected = NetManager_SelectedInfo();
    return selected != nullptr ? selected->version : "";
}

// --- Search -----------------------------------------------------------------------------------

/*
NetManager_FindSession: asks the server at address:port for its record on
each local interface in turn, in rounds (request, 100 ms, up to 30 polls of
20 ms, 3000 ms) until a reply or the time-out. The time spent stays out of
the flow's step schedule. A quit signal ends the wait early.
*/
int NetManager_FindSession(const char* address, int port, int timeoutMs) {
    uint8_t ip[4];
    if (!Session_ParseAddress(address, ip) || port <= 0 || port > 65535) {
        NetManager_Log("NetManager_FindSession: Bad server address '%s:%d'\n", address != nullptr ? address : "",
                       port);
        NetManager_ClearSessions();
        return 0;
    }
    NetManager_Log("Requesting %s:%d for server info...\n", address, port);
    NetManager_ClearSessions();
    Flow_SuspendTiming();
    const NetworkInterfaceList* interfaces = Network_GetInterfaceList();
    const int32_t clientPort = NetworkConfig_Get()->clientPort;
    bool answered = false;
    for (int32_t i = 0; interfaces != nullptr && i < interfaces->count && !answered && !Plat_QuitRequested(); i++) {
        const NetworkInterface& entry = interfaces->entries[i];
        if (entry.family != 2) {
            NetManager_Log("NetManager_FindSession: Socket of unknown type\n");
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", entry.address[0], entry.address[1], entry.address[2],
                      entry.address[3]);
        NetManager_Log("Trying local network interface [%d]: %s...\n", i, text);
        NetworkContext* search = Network_FindServer(i, NetManager_SearchHandler, ip, port, clientPort);
        if (search == nullptr) {
            continue;
        }
        const uint32_t start = Flow_GetTime();
        while (!answered && Session_Since(Flow_GetTime(), start) < timeoutMs && !Plat_QuitRequested()) {
            Network_SendServerInfoRequest(search);
            Flow_Sleep(SESSION_SEARCH_FIRST_WAIT);
            for (int32_t poll = 0; poll < SESSION_SEARCH_POLLS && !answered; poll++) {
                answered = Network_RunEnumeration(search) != 0;
                if (!answered) {
                    Flow_Sleep(SESSION_SEARCH_POLL_WAIT);
                }
            }
            if (!answered) {
                Flow_Sleep(SESSION_SEARCH_ROUND_WAIT);
            }
        }
        Network_StopEnumeration(search);
        if (!answered) {
            NetManager_Log("Giving up on interface, closing socket\n");
            Network_CloseUDPSocket();
            if (i + 1 < interfaces->count) {
                Flow_Sleep(SESSION_SEARCH_ROUND_WAIT);
            }
        }
    }
    NetManager_Log(answered ? "Client got response from server\n" : "Client got no response from server\n");
    Flow_ResumeTiming();
    NetManager_SelectSession(0);
    return answered ? 1 : 0;
}

// --- Checks on the selected session ----------------------------------------------------------

int NetManager_CheckSessionRoom() {
    const NetworkSessionInfo* s = NetManager_SelectedInfo();
    if (s == nullptr) {
        return 0;
    }
    if (int32_t(s->joining) + int32_t(s->players) < int32_t(s->maxPlayers)) {
        return 1;
    }
    NetManager_Log("Server full:(%d+%d/%d)\n", s->joining, s->players, s->maxPlayers);
    return 0;
}

int NetManager_IsSessionPasswordFree() {
    const NetworkSessionInfo* s = NetManager_SelectedInfo();
    return s != nullptr && s->passwordFlag == 0;
}

int NetManager_IsSessionVersionCompatible() {
    const NetworkSessionInfo* s = NetManager_SelectedInfo();
    if (s != nullptr && std::strncmp(s->version, NETSESSION_VERSION, NETSESSION_VERSION_SIZE) == 0) {
        NetManager_Log("Compatible versions: '%s'\n", s->version);
        return 1;
    }
    NetManager_Log("Incompatible versions. Local '%s'. Server '%s'\n", NETSESSION_VERSION,
                   s != nullptr ? s->version : "");
    return 0;
}

// --- The server's record ---------------------------------------------------------------------

int NetManager_GetServerPort() { return App_GetPort() > 0 ? App_GetPort() : NetworkConfig_Get()->serverPort; }

/*
NetManager_InitServerMap: the server plays the first map of the active map
cycle, or the mission it was started with; the map control takes its limits
from the configuration.
*/
void NetManager_InitServerMap() {
    session.info.mapId = NetManager_GetActiveMapCount() > 0 ? NetManager_GetActiveMapID(0) : Game_GetMissionID();
    NetManager_UpdateServerInfo();
    MapControl_SetLimits();
    MapControl_WriteSettings(&session.info);
    NetworkSessionInfo_Write(&session.info, session.infoBytes);
}

/*
NetManager_UpdateServerInfo: on a server, fills the embedded record from the
configuration and the running game; on every machine, refreshes the bytes
the transport answers with.
*/
void NetManager_UpdateServerInfo() {
    NetManager* manager = Session_Manager();
    if (manager != nullptr && manager->clientConnection == nullptr) {
        NetworkSessionInfo& s = session.info;
        const NetworkConfig* config = NetworkConfig_Get();
        std::snprintf(s.serverName, sizeof(s.serverName), "%s", config->serverName);
        std::snprintf(s.version, sizeof(s.version), "%s", NETSESSION_VERSION);
        s.passwordFlag = config->joinPassword[0] != '\0';
        s.players = uint8_t(std::clamp(NetManager_CountClients(), 0, 255));
        s.maxPlayers = uint8_t(std::clamp(config->maxPlayers, 0, 255));
        s.joining = uint8_t(std::clamp(Network_GetLoadQueueCount(), 0, 255));
        // The scores start at 0 with each map; the team manager keeps them once it exists.
        s.teamScore[0] = s.teamScore[1] = session.gameStarted ? 0 : SESSION_NONE;
        // A player who joins takes the current objective from this record: the
        // mission's own while a game runs, whatever was announced before.
        s.currentObjective = session.gameStarted
                                 ? uint8_t(std::clamp(NetMission_GetCurrentObjective(), 0, int32_t(SESSION_NONE) - 1))
                                 : SESSION_NONE;
        s.objectiveTimeSetting = config->objectiveTime;
        s.warmup = config->warmup;
        s.spawnTimer = config->spawnTimer;
        s.spawnCost = config->spawnCost;
        s.medipackSale = 1;
        s.teamDamage = uint8_t(config->teamDamage);
        s.autoBalance = uint8_t(config->autoBalance);
        s.specMode = config->spectateMode;
        s.serverTime = int32_t(Timer_GetTime());
        s.autoKick = config->autoKick;
        s.bombReposTime = config->bombReposTime;
        s.forceFirstSpec = uint8_t(config->forceFirstSpec);
        s.spawnSafeTimer = config->spawnSafeTime;
        s.allowSniperRifles = uint8_t(config->allowSniperRifles);
        MapControl_WriteSettings(&s);
    }
    NetworkSessionInfo_Write(&session.info, session.infoBytes);
}

int NetManager_IsServerFull() {
    return Session_ServerPlayers() + Network_GetLoadQueueCount() >= NetworkConfig_Get()->maxPlayers;
}

void NetManager_SetMaxPlayers(int32_t count) {
    NetworkConfig_Get()->maxPlayers = count;
    session.info.maxPlayers = uint8_t(std::clamp(count, 0, 255));
}

// --- The server's answer to a connect request -------------------------------------------------

int NetManager_IsPasswordCorrect(const uint8_t field[NETSESSION_PASSWORD_BYTES]) {
    const char* password = NetworkConfig_GetJoinPassword();
    if (password[0] == '\0') {
        return 1;
    }
    uint8_t expected[NETSESSION_PASSWORD_BYTES] = {};
    std::memcpy(expected, password, strnlen(password, NETSESSION_PASSWORD_BYTES));
    // Every byte is compared whatever the earlier ones gave: the time taken says nothing.
    uint32_t difference = 0;
    for (int32_t i = 0; i < NETSESSION_PASSWORD_BYTES; i++) {
        difference |= uint32_t(expected[i] ^ field[i]);
    }
    const int correct = difference == 0;
    NetManager_Log(correct ? "IsPasswordCorrect: Identical: OK\n" : "IsPasswordCorrect: Incorrect: FAILED\n");
    return correct;
}

// An id whose holder left meanwhile (and perhaps went to a newcomer at
// another address) is no longer the restarted player's: its mark lapses.
int32_t NetManager_TakeRestartedPlayer() {
    for (int32_t id = 1; id < NETWORK_ID_SLOTS; id++) {
        if (session.restarted[id]) {
            session.restarted[id] = false;
            const NetworkIDItem* item = Network_FindIDItem(id);
            if (item != nullptr && Network_SameAddress(&item->address, &session.restartedFrom[id])) {
                return id;
            }
        }
    }
    return -1;
}

static int NetManager_IsSocketInUse(const NetAddress* source) {
    for (NetworkClient* client = NetManager_NextClient(nullptr); client != nullptr;
         client = NetManager_NextClient(client)) {
        const NetworkIDItem* item = client->id != 0 ? Network_FindIDItem(client->id) : nullptr;
        if (item != nullptr && Network_SameAddress(&item->address, source)) {
            NetManager_Log("NetManager_IsSocketInUse: Client[%d] already using the input socket\n", client->id);
            return 1;
        }
    }
    return 0;
}

int NetManager_AnswerConnect(const NetAddress* source, const uint8_t* payload, int32_t length) {
    char peer[32];
    Session_FormatPeer(source, peer, sizeof(peer));
    if (const NetworkIDItem* known = Network_FindIDItemByAddress(source)) {
        // A running client never asks to connect again once its player is
        // announced: the game at this address restarted (after a crash, on
        // the same port) and its transport starts from nothing, so the old
        // id's numbers would never match. The old player goes at the
        // server's next step and this request gets no answer; the client's
        // next one joins as a new player.
        if (known->id > 0 && known->id <= NETWORK_MAX_ID && NetManager_FindClient(known->id) != nullptr) {
            if (!session.restarted[known->id]) {
                NetManager_Log("Connection from %s again: its player [%d] restarted its game and is removed\n", peer,
                               known->id);
                session.restarted[known->id] = true;
                session.restartedFrom[known->id] = *source;
            }
            return NETWORKCONNECTIONRESPONSE_NONE;
        }
        NetManager_Log("Connection already set up for %s\n", peer);
        return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
    }
    const char* key = "mp/access_granted";
    int code = NETWORKCONNECTIONRESPONSE_SUCCESS;
    const int32_t mapId = payload != nullptr && length >= 4 ? int32_t(Byte_ReadU32LE(payload)) : -1;
    uint8_t password[NETSESSION_PASSWORD_BYTES] = {};
    if (payload != nullptr && length > 4) {
        std::memcpy(password, payload + 4, size_t(std::min<int32_t>(length - 4, NETSESSION_PASSWORD_BYTES)));
    }
    if (NetManager_IsSocketInUse(source)) {
        key = "mp/access_IN_USE";
        code = NETWORKCONNECTIONRESPONSE_SOCKETBUSY;
    } else if (!NetManager_IsPasswordCorrect(password)) {
        key = "mp/access_password";
        code = NETWORKCONNECTIONRESPONSE_PASSWORD;
    } else if (Network_IsBanned(source->ip)) {
        key = "mp/access_banned";
        code = NETWORKCONNECTIONRESPONSE_BANNED;
    } else if (Session_ServerPlayers() >= NetworkConfig_Get()->maxPlayers) {
        key = "mp/access_full";
        code = NETWORKCONNECTIONRESPONSE_SERVERFULL;
    } else if (mapId != session.info.mapId) {
        NetManager_Log("IsClientMapCorrect: Client %d Server %d\n", mapId, session.info.mapId);
        key = "mp/access_wrongmap";
        code = NETWORKCONNECTIONRESPONSE_WRONG_MAP;
    }
    char text[256];
    Session_FormatText(key, peer, text, int(sizeof(text)));
    StatusScreen_AddChatLine(text, 5);
    return code;
}

int NetManager_ServerConnectionHandler(void*, int event, NetworkPacketInfo* info) {
    switch (event) {
    case NETWORKMESSAGE_SERVER_CLIENTCONNECT:
        return NetManager_AnswerConnect(&info->source, info->payload, info->payloadLength);
    case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST:
        return 1;
    case NETWORKMESSAGE_DATA:
        NetManager_ReceiveGameMessage(info->payload, info->payloadLength, info->peerId, 0);
        return 0;
    case NETWORKMESSAGE_GUARANTEEDDATA:
        // A full hold would drop a message the transport then acknowledges: it waits for a resend instead.
        if (NetManager_IsReceiveBufferFull()) return NETWORK_DELIVERY_LATER;
        NetManager_ReceiveGameMessage(info->payload, info->payloadLength, info->peerId, 1);
        return 0;
    default:
        return 0;
    }
}

// --- The client's side of the connection ------------------------------------------------------

/*
NetManager_CreateLocalClient: the joining client's own player from the
connect answer: a new player of the chosen team with the configured name
and bandwidth, announced to the server with CRPL.
*/
static void NetManager_CreateLocalClient(int32_t id) {
    const NetworkConfig* config = NetworkConfig_Get();
    const int32_t team = Session_ChooseTeam();
    NetManager_SetLocalClientID(id);
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, id, 1);
    data.team = team;
    data.bandwidth = config->bandwidth;
    std::snprintf(data.name, sizeof(data.name), "%s", NetworkConfig_GetPlayerName());
    Session_ModelName(team, &data);
    NetworkClient* client = NetworkClient_Create(nullptr, &data);
    if (client == nullptr) {
        NetManager_Log("Could not create local client\n");
        return;
    }
    if (session.info.players < 255) {
        session.info.players++;
    }
    NetManager_SetLocalBandwidth(config->bandwidth);
    NetManager_RememberTeam(&client->header);
    NetManager_Log("Local client [%d] has been created\n", id);

    uint8_t bytes[NETMSG_CRPL_BYTES];
    Session_BuildCreate(&data, bytes);
    NetManager_SendMessage(bytes, NETMSG_CRPL_BYTES, id, 0, NETMESSAGE_GUARANTEED);
}

int NetManager_ClientHandler(void*, int event, NetworkPacketInfo* info) {
    switch (event) {
    case NETWORKMESSAGE_CLIENT_CONNECTIONSUCCEEDED: {
        const int32_t existing = NetManager_GetLocalClientID(nullptr);
        if (existing != -1) {
            NetManager_Log("NetManager: Received client connect success, but is already connected[%d]\n", existing);
            return 0;
        }
        if (info->payloadLength < NETPACKET_RESPONSE_SIZE) {
            return 0;
        }
        NetManager_SyncToServerTime(int32_t(Byte_ReadU32LE(info->payload + 4)));
        NetManager_CreateLocalClient(int32_t(Byte_ReadU32LE(info->payload + 8)));
        return 0;
    }
    case NETWORKMESSAGE_CLIENT_CONNECTIONFAILED:
        NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_CONNECTIONFAILED\n");
        return 0;
    case NETWORKMESSAGE_CLIENT_SERVERINFO:
        NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_SERVERINFO\n");
        return 0;
    case NETWORKMESSAGE_LOSTCONNECTION:
        NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_LOSTCONNECTION\n");
        return 0;
    case NETWORKMESSAGE_DATA:
    case NETWORKMESSAGE_GUARANTEEDDATA:
        if (event == NETWORKMESSAGE_GUARANTEEDDATA && NetManager_IsReceiveBufferFull()) {
            return NETWORK_DELIVERY_LATER;
        }
        if (NetManager_GetLocalClientID(nullptr) != -1) {
            NetManager_ReceiveGameMessage(info->payload, info->payloadLength, info->peerId,
                                          event == NETWORKMESSAGE_GUARANTEEDDATA);
        }
        return 0;
    default:
        NetManager_Log("NetManager_ClientHandler(): Unknown type\n");
        return 0;
    }
}

// --- Starting -------------------------------------------------------------------------------

/*
NetManager_StartServer: binds the chosen adapter (the configured one when
there are two or more, the last one when the configured index is out of
range), answers server-info requests with the embedded record, and starts
the id pool.
*/
void NetManager_StartServer(int port) {
    NetManager* manager = Session_Manager();
    if (manager == nullptr) {
        return;
    }
    const NetworkInterfaceList* interfaces = Network_GetInterfaceList();
    const int32_t count = interfaces != nullptr ? interfaces->count : 0;
    int32_t chosen = 0;
    if (count >= 2) {
        chosen = NetworkConfig_Get()->serverInterface;
        NetManager_Log("Server: Reading interface from config: [%d]\n", chosen);
        if (chosen < 0 || chosen >= count) {
            NetManager_Log("Server: Config'd interface not found. Using last interface in list\n");
            chosen = count - 1;
        }
    }
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* a = interfaces->entries[i].address;
        char text[32];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        NetManager_Log(i == chosen ? "Server: Using adapter [%d] : %s\n" : "Server: Not using adapter [%d] : %s\n", i,
                       text);
    }
    NetManager_UpdateServerInfo();
    NetworkServerStart start{chosen, port, session.infoBytes, NETSESSION_INFO_BYTES};
    NetworkContext* context = Network_StartServer(&start, NetManager_ServerConnectionHandler, nullptr);
    if (context == nullptr) {
        NetManager_SetConnections(nullptr, nullptr);
        session.connectStart = -1;
        return;
    }
    NetManager_SetConnections(context, nullptr);
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    const NetworkConfig* config = NetworkConfig_Get();
    session.info.objectiveTimeSetting = config->objectiveTime;
    session.info.warmup = config->warmup;
    if (NetworkServer_Type < QTASK_MAX_TYPES && TaskType_IsDefined(NetworkServer_Type)) {
        Task_Create(NetworkServer_Type, &manager->header, nullptr);
    }
    Server_InitIDPool();
    session.connectStart = int32_t(Flow_GetTime());
}

void NetManager_StartClient() {
    const NetworkSessionEntry* entry = NetManager_GetSession(session.selected);
    NetworkContext* context =
        entry != nullptr ? Network_StartClient(&entry->address, NetManager_ClientHandler, nullptr) : nullptr;
    if (context == nullptr) {
        NetManager_SetConnections(nullptr, nullptr);
        return;
    }
    // The joined server's record until INIT brings it up to date.
    session.info = entry->info;
    NetworkSessionInfo_Write(&session.info, session.infoBytes);
    NetManager_SetConnections(nullptr, context);
    NetManager_SetServer(0);
    NetManager_NoteReceive(-1);
    session.connectStart = int32_t(Flow_GetTime());
}

void NetManager_ResetClientState() {
    NetClock_ResetClientState();
    session.selected = -1;
    session.noDataWarnings = 0;
}

void NetManager_ClearPending() {
    NetManager* manager = Session_Manager();
    if (manager != nullptr) {
        manager->spectatedClientID = -1;
    }
    session.requestNumber = 0;
    session.requestNumber2 = 0;
}

int32_t NetManager_NextRequestNumber() { return session.requestNumber++; }
int32_t NetManager_NextRequestNumber2() { return session.requestNumber2++; }
void NetManager_SetRequestNumber(int32_t value) { session.requestNumber2 = value; }

int NetManager_IsConnectionUp() { return NetManager_HasConnection(nullptr); }
int32_t NetManager_GetSpawnTimer() { return session.info.spawnTimer; }
int32_t NetManager_GetSpawnCost() { return session.info.spawnCost; }

/*
NetManager_CreateLocalServerPlayer: a listen server's own player (id 0);
a dedicated server has none.
*/
void NetManager_CreateLocalServerPlayer() {
    // The server checks every purchase against its own list, with or without a player of its own.
    Netshop_Fill(1);
    if (App_IsDedicated()) {
        return;
    }
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, 0, 1);
    data.team = Session_ChooseTeam();
    data.bandwidth = 0;
    std::snprintf(data.name, sizeof(data.name), "%s", NetworkConfig_GetPlayerName());
    Session_ModelName(data.team, &data);
    if (NetworkClient_Create(nullptr, &data) != nullptr && session.info.players < 255) {
        session.info.players++;
    }
    NetManager_SetLocalBandwidth(0);
}

void NetManager_SetGameStarted(int flag) {
    session.gameStarted = flag != 0;
    NetManager* manager = Session_Manager();
    if (flag) {
        if (manager != nullptr) {
            manager->gameStartTime = Flow_GetTime();
        }
        NetManager_SetLocalBandwidth(NetworkConfig_Get()->bandwidth);
        NetManager_Log("GameStarted true\n");
    } else {
        NetManager_Log("GameStarted false\n");
    }
}

int NetManager_IsGameStarted() { return session.gameStarted; }

void NetManager_ResetReceiveTimes() {
    NetManager_NoteReceive(-1);
    NetManager* manager = Session_Manager();
    if (manager != nullptr) {
        manager->lastReceiveTime = Flow_GetTime();
    }
    for (NetworkClient* client = NetManager_NextClient(nullptr); client != nullptr;
         client = NetManager_NextClient(client)) {
        client->lastReceiveTime = Timer_GetTime();
        NetManager_NoteReceive(client->id);
    }
}

int NetManager_IsClientConnected() {
    const NetManager* manager = Session_Manager();
    return manager != nullptr && manager->clientConnection != nullptr &&
           manager->clientConnection->state == NETWORK_STATE_CONNECTED;
}

int NetManager_GetRefusalCode() { return Network_GetLastConnectResult(); }

/*
ClientConnect: sends the connect request with the map loaded and the join
password every retryMs until an answer changes the connection's state, the
time is up or a quit signal arrived. 1 when an answer came.
*/
int ClientConnect(float timeoutSeconds, int retryMs) {
    NetManager* manager = Session_Manager();
    NetworkContext* context = manager != nullptr ? manager->clientConnection : nullptr;
    if (context == nullptr) {
        return 0;
    }
    const uint32_t start = Flow_GetTime();
    const int32_t limit = int32_t(timeoutSeconds * 1000.0f);
    int32_t number = 0;
    while (Session_Since(Flow_GetTime(), start) < limit && context->state == NETWORK_STATE_CONNECTING &&
           !Plat_QuitRequested()) {
        NetManager_Log("ClientConnect: Sending connect request # %d...\n", ++number);
        Network_PostLoadServerContact(context, Game_GetMissionID(), Session_JoinPassword());
        if (context->state != NETWORK_STATE_CONNECTING) {
            NetManager_Log("ClientConnect: Got connect response\n");
            break;
        }
        NetManager_Log("ClientConnect: Got no response, pausing and trying again...\n");
        Flow_Sleep(uint32_t(std::max(retryMs, 0)));
    }
    return context->state != NETWORK_STATE_CONNECTING;
}

// --- Leaving and closing --------------------------------------------------------------------

static void NetManager_LogLine(const char* text) { NetManager_Log("%s", text); }

/*
LeaveGame: a server removes every other player (reason 3) and lets the
notices go out; a client says it leaves (DEPL reason 1) and waits up to six
rounds of 1 s for the server to remove it.
*/
void LeaveGame() {
    NetManager* manager = Session_Manager();
    if (manager == nullptr || !NetManager_HasConnection(&manager->header)) {
        NetManager_Log("LeaveGame: No net running, no player to destroy\n");
        return;
    }
    NetManager_LogPlayers();
    NetManager_PrintPeriod(NetManager_GetReceiveStats(), NetManager_LogLine);
    NetManager_PrintPeriod(NetManager_GetSendStats(), NetManager_LogLine);
    Network_PrintStatistics(NetManager_LogLine);
    const int32_t self = manager->localClientID;
    if (manager->serverConnection != nullptr) {
        NetManager_Log("Server removing all players...\n");
        int32_t ids[NETWORK_ID_SLOTS];
        int32_t count = 0;
        for (NetworkClient* client = NetManager_NextClient(nullptr); client != nullptr && count < NETWORK_ID_SLOTS;
             client = NetManager_NextClient(client)) {
            if (client->id != 0) {
                ids[count++] = client->id;
            }
        }
        for (int32_t i = 0; i < count; i++) {
            Session_ServerRemovePlayer(ids[i], NETREPL_REASON_SHUTDOWN);
        }
        BlockRunNetwork(2.0f, 0.2f);
        ClearBuffer();
        return;
    }
    if (self > 0) {
        uint8_t bytes[NETMSG_DEPL_BYTES];
        Session_BuildDestroy(self, NETREPL_REASON_LEFT, bytes);
        NetManager_SendMessage(bytes, NETMSG_DEPL_BYTES, self, 0, NETMESSAGE_GUARANTEED);
        NetManager_Log("LeaveGame: Signaling that self[%d] is leaving game\n", self);
    }
    bool removed = false;
    for (int32_t round = 0; round < SESSION_LEAVE_ROUNDS && Session_Manager() == manager; round++) {
        if (NetManager_FindClient(self) == nullptr) {
            NetManager_Log("LeaveGame: Server responded to client destroy message\n");
            removed = true;
            break;
        }
        BlockRunNetwork(1.0f, 0.2f);
    }
    if (!removed && NetManager_FindClient(self) != nullptr) {
        NetManager_Log("LeaveGame: Server did not respond to client destroy message, quitting anyway\n");
    }
    ClearBuffer();
}

/*
NetManager_CloseConnection: stops the role's transport and the server's
companion tasks, and returns the manager and the record to their state
without a session.
*/
void NetManager_CloseConnection() {
    NetManager* manager = Session_Manager();
    ClearBuffer();
    if (manager == nullptr) {
        return;
    }
    if (manager->clientConnection != nullptr) {
        Network_StopClient(manager->clientConnection);
    }
    if (manager->serverConnection != nullptr) {
        Session_DeleteChildrenOfType(&manager->header, GameSpy_Type);
        Session_DeleteChildrenOfType(&manager->header, ASE_Type);
        Session_DeleteChildrenOfType(&manager->header, Consoled_Type);
        Session_DeleteChildrenOfType(&manager->header, NetworkServer_Type);
        Network_StopServer(manager->serverConnection);
    }
    NetManager_SetConnections(nullptr, nullptr);
    manager->localClientID = -1;
    manager->spectatedClientID = -1;
    manager->lastTrafficSample = 0;
    manager->announceCount = 0;
    NetMessage_ClearSequences();
    NetManager_ClosePeriod(NetManager_GetReceiveStats());
    session.info.players = 0;
    session.info.joining = 0;
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        session.info.objectiveResult[i] = SESSION_NONE;
        session.info.objectiveTime[i] = -1;
    }
    session.connectStart = -1;
    NetworkSessionInfo_Write(&session.info, session.infoBytes);
}

/*
NetManager_Quit: ends the session: every player goes, the connection
closes, and the flow goes back to the menus (event 6 after a client, 7
after a server), or ends the program when it was started straight into the
network game.
*/
void NetManager_Quit() {
    NetManager* manager = Session_Manager();
    if (manager == nullptr) {
        return;
    }
    const bool server = manager->serverConnection != nullptr;
    manager->lastReceiveTime = Flow_GetTime();
    NetManager_NoteReceive(-1);
    if (!server) {
        NetManager_ClearSessions();
    }
    NetManager_RemoveAllClients();
    session.connectStart = -1;
    session.lastServerSequence = -1;
    session.noDataWarnings = 0;
    if (NetManager_GetBufferingDepth() > 0) {
        NetManager_Log("NetManager_Quit: Buffer state not empty\n");
    }
    ClearBuffer();
    NetManager_CloseConnection();
    if (Game_IsMultiplayer() && !App_GetIntro()) {
        Flow_SetRequestedEvent(FLOW_EVENT_QUIT);
    } else {
        Flow_SetRequestedEvent(server ? FLOW_EVENT_MP_FAILED2 : FLOW_EVENT_MP_FAILED);
    }
}

// --- Connection checks ----------------------------------------------------------------------

int NetManager_CheckClientConnection(uint32_t now) {
    NetManager* manager = Session_Manager();
    if (manager == nullptr || manager->clientConnection == nullptr) {
        return 0;
    }
    const int32_t quits = Network_GetStatistics()->quitCount;
    if (quits == 1 || quits == 2) {
        StatusScreen_AddChatLine(Language_GetText("mp/QUIT_SIGNAL"), 5);
    }
    const NetworkConfig* config = NetworkConfig_Get();
    const int32_t idleMax = config->idleMax;
    const int32_t limit = config->timeOut * 1000;
    const int32_t silent = Session_Since(now, NetManager_GetLastReceiveTime(-1));
    const int32_t sinceStep = Session_Since(now, manager->lastNetworkStep);
    bool noData;
    if (session.gameStarted && Session_Since(now, manager->gameStartTime) > SESSION_WARMUP_MS) {
        noData = silent > idleMax && sinceStep < 2 * idleMax;
        if (noData) {
            NetManager_Log("NetManager: No server response.idlemax=%d, idlenow=%d, warn=%d\n", idleMax, silent,
                           session.noDataWarnings);
            session.noDataWarnings++;
            char text[256];
            char seconds[16];
            std::snprintf(seconds, sizeof(seconds), "%d", idleMax / 1000);
            Session_FormatText("mp/NO_SERVER_DATA", seconds, text, int(sizeof(text)));
            StatusScreen_AddLoggedMessage(text, 0);
            noData = session.noDataWarnings >= 2;
        } else {
            session.noDataWarnings = 0;
        }
    } else {
        session.noDataWarnings = 0;
        noData = silent > limit && sinceStep < limit / 2;
    }
    char text[256];
    // The leave text takes the seconds of silence: its "/1" would show as it is otherwise.
    char seconds[16];
    std::snprintf(seconds, sizeof(seconds), "%d", silent / 1000);
    if (quits >= 3 && NetManager_GetLocalClient() != nullptr) {
        NetManager_Log("Received >= 2 QUIT signals from server\n");
        Session_FormatText("mp/NO_INCOMING_DATA", seconds, text, int(sizeof(text)));
        Session_Leave(text);
        return 1;
    }
    if (noData) {
        Session_FormatText("mp/NO_INCOMING_DATA", seconds, text, int(sizeof(text)));
        Session_Leave(text);
        return 1;
    }
    const int32_t self = manager->localClientID;
    if (self > 0 && NetManager_FindClient(self) == nullptr) {
        char id[16];
        std::snprintf(id, sizeof(id), "[%d]", self);
        Session_FormatText("mp/lost", id, text, int(sizeof(text)));
        Session_Leave(text);
        return 1;
    }
    return 0;
}

// The client check from the main update, at most every 2 s.
void NetManager_RunClientCheck(uint32_t now) {
    NetManager* manager = Session_Manager();
    if (manager == nullptr || manager->clientConnection == nullptr ||
        Session_Since(now, manager->lastClientCheck) <= int32_t(SESSION_CLIENT_CHECK_MS)) {
        return;
    }
    manager->lastClientCheck = now;
    NetManager_CheckClientConnection(now);
}

int32_t NetManager_CheckIdleClients(uint32_t now) {
    const NetManager* manager = Session_Manager();
    const int32_t autoKick = NetworkConfig_Get()->autoKick;
    if (manager == nullptr || manager->serverConnection == nullptr || autoKick < 1) {
        return -1;
    }
    const int32_t limit = std::max(autoKick, SESSION_IDLE_FLOOR_S) * 1000;
    for (NetworkClient* client = NetManager_NextClient(nullptr); client != nullptr;
         client = NetManager_NextClient(client)) {
        QTask* human = NetworkClient_GetHuman(&client->header);
        if (human == nullptr || !TaskType_IsA(human->type, HumanRemote_Type)) {
            continue;
        }
        if (reinterpret_cast<Human*>(human)->isDead || Session_Since(now, client->lastReceiveTime) <= limit) {
            continue;
        }
        NetManager_Log("NetManager: Idle Client[%d]\n", client->id);
        const int32_t id = client->id;
        Session_ServerRemovePlayer(id, NETREPL_REASON_IDLING);
        return id;
    }
    return -1;
}

int32_t NetManager_GetNoDataWarnings() { return session.noDataWarnings; }
const char* NetManager_GetLeaveText() { return session.leaveText; }

void NetManager_LeaveOnExit() {
    NetManager* manager = Session_Manager();
    if (manager == nullptr || !NetManager_HasConnection(&manager->header)) {
        return;
    }
    NetManager_Log("Quit signal: leaving the session\n");
    LeaveGame();
    NetManager_CloseConnection();
}

void NetManager_ResetSession() {
    session = SessionState{};
    NetworkSessionInfo_Clear(&session.info);
    session.selected = -1;
    session.connectStart = -1;
    session.lastServerSequence = -1;
    NetworkSessionInfo_Write(&session.info, session.infoBytes);
}
