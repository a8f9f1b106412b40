// The remote console: "lo" and "sv", network commands, the result line and the rights rule.
#include "net/networkcommand.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "app/flow.h"
#include "core/byteorder.h"
#include "core/mem.h"
#include "net/consoled.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "platform/net.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "script/telnet.h"

namespace {

int32_t netcmd_console;
int32_t netcmd_caller = -1;
char netcmd_result[NETWORKCOMMAND_RESULT_SIZE];

// Wire offsets of a network command.
constexpr int NETCMD_OFFSET_CODE = 0;
constexpr int NETCMD_OFFSET_TIME = 4;
constexpr int NETCMD_OFFSET_SENDER = 8;
constexpr int NETCMD_OFFSET_TYPE = 12;
constexpr int NETCMD_OFFSET_REQUESTER = 16;
constexpr int NETCMD_OFFSET_ANSWERER = 20;
constexpr int NETCMD_OFFSET_REDIRECT = 24;
constexpr int NETCMD_OFFSET_ADDRESS = 26;
constexpr int NETCMD_OFFSET_COUNT = 44;
constexpr int NETCMD_ENTRY_TEXT = 8;

/*
The functions a remote caller may evaluate at the server: the
administration commands, votes and listings, the map commands (each
answers a remote caller with its own refusal where it is local only) and
the settings' console keys (which apply the rights rule themselves).
Everything else a player could name (any other native of the engine) is
refused before it is parsed, so that "sv" cannot reach it.
*/
constexpr std::string_view netcmd_serverCalls[] = {
    "rcon", "kick", "NetManager_KickPlayer", "votekick", "NetManager_VoteKick", "votemap", "NetManager_VoteMap",
    "votenext", "NetManager_VoteNext", "showvotes", "NetManager_ShowVotes", "finger", "listmaps",
    "NetManager_ListMaps", "monitor", "NetManager_Monitor", "ban", "NetManager_BanPlayer", "unban",
    "NetManager_UnbanPlayer", "listban", "NetManager_ListBan", "suicide", "NetManager_ListSockets", "rbandwidth",
    "announce", "gotonext", "NetManager_GotoNext", "gotomap", "NetManager_GotoMap", "restartmap",
    "NetManager_RestartMap", "activatemap", "NetManager_SetMapActive", "deactivatemap", "NetManager_SetMapInActive",
    "NetManager_KickPlayer", "addmoney", "Netshop_AddMoneyAll", "accounts",
    // radio: a player's menu message to broadcast, and the server's own
    // messages to itself (each refuses other callers and numbers itself)
    "RadioCom_Broadcast", "RadioCom_Say",
    // settings
    "svname", "svoggyjack", "rconpass", "svport", "svinterface", "clport", "maxplayers", "specmode", "teamdamage",
    "forcefirstspec", "autobalance", "warmup", "public", "moneystart", "moneycap", "moneykill", "moneyteamkill",
    "moneyplayerobjwin", "moneyteamobjwin", "moneyteamobjlost", "moneymissionwin", "moneymissionlost", "maprounds",
    "maptime", "mapteamscore", "objtime", "bombtime", "bombrepostime", "spawncost", "spawntimer", "spawnsafetimer",
    "allowsniperrifles", "playername", "smooth", "fillpercent", "choke", "bandwidth", "timeout", "wasiq", "autokick",
    "pingmax", "plossmax", "idlemax", "goutmax",
};

// What a server legitimately has a client evaluate: map change, restart,
// team change, bandwidth and radio messages.
constexpr std::string_view netcmd_clientCalls[] = {
    "NetManager_GotoMap",
    "NetManager_RestartMap",
    "NetManager_RequestTeamChange",
    "NetManager_SetBandwidthFromRemote",
    "RadioCom_Say",
};

// Functions whose arguments are passwords: their expressions are never logged or echoed.
constexpr std::string_view netcmd_secretCalls[] = {
    "rcon", "rconpass", "svoggyjack", "ServerConfig_SetRZirPass", "ServerConfig_SetPassword",
    "ClientConfig_SetPlayerPassword",
};

bool NetCmd_IsNameChar(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

bool NetCmd_IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading function name of an expression (after blanks); its length, 0 when none.
size_t NetCmd_LeadingName(const char* text, const char** start) {
    while (*text == ' ' || *text == '\t') {
        text++;
    }
    *start = text;
    size_t n = 0;
    while (NetCmd_IsNameChar(text[n], n == 0)) {
        n++;
    }
    return n;
}

template <size_t N>
bool NetCmd_InList(const std::string_view (&list)[N], const char* name, size_t length) {
    for (std::string_view entry : list) {
        if (entry.size() == length && strncasecmp(entry.data(), name, length) == 0) {
            return true;
        }
    }
    return false;
}

// 1 when the expression calls one of the functions that carry passwords.
bool NetCmd_IsSecret(const char* expression) {
    const char* name = nullptr;
    const size_t length = NetCmd_LeadingName(expression, &name);
    return length > 0 && NetCmd_InList(netcmd_secretCalls, name, length);
}

/*
NetCmd_Shown: the form of an expression that may be logged or echoed: the
expression itself, or for one carrying a password only its function name
followed by "(...)".
*/
const char* NetCmd_Shown(const char* expression, char* out, size_t size) {
    if (!NetCmd_IsSecret(expression)) {
        return expression;
    }
    const char* name = nullptr;
    const size_t length = NetCmd_LeadingName(expression, &name);
    std::snprintf(out, size, "%.*s(...)", int(length), name);
    return out;
}

/*
NetCmd_ForwardToTelnet: a line printed on "VARNEX2 Console" also reaches a
telnet administrator's session (answers of "sv" arrive after the command
that asked). While the telnet poll runs a command it holds the server's
lock and the command's console already sends its output, so nothing is
added then. The session sends what was added with its next reply.
*/
void NetCmd_ForwardToTelnet(const char* text) {
    if (!Telnet_IsRunning()) {
        return;
    }
    TelnetServer* server = Telnet_GetServer();
    if (server->polling || server->mutex == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(*server->mutex);
    if (server->client != PLAT_SOCKET_NONE) {
        TelnetServer_ConsoleOutput(text, server);
    }
}

// Prints on "VARNEX2 Console", which must be the current console.
void NetCmd_PrintHere(const char* text) {
    DebugConsole_Print(text);
    NetCmd_ForwardToTelnet(text);
}

// Prints on the current console and, when that is another, on "VARNEX2 Console" too.
void NetCmd_Print(const char* text) {
    DebugConsole_Print(text);
    if (netcmd_console != 0 && DebugConsole_GetCurrentID() != netcmd_console && DebugConsole_Push(netcmd_console)) {
        NetCmd_PrintHere(text);
        DebugConsole_Pop();
    } else if (DebugConsole_GetCurrentID() == netcmd_console) {
        NetCmd_ForwardToTelnet(text);
    }
}

void NetCmd_PrintfHere(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetCmd_PrintfHere(const char* format, ...) {
    char text[DEBUGCONSOLE_PRINTF_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NetCmd_PrintHere(text);
}

void NetCmd_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetCmd_Printf(const char* format, ...) {
    char text[DEBUGCONSOLE_PRINTF_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NetCmd_Print(text);
}

int32_t NetCmd_LocalId() { return NetManager_GetLocalClientID(Flow_GetNetManager()); }

void NetCmd_FormatAddress(const NetAddress* address, char* text, int size) {
    Network_FormatAddress(address, text, size);
}

// The console command handler of "lo" and "sv".
void NetCmd_ConsoleCommand(int argc, char** argv, void*) { NetworkCommand_ParseEval(argc, argv); }

/*
NetCmd_RedirectAccepted: a record's console redirect is honoured only on the
server, for records the server sent itself (its own Consoled users' requests
and their answers), and while a Consoled task runs. A client never sends
datagrams to an address a record names, and the server never takes one
from a client's record: either would let a peer aim console text at any
address.
*/
bool NetCmd_RedirectAccepted(const NetworkCommand* command, int32_t localId) {
    return command->redirect != 0 && command->sender == 0 && localId == 0 && Consoled_Get() != nullptr;
}

void NetCmd_ProcessRequest(const NetworkCommand* command, int32_t senderId);
void NetCmd_Response(const NetworkCommand* command);
void NetCmd_TextList(const NetworkCommand* command);

}  // namespace

// --- Wire form ------------------------------------------------------------------------------

void NetworkCommand_Clear(NetworkCommand* command, int32_t type) {
    command->time = 0;
    command->sender = 0;
    command->type = type;
    command->requester = 0;
    command->answerer = 0;
    command->redirect = 0;
    std::memset(&command->address, 0, sizeof(command->address));
    command->count = 0;
}

void NetworkCommand_SetText(NetworkCommand* command, int32_t number, const char* text) {
    command->count = 1;
    command->entries[0].number = number;
    std::memset(command->entries[0].text, 0, sizeof(command->entries[0].text));
    std::snprintf(command->entries[0].text, sizeof(command->entries[0].text), "%s", text != nullptr ? text : "");
}

/*
NetworkCommand_Encode: field by field into a zeroed buffer, so that the
unset bytes (25, 42-43, each entry's 4-7 and the text's tail) go out as
zeros; the socket address at its unaligned offset is copied byte by byte.
*/
int NetworkCommand_Encode(const NetworkCommand* command, uint8_t* out, int size) {
    if (command->count < 0 || command->count > NETWORKCOMMAND_MAX_ENTRIES) {
        return 0;
    }
    const int bytes = NetworkCommand_WireSize(command->count);
    if (out == nullptr || size < bytes) {
        return 0;
    }
    std::memset(out, 0, size_t(bytes));
    Byte_WriteU32LE(out + NETCMD_OFFSET_CODE, NETWORKCOMMAND_CODE);
    Byte_WriteU32LE(out + NETCMD_OFFSET_TIME, uint32_t(command->time));
    Byte_WriteU32LE(out + NETCMD_OFFSET_SENDER, uint32_t(command->sender));
    Byte_WriteU32LE(out + NETCMD_OFFSET_TYPE, uint32_t(command->type));
    Byte_WriteU32LE(out + NETCMD_OFFSET_REQUESTER, uint32_t(command->requester));
    Byte_WriteU32LE(out + NETCMD_OFFSET_ANSWERER, uint32_t(command->answerer));
    out[NETCMD_OFFSET_REDIRECT] = command->redirect != 0 ? 1 : 0;
    if (command->redirect != 0) {
        uint8_t* address = out + NETCMD_OFFSET_ADDRESS;
        Byte_WriteU16LE(address, command->address.family);
        std::memcpy(address + 2, command->address.port, 2);
        std::memcpy(address + 4, command->address.ip, 4);
    }
    Byte_WriteU32LE(out + NETCMD_OFFSET_COUNT, uint32_t(command->count));
    for (int32_t i = 0; i < command->count; i++) {
        uint8_t* entry = out + NETWORKCOMMAND_HEADER_SIZE + NETWORKCOMMAND_ENTRY_SIZE * i;
        Byte_WriteU32LE(entry, uint32_t(command->entries[i].number));
        const size_t length = strnlen(command->entries[i].text, NETWORKCOMMAND_TEXT_SIZE - 1);
        std::memcpy(entry + NETCMD_ENTRY_TEXT, command->entries[i].text, length);
    }
    return bytes;
}

/*
NetworkCommand_Decode: checks the body against its own count before reading
an entry, so a record cannot make the reader pass its end; a text without
its terminator keeps 39 characters.
*/
int NetworkCommand_Decode(const uint8_t* body, int length, NetworkCommand* out) {
    if (body == nullptr || length < NETWORKCOMMAND_HEADER_SIZE || length > NETWORKCOMMAND_MESSAGE_MAX) {
        return 0;
    }
    if (Byte_ReadU32LE(body + NETCMD_OFFSET_CODE) != NETWORKCOMMAND_CODE) {
        return 0;
    }
    const int32_t count = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_COUNT));
    if (count < 0 || count > NETWORKCOMMAND_MAX_ENTRIES || NetworkCommand_WireSize(count) > length) {
        return 0;
    }
    out->time = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_TIME));
    out->sender = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_SENDER));
    out->type = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_TYPE));
    out->requester = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_REQUESTER));
    out->answerer = int32_t(Byte_ReadU32LE(body + NETCMD_OFFSET_ANSWERER));
    out->redirect = body[NETCMD_OFFSET_REDIRECT] != 0 ? 1 : 0;
    const uint8_t* address = body + NETCMD_OFFSET_ADDRESS;
    std::memset(&out->address, 0, sizeof(out->address));
    out->address.family = Byte_ReadU16LE(address);
    std::memcpy(out->address.port, address + 2, 2);
    std::memcpy(out->address.ip, address + 4, 4);
    out->count = count;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* entry = body + NETWORKCOMMAND_HEADER_SIZE + NETWORKCOMMAND_ENTRY_SIZE * i;
        out->entries[i].number = int32_t(Byte_ReadU32LE(entry));
        std::memcpy(out->entries[i].text, entry + NETCMD_ENTRY_TEXT, NETWORKCOMMAND_TEXT_SIZE);
        out->entries[i].text[NETWORKCOMMAND_TEXT_SIZE - 1] = '\0';
    }
    return 1;
}

