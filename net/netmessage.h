// Game messages: the four-letter codes that carry game traffic above the
// transport, their binding to task events, sending with sequence numbers per
// (sender, destination), and the receive path: identity and length checks,
// duplicate and late filtering, holding while the game loads, dispatch to the
// network manager and its direct children.
//
// Wire layout of a game message (inside a data packet's payload, little-endian):
//   0  4  sender client id (0 = the server)
//   4  4  sequence number: -1 guaranteed, else the (sender, destination) counter
//   8  4  code: the first letter in the top byte, so "CRPL" reads "LPRC" on the wire
//  12  n  body
#pragma once

#include <cstdint>

// Bytes of a whole message (prefix, code and body) at most; a receive slot holds this many.
constexpr int32_t NETMESSAGE_MAX_BYTES = 8192;
// Sender id and sequence number in front of the code.
constexpr int32_t NETMESSAGE_PREFIX_BYTES = 8;
constexpr int32_t NETMESSAGE_HEADER_BYTES = 12;
// Counting adds framing and IP/UDP headers to a message's length: 52 bytes on
// receive, 52 plus the 8-byte prefix on send.
constexpr int32_t NETMESSAGE_RECEIVE_OVERHEAD = 52;
constexpr int32_t NETMESSAGE_SEND_OVERHEAD = 60;
// Held messages at most while the game loads; further ones are dropped with a
// log line (a peer flooding guaranteed messages during a long load cannot
// exhaust memory).
constexpr int32_t NETMESSAGE_MAX_HELD = 1024;
// The event id of an unbound code.
constexpr uint16_t NETMESSAGE_NO_EVENT = 512;

// Send kinds.
constexpr int32_t NETMESSAGE_GUARANTEED = 0;
constexpr int32_t NETMESSAGE_UNGUARANTEED = 2;

// The 32-bit value of a four-letter code: first letter in the top byte.
constexpr uint32_t NetMessage_Code(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// What every game-message handler receives as its event data.
struct NetGameMessageEvent {
    int32_t sender;          // the sender's client id
    int32_t localClient;     // this machine's client id
    int32_t length;          // prefix, code and body
    const uint8_t* message;  // the message, prefix first; valid during the call only
};

// One row of the network manager's own codes.
struct NetMessageCodeInfo {
    uint32_t code;
    const char* eventName;
    int32_t length;       // code and body; the least for a variable length
    uint8_t variable;     // 1: the length is a minimum
    uint8_t guaranteed;   // 1: sent guaranteed
    uint8_t serverOnly;   // 1: only a server sends it
};
// The rows, and their count.
const NetMessageCodeInfo* NetMessage_GetCodeTable(int32_t* count);
// The row of a code, or NULL for codes other subsystems bind.
const NetMessageCodeInfo* NetMessage_FindCodeInfo(uint32_t code);

// --- Binding (made by NetManager_Register for its own codes) -------------------------------
// Binds a code to an event; binding a bound code again is the fatal error
// "Duplicate NetManagerGameMessage". Returns the code.
int32_t NetManager_RegisterGameMessage(uint32_t code, uint16_t event, int32_t extra);
void NetManager_UnregisterGameMessage(uint32_t code);
void NetworkGameMessage_Unregister(int32_t code);
// The event bound to a code, NETMESSAGE_NO_EVENT when unbound.
uint16_t NetManager_FindGameMessage(uint32_t code);
uint16_t NetManager_GetEventOfCode(uint32_t code);
// The event a code of the manager's own table was bound to at registration
// (for the handler registrations of other task types).
uint16_t NetManager_GetGameMessageEvent(uint32_t code);
// Creates the events of the manager's own codes and binds them; the reverse.
void NetMessage_RegisterCodes(uint16_t managerType);
void NetMessage_UnregisterCodes();

// --- Sending ------------------------------------------------------------------------------
// Sends `message` (the code, then the body: size bytes) from `sender` to
// `destination` (0: the server on a client, else the client with that id),
// guaranteed unless kind is NETMESSAGE_UNGUARANTEED. The bytes beyond the
// message in the outgoing buffer are zero.
void NetManager_SendMessage(const void* message, int32_t size, int32_t sender, int32_t destination, int32_t kind);
// A server's message (the code, then the body) to every connected client
// (ids 1 to NETMANAGER_MAX_CLIENTS - 1 with a human), guaranteed unless kind
// is NETMESSAGE_UNGUARANTEED ('UPGR' updates).
constexpr int NETMANAGER_MAX_CLIENTS = 32;
void NetManager_SendToConnectedClients(const void* message, int32_t size, int32_t kind);
// The next sequence number of a (sender, destination) pair, counted on; the
// counters are forgotten when the connection closes.
int32_t NetMessage_NextSequence(int32_t sender, int32_t destination);
void NetMessage_ClearSequences();
// The last messages sent, kept whole for tests and tools.
constexpr int NETMANAGER_SENT_KEEP = 16;
int NetManager_GetSentCount();
// The index-th kept message (0 oldest): its code and body as given, and
// their size; -1 when there is none.
int NetManager_GetSent(int index, const uint8_t** bytes);
// The same message as it went to the transport (prefix first), and its size.
int NetManager_GetSentWire(int index, const uint8_t** bytes);
void NetManager_ClearSent();

// --- Receiving ----------------------------------------------------------------------------
// One received game message (prefix, code and body) from the transport peer
// `peerId` (-1: not in the transport's id list). Checked, filtered, then
// dispatched at once, held or dropped. Returns 1 when it was dispatched or
// held, 0 when dropped.
int NetManager_ReceiveGameMessage(const uint8_t* message, int32_t length, int32_t peerId, int guaranteed);
// The sequence rule: 1 to accept n after the last seen m (the counts of the
// sender's record and the manager's per-step record follow it), 0 to reject.
int NetManager_CheckSequence(int32_t sender, int32_t n, int32_t m);
// Dispatches held messages while the buffering stack's top is 0.
void NetManager_DrainReceiveBuffer();
// True while received messages are being held and the hold has no room: a guaranteed one would be lost.
bool NetManager_IsReceiveBufferFull();
// Drops every held message.
void ClearBuffer();
// Dispatches one message to the manager and then its direct children.
void NetManager_DispatchGameMessage(const uint8_t* message, int32_t length);

// The last sequence number seen from a sender (-1: none), and its counts of
// lost, duplicate and out-of-order messages (kept per client id 0..34 until
// the connected players keep them).
struct NetMessagePeerCounts {
    int32_t lastSequence;
    int32_t lost;
    int32_t duplicates;
    int32_t outOfOrder;
    int32_t messagesReceived;
    int32_t bytesReceived;
    int32_t messagesSent;
    int32_t bytesSent;
};
const NetMessagePeerCounts* NetMessage_GetPeerCounts(int32_t id);
void NetMessage_ResetPeer(int32_t id);
void NetMessage_ResetPeers();

// --- Traffic statistics hook -------------------------------------------------------------
// Called with every message sent (direction 1) or received (0): its code and
// counted size; the send log line comes with sends (NULL on receive). The
// network log module counts them into its "SEND" and "RECEIVE" blocks and
// writes the line to "NetworkInfo Send Log".
using NetMessageTrafficHook = void (*)(int direction, uint32_t code, int32_t bytes, const char* logLine);
void NetManager_SetTrafficHook(NetMessageTrafficHook hook);
