// Server administration commands and the server's vote counts.
#include "net/netadmin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/timer.h"
#include "game/mission.h"
#include "net/bandwidth.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netgamemsgs.h"
#include "net/limiter.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/serverposes.h"
#include "net/session.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace {

// Carries out the administration and voting commands that players send to the server, and turns
// votes into kicks and map changes. A handler checks where and for whom it runs, then its
// arguments, looks the clients up by id, and leaves its answer as the command's result text, the
// console or, for listings, a text list sent to the caller. Votes are kept in the client records:
// the vote commands only store them, and the two counting functions tally them later and send the
// resulting command as text to id 0. One table of names drives registration and removal.
constexpr size_t NETADMIN_PASSWORD_ROOM = 64;

// The server is the machine whose own client id is 0.
bool NetAdmin_OnServer() { return NetManager_GetLocalClientID(nullptr) == 0; }

// On the server and evaluated for a remote caller.
bool NetAdmin_ServerRemote() { return NetAdmin_OnServer() && NetworkCommand_IsRemote(); }

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf. It stands on a separate declaration because GCC does not accept it on the definition.
void NetAdmin_Answer(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetAdmin_Answer(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Answers longer than 255 characters are cut, and the text is always terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NetworkCommand_SetResultText(text);
}

int32_t NetAdmin_IntArg(ScriptCallContext* ctx, int i) { return Script_GetIntArg(i, ctx); }

/*
NetAdmin_SamePassword: both texts are laid into zeroed buffers of the
configuration's size and every byte is compared, so the time taken does not
depend on where they differ.
*/
bool NetAdmin_SamePassword(const char* given, const char* configured) {
    // Zero filling gives the bytes behind the terminator a fixed value; without it two equal texts
    // could differ in leftover stack bytes.
    char a[NETADMIN_PASSWORD_ROOM] = {};
    char b[NETADMIN_PASSWORD_ROOM] = {};
    std::snprintf(a, sizeof(a), "%s", given);
    std::snprintf(b, sizeof(b), "%s", configured);
    unsigned difference = 0;
    for (size_t i = 0; i < NETADMIN_PASSWORD_ROOM; i++) {
        // Differing bits are only ever added, so one unequal byte keeps the result nonzero to the
        // end: 'a' against 'b' leaves 0x61 ^ 0x62 = 3. Leaving the loop early would make the time
        // depend on the position of the difference.
        difference |= unsigned(uint8_t(a[i]) ^ uint8_t(b[i]));
    }
    return difference == 0;
}

// A text list (type 2) to the caller.
void NetAdmin_SendTextList(NetworkCommand* list) {
    const int32_t caller = NetworkCommand_GetCaller();
    NetManager_SendList(list, NETWORKCOMMAND_SEND_ONE, caller);
}

void NetAdmin_AddEntry(NetworkCommand* list, int32_t number, const char* text) {
    // Entries beyond the list's capacity are dropped without notice, so callers can add in a loop
    // without counting.
    if (list->count >= NETWORKCOMMAND_MAX_ENTRIES) return;
    NetworkCommandEntry& entry = list->entries[list->count++];
    entry.number = number;
    std::snprintf(entry.text, sizeof(entry.text), "%s", text);
}

// --- rcon ----------------------------------------------------------------------------------

/*
NetAdmin_Rcon: the whole password is compared in constant time; while no
password is configured remote administration stays off.
*/
ScriptValue* NetAdmin_Rcon(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // The number returned is 1 whatever happens; success or refusal shows only in the result text.
    Script_SetIntValue(result, 1);
    if (!NetAdmin_ServerRemote()) {
        NetworkCommand_SetResultText("Not on server or not remote eval");
        return result;
    }
    if (Script_GetArgCount(ctx) < 1) {
        NetworkCommand_SetResultText("No password supplied");
        return result;
    }
    char given[NETADMIN_RCON_ARG_MAX + 1];
    Script_GetStringArg(0, ctx, given, sizeof(given));
    // Guesses count against the caller's IP; during a lock-out even the right password is refused.
    const int32_t caller = NetworkCommand_GetCaller();
    const NetworkIDItem* item = Network_FindIDItem(caller);
    const uint8_t none[4] = {0, 0, 0, 0};
    const uint8_t* ip = item != nullptr ? item->address.ip : none;
    const uint32_t now = Timer_GetTime();
    // The lock-out is tested before any comparison and answered with the same words as a wrong
    // password, so the reply does not tell the two apart.
    if (Limiter_IsLockedOut(ip, now)) {
        std::memset(given, 0, sizeof(given));
        NetworkCommand_SetResultText("Wrong password");
        return result;
    }
    const char* configured = NetworkConfig_GetRemoteAdminPassword();
    // This test has to come before the comparison: an unset password and an empty argument would
    // both give all-zero buffers and compare as equal. The refusal is logged but not counted as a
    // failed guess.
    if (configured == nullptr || configured[0] == '\0') {
        NetManager_Log("rcon: Refused for [%d], no remote-admin password set\n", NetworkCommand_GetCaller());
        NetworkCommand_SetResultText("Wrong password");
        return result;
    }
    const bool same = NetAdmin_SamePassword(given, configured);
    std::memset(given, 0, sizeof(given));
    if (!same) {
        char who[16];
        std::snprintf(who, sizeof(who), "[%d]", caller);
        Limiter_NoteFailure(ip, LIMITER_PATH_RCON, who, now);
        NetworkCommand_SetResultText("Wrong password");
        return result;
    }
    // The limiter hears of the right password before the player lookup, so the success counts even
    // if the caller's record has gone.
    Limiter_NoteSuccess(ip);
    NetworkClient* client = NetManager_FindClient(NetworkCommand_GetCaller());
    if (client == nullptr) {
        NetworkCommand_SetResultText("Player not found");
    } else if (client->remoteAdmin != 0) {
        NetworkCommand_SetResultText("Already rcon authenticated");
    } else {
        // The right is kept in the client record and so belongs to this connection's record, not
        // to the address. NetAdmin_Finger marks such players with a star.
        client->remoteAdmin = 1;
        NetworkCommand_SetResultText("rcon OK");
    }
    return result;
}

// --- kick ----------------------------------------------------------------------------------

/*
NetAdmin_Kick: id 0 is always the server's own player and is refused before
the player lookup, so a dedicated server without a player 0 gives the same
answer.
*/
ScriptValue* NetAdmin_Kick(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) {
        DebugConsole_Printf("NetManager_KickPlayer: Not on server or not using remote eval\n");
        return result;
    }
    const int32_t caller = NetworkCommand_GetCaller();
    // Being remote is not enough for a kick; the caller must also be authorized. This is tested
    // before the arguments, so an unauthorized caller learns nothing about which ids exist.
    if (!NetworkCommand_IsAuthorized()) {
        NetAdmin_Answer("kick: Not allowed to kick. id=%d\n", caller);
        return result;
    }
    if (Script_GetArgCount(ctx) != 1) {
        NetAdmin_Answer("kick: Inv. params recv. host[%d]\n", 0);
        return result;
    }
    const int32_t id = NetAdmin_IntArg(ctx, 0);
    const NetworkClient* kicker = NetManager_FindClient(caller);
    // A caller without a client record is named as id 0, "SERVER". A dedicated server has no
    // player 0, so a lookup of its own id ends here.
    const int32_t kickerId = kicker != nullptr ? kicker->id : 0;
    const char* kickerName = kicker != nullptr ? kicker->name : "SERVER";
    if (id == 0) {
        NetAdmin_Answer("kick: Cannot kick server player,id=%d\n", id);
        return result;
    }
    NetworkClient* victim = NetManager_FindClient(id);
    if (victim == nullptr) {
        NetAdmin_Answer("kick: No such player, id=%d\n", id);
        return result;
    }
    // The answer is written before the destroy call, because it reads the victim's id and name
    // from the record that call is about to deal with.
    NetAdmin_Answer("[%d][%s] KICKS [%d][%s]\n", kickerId, kickerName, victim->id, victim->name);
    Server_SendDestroyPlayer(victim, 0);
    return result;
}