// --- Result line and caller -------------------------------------------------------------------

/*
NetworkCommand_SetResultText: the one short answer an evaluated function
leaves for its caller; it must fit one text entry of a network command.
*/
void NetworkCommand_SetResultText(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        netcmd_result[0] = '\0';
        return;
    }
    const size_t length = std::strlen(text);
    if (length >= NETWORKCOMMAND_RESULT_SIZE) {
        std::snprintf(netcmd_result, sizeof(netcmd_result), "%.36s...", text);
        return;
    }
    std::memcpy(netcmd_result, text, length + 1);
}

const char* NetworkCommand_GetResultText() { return netcmd_result; }
int32_t NetworkCommand_GetCaller() { return netcmd_caller; }
void NetworkCommand_SetCaller(int32_t id) { netcmd_caller = id < 0 ? -1 : id; }
int NetworkCommand_IsRemote() { return netcmd_caller != -1; }
int NetworkCommand_IsCaller(int32_t id) { return netcmd_caller == id; }

/*
NetworkCommand_IsAuthorized: a client obeys only the server; the server
obeys itself and the connected players that logged in with "rcon".
*/
int NetworkCommand_IsAuthorized() {
    if (NetCmd_LocalId() != 0) {
        return netcmd_caller == 0;
    }
    if (netcmd_caller == 0) {
        return 1;
    }
    return netcmd_caller > 0 && NetworkClient_GetRemoteAdminFlag(netcmd_caller) == 1;
}

