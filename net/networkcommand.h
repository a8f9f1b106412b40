// The remote console: the console "VARNEX2 Console" with its commands "lo"
// (evaluate an expression here) and "sv" (evaluate it at the server), the
// network commands that carry expressions, results and text lists between
// server and clients inside the LIST game message, and the result line with
// the caller and rights rule that the administration and setting functions
// answer through.
//
// Wire layout of a network command (the LIST body, code first; integers
// 32-bit little-endian; 48 bytes and 48 per entry, sent with exactly that
// length):
//    0  code LIST            4  network time       8  sender's local client id
//   12  command type        16  requester id (11, 12) / item id (9)
//   20  answering id (12) / account value (10)
//   24  console redirect flag (1 byte)   25  zero
//   26  16-byte socket address of the console user (family LE, port in
//       network order, 4 address bytes, 8 zero bytes)   42  2 zero bytes
//   44  entry count         48  entries: number, 4 zero bytes, 40-byte text
#pragma once

#include <cstdint>

#include "net/network.h"

struct ScriptValue;
struct QTask;

constexpr uint32_t NETWORKCOMMAND_CODE = 0x4C495354;  // 'LIST'
constexpr int NETWORKCOMMAND_HEADER_SIZE = 48;
constexpr int NETWORKCOMMAND_ENTRY_SIZE = 48;
constexpr int NETWORKCOMMAND_TEXT_SIZE = 40;  // 39 characters and the terminator
// A game message carries at most 8192 bytes with its 8-byte prefix (sender and
// sequence): the entries a LIST can hold.
constexpr int NETWORKCOMMAND_MESSAGE_MAX = 8192 - 8;
constexpr int NETWORKCOMMAND_MAX_ENTRIES =
    (NETWORKCOMMAND_MESSAGE_MAX - NETWORKCOMMAND_HEADER_SIZE) / NETWORKCOMMAND_ENTRY_SIZE;
// The result line: 39 characters and the terminator; a longer text keeps 36 and "...".
constexpr int NETWORKCOMMAND_RESULT_SIZE = 40;
// Expressions sent with "sv" must be shorter than this.
constexpr int NETWORKCOMMAND_SEND_LIMIT = 40;
// The words of a "lo"/"sv" line after the first together must be shorter than this.
constexpr int NETWORKCOMMAND_EXPRESSION_LIMIT = 255;
constexpr int NETWORKCOMMAND_CONSOLE_LINES = 100;
constexpr const char* NETWORKCOMMAND_CONSOLE_NAME = "VARNEX2 Console";

enum NetworkCommandType : int32_t {
    NETWORKCOMMAND_TEXTLIST = 2,
    NETWORKCOMMAND_SHOP_PURCHASE = 9,
    NETWORKCOMMAND_ACCOUNT = 10,
    NETWORKCOMMAND_EVAL_REQUEST = 11,
    NETWORKCOMMAND_EVAL_RESPONSE = 12,
};

// Recipient kinds of NetManager_SendList.
enum NetworkCommandSendKind : int32_t {
    NETWORKCOMMAND_SEND_ONE = 0,
    NETWORKCOMMAND_SEND_ALL = 1,
    NETWORKCOMMAND_SEND_ALL_BUT = 2,
    NETWORKCOMMAND_SEND_ALL_BUT_AND_SERVER = 3,
    NETWORKCOMMAND_SEND_TEAM = 4,
    NETWORKCOMMAND_SEND_OTHER_TEAM = 5,
    NETWORKCOMMAND_SEND_MONITORS = 6,
};

struct NetworkCommandEntry {
    int32_t number;
    char text[NETWORKCOMMAND_TEXT_SIZE];  // always terminated
};

// A network command as the program holds it; the wire form is made and read
// field by field by NetworkCommand_Encode and NetworkCommand_Decode.
struct NetworkCommand {
    int32_t time;
    int32_t sender;      // the sending machine's local client id (the server: 0)
    int32_t type;
    int32_t requester;   // 11: the requester; 12: the requester answered; 9: the item id
    int32_t answerer;    // 12: the answering machine's client id; 10: the account value
    uint8_t redirect;    // 1: the request came from a Consoled user
    NetAddress address;  // the Consoled user's address (with the redirect flag)
    int32_t count;
    NetworkCommandEntry entries[NETWORKCOMMAND_MAX_ENTRIES];
};