// --- votes ---------------------------------------------------------------------------------

ScriptValue* NetAdmin_VoteKick(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) {
        DebugConsole_Printf("NetManager_VoteKick: Not on server or not using remote eval\n");
        return result;
    }
    if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_SetResultText("To vote: 'sv votekick [ID]'");
        return result;
    }
    NetworkClient* voter = NetManager_FindClient(NetworkCommand_GetCaller());
    if (voter == nullptr) {
        NetManager_Log("Vote messsage received by unknown player\n");
        return result;
    }
    const int32_t id = NetAdmin_IntArg(ctx, 0);
    if (NetManager_FindClient(id) == nullptr) {
        NetAdmin_Answer("Vote: No such player:[%d]", id);
        return result;
    }
    // Each player holds one kick vote; a new one replaces the old. An id without a player was
    // refused above, so a mistyped number leaves the earlier vote standing.
    voter->kickVote = id;
    // Counted after the vote is stored, so the number includes it. With 8 players 3 votes are
    // needed, and the first vote on player 5 answers "1 vote(s) on [5]: 2 more needed".
    const int32_t votes = NetManager_CountKickVotesFor(id);
    const int32_t needed = NetManager_KickVotesNeeded();
    if (votes < needed) {
        NetAdmin_Answer("%d vote(s) on [%d]: %d more needed", votes, id, needed - votes);
    } else {
        // Nothing is kicked here; the next run of NetManager_CountKickVotes does that.
        NetAdmin_Answer("[%d] about to be kicked", id);
    }
    return result;
}