ScriptValue* NetworkCommand_ResultInt(ScriptValue* result, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "Value = %d", value);
    NetworkCommand_SetResultText(text);
    Script_SetIntValue(result, value);
    result->r = double(value);
    return result;
}

ScriptValue* NetworkCommand_ResultReal(ScriptValue* result, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "Value = %f", value);
    NetworkCommand_SetResultText(text);
    return Script_SetRealValue(result, value);
}

ScriptValue* NetworkCommand_ResultBool(ScriptValue* result, int flag) {
    NetworkCommand_SetResultText(flag ? "Value is true" : "Value is false");
    Script_SetIntValue(result, flag ? 1 : 0);
    result->r = flag ? 1.0 : 0.0;
    return result;
}

// --- Remote calls --------------------------------------------------------------------------------

/*
NetworkCommand_IsRemoteCallAllowed: the expression must be exactly
name(arguments) with blanks allowed between the parts, the name on the
machine's remote list and every argument a decimal number or a quoted text
without quotes or backslashes inside. No nested call, variable, operator or
second statement can pass.
*/
int NetworkCommand_IsRemoteCallAllowed(const char* expression, int onServer) {
    if (expression == nullptr) {
        return 0;
    }
    const char* name = nullptr;
    const size_t length = NetCmd_LeadingName(expression, &name);
    if (length == 0) {
        return 0;
    }
    const bool listed = onServer ? NetCmd_InList(netcmd_serverCalls, name, length)
                                 : NetCmd_InList(netcmd_clientCalls, name, length);
    if (!listed) {
        return 0;
    }
    const char* p = name + length;
    auto skipBlanks = [&p]() {
        while (*p == ' ' || *p == '\t') {
            p++;
        }
    };
    skipBlanks();
    if (*p != '(') {
        return 0;
    }
    p++;
    skipBlanks();
    if (*p != ')') {
        for (;;) {
            skipBlanks();
            if (*p == '"') {
                p++;
                while (*p != '\0' && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) {
                    p++;
                }
                if (*p != '"') {
                    return 0;
                }
                p++;
            } else {
                if (*p == '-' || *p == '+') {
                    p++;
                }
                const char* digits = p;
                while (NetCmd_IsDigit(*p)) {
                    p++;
                }
                bool any = p != digits;
                if (*p == '.') {
                    p++;
                    const char* fraction = p;
                    while (NetCmd_IsDigit(*p)) {
                        p++;
                    }
                    any = any || p != fraction;
                }
                if (!any) {
                    return 0;
                }
            }
            skipBlanks();
            if (*p == ',') {
                p++;
                continue;
            }
            break;
        }
        if (*p != ')') {
            return 0;
        }
    }
    p++;
    skipBlanks();
    return *p == '\0' ? 1 : 0;
}

