// Game messages: code table and binding, sending with sequence numbers,
// receive checks, holding while loading, and dispatch.
#include "net/netmessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "net/bandwidth.h"
#include "net/netconnect.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/replication.h"
#include "net/server.h"

namespace {

// The network manager's own codes: length counts the code and the body.
constexpr NetMessageCodeInfo netmsg_codes[] = {
    {NetMessage_Code("CRPL"), "NetManager-GMCreatePlayer", 224, 0, 1, 0},
    {NetMessage_Code("DEPL"), "NetManager-GMDestroyPlayer", 16, 0, 1, 0},
    {NetMessage_Code("INIT"), "NetManager-GMInitGameSettings", 216, 0, 1, 1},
    {NetMessage_Code("HNUP"), "NetManager-GMUpdate", 16, 1, 0, 0},
    {NetMessage_Code("ZNUP"), "NetManager_GMZUpdate", 28, 1, 0, 1},
    {NetMessage_Code("DAMG"), "NetManager-GMDamage", 72, 0, 1, 0},
    {NetMessage_Code("KILL"), "NetManager-GMKill", 32, 0, 1, 0},
    {NetMessage_Code("SPWN"), "NetManager-GMSpawn", 16, 0, 1, 1},
    {NetMessage_Code("SPEC"), "NetManager-GMSpectate", 16, 0, 1, 0},
    {NetMessage_Code("RQSW"), "NetManager-GMRequestSpawn", 16, 0, 1, 0},
    {NetMessage_Code("PICK"), "NetManager-GMPickup", 20, 0, 1, 1},
    {NetMessage_Code("RQPU"), "NetManager-GMRequestPickup", 20, 0, 1, 0},
    {NetMessage_Code("DROP"), "NetManager-GMDrop", 72, 0, 1, 1},
    {NetMessage_Code("RQDR"), "NetManager-GMRequestDrop", 72, 0, 1, 0},
    {NetMessage_Code("ACTI"), "NetManager-GMActivate", 24, 0, 1, 0},
    {NetMessage_Code("OBJT"), "NetManager-GMObjective", 20, 0, 1, 1},
    {NetMessage_Code("EQUI"), "NetManager-GMEquip", 24, 0, 1, 1},
    {NetMessage_Code("TSCR"), "NetManager-GMTeamScore", 48, 0, 1, 1},
    {NetMessage_Code("CHAT"), "NetManager-GMChat", 272, 0, 1, 0},
    {NetMessage_Code("SETT"), "NetManager-GMSettings", 88, 0, 1, 0},
    {NetMessage_Code("STAT"), "NetManager-GMStats", 12, 1, 0, 0},
    {NetMessage_Code("PING"), "NetManager-GMPing", 8, 0, 0, 0},
    {NetMessage_Code("PONG"), "NetManager-GMPong", 12, 0, 0, 1},
    {NetMessage_Code("LIST"), "NetManager-GMList", 48, 1, 1, 0},
    {NetMessage_Code("BOMB"), "NetManager-GMBomb", 136, 0, 1, 0},
    {NetMessage_Code("UPGR"), "NetManager-GMGrenadeUpdate", 56, 0, 0, 1},
};
constexpr int32_t NETMSG_CODE_COUNT = int32_t(sizeof(netmsg_codes) / sizeof(netmsg_codes[0]));

// Where the texts of received messages lie (offsets from the code).
constexpr int32_t NETMSG_CHAT_TEXT = 8;
constexpr int32_t NETMSG_CHAT_TEXT_BYTES = 256;
constexpr int32_t NETMSG_LIST_ENTRIES = 48;
constexpr int32_t NETMSG_LIST_ENTRY_BYTES = 48;
constexpr int32_t NETMSG_LIST_TEXT = 8;
constexpr int32_t NETMSG_LIST_TEXT_BYTES = 40;

struct NetMsgBinding {
    uint32_t code;
    uint16_t event;
    int32_t extra;
};

struct NetMsgSequence {
    int32_t sender;
    int32_t destination;
    int32_t counter;
};

// A sent message as it went out: prefix, code and body.
struct NetMsgSent {
    uint8_t bytes[NETMESSAGE_MAX_BYTES];
    int32_t size;
};

std::vector<NetMsgBinding> netmsg_bindings;
std::vector<NetMsgSequence> netmsg_sequences;
uint16_t netmsg_ownEvents[NETMSG_CODE_COUNT];
bool netmsg_ownRegistered;
NetMessagePeerCounts netmsg_peers[NETMANAGER_MAX_CLIENT_ID + 1];
NetMsgSent netmsg_sent[NETMANAGER_SENT_KEEP];
int32_t netmsg_sentCount;
int32_t netmsg_sentFirst;  // the slot of the oldest kept message (a ring: nothing moves)
NetMessageTrafficHook netmsg_trafficHook;

// The four letters of a code, first letter first, as a C string.
void NetMsg_CodeText(uint32_t code, char text[5]) {
    for (int i = 0; i < 4; i++) {
        const uint8_t c = uint8_t(code >> (24 - 8 * i));
        text[i] = (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    text[4] = '\0';
}

// Counts wrap like the 32-bit counts they are.
int32_t NetMsg_AddCount(int32_t value, int32_t amount) { return int32_t(uint32_t(value) + uint32_t(amount)); }

// A client id that has a peer record.
bool NetMsg_ValidId(int32_t id) { return id >= 0 && id <= NETMANAGER_MAX_CLIENT_ID; }

// Blanks a received text's control bytes; a line end is kept only where
// `anyLineEnd` allows it: anywhere (LIST: console output) or as the last byte (CHAT).
void NetMsg_CleanText(char* text, bool anyLineEnd) {
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool lineEnd = c == '\n' && (anyLineEnd || i + 1 == length);
        if ((c < 32 && !lineEnd && c != '\t') || c == 127) text[i] = ' ';
    }
}

/*
NetMsg_TerminateTexts: the handlers of CHAT and LIST read their text fields
as C strings; a peer may leave them unterminated, so the last byte of every
text field the message holds whole is made a terminator. The texts are
cleaned of control bytes here too, so that no peer's escape sequence or
forged line reaches a log, a terminal or the screen.
*/
void NetMsg_TerminateTexts(uint8_t* message, int32_t length) {
    const uint32_t code = Byte_ReadU32LE(message + NETMESSAGE_PREFIX_BYTES);
    uint8_t* body = message + NETMESSAGE_PREFIX_BYTES;
    const int32_t bodyLength = length - NETMESSAGE_PREFIX_BYTES;
    if (code == NetMessage_Code("CHAT") && bodyLength >= NETMSG_CHAT_TEXT + NETMSG_CHAT_TEXT_BYTES) {
        body[NETMSG_CHAT_TEXT + NETMSG_CHAT_TEXT_BYTES - 1] = 0;
        NetMsg_CleanText(reinterpret_cast<char*>(body + NETMSG_CHAT_TEXT), false);
    } else if (code == NetMessage_Code("LIST")) {
        for (int32_t at = NETMSG_LIST_ENTRIES; at + NETMSG_LIST_ENTRY_BYTES <= bodyLength;
             at += NETMSG_LIST_ENTRY_BYTES) {
            body[at + NETMSG_LIST_TEXT + NETMSG_LIST_TEXT_BYTES - 1] = 0;
            NetMsg_CleanText(reinterpret_cast<char*>(body + at + NETMSG_LIST_TEXT), true);
        }
    }
}

// Pose and clock codes: handled at once even inside the network interrupt.
bool NetMsg_IsInterruptCode(uint32_t code) {
    return code == NetMessage_Code("HNUP") || code == NetMessage_Code("ZNUP") || code == NetMessage_Code("PING") ||
           code == NetMessage_Code("PONG") || code == NetMessage_Code("STAT") || code == NetMessage_Code("UPGR");
}

/*
NetMsg_Hold: copies a message behind the held ones. The pool grows by 3
slots when full, up to NETMESSAGE_MAX_HELD; the space of messages already
dispatched is reused first.
*/
bool NetMsg_Hold(NetManager* manager, const uint8_t* message, int32_t length) {
    if (manager->slotCount >= NETMESSAGE_MAX_HELD) {
        NetManager_Log("Receive buffer full (%d messages), message dropped\n", manager->slotCount);
        return false;
    }
    if (manager->slotFirst + manager->slotCount == manager->slotCapacity) {
        if (manager->slotFirst > 0) {
            std::memmove(&manager->slots[0], &manager->slots[manager->slotFirst],
                         sizeof(NetReceiveSlot) * size_t(manager->slotCount));
            manager->slotFirst = 0;
        } else {
            const int32_t capacity = manager->slotCapacity + 3;
            auto* grown = static_cast<NetReceiveSlot*>(std::realloc(manager->slots, sizeof(NetReceiveSlot) * size_t(capacity)));
            if (grown == nullptr) {
                NetManager_Log("Receive buffer cannot grow, message dropped\n");
                return false;
            }
            manager->slots = grown;
            manager->slotCapacity = capacity;
        }
    }
    NetReceiveSlot& slot = manager->slots[manager->slotFirst + manager->slotCount];
    slot.length = length;
    std::memcpy(slot.bytes, message, size_t(length));
    manager->slotCount++;
    return true;
}

}  // namespace

// --- Code table ---------------------------------------------------------------------------

const NetMessageCodeInfo* NetMessage_GetCodeTable(int32_t* count) {
    *count = NETMSG_CODE_COUNT;
    return netmsg_codes;
}

const NetMessageCodeInfo* NetMessage_FindCodeInfo(uint32_t code) {
    for (const NetMessageCodeInfo& info : netmsg_codes) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

// --- Binding -----------------------------------------------------------------------------

/*
NetManager_RegisterGameMessage: a code names one event; a second binding of
the same code is a programming error that would make one of the two handlers
silently deaf, so it stops the program.
*/
int32_t NetManager_RegisterGameMessage(uint32_t code, uint16_t event, int32_t extra) {
    for (const NetMsgBinding& binding : netmsg_bindings) {
        if (binding.code == code) {
            PC_Fatal("Duplicate NetManagerGameMessage");
        }
    }
    netmsg_bindings.push_back(NetMsgBinding{code, event, extra});
    return int32_t(code);
}

void NetManager_UnregisterGameMessage(uint32_t code) {
    for (size_t i = 0; i < netmsg_bindings.size(); i++) {
        if (netmsg_bindings[i].code == code) {
            netmsg_bindings.erase(netmsg_bindings.begin() + long(i));
            return;
        }
    }
}

void NetworkGameMessage_Unregister(int32_t code) { NetManager_UnregisterGameMessage(uint32_t(code)); }

// A linear scan: a few dozen codes.
uint16_t NetManager_FindGameMessage(uint32_t code) {
    for (const NetMsgBinding& binding : netmsg_bindings) {
        if (binding.code == code) {
            return binding.event;
        }
    }
    return NETMESSAGE_NO_EVENT;
}

uint16_t NetManager_GetEventOfCode(uint32_t code) { return NetManager_FindGameMessage(code); }

uint16_t NetManager_GetGameMessageEvent(uint32_t code) {
    for (int32_t i = 0; i < NETMSG_CODE_COUNT; i++) {
        if (netmsg_codes[i].code == code && netmsg_ownRegistered) {
            return netmsg_ownEvents[i];
        }
    }
    return NETMESSAGE_NO_EVENT;
}

// Starts the code list empty, then creates each own code's event by name,
// owned by the manager's type, and binds it.
void NetMessage_RegisterCodes(uint16_t managerType) {
    netmsg_bindings.clear();
    for (int32_t i = 0; i < NETMSG_CODE_COUNT; i++) {
        netmsg_ownEvents[i] = TaskEvent_Create(managerType, netmsg_codes[i].eventName);
        NetManager_RegisterGameMessage(netmsg_codes[i].code, netmsg_ownEvents[i], 0);
    }
    netmsg_ownRegistered = true;
    NetMessage_ClearSequences();
    NetMessage_ResetPeers();
    netmsg_sentCount = 0;
}

// Unbinds the own codes and deletes their events.
void NetMessage_UnregisterCodes() {
    if (!netmsg_ownRegistered) {
        return;
    }
    for (int32_t i = 0; i < NETMSG_CODE_COUNT; i++) {
        NetManager_UnregisterGameMessage(netmsg_codes[i].code);
        TaskEvent_DeleteAndClear(&netmsg_ownEvents[i]);
    }
    netmsg_ownRegistered = false;
    NetMessage_ClearSequences();
    netmsg_sentCount = 0;
}

// --- Sending ------------------------------------------------------------------------------

int32_t NetMessage_NextSequence(int32_t sender, int32_t destination) {
    for (NetMsgSequence& entry : netmsg_sequences) {
        if (entry.sender == sender && entry.destination == destination) {
            entry.counter = NetMsg_AddCount(entry.counter, 1);
            return entry.counter;
        }
    }
    netmsg_sequences.push_back(NetMsgSequence{sender, destination, 0});
    return 0;
}

void NetMessage_ClearSequences() { netmsg_sequences.clear(); }

void NetManager_SetTrafficHook(NetMessageTrafficHook hook) { netmsg_trafficHook = hook; }

/*
NetManager_SendMessage: numbers, counts and logs the message, builds the
id-sequence prefix in front of a copy of it and queues it with the transport
when this machine has a connection. The outgoing buffer starts all zero, so
no byte that was not written reaches a peer.
*/
void NetManager_SendMessage(const void* message, int32_t size, int32_t sender, int32_t destination, int32_t kind) {
    if (message == nullptr || size < 4 || size > NETMESSAGE_MAX_BYTES - NETMESSAGE_PREFIX_BYTES) {
        NetManager_Log("NetManager_SendMessage: bad message length %d, not sent\n", size);
        return;
    }
    const bool guaranteed = kind != NETMESSAGE_UNGUARANTEED;
    const int32_t sequence = guaranteed ? -1 : NetMessage_NextSequence(sender, destination);
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    const uint32_t code = Byte_ReadU32LE(bytes);
    const int32_t counted = size + NETMESSAGE_SEND_OVERHEAD;

    if (NetMsg_ValidId(sender)) {
        netmsg_peers[sender].messagesSent = NetMsg_AddCount(netmsg_peers[sender].messagesSent, 1);
        netmsg_peers[sender].bytesSent = NetMsg_AddCount(netmsg_peers[sender].bytesSent, counted);
    }
    NetManager_CountTraffic(NETTRAFFIC_MESSAGES_SENT, 1);
    NetManager_CountTraffic(NETTRAFFIC_BYTES_SENT, counted);

    uint8_t buffer[NETMESSAGE_MAX_BYTES] = {};
    Byte_WriteU32LE(buffer, uint32_t(sender));
    Byte_WriteU32LE(buffer + 4, uint32_t(sequence));
    std::memcpy(buffer + NETMESSAGE_PREFIX_BYTES, bytes, size_t(size));

    if (netmsg_trafficHook != nullptr) {
        char letters[5];
        NetMsg_CodeText(code, letters);
        char line[128];
        std::snprintf(line, sizeof(line), "Sending: %d, %s, to %x, %d bytes, %s\n", Flow_GetStepCount(), letters,
                      uint32_t(destination), counted, guaranteed ? "Guaranteed" : "");
        netmsg_trafficHook(1, code, counted, line);
    }

    if (netmsg_sentCount == NETMANAGER_SENT_KEEP) {
        netmsg_sentFirst = (netmsg_sentFirst + 1) % NETMANAGER_SENT_KEEP;
        netmsg_sentCount--;
    }
    NetMsgSent& kept = netmsg_sent[(netmsg_sentFirst + netmsg_sentCount) % NETMANAGER_SENT_KEEP];
    std::memcpy(kept.bytes, buffer, size_t(size + NETMESSAGE_PREFIX_BYTES));
    kept.size = size + NETMESSAGE_PREFIX_BYTES;
    netmsg_sentCount++;

    if (NetManager_HasConnection(nullptr)) {
        Network_AddPacketToQueue(size + NETMESSAGE_PREFIX_BYTES, destination, guaranteed ? 0 : 1, buffer);
        Network_HandleSendQueues();
    }
}

/*
NetManager_SendToConnectedClients: a server's message to every connected
player (the clients with a human, id 0 being the server's own).
*/
void NetManager_SendToConnectedClients(const void* message, int32_t size, int32_t kind) {
    for (int32_t id = 1; id < NETMANAGER_MAX_CLIENTS; id++) {
        if (NetManager_GetClientHuman(id) != nullptr) {
            NetManager_SendMessage(message, size, 0, id, kind);
        }
    }
}

int NetManager_GetSentCount() { return netmsg_sentCount; }

int NetManager_GetSent(int index, const uint8_t** bytes) {
    if (index < 0 || index >= netmsg_sentCount) {
        return -1;
    }
    const NetMsgSent& kept = netmsg_sent[(netmsg_sentFirst + index) % NETMANAGER_SENT_KEEP];
    *bytes = kept.bytes + NETMESSAGE_PREFIX_BYTES;
    return kept.size - NETMESSAGE_PREFIX_BYTES;
}

int NetManager_GetSentWire(int index, const uint8_t** bytes) {
    if (index < 0 || index >= netmsg_sentCount) {
        return -1;
    }
    const NetMsgSent& kept = netmsg_sent[(netmsg_sentFirst + index) % NETMANAGER_SENT_KEEP];
    *bytes = kept.bytes;
    return kept.size;
}

void NetManager_ClearSent() { netmsg_sentCount = 0; }

// --- Peer records -------------------------------------------------------------------------

const NetMessagePeerCounts* NetMessage_GetPeerCounts(int32_t id) {
    return NetMsg_ValidId(id) ? &netmsg_peers[id] : nullptr;
}

void NetMessage_ResetPeer(int32_t id) {
    if (NetMsg_ValidId(id)) {
        netmsg_peers[id] = NetMessagePeerCounts{};
        netmsg_peers[id].lastSequence = -1;
    }
}

void NetMessage_ResetPeers() {
    for (int32_t id = 0; id <= NETMANAGER_MAX_CLIENT_ID; id++) {
        NetMessage_ResetPeer(id);
    }
}

// --- Receiving -----------------------------------------------------------------------------

/*
NetManager_CheckSequence: next or later numbers are taken (the gap counted
as lost), a repeat is refused as a duplicate, an older one is taken as out
of order and gives back one lost message.
*/
int NetManager_CheckSequence(int32_t sender, int32_t n, int32_t m) {
    NetMessagePeerCounts* peer = NetMsg_ValidId(sender) ? &netmsg_peers[sender] : nullptr;
    // 64-bit: a peer's numbers may stand anywhere in the 32-bit range.
    const int64_t next = int64_t(m) + 1;
    if (m == -1 || int64_t(n) == next) {
        return 1;
    }
    if (int64_t(n) > next) {
        const int64_t gap = int64_t(n) - next;
        const int32_t lost = gap > INT32_MAX ? INT32_MAX : int32_t(gap);
        if (peer != nullptr) {
            peer->lost = NetMsg_AddCount(peer->lost, lost);
        }
        NetManager_CountTraffic(NETTRAFFIC_LOST, lost);
        return 1;
    }
    if (n == m) {
        if (peer != nullptr) {
            peer->duplicates = NetMsg_AddCount(peer->duplicates, 1);
        }
        NetManager_CountTraffic(NETTRAFFIC_DUPLICATES, 1);
        return 0;
    }
    if (peer != nullptr) {
        peer->outOfOrder = NetMsg_AddCount(peer->outOfOrder, 1);
        if (peer->lost > 0) {
            peer->lost--;
        }
    }
    NetManager_CountTraffic(NETTRAFFIC_OUT_OF_ORDER, 1);
    return 1;
}

/*
NetManager_ReceiveGameMessage: the checks every handler relies on come
first: the whole message within 12..8192 bytes, the sender id the transport
peer's (a server takes from each peer only messages in its own name; a client
takes messages only from the server), codes that only a server sends refused
from clients, and the code's own length. Then the unguaranteed sequence
rule, and dispatch, holding or dropping by the buffering state.
*/
int NetManager_ReceiveGameMessage(const uint8_t* message, int32_t length, int32_t peerId, int guaranteed) {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || message == nullptr) {
        return 0;
    }
    if (length < NETMESSAGE_HEADER_BYTES || length > NETMESSAGE_MAX_BYTES) {
        NetManager_Log("Dropped message of %d bytes from [%d]: outside %d..%d\n", length, peerId,
                       NETMESSAGE_HEADER_BYTES, NETMESSAGE_MAX_BYTES);
        NetManager_CountTraffic(NETTRAFFIC_DROPPED, 1);
        return 0;
    }
    const int32_t sender = int32_t(Byte_ReadU32LE(message));
    const int32_t sequence = int32_t(Byte_ReadU32LE(message + 4));
    const uint32_t code = Byte_ReadU32LE(message + NETMESSAGE_PREFIX_BYTES);
    char letters[5];
    NetMsg_CodeText(code, letters);
    const int32_t counted = length + NETMESSAGE_RECEIVE_OVERHEAD;
    if (netmsg_trafficHook != nullptr) {
        netmsg_trafficHook(0, code, counted, nullptr);
    }

    const int32_t local = manager->localClientID;
    const bool senderIsPeer = local > 0 ? peerId == 0 : sender == peerId;
    if (!NetMsg_ValidId(sender) || !senderIsPeer) {
        NetManager_Log("Dropped [%s] from peer [%d]: sender id %d is not the peer's\n", letters, peerId, sender);
        NetManager_CountTraffic(NETTRAFFIC_DROPPED, 1);
        return 0;
    }
    const NetMessageCodeInfo* info = NetMessage_FindCodeInfo(code);
    if (info != nullptr && info->serverOnly && sender != 0) {
        NetManager_Log("Dropped [%s] from client [%d]: only the server sends it\n", letters, sender);
        NetManager_CountTraffic(NETTRAFFIC_DROPPED, 1);
        return 0;
    }
    if (info != nullptr && length - NETMESSAGE_PREFIX_BYTES < info->length) {
        NetManager_Log("Dropped [%s] from [%d]: %d bytes, shorter than %d\n", letters, sender,
                       length - NETMESSAGE_PREFIX_BYTES, info->length);
        NetManager_CountTraffic(NETTRAFFIC_DROPPED, 1);
        return 0;
    }
    if (local == 0 && sender != 0 &&
        (!NetReplication_CheckSender(message + NETMESSAGE_PREFIX_BYTES, length - NETMESSAGE_PREFIX_BYTES, sender) ||
         !Server_CheckClientMessage(message + NETMESSAGE_PREFIX_BYTES, length - NETMESSAGE_PREFIX_BYTES, sender))) {
        NetManager_CountTraffic(NETTRAFFIC_DROPPED, 1);
        return 0;
    }
    if (sender != 0 && NetManager_GetClient(sender) == nullptr) {
        NetManager_Log("Received [%s] from unknown source[%d]\n", letters, sender);
    }

    if (!guaranteed) {
        NetMessagePeerCounts& peer = netmsg_peers[sender];
        if (!NetManager_CheckSequence(sender, sequence, peer.lastSequence)) {
            return 0;
        }
        if (sequence > peer.lastSequence) {
            peer.lastSequence = sequence;
        }
    }
    netmsg_peers[sender].messagesReceived = NetMsg_AddCount(netmsg_peers[sender].messagesReceived, 1);
    netmsg_peers[sender].bytesReceived = NetMsg_AddCount(netmsg_peers[sender].bytesReceived, counted);
    NetManager_CountTraffic(NETTRAFFIC_MESSAGES_RECEIVED, 1);
    NetManager_CountTraffic(NETTRAFFIC_BYTES_RECEIVED, counted);

    uint8_t copy[NETMESSAGE_MAX_BYTES];
    std::memcpy(copy, message, size_t(length));
    NetMsg_TerminateTexts(copy, length);

    int taken = 1;
    if (!NetManager_IsBuffering() && manager->slotCount == 0) {
        NetManager_DispatchGameMessage(copy, length);
    } else if (!guaranteed && manager->inInterrupt && NetMsg_IsInterruptCode(code)) {
        NetManager_DispatchGameMessage(copy, length);
    } else if (guaranteed || manager->inInterrupt) {
        taken = NetMsg_Hold(manager, copy, length) ? 1 : 0;
        NetManager_CountTraffic(taken ? NETTRAFFIC_HELD : NETTRAFFIC_DISCARDED, 1);
    } else {
        NetManager_CountTraffic(NETTRAFFIC_DISCARDED, 1);
        taken = 0;
    }
    NetManager_DrainReceiveBuffer();
    return taken;
}

bool NetManager_IsReceiveBufferFull() {
    const NetManager* manager = NetManager_Get();
    return manager != nullptr && manager->slotCount >= NETMESSAGE_MAX_HELD;
}

/*
NetManager_DrainReceiveBuffer: held messages go out in arrival order while
nothing buffers; each is copied out of its slot first, since its handler may
receive (and hold) further messages.
*/
void NetManager_DrainReceiveBuffer() {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr) {
        return;
    }
    uint8_t copy[NETMESSAGE_MAX_BYTES];
    while (manager->slotCount > 0 && !NetManager_IsBuffering()) {
        const NetReceiveSlot& slot = manager->slots[manager->slotFirst];
        const int32_t length = slot.length;
        std::memcpy(copy, slot.bytes, size_t(length));
        manager->slotFirst++;
        manager->slotCount--;
        if (manager->slotCount == 0) {
            manager->slotFirst = 0;
        }
        NetManager_DispatchGameMessage(copy, length);
        NetManager_NoteReceive(int32_t(Byte_ReadU32LE(copy)));
        manager = NetManager_Get();  // a handler may end the game
        if (manager == nullptr) {
            return;
        }
    }
}