// Checks only the number of arguments. NetManager_PlaceMapVote makes the server and caller tests,
// so that votemap and votenext follow the same rules.
ScriptValue* NetAdmin_VoteMap(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    if (Script_GetArgCount(ctx) != 1) {
        DebugConsole_Printf("NetManager_VoteMap: Invalid parameters\n");
        return result;
    }
    const int32_t id = NetAdmin_IntArg(ctx, 0);
    DebugConsole_Printf("NetManager_VoteMapCB(%d)\n", id);
    NetManager_PlaceMapVote(id);
    return result;
}

ScriptValue* NetAdmin_VoteNext(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    const MissionDef* next = NetManager_GetNextMapID();
    // With no next map the id is -1, which is also the mark for no vote, so it can never be
    // counted as a vote for a map.
    const int32_t id = next != nullptr ? next->missionID : -1;
    DebugConsole_Printf("Placing vote for map=%d\n", id);
    NetManager_PlaceMapVote(id);
    return result;
}

/*
NetAdmin_StartPlayerList: the common start of the player listings: on the
server for a remote caller, with players; the heading becomes the answer
and the list is emptied. False (and the refusal answered) otherwise.
*/
bool NetAdmin_StartPlayerList(const char* heading, NetworkCommand* list) {
    if (!NetAdmin_ServerRemote()) {
        NetworkCommand_SetResultText("Not on server or not remote eval");
        return false;
    }
    // NetManager_NextClient(nullptr) gives the first client, so a null here means that there are
    // no players at all.
    if (NetManager_NextClient(nullptr) == nullptr) {
        NetworkCommand_SetResultText("No players found");
        return false;
    }
    NetworkCommand_SetResultText(heading);
    NetworkCommand_Clear(list, NETWORKCOMMAND_TEXTLIST);
    return true;
}

ScriptValue* NetAdmin_ShowVotes(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    // The list is static and keeps its entries between calls; NetAdmin_StartPlayerList must empty
    // it before each use.
    static NetworkCommand list;
    if (!NetAdmin_StartPlayerList("Showing votes", &list)) return result;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        char text[NETWORKCOMMAND_TEXT_SIZE + 80];
        // Shows the name, the map vote and the kick vote; -1 in either place means no vote.
        std::snprintf(text, sizeof(text), "[%s][%d][%d]", c->name, c->mapVote, c->kickVote);
        NetAdmin_AddEntry(&list, c->id, text);
    }
    NetAdmin_SendTextList(&list);
    return result;
}

// --- finger --------------------------------------------------------------------------------

ScriptValue* NetAdmin_Finger(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    static NetworkCommand list;
    if (!NetAdmin_StartPlayerList("Player status", &list)) return result;
    const uint32_t now = Flow_GetTime();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        char text[NETWORKCOMMAND_TEXT_SIZE + 120];
        // Each player takes two entries with the same number: first the name, time since the last
        // receive, queue counts and bandwidth, then the address, latest round trip and age. The
        // list therefore holds half as many players as entries.
        std::snprintf(text, sizeof(text), "%c%s-drec%d-gout%d-gin%d-b%d", c->remoteAdmin != 0 ? '*' : ' ', c->name,
                      Timer_Diff(now, c->lastReceiveTime), Network_CountQueued(c->id), Network_CountHeldPackets(c->id),
                      c->stats.bandwidth);
        NetAdmin_AddEntry(&list, c->id, text);
        char address[32] = {};
        Network_GetAddressText(c->id, int32_t(sizeof(address)), address);
        // The text buffer can be reused because NetAdmin_AddEntry has already copied the first
        // line. The age is in whole minutes: a difference of 150000 ms shows as 2m. The unsigned
        // subtraction stays right when the clock wraps once.
        std::snprintf(text, sizeof(text), "  %s-%03d-%dm", address, c->stats.rttLatest,
                      int32_t(uint32_t(now - c->createTime) / 60000u));
        NetAdmin_AddEntry(&list, c->id, text);
    }
    NetAdmin_SendTextList(&list);
    return result;
}