// --- Console ---------------------------------------------------------------------------------------

void NetworkCommand_Register() {
    netcmd_console = DebugConsole_Alloc(NETWORKCOMMAND_CONSOLE_NAME, NETWORKCOMMAND_CONSOLE_LINES);
    Console_AddGlobalCommand("sv", "[expression]", "Evaluate expression at server.", NetCmd_ConsoleCommand, nullptr);
    Console_AddGlobalCommand("lo", "[expression]", "Evaluate expression locally.", NetCmd_ConsoleCommand, nullptr);
    netcmd_caller = -1;
    netcmd_result[0] = '\0';
}

// Shutdown: makes the console current, removes the commands, pops it and frees it.
void NetworkCommand_FreeConsole() {
    const bool pushed = netcmd_console != 0 && DebugConsole_Push(netcmd_console);
    Console_RemoveGlobalCommand("sv");
    Console_RemoveGlobalCommand("lo");
    if (pushed) {
        DebugConsole_Pop();
    }
    if (netcmd_console != 0) {
        DebugConsole_DeAlloc(netcmd_console);
    }
    netcmd_console = 0;
    netcmd_caller = -1;
    netcmd_result[0] = '\0';
}

int32_t NetworkCommand_GetConsoleID() { return netcmd_console; }

void NetworkCommand_Print(const char* text) { NetCmd_Print(text); }