void ClearBuffer() {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || manager->slotCount == 0) {
        return;
    }
    char count[16];
    std::snprintf(count, sizeof(count), "%d", manager->slotCount);
    NetManager_Log("ClearBuffer: Deleted %s packet(s) in receive buffer\n", count);
    manager->slotCount = 0;
    manager->slotFirst = 0;
}

/*
NetManager_DispatchGameMessage: the manager's own handler first, then each
direct child's, through the children walk (a handler may delete its task).
*/
void NetManager_DispatchGameMessage(const uint8_t* message, int32_t length) {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || length < NETMESSAGE_HEADER_BYTES) {
        return;
    }
    const uint32_t code = Byte_ReadU32LE(message + NETMESSAGE_PREFIX_BYTES);
    const uint16_t event = NetManager_FindGameMessage(code);
    if (event >= QTASK_MAX_EVENTS) {
        NetManager_Log("Unknown message type received\n");
        NetManager_CountTraffic(NETTRAFFIC_UNKNOWN, 1);
        return;
    }
    NetGameMessageEvent data{int32_t(Byte_ReadU32LE(message)), manager->localClientID, length, message};
    QTask* task = &manager->header;
    Task_SendEvent(task, event, &data);
    if (NetManager_Get() == manager) {
        Task_SendEventToChildren(task, event, &data);
    }
}