// --- monitor -------------------------------------------------------------------------------

ScriptValue* NetAdmin_Monitor(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    const int32_t caller = NetworkCommand_GetCaller();
    // Id -1 means that there is no network caller at all, so this case is answered before the
    // authorization is looked at.
    if (caller == -1) {
        NetworkCommand_SetResultText("Must be called with rcon.\n");
        return result;
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized.\n");
        return result;
    }
    // The server's own player is turned away even when authorized, since monitoring is switched on
    // for a remote client's record.
    if (caller == 0) {
        NetworkCommand_SetResultText("Not effective when called from server\n");
        return result;
    }
    NetworkClient* client = NetManager_FindClient(caller);
    if (client == nullptr) {
        NetworkCommand_SetResultText("Not authorized.\n");
        return result;
    }
    // Any nonzero state counts as on, so the switch always leaves exactly 0 or 1.
    client->monitor = client->monitor != 0 ? 0 : 1;
    NetworkCommand_SetResultText(client->monitor != 0 ? "Monitoring ON\n" : "Monitoring OFF\n");
    return result;
}

// --- ban, unban, listban -------------------------------------------------------------------

ScriptValue* NetAdmin_Ban(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) {
        NetworkCommand_SetResultText("Ban: Not on server or not using remote eval");
        return result;
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Ban: Not allowed to ban");
        return result;
    }
    if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_SetResultText("Ban:Invalid parameters");
        return result;
    }
    const NetworkClient* banner = NetManager_FindClient(NetworkCommand_GetCaller());
    // The answer names the banner, so a caller whose record has gone cannot ban, unlike a kick,
    // where "SERVER" stands in.
    if (banner == nullptr) {
        NetworkCommand_SetResultText("Ban: Banner gone");
        return result;
    }
    const NetworkClient* victim = NetManager_FindClient(NetAdmin_IntArg(ctx, 0));
    if (victim == nullptr) {
        NetworkCommand_SetResultText("Ban: No such player");
        return result;
    }
    // False covers an address already on the list as well as an unknown player, hence the double
    // wording of the refusal.
    if (Network_BanPlayer(victim->id)) {
        NetAdmin_Answer("Ban: [%d][%s] bans [%d][%s]", banner->id, banner->name, victim->id, victim->name);
    } else {
        NetworkCommand_SetResultText("Ban: Already banned or non-existing");
    }
    return result;
}

ScriptValue* NetAdmin_Unban(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) {
        NetworkCommand_SetResultText("unban: Not on server or not using remote eval");
        return result;
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetAdmin_Answer("unban: Not allowed to unban player. UserID=%d", NetworkCommand_GetCaller());
        return result;
    }
    if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_SetResultText("unban: Invalid parameters");
        return result;
    }
    if (NetManager_FindClient(NetworkCommand_GetCaller()) == nullptr) {
        NetworkCommand_SetResultText("unban: Lost unbanning client. Dropped unban");
        return result;
    }
    // The index is the entry number that NetAdmin_ListBan shows, counted from 0, and not a player
    // id. Negative values are refused here; an index the ban list does not have comes back as
    // false and is answered "No such address".
    const int32_t index = NetAdmin_IntArg(ctx, 0);
    if (index < 0) {
        NetworkCommand_SetResultText("unban: Bad index given");
        return result;
    }
    NetworkCommand_SetResultText(Network_UnbanEntry(index) ? "unban: Address unbanned" : "unban: No such address");
    return result;
}