// --- Wire form ------------------------------------------------------------------------------
// The bytes of a command with `count` entries.
constexpr int NetworkCommand_WireSize(int32_t count) {
    return NETWORKCOMMAND_HEADER_SIZE + NETWORKCOMMAND_ENTRY_SIZE * count;
}
// Writes the command (code, every field, zeros in every unset byte) into out;
// the bytes written, or 0 when the count is outside 0..NETWORKCOMMAND_MAX_ENTRIES
// or out is too small.
int NetworkCommand_Encode(const NetworkCommand* command, uint8_t* out, int size);
// Reads a received body (code first) of `length` bytes: 1, or 0 when it is
// shorter than its header and entries, longer than a message, not a LIST, or
// its count is negative or too large. Every text comes out terminated.
int NetworkCommand_Decode(const uint8_t* body, int length, NetworkCommand* out);
// An empty command of a type (count 0, no redirect).
void NetworkCommand_Clear(NetworkCommand* command, int32_t type);
// Sets the command's one entry (number, text cut to 39 characters); count 1.
void NetworkCommand_SetText(NetworkCommand* command, int32_t number, const char* text);

// --- Result line and caller -------------------------------------------------------------------
// An empty text clears the line; 40 or more characters keep the first 36 and "...".
void NetworkCommand_SetResultText(const char* text);
const char* NetworkCommand_GetResultText();
// The network id of the client the running evaluation answers to; -1 when local.
int32_t NetworkCommand_GetCaller();
// Sets the caller (-1: local); the LIST handler sets it around an evaluation,
// tools and tests set it to evaluate as a client would be answered.
void NetworkCommand_SetCaller(int32_t id);
int NetworkCommand_IsRemote();
int NetworkCommand_IsCaller(int32_t id);
// The rights rule: on a client only the server (caller 0); on the server the
// server itself or a connected client with its remote-admin flag set.
// Callers check for a local evaluation (-1) first.
int NetworkCommand_IsAuthorized();
// Result line "Value = %d", "Value = %f", "Value is true"/"Value is false",
// and the script value (integer with its real; the real; 1 or 0).
ScriptValue* NetworkCommand_ResultInt(ScriptValue* result, int32_t value);
ScriptValue* NetworkCommand_ResultReal(ScriptValue* result, double value);
ScriptValue* NetworkCommand_ResultBool(ScriptValue* result, int flag);

// --- Remote calls --------------------------------------------------------------------------------
// 1 when an expression may be evaluated for a remote caller: one call of a
// function of the remote list (on the server: administration, votes,
// listings, settings and radio; on a client: what a server sends, map
// change, restart, team change, bandwidth and radio messages) whose arguments are numbers or quoted
// texts. Anything else answers "Not authorized".
int NetworkCommand_IsRemoteCallAllowed(const char* expression, int onServer);

// --- Console, sending and receiving ----------------------------------------------------------------
// Start-up: the console, its commands "lo" and "sv" (global console commands,
// so that every console reaches them), caller -1, empty result line.
void NetworkCommand_Register();
// Shutdown: removes both commands and frees the console.
void NetworkCommand_FreeConsole();
int32_t NetworkCommand_GetConsoleID();
// Prints a line on the current console and on "VARNEX2 Console" (and its telnet users).
void NetworkCommand_Print(const char* text);
// The "lo"/"sv" command on its words (argv[0] is "lo" or "sv").
void NetworkCommand_ParseEval(int argc, char** argv);
// Splits a line into words (quoted texts stay one word) and runs ParseEval.
void NetworkCommand_RunLine(const char* line);
// Sends an evaluation request for a text shorter than 40 characters; a
// longer text is not sent. 1 when it was handed to the network.
int NetworkCommand_SendText(const char* text, int32_t kind, int32_t clientId);
// The network manager's handler of the LIST game message (a NetGameMessageEvent): Dispatch on its body.
void NetworkCommand_MessageHandler(QTask* manager, void* data);
// The LIST handler: a received command body from the client the transport
// identified as `senderId`.
void NetworkCommand_Dispatch(const uint8_t* body, int length, int32_t senderId);
