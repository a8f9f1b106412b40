// Fuzz entry: the switch scanner, the window entry's switch table and the
// save-game argument on arbitrary command lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/commandline.h"
#include "core/pc_error.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

static void Ignore(const char* value) {
    // Touch the whole value: it must be a terminated text inside the buffer.
    volatile size_t length = std::strlen(value);
    (void)length;
}

static void RunOne(const uint8_t* data, size_t size);

static int TestOneInput(const uint8_t* data, size_t size) {
    // A fatal error is a clean refusal, not a crash: it comes back here.
    PC_ClearHandlers();
    tv::FatalGuard_Install(nullptr);
    try {
        RunOne(data, size);
    } catch (const tv::FatalCaught&) {
    }
    return 0;
}

static void RunOne(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    const char* text = line.c_str();
    // The first byte picks a switch name length, so odd names get tried too.
    std::string name = size > 0 ? line.substr(0, data[0] % 8) : std::string();
    CommandLine_ParseSwitch(text, name.c_str(), Ignore);
    CommandLine_ParseSwitch(text, "Port", Ignore);
    App_ResetState();
    App_SetCommandLine(text);
    CommandLine_ScanDedicatedSwitch();
    CommandLine_ScanStartSwitches();
    if (std::strlen(App_GetServerAddress()) > 16 || std::strlen(App_GetPlayerName()) > 64 ||
        std::strlen(App_GetJoinPassword()) > 64) {
        __builtin_trap();
    }
    int numbers[4];
    App_ParseSaveGameArgument(text, numbers);
    CommandLine_ParseInt(text);
}

FUZZ_LIVE_ENTRY(TestOneInput)