ScriptValue* NetAdmin_ListBan(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) {
        NetworkCommand_SetResultText("NetManager_ListBanCB(): Not on server or not remote eval");
        return result;
    }
    int32_t count = 0;
    const uint8_t(*banned)[4] = Network_GetBannedList(&count);
    // Gives the full number of bans, even where the list below is full and leaves the last ones
    // out.
    NetAdmin_Answer("%d address(es) banned", count);
    static NetworkCommand list;
    NetworkCommand_Clear(&list, NETWORKCOMMAND_TEXTLIST);
    for (int32_t i = 0; i < count; i++) {
        char text[24];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", banned[i][0], banned[i][1], banned[i][2], banned[i][3]);
        NetAdmin_AddEntry(&list, i, text);
    }
    NetAdmin_SendTextList(&list);
    return result;
}

// --- suicide, bandwidth, sockets -----------------------------------------------------------

ScriptValue* NetAdmin_Suicide(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Script_SetEmptyValue(result);
    if (!NetAdmin_ServerRemote()) return result;
    const int32_t caller = NetworkCommand_GetCaller();
    NetworkCommand_SetResultText("Executed");
    // The server sends the kill for the caller, so the id has to be passed on; the form without an
    // argument would kill the server's own player.
    NetManager_SendSuicide(caller);
    DebugConsole_Printf("Player with network id %d suicided\n", caller);
    return result;
}

ScriptValue* NetAdmin_SetBandwidthFromRemote(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    // This one runs on a client: it wants a remote, authorized command and refuses on the server,
    // the reverse of the other commands' place.
    if (!NetworkCommand_IsRemote() || !NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("RBw: Not remote or not auth.");
        return result;
    }
    if (NetAdmin_OnServer()) {
        NetworkCommand_SetResultText("RBw: No effect on server");
        return result;
    }
    if (Script_GetArgCount(ctx) != 1) {
        DebugConsole_Printf("SetBandwidthFromRemoteCB: Invalid parameters\n");
        return result;
    }
    NetManager_SetBandwidthFromRemote(NetAdmin_IntArg(ctx, 0), 1);
    return result;
}

ScriptValue* NetAdmin_RemoteBandwidth(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Script_SetEmptyValue(result);
    // The opposite of NetAdmin_ServerRemote: the command must be typed on the server itself and is
    // refused to remote callers.
    if (!NetAdmin_OnServer() || NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Locally on server only");
        return result;
    }
    if (Script_GetArgCount(ctx) != 2) {
        NetManager_Log("NetManager_RemoteBandwidthCB called with bad parameters\n");
        return result;
    }
    const int32_t id = NetAdmin_IntArg(ctx, 0);
    const int32_t bandwidth = NetAdmin_IntArg(ctx, 1);
    // Id 0 is mapped to no client, so the server's own player falls into the refusal below. A
    // bandwidth of 0 and BANDWIDTH_MAX itself are both accepted.
    NetworkClient* client = id != 0 ? NetManager_FindClient(id) : nullptr;
    if (client != nullptr && bandwidth >= 0 && bandwidth <= BANDWIDTH_MAX) {
        NetManager_Log("NetManager_RemoteBandwidthCB called with good params [%d]: b=%d\n", id, bandwidth);
        NetManager_SendBandwidthToClient(client, bandwidth);
    } else {
        NetManager_Log("NetManager_RemoteBandwidthCB called with bad params [%d]: b=%d\n", id, bandwidth);
    }
    return result;
}

ScriptValue* NetAdmin_ListSockets(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // Zeroed so that the line prints an empty address if the lookup writes nothing.
        char address[32] = {};
        Network_GetAddressText(c->id, int32_t(sizeof(address)), address);
        DebugConsole_Printf("[%d]: %s\n", c->id, address);
    }
    return Script_SetEmptyValue(result);
}

// --- vote tables ---------------------------------------------------------------------------

struct NetAdminTally {
    int32_t key[NETADMIN_MAX_VOTE_TARGETS];
    int32_t votes[NETADMIN_MAX_VOTE_TARGETS];
    int32_t count;
};

// Adds one vote; false when a new key finds the table full.
bool NetAdmin_Tally(NetAdminTally* tally, int32_t key) {
    // Looks for the key before testing for room, so a full table still takes votes for keys it
    // already has.
    for (int32_t i = 0; i < tally->count; i++) {
        if (tally->key[i] == key) {
            tally->votes[i]++;
            return true;
        }
    }
    if (tally->count >= NETADMIN_MAX_VOTE_TARGETS) return false;
    tally->key[tally->count] = key;
    tally->votes[tally->count] = 1;
    tally->count++;
    return true;
}

