// Test support for the remote-console suites: the engine brought up through
// the program's start-up list (tool profile) in a private game folder, a
// stand-in for the "svport" setting where the configuration does not
// provide it, network-command bodies built from the wire table, and a
// capture of what "VARNEX2 Console" prints.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "engine_test.h"
#include "game_folder.h"
#include "core/qtask.h"
#include "net/networkcommand.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/netconnect.h"
#include "menus/slotcategory.h"
#include "net/consoled.h"
#include "net/netlog.h"
#include "net/netshop.h"
#include "net/replication.h"
#include "net/serverlist.h"
#include "net/slotselector.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace tv {

// The engine of a suite: started once for its cases.
class RemoteConsoleEngine {
public:
    void Start(const char* prefix) {
        old_ = std::filesystem::current_path();
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back('\0');
        dir_ = mkdtemp(text.data());
        std::filesystem::current_path(dir_);
        ProvideRequiredScripts(".");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        InstallCaptureHandlers();
        ScriptSymbol* symbol = nullptr;
        if (!Script_FindSymbol("svport", &symbol)) {
            Script_RegisterFunction("svport", SvportStandIn, -1);
            ownSvport_ = true;
        }
    }
    void Stop() {
        if (ownSvport_) {
            Script_RemoveSymbol("svport");
            ownSvport_ = false;
        }
        App_StopProfile(APP_PROFILE_TOOL);
        std::error_code error;
        std::filesystem::current_path(old_, error);
        std::filesystem::remove_all(dir_, error);
    }

private:
    // Until the configuration provides it: the server port's key as the
    // rights rule has it answer (26001, its default; a caller without
    // rights gets "Not authorized").
    static ScriptValue* SvportStandIn(ScriptValue* result, uintptr_t, ScriptCallContext*) {
        if (NetworkCommand_IsRemote() && !NetworkCommand_IsAuthorized()) {
            NetworkCommand_SetResultText("Not authorized");
            return Script_SetEmptyValue(result);
        }
        return NetworkCommand_ResultInt(result, 26001);
    }
    std::filesystem::path old_;
    std::filesystem::path dir_;
    bool ownSvport_ = false;
};

// The network manager the machine's network id lives in: a server (0) or
// a client with an id.
inline QTask* StartNetManager(int32_t localId) {
    QTask* manager = Task_Create(TaskType_Find("NetManager"), nullptr, nullptr);
    NetManager_SetLocalClientID(localId);
    return manager;
}

// A network-command body from the wire table: code 'LIST' (L in the top
// byte, so "TSIL" in memory), little-endian fields, address at 26, entries
// of number, 4 zero bytes and a 40-byte text.
struct CommandBytes {
    int32_t time = 0;
    int32_t sender = 0;
    int32_t type = 11;
    int32_t requester = 0;
    int32_t answerer = 0;
    uint8_t redirect = 0;
    uint8_t address[16] = {};
    std::vector<std::pair<int32_t, std::string>> entries;
    int32_t countField = -1;  // -1: the number of entries

    static void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            out[at + size_t(i)] = uint8_t(v >> (8 * i));
        }
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(48 + 48 * entries.size(), 0);
        out[0] = 'T';
        out[1] = 'S';
        out[2] = 'I';
        out[3] = 'L';
        Put(out, 4, uint32_t(time));
        Put(out, 8, uint32_t(sender));
        Put(out, 12, uint32_t(type));
        Put(out, 16, uint32_t(requester));
        Put(out, 20, uint32_t(answerer));
        out[24] = redirect;
        std::memcpy(&out[26], address, 16);
        Put(out, 44, uint32_t(countField >= 0 ? countField : int32_t(entries.size())));
        for (size_t i = 0; i < entries.size(); i++) {
            Put(out, 48 + 48 * i, uint32_t(entries[i].first));
            std::memcpy(&out[48 + 48 * i + 8], entries[i].second.data(), std::min<size_t>(entries[i].second.size(), 40));
        }
        return out;
    }
};

inline int32_t CommandField(const uint8_t* bytes, size_t at) {
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

// What "VARNEX2 Console" prints while the capture lives.
class ConsoleCapture {
public:
    ConsoleCapture() {
        Capture() = this;
        if (DebugConsole_Push(NetworkCommand_GetConsoleID())) {
            DebugConsole_SetOutputCallback(Output, nullptr);
            DebugConsole_Pop();
        }
    }
    ~ConsoleCapture() {
        if (DebugConsole_Push(NetworkCommand_GetConsoleID())) {
            DebugConsole_ClearOutputCallback();
            DebugConsole_Pop();
        }
        Capture() = nullptr;
    }
    std::string text;

private:
    static ConsoleCapture*& Capture() {
        static ConsoleCapture* capture = nullptr;
        return capture;
    }
    static void Output(const char* text, void*) {
        if (Capture() != nullptr) {
            Capture()->text += text;
        }
    }
};

}  // namespace tv
