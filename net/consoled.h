// Consoled: the remote administration console on a server's game socket.
// Plain datagrams whose first byte is '/' carry one line each (one trailing
// line feed is dropped). From an address that has not logged in the line is
// the remote-admin password; once it matched, the address is a user whose
// lines run as "lo"/"sv" console lines. Replies are CONSOLE packets to the
// user's address. Users that send nothing for the time-out are dropped and
// must log in again. An empty remote-admin password refuses every login;
// three failed logins from one address within a minute silence it for a
// minute.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "net/network.h"

struct NetworkCommand;

constexpr int32_t CONSOLED_CHECK_INTERVAL_MS = 20000;
constexpr int32_t CONSOLED_USER_TIMEOUT_MS = 300000;
constexpr int32_t CONSOLED_INITIAL_USERS = 10;
// Failed logins are counted per IP by the limiter (net/limiter.h), with rcon's and telnet's.
constexpr int CONSOLED_LINE_MAX = 1024;          // characters of a line that are run
constexpr const char* CONSOLED_VERSION = "0.0";

// Event data of the Consoled task's Create.
struct ConsoledCreateData {
    int32_t checkInterval;  // ms between time-out checks
    int32_t timeout;        // ms a user may stay silent
};

struct ConsoledUser {
    NetAddress address;
    uint32_t lastTime;  // ms of the user's last line
};


struct Consoled {
    QTask task;
    ConsoledUser* users;
    int32_t userCount;
    int32_t userCapacity;
    uint32_t lastCheck;
    int32_t checkInterval;
    int32_t timeout;
};

extern uint16_t Consoled_Type;

// Start-up: the task type "Consoled" with Create, Run and Delete handlers.
void Consoled_Register();
// Shutdown: deletes the type.
void Consoled_DeleteType();
// Creates the Consoled task under the network manager with the standard time limits.
void NetManager_CreateConsoledTask();
// The record of the live Consoled task, or NULL.
Consoled* Consoled_Get();

// The transport's console hook: one datagram from `source`.
void Consoled_ReceivePacket(uint8_t* bytes, int length, const NetAddress* source);
// Before a LIST leaves: with a Consoled line running, sets the redirect flag
// and the user's address; else clears the flag.
void Consoled_ConfigListMessage(NetworkCommand* command);
// The console-active flag, the current user address, and setting both (flag 1).
int Consoled_IsActive();
const NetAddress* Consoled_GetAddress();
void Consoled_SetRemote(const NetAddress* address);
void Consoled_ClearRemote();
// The number of logged-in users.
int32_t Consoled_GetUserCount();
