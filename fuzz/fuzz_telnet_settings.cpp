// Fuzz entry: the telnet server's settings file ("telnetd.cfg") from a RAM:
// file. A load that succeeds names a password and holds every value in its
// range; one that fails says why and keeps no part of the password.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/telnet.h"
#include "fuzz_live.h"
#include "fuzz_support.h"

namespace {

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

bool AllZero(const char* field, size_t size) {
    for (size_t i = 0; i < size; i++) {
        if (field[i] != '\0') return false;
    }
    return true;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    const char* path = "RAM:telnetd.cfg";
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        __builtin_trap();
    }
    if (size > 0) {
        File_Write(file, data, size);
    }
    File_Close(file);
    TelnetSettings settings;
    std::memset(&settings, 0x55, sizeof(settings));
    char why[256];
    std::memset(why, 0x55, sizeof(why));
    why[0] = '\0';
    const int ok = TelnetSettings_Load(path, &settings, why, sizeof(why));
    File_Delete(path);
    if (!Terminated(settings.user, sizeof(settings.user)) || !Terminated(settings.password, sizeof(settings.password)) ||
        !Terminated(settings.bind, sizeof(settings.bind))) {
        __builtin_trap();
    }
    if (ok) {
        if (settings.password[0] == '\0' || settings.port < 0 || settings.port > 65535 || settings.bind[0] == '\0' ||
            settings.loginTimeout < 0 || settings.loginTimeout > TELNET_MAX_TIMEOUT || settings.idleTimeout < 0 ||
            settings.idleTimeout > TELNET_MAX_TIMEOUT || settings.sendTimeout < 1 ||
            settings.sendTimeout > TELNET_MAX_TIMEOUT) {
            __builtin_trap();
        }
    } else if (why[0] == '\0' || !Terminated(why, sizeof(why)) || !AllZero(settings.password, sizeof(settings.password))) {
        __builtin_trap();  // a refusal says why, and the password is wiped
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
