// Consoled: the remote administration console on the server's game socket.
#include "net/consoled.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/mem.h"
#include "core/timer.h"
#include "net/limiter.h"
#include "net/netlog.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "script/telnet.h"

uint16_t Consoled_Type = QTASK_TYPE_UNDEFINED;

namespace {

Consoled* consoled_live;  // the running Consoled task (there is one per server)
int consoled_active;      // a Consoled user's line is running
NetAddress consoled_current;

// The password comparison takes texts of at most this many characters.
constexpr size_t CONSOLED_SECRET_MAX = 255;

bool Consoled_SameAddress(const NetAddress* a, const NetAddress* b) { return std::memcmp(a, b, sizeof(*a)) == 0; }

void Consoled_Reply(const char* text, const NetAddress* address) { Network_SendConsoleText(text, address); }

int32_t Consoled_FindUser(const Consoled* consoled, const NetAddress* address) {
    for (int32_t i = 0; i < consoled->userCount; i++) {
        if (Consoled_SameAddress(&consoled->users[i].address, address)) {
            return i;
        }
    }
    return -1;
}

// Adds a user, growing the pool by its size when it is full.
void Consoled_AddUser(Consoled* consoled, const NetAddress* address, uint32_t now) {
    if (consoled->userCount == consoled->userCapacity) {
        const int32_t capacity = consoled->userCapacity * 2;
        auto* users = static_cast<ConsoledUser*>(Mem_Alloc(alignof(ConsoledUser), sizeof(ConsoledUser) * size_t(capacity)));
        std::memcpy(users, consoled->users, sizeof(ConsoledUser) * size_t(consoled->userCount));
        Mem_Free(consoled->users);
        consoled->users = users;
        consoled->userCapacity = capacity;
    }
    consoled->users[consoled->userCount++] = ConsoledUser{*address, now};
}

void Consoled_RemoveUser(Consoled* consoled, int32_t index) {
    std::memmove(&consoled->users[index], &consoled->users[index + 1],
                 sizeof(ConsoledUser) * size_t(consoled->userCount - index - 1));
    consoled->userCount--;
}

// Whole, in a time that does not depend on where the texts differ; an empty password admits nobody.
bool Consoled_PasswordMatches(const char* line) {
    const char* password = NetworkConfig_GetRemoteAdminPassword();
    if (password == nullptr || password[0] == '\0') {
        return false;
    }
    if (strnlen(line, CONSOLED_SECRET_MAX + 1) > CONSOLED_SECRET_MAX) {
        return false;
    }
    return Telnet_SecretEquals(line, password) != 0;
}

// Lines that carry a password are not written to the log.
bool Consoled_LineIsSecret(const char* line) {
    static constexpr const char* secret[] = {"rcon", "rconpass", "svoggyjack", "ServerConfig_SetRZirPass",
                                             "ServerConfig_SetPassword", "ClientConfig_SetPlayerPassword"};
    for (const char* word : secret) {
        if (std::strstr(line, word) != nullptr) {
            return true;
        }
    }
    return false;
}

void Consoled_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(Consoled_Type, QTASK_EVENT_CREATE, task, data);
    Consoled* consoled = reinterpret_cast<Consoled*>(task);
    const ConsoledCreateData* limits = static_cast<const ConsoledCreateData*>(data);
    consoled->checkInterval = limits != nullptr ? limits->checkInterval : CONSOLED_CHECK_INTERVAL_MS;
    consoled->timeout = limits != nullptr ? limits->timeout : CONSOLED_USER_TIMEOUT_MS;
    consoled->userCapacity = CONSOLED_INITIAL_USERS;
    consoled->userCount = 0;
    consoled->users = static_cast<ConsoledUser*>(
        Mem_Alloc(alignof(ConsoledUser), sizeof(ConsoledUser) * size_t(consoled->userCapacity)));
    consoled->lastCheck = Timer_GetTime();
    consoled_live = consoled;
    consoled_active = 0;
    Network_SetConsoleHook(Consoled_ReceivePacket, '/');
    NetManager_Log("Consoled created\n");
}

/*
Consoled_RunHandler: every check interval (from the last check), users
silent for longer than the time-out are told so and removed, all in one check.
*/
void Consoled_RunHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(Consoled_Type, QTASK_EVENT_RUN, task, data);
    Consoled* consoled = reinterpret_cast<Consoled*>(task);
    const uint32_t now = Timer_GetTime();
    if (int32_t(now - consoled->lastCheck) < consoled->checkInterval) {
        return;
    }
    for (int32_t i = consoled->userCount - 1; i >= 0; i--) {
        if (int32_t(now - consoled->users[i].lastTime) > consoled->timeout) {
            const NetAddress address = consoled->users[i].address;
            Consoled_RemoveUser(consoled, i);
            Consoled_Reply("Timed out, please log in again", &address);
            NetManager_Log("Consoled: User timed out\n");
        }
    }
    consoled->lastCheck = now;
}