void NetworkCommand_MessageHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    if (ev == nullptr || ev->message == nullptr || ev->length < NETMESSAGE_PREFIX_BYTES) return;
    NetworkCommand_Dispatch(ev->message + NETMESSAGE_PREFIX_BYTES, ev->length - NETMESSAGE_PREFIX_BYTES, ev->sender);
}

/*
NetworkCommand_ParseEval: builds name(arguments) from the words ("lo kick
3" evaluates kick(3)) and evaluates it here with local rights, or sends it
to the server. A second word that already holds a call (the form the
configuration file writes, such as svname("My server");) is taken whole,
without a closing ';'.
*/
void NetworkCommand_ParseEval(int argc, char** argv) {
    size_t total = 0;
    for (int i = 1; i < argc; i++) {
        total += std::strlen(argv[i]);
    }
    if (argc < 2 || total == 0 || total >= size_t(NETWORKCOMMAND_EXPRESSION_LIMIT)) {
        NetCmd_Print("EVAL PARSE: No expression or expression too long\n");
        return;
    }
    // The words' characters, a comma between two, the brackets and the terminator.
    char expression[NETWORKCOMMAND_EXPRESSION_LIMIT + 2 * 64 + 4];
    if (argc == 2 && std::strchr(argv[1], '(') != nullptr) {
        std::snprintf(expression, sizeof(expression), "%s", argv[1]);
        size_t length = std::strlen(expression);
        while (length > 0 && (expression[length - 1] == ';' || expression[length - 1] == ' ')) {
            expression[--length] = '\0';
        }
    } else {
        int used = std::snprintf(expression, sizeof(expression), "%s(", argv[1]);
        for (int i = 2; i < argc && used < int(sizeof(expression)); i++) {
            used += std::snprintf(expression + used, sizeof(expression) - size_t(used), i > 2 ? ",%s" : "%s", argv[i]);
        }
        if (used < int(sizeof(expression)) - 1) {
            expression[used++] = ')';
            expression[used] = '\0';
        } else {
            NetCmd_Print("EVAL PARSE: No expression or expression too long\n");
            return;
        }
    }
    char shown[NETWORKCOMMAND_EXPRESSION_LIMIT + 16];
    if (strcasecmp(argv[0], "lo") == 0) {
        char address[32] = "";
        if (Consoled_IsActive()) {
            NetCmd_FormatAddress(Consoled_GetAddress(), address, int(sizeof(address)));
            NetManager_Log("NetworkCommand_ParseEval: Local console evaluation from %s:'%s'\n", address,
                           NetCmd_Shown(expression, shown, sizeof(shown)));
        }
        NetworkCommand_SetResultText("");
        double value = 0.0;
        Script_EvalRealText(expression, &value);
        if (Consoled_IsActive()) {
            char reply[sizeof(shown) + NETWORKCOMMAND_RESULT_SIZE + 2];
            std::snprintf(reply, sizeof(reply), "%s:%s", NetCmd_Shown(expression, shown, sizeof(shown)),
                          netcmd_result);
            Network_SendConsoleText(reply, Consoled_GetAddress());
        } else {
            NetCmd_Printf("%s  (%.1f)\n", netcmd_result, value);
        }
        return;
    }
    if (strcasecmp(argv[0], "sv") == 0) {
        // The server's own "sv" needs no trip over the wire: the server is the caller.
        if (Flow_GetNetManager() != nullptr && NetManager_HasConnection(Flow_GetNetManager()) && NetCmd_LocalId() == 0) {
            NetworkCommand_SetResultText("");
            if (NetworkCommand_IsRemoteCallAllowed(expression, 1)) {
                const int32_t previous = netcmd_caller;
                netcmd_caller = 0;
                double value = 0.0;
                Script_EvalRealText(expression, &value);
                netcmd_caller = previous;
            } else {
                NetworkCommand_SetResultText("Not authorized");
            }
            NetCmd_Printf("%s\n", netcmd_result);
            return;
        }
        if (!NetworkCommand_SendText(expression, NETWORKCOMMAND_SEND_ONE, 0)) {
            NetCmd_Printf("EVAL PARSE: Expression of %d characters not sent (at most %d)\n",
                          int(std::strlen(expression)), NETWORKCOMMAND_SEND_LIMIT - 1);
        }
        return;
    }
    NetCmd_Print("NetworkCommand_ParseEval: Could not find command\n");
}