// The entry with the most votes, the first gathered on a tie; -1 for an empty table.
int32_t NetAdmin_Winner(const NetAdminTally* tally) {
    int32_t best = -1;
    for (int32_t i = 0; i < tally->count; i++) {
        // Testing best < 0 first keeps the index -1 from being used. Because the comparison is
        // strict, an equal later entry does not take over: votes of 2, 3, 3 give index 1.
        if (best < 0 || tally->votes[i] > tally->votes[best]) best = i;
    }
    return best;
}

struct NetAdminNative {
    const char* name;
    ScriptNative fn;
    // Must agree with the function's result: NetAdmin_Rcon sets an integer and is registered as
    // such, while the others return an empty value.
    bool integer;
};

// Several functions appear under a long and a short name; both lead to the same code, and both are
// removed again because NetAdmin_UnregisterCommands walks the same table.
constexpr NetAdminNative netadmin_natives[] = {
    {"rcon", NetAdmin_Rcon, true},
    {"NetManager_KickPlayer", NetAdmin_Kick, false},
    {"kick", NetAdmin_Kick, false},
    {"NetManager_VoteKick", NetAdmin_VoteKick, false},
    {"votekick", NetAdmin_VoteKick, false},
    {"NetManager_VoteMap", NetAdmin_VoteMap, false},
    {"votemap", NetAdmin_VoteMap, false},
    {"NetManager_VoteNext", NetAdmin_VoteNext, false},
    {"votenext", NetAdmin_VoteNext, false},
    {"NetManager_ShowVotes", NetAdmin_ShowVotes, false},
    {"showvotes", NetAdmin_ShowVotes, false},
    {"finger", NetAdmin_Finger, false},
    {"NetManager_Monitor", NetAdmin_Monitor, false},
    {"monitor", NetAdmin_Monitor, false},
    {"NetManager_BanPlayer", NetAdmin_Ban, false},
    {"ban", NetAdmin_Ban, false},
    {"NetManager_UnbanPlayer", NetAdmin_Unban, false},
    {"unban", NetAdmin_Unban, false},
    {"NetManager_ListBan", NetAdmin_ListBan, false},
    {"listban", NetAdmin_ListBan, false},
    {"suicide", NetAdmin_Suicide, false},
    {"NetManager_SetBandwidthFromRemote", NetAdmin_SetBandwidthFromRemote, false},
    {"rbandwidth", NetAdmin_RemoteBandwidth, false},
    {"NetManager_ListSockets", NetAdmin_ListSockets, false},
};

}  // namespace

void NetAdmin_RegisterCommands() {
    for (const NetAdminNative& n : netadmin_natives) {
        if (n.integer) {
            Script_RegisterIntFunction(n.name, n.fn, -1);
        } else {
            Script_RegisterFunction(n.name, n.fn, -1);
        }
    }
}

void NetAdmin_UnregisterCommands() {
    for (const NetAdminNative& n : netadmin_natives) Script_RemoveSymbol(n.name);
}

/*
NetManager_KickVotesNeeded: 1 to 6 players need 2 votes, 7 to 8 need 3,
9 to 11 need 4; the product is rounded half up in integers (p x 4 + 5) / 10.
*/
int32_t NetManager_KickVotesNeeded() {
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    // Without session information the count is taken as 0 players, which still asks for the
    // minimum of 2 votes.
    const int32_t players = info != nullptr ? int32_t(info->players) : 0;
    // Adding 5 before the division rounds to the nearest whole: 6 players give 29 / 10 = 2, 7 give
    // 33 / 10 = 3 and 12 give 53 / 10 = 5.
    const int32_t needed = (players * 4 + 5) / 10;
    // The floor of 2 means that no single player can kick another, however small the game.
    return needed > 2 ? needed : 2;
}

int32_t NetManager_CountKickVotesFor(int32_t id) {
    int32_t votes = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // Id -1 marks a player who has not voted; without the second test, asking for -1 would
        // count all of those.
        votes += c->kickVote == id && id != -1;
    }
    return votes;
}