void Consoled_DeleteHandler(QTask* task, void* data) {
    Consoled* consoled = reinterpret_cast<Consoled*>(task);
    consoled->userCount = 0;
    if (consoled_live == consoled) {
        Network_SetConsoleHook(nullptr, '/');
        consoled_live = nullptr;
        consoled_active = 0;
    }
    Mem_Free(consoled->users);
    consoled->users = nullptr;
    NetManager_Log("Consoled was shut down\n");
    TaskType_CallBaseHandler(Consoled_Type, QTASK_EVENT_DELETE, task, data);
}

}  // namespace

void Consoled_Register() {
    Consoled_Type = TaskType_Create(0, int32_t(sizeof(Consoled)), "Consoled", QTask_GetTypeID());
    TaskType_SetHandler(Consoled_Type, QTASK_EVENT_CREATE, Consoled_CreateHandler);
    TaskType_SetHandlerNoArg(Consoled_Type, QTASK_EVENT_RUN, Consoled_RunHandler);
    TaskType_SetHandlerNoArg(Consoled_Type, QTASK_EVENT_DELETE, Consoled_DeleteHandler);
}

void Consoled_DeleteType() { TaskType_DeleteAndClear(&Consoled_Type); }

void NetManager_CreateConsoledTask() {
    QTask* manager = Flow_GetNetManager();
    if (manager == nullptr || Consoled_Type == QTASK_TYPE_UNDEFINED) {
        NetManager_Log("NetManager_CreateConsoledTask: No network manager, no Consoled\n");
        return;
    }
    ConsoledCreateData limits{CONSOLED_CHECK_INTERVAL_MS, CONSOLED_USER_TIMEOUT_MS};
    Task_Create(Consoled_Type, manager, &limits);
}

Consoled* Consoled_Get() { return consoled_live; }

/*
Consoled_ReceivePacket: one '/' datagram. From an unknown address the line
is the password; from a user it is a console line run with local rights.
The line is copied out of the receive buffer and that copy wiped
afterwards, since it may hold the password.
*/
void Consoled_ReceivePacket(uint8_t* bytes, int length, const NetAddress* source) {
    Consoled* consoled = consoled_live;
    if (consoled == nullptr || bytes == nullptr || source == nullptr || length <= 0 || bytes[0] != '/') {
        return;
    }
    int size = length - 1;
    if (size > 0 && bytes[length - 1] == '\n') {
        size--;
    }
    if (size >= CONSOLED_LINE_MAX) {
        return;  // longer than any console line: not a line of ours
    }
    char line[CONSOLED_LINE_MAX];
    std::memcpy(line, bytes + 1, size_t(size));
    line[size] = '\0';
    const uint32_t now = Timer_GetTime();
    int32_t user = Consoled_FindUser(consoled, source);
    if (user < 0) {
        // An IP locked out by the limiter (from any port, for any password path) gets no answer at all.
        if (Limiter_IsLockedOut(source->ip, now)) {
            std::memset(line, 0, sizeof(line));
            return;
        }
        const bool matches = Consoled_PasswordMatches(line);
        std::memset(line, 0, sizeof(line));
        if (!matches) {
            NetManager_Log("Authentication failed\n");
            NetManager_Log("Unauthenticated user accessing console\n");
            Limiter_NoteFailure(source->ip, LIMITER_PATH_CONSOLED, nullptr, now);
            Consoled_Reply("Please enter password + <enter>", source);
            return;
        }
        NetManager_Log("Authentication OK\n");
        Limiter_NoteSuccess(source->ip);
        Consoled_AddUser(consoled, source, now);
        NetManager_Log("Consoled: User added\n");
        char greeting[64];
        std::snprintf(greeting, sizeof(greeting), "Access granted to VARNEX2 server (v.%s)", CONSOLED_VERSION);
        Consoled_Reply(greeting, source);
        return;
    }
    NetManager_Log("Consoled: '%s' run from %u.%u.%u.%u:%d\n", Consoled_LineIsSecret(line) ? "(not shown)" : line,
                   unsigned(source->ip[0]), unsigned(source->ip[1]), unsigned(source->ip[2]), unsigned(source->ip[3]),
                   Plat_UdpGetPort(source));
    Consoled_SetRemote(source);
    if (std::strcmp(line, "food") == 0) {
        Consoled_Reply("AENAWRKJK!", source);
    } else {
        NetworkCommand_RunLine(line);
    }
    std::memset(line, 0, sizeof(line));
    consoled_active = 0;
    // The line may have ended the task (a shutdown) or, in principle, changed the users.
    if (consoled_live == consoled) {
        user = Consoled_FindUser(consoled, source);
        if (user >= 0) {
            consoled->users[user].lastTime = now;
        }
    }
}

void Consoled_ConfigListMessage(NetworkCommand* command) {
    if (consoled_active) {
        NetManager_Log("Consoled_ConfigListMessage: Console eval observed\n");
        command->redirect = 1;
        command->address = consoled_current;
    } else {
        command->redirect = 0;
        std::memset(&command->address, 0, sizeof(command->address));
    }
}

int Consoled_IsActive() { return consoled_active; }
const NetAddress* Consoled_GetAddress() { return &consoled_current; }

void Consoled_SetRemote(const NetAddress* address) {
    consoled_current = *address;
    consoled_active = 1;
}

void Consoled_ClearRemote() { consoled_active = 0; }

int32_t Consoled_GetUserCount() { return consoled_live != nullptr ? consoled_live->userCount : 0; }