void NetworkCommand_RunLine(const char* line) {
    int argc = 0;
    char** argv = nullptr;
    Console_Tokenize(line, &argc, &argv);
    if (argc > 0) {
        NetworkCommand_ParseEval(argc, argv);
    }
    if (argv != nullptr) {
        Mem_Free(argv);
    }
}

// --- Sending and receiving ----------------------------------------------------------------------------

int NetworkCommand_SendText(const char* text, int32_t kind, int32_t clientId) {
    if (text == nullptr || std::strlen(text) >= size_t(NETWORKCOMMAND_SEND_LIMIT)) {
        return 0;
    }
    NetworkCommand command;
    NetworkCommand_Clear(&command, NETWORKCOMMAND_EVAL_REQUEST);
    command.requester = NetCmd_LocalId();
    NetworkCommand_SetText(&command, 0, text);
    NetManager_SendList(&command, kind, clientId);
    return 1;
}

/*
NetworkCommand_Dispatch: every received network command. Records that do
not hold together, senders the record names falsely and senders nobody
knows are reported and dropped; output goes to "VARNEX2 Console".
*/
void NetworkCommand_Dispatch(const uint8_t* body, int length, int32_t senderId) {
    NetworkCommand command;
    if (!NetworkCommand_Decode(body, length, &command)) {
        NetManager_Log("NetworkCommand_Dispatch: Bad network command of %d bytes from [%d], dropped\n", length,
                       senderId);
        return;
    }
    const bool pushed = netcmd_console != 0 && DebugConsole_Push(netcmd_console);
    if (command.sender != senderId) {
        NetManager_Log("NetworkCommand_Dispatch: Record names sender %d, sent by [%d], dropped\n", command.sender,
                       senderId);
    } else if (command.sender != 0 && NetworkClient_GetRemoteAdminFlag(command.sender) < 0) {
        NetCmd_PrintfHere("Networkcommand: Unknown remote: %d. Skipping\n", command.sender);
    } else {
        switch (command.type) {
        case NETWORKCOMMAND_TEXTLIST:
            NetCmd_TextList(&command);
            break;
        case NETWORKCOMMAND_SHOP_PURCHASE:
            if (NetCmd_LocalId() == 0) {
                Netshop_ReceivePurchase(senderId, command.requester);
            }
            break;
        case NETWORKCOMMAND_ACCOUNT:
            if (NetCmd_LocalId() != 0 && senderId == 0) {
                Netshop_ReceiveAccount(command.answerer);
            }
            break;
        case NETWORKCOMMAND_EVAL_REQUEST:
            NetCmd_ProcessRequest(&command, senderId);
            break;
        case NETWORKCOMMAND_EVAL_RESPONSE:
            NetCmd_Response(&command);
            break;
        default:
            NetCmd_PrintfHere("Unknown command type received, commandID=%d\n", command.type);
            break;
        }
    }
    if (pushed) {
        DebugConsole_Pop();
    }
}

