// Server administration: the remote-admin login, kick and ban, kick and map
// votes with the server's periodic counts, vote, player and ban listings,
// monitoring of the server's log, suicide and the server's bandwidth
// requests. Every command is a script function that the remote console
// evaluates at the server for a client (the caller) and answers through
// the result line; the rights rule is NetworkCommand_IsAuthorized.
#pragma once

#include <cstdint>

// The vote-count tables hold at most this many distinct targets.
constexpr int32_t NETADMIN_MAX_VOTE_TARGETS = 32;
// rcon reads at most this many characters of its argument.
constexpr int32_t NETADMIN_RCON_ARG_MAX = 40;

// Registers every administration function (with both names) and removes them.
void NetAdmin_RegisterCommands();
void NetAdmin_UnregisterCommands();

// Kick votes that remove a player: max(2, session players x 0.4 rounded half up).
int32_t NetManager_KickVotesNeeded();
// Clients whose kick vote names that id.
int32_t NetManager_CountKickVotesFor(int32_t id);
// The caller's map vote (on the server, for a remote caller; unknown missions ignored).
void NetManager_PlaceMapVote(int32_t missionId);
// The counts the server runs every 6000 ms: a winning kick target is kicked
// through the server's own "NetManager_KickPlayer(%d)", a winning map with
// two votes or more is gone to through "NetManager_GotoMap(%d)".
void NetManager_CountKickVotes();
void NetManager_CountMapVotesCB();
// A KILL from the local player to the server: that id as killer and victim, cause 13.
constexpr int32_t NETADMIN_SUICIDE_CAUSE = 13;
void NetManager_SendSuicide(int32_t id);
// The local player's own suicide.
void NetManager_SendSuicide();