void NetManager_PlaceMapVote(int32_t missionId) {
    if (!NetAdmin_ServerRemote()) {
        DebugConsole_Printf("NetManager_VoteMap: Not on server or not using remote eval\n");
        return;
    }
    // Only missions that exist are stored, so the winner of the map count is a mission that was
    // known when the vote was placed. An unknown mission or voter is dropped without an answer.
    if (Mission_Find(missionId) == nullptr) return;
    const int32_t caller = NetworkCommand_GetCaller();
    NetworkClient* voter = NetManager_FindClient(caller);
    if (voter == nullptr) return;
    voter->mapVote = missionId;
    DebugConsole_Printf("NetManager_VoteMap: Placed vote for map [%d] for client %d\n", missionId, caller);
}

// Works in two passes over the clients: the first gathers the votes, the second clears those of
// the winner. The kick itself is left to NetAdmin_Kick.
void NetManager_CountKickVotes() {
    if (!NetAdmin_OnServer()) return;
    NetAdminTally tally{};
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->kickVote == -1) continue;
        // A full table ends the count without any kick, since a partial tally could name the wrong
        // winner. The votes stay where they are.
        if (!NetAdmin_Tally(&tally, c->kickVote)) {
            NetManager_Log("NetManager_CountKickVotes: Bug: Failed to register vote. Exiting votecount.\n");
            return;
        }
    }
    const int32_t best = NetAdmin_Winner(&tally);
    // Only the leading target is compared with the need: with 9 players 4 votes are required, so a
    // 3 to 2 split kicks nobody and all votes stay for the next count.
    if (best < 0 || tally.votes[best] < NetManager_KickVotesNeeded()) return;
    const int32_t target = tally.key[best];
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // The votes are used up before the command goes out; otherwise the next count would find
        // them again and kick a second time. Votes for other players are kept.
        if (c->kickVote == target) c->kickVote = -1;
    }
    NetManager_Log("SERVER KICKING PLAYER [%d] AFTER COUNTING VOTES\n", target);
    char text[NETWORKCOMMAND_SEND_LIMIT];
    std::snprintf(text, sizeof(text), "NetManager_KickPlayer(%d)", target);
    // NetAdmin_Kick accepts only a remote evaluation, so the kick is sent as command text to id 0
    // instead of being called directly.
    NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_ONE, 0);
}

void NetManager_CountMapVotesCB() {
    if (!NetAdmin_OnServer()) return;
    NetAdminTally tally{};
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->mapVote == -1) continue;
        if (!NetAdmin_Tally(&tally, c->mapVote)) {
            NetManager_Log("NetManager_CountMapVotesCB: Bug: Failed to register vote. Exiting votecount.\n");
            return;
        }
    }
    const int32_t best = NetAdmin_Winner(&tally);
    if (best < 0) return;
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const int32_t mission = tally.key[best];
    // A change needs at least 2 votes and a winner other than the map being played. If the current
    // map wins, nothing changes and the runner-up is not tried. Without session information only
    // the number of votes decides.
    if ((info != nullptr && mission == info->mapId) || tally.votes[best] < 2) return;
    NetManager_Log("SERVER CHANGING MAP TO [%d] AFTER COUNTING VOTES\n", mission);
    char text[NETWORKCOMMAND_SEND_LIMIT];
    // For mission 7 the text reads "NetManager_GotoMap(7)"; like the kick, it goes to id 0 as a
    // command.
    std::snprintf(text, sizeof(text), "NetManager_GotoMap(%d)", mission);
    NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_ONE, 0);
}

void NetManager_SendSuicide(int32_t id) {
    // The braces zero the whole message, so a field not set below is sent as 0 and not as stack
    // contents.
    NetKillMessage kill{};
    kill.netTime = NetManager_GetNetTime();
    kill.killer = id;
    // Killer and victim are the same id, and weapon -1 says that no weapon was involved; the cause
    // tells the receiver that it is a suicide.
    kill.victim = id;
    kill.bodyPart = 0;
    kill.cause = NETADMIN_SUICIDE_CAUSE;
    kill.weaponId = -1;
    uint8_t bytes[NETMSG_KILL_BYTES];
    NetKill_Write(&kill, bytes);
    // The message names the local machine as sender even when the id is another player's, as when
    // the server acts for a caller. It is sent guaranteed, because a lost kill would not be
    // repeated here.
    NetManager_SendMessage(bytes, NETMSG_KILL_BYTES, NetManager_GetLocalClientID(nullptr), 0, NETMESSAGE_GUARANTEED);
}

// Short form for the local player, for use on any machine; the command handler uses the form with
// an id.
void NetManager_SendSuicide() { NetManager_SendSuicide(NetManager_GetLocalClientID(nullptr)); }