namespace {

void NetCmd_TextList(const NetworkCommand* command) {
    if (command->count == 0) {
        NetCmd_PrintHere("Textlist: No entries found\n");
        return;
    }
    const bool redirect = NetCmd_RedirectAccepted(command, NetCmd_LocalId());
    if (redirect) {
        NetManager_Log("NetworkCommand_Textlist_Response: Received console redirect message\n");
    }
    for (int32_t i = 0; i < command->count; i++) {
        char line[NETWORKCOMMAND_TEXT_SIZE + 24];
        std::snprintf(line, sizeof(line), "[%d]  %s\n", command->entries[i].number, command->entries[i].text);
        NetCmd_PrintHere(line);
        if (redirect) {
            Network_SendConsoleText(line, &command->address);
        }
    }
}

/*
NetCmd_ProcessRequest: evaluates a request for the client that sent it.
The caller is the sender the transport identified; a record whose
requester names anybody else is dropped. Only the calls of the machine's
remote list are evaluated; anything else answers "Not authorized". A
client answers the server only when the evaluation left a result: the
server's own calls on its players (a radio line, a map change) leave none,
and an empty answer would only print a blank line on the server's console
for every player.
*/
void NetCmd_ProcessRequest(const NetworkCommand* command, int32_t senderId) {
    const int32_t localId = NetCmd_LocalId();
    bool consoleSet = false;
    if (command->redirect != 0) {
        if (localId != 0) {
            NetManager_Log("NetworkCommand_Eval_ProcessRequest: Got console message, but on client\n");
        } else if (NetCmd_RedirectAccepted(command, localId)) {
            NetManager_Log("NetworkCommand_Eval_ProcessRequest: Setting remote console\n");
            Consoled_SetRemote(&command->address);
            consoleSet = true;
        }
    }
    if (command->requester != senderId || command->count < 1) {
        NetManager_Log("NetworkCommand_Eval_ProcessRequest: Requester %d is not the sender [%d], dropped\n",
                       command->requester, senderId);
        if (consoleSet) {
            Consoled_ClearRemote();
        }
        return;
    }
    NetworkCommand_SetResultText("");
    const char* text = command->entries[0].text;
    if (NetworkCommand_IsRemoteCallAllowed(text, localId == 0)) {
        const int32_t previous = netcmd_caller;
        netcmd_caller = senderId;
        double value = 0.0;
        Script_EvalRealText(text, &value);
        netcmd_caller = previous;
    } else {
        NetworkCommand_SetResultText("Not authorized");
    }
    const bool nothingToSay = localId != 0 && command->requester == 0 && netcmd_result[0] == '\0';
    if (!nothingToSay && (command->requester == 0 || NetworkClient_GetRemoteAdminFlag(command->requester) >= 0)) {
        NetworkCommand answer;
        NetworkCommand_Clear(&answer, NETWORKCOMMAND_EVAL_RESPONSE);
        answer.requester = command->requester;
        answer.answerer = localId;
        answer.redirect = consoleSet ? 1 : 0;
        if (consoleSet) {
            answer.address = command->address;
        }
        NetworkCommand_SetText(&answer, 0, netcmd_result);
        NetManager_SendListTo(&answer, command->requester);
    }
    if (consoleSet) {
        NetManager_Log("NetworkCommand_Eval_ProcessRequest: Clearing remote console\n");
        Consoled_ClearRemote();
    }
}

void NetCmd_Response(const NetworkCommand* command) {
    const char* text = command->count >= 1 ? command->entries[0].text : "";
    if (NetCmd_RedirectAccepted(command, NetCmd_LocalId())) {
        char address[32];
        NetCmd_FormatAddress(&command->address, address, int(sizeof(address)));
        NetManager_Log("NetworkCommand_Eval_Response: Received answer to eval by console %s\n", address);
        Network_SendConsoleText(text, &command->address);
    }
    NetCmd_PrintfHere("%s\n", text);
}

}  // namespace
