// Fuzz entry: Consoled datagrams, after the program's whole start-up, to a
// Consoled task with a remote-admin password set. The input is a run of
// datagrams separated by 0xFF bytes; each datagram's first byte picks one of
// four source addresses, the rest is the datagram. A 0xFE byte before a
// datagram moves the clock by five minutes, so users time out. Script natives
// that a remote caller may not reach are hidden (the lines run with local
// rights), and replies go nowhere (no socket is open). Every input meets a
// fresh Consoled task: the users it logged in and the addresses it silenced
// are the task's to keep, and would turn the next input's password into a
// command line.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/consoled.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "script/script_symbols.h"

namespace {

uint64_t consoledfuzz_clock = 1000000;
int ConsoledFuzz_Clock(uint64_t* count) {
    *count = consoledfuzz_clock;
    return 1;
}

int ConsoledFuzz_Filter(const ScriptSymbol* symbol) {
    char call[96];
    std::snprintf(call, sizeof(call), "%.80s()", symbol->name);
    return NetworkCommand_IsRemoteCallAllowed(call, 1);
}

QTask* consoledfuzz_parent;
QTask* consoledfuzz_task;

// Replaces the Consoled task by a new one: no users, no failure records.
void ConsoledFuzz_FreshTask() {
    if (consoledfuzz_task != nullptr) {
        Task_Delete(consoledfuzz_task);
    }
    ConsoledCreateData limits{20000, 300000};
    consoledfuzz_task = Task_Create(Consoled_Type, consoledfuzz_parent, &limits);
}

void ConsoledFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_consoled");
    App_StartProfile(APP_PROFILE_TOOL);
    Script_SetSymbolFilter(ConsoledFuzz_Filter);
    Timer_SetCounterSource(ConsoledFuzz_Clock, 1000);
    Timer_Init();
    NetworkConfig_SetRemoteAdminPassword("fuzzpass");
    consoledfuzz_parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (ConsoledFuzz_Start(), true);
    (void)started;
    ConsoledFuzz_FreshTask();
    static uint8_t datagram[NETWORK_BUFFER_SIZE];
    size_t position = 0;
    while (position < size) {
        if (data[position] == 0xFE) {
            consoledfuzz_clock += 300001;
            Task_SendEvent(consoledfuzz_task, QTASK_EVENT_RUN, nullptr);
            position++;
            continue;
        }
        size_t end = position;
        while (end < size && data[end] != 0xFF) {
            end++;
        }
        if (end > position) {
            NetAddress source{};
            source.family = 2;
            source.ip[0] = 10;
            source.ip[3] = uint8_t(1 + data[position] % 4);
            source.port[1] = 7;
            const size_t length = end - position - 1;
            if (length <= size_t(NETWORK_RECEIVE_MAX)) {
                std::memcpy(datagram, data + position + 1, length);
                datagram[length] = 0;  // as the transport leaves it
                Consoled_ReceivePacket(datagram, int(length), &source);
            }
        }
        position = end + 1;
        consoledfuzz_clock += 7;
    }
    if (Consoled_IsActive() || NetworkCommand_GetCaller() != -1 || Consoled_GetUserCount() > 4) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
