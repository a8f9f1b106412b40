// Connections and reliable delivery: roles, handshake, ID list, dispatch,
// guaranteed in-order delivery, load queue and banned list.
#include "net/netconnect.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <queue>
#include <vector>

#include "core/timer.h"
#include "net/bandwidth.h"
#include "net/limiter.h"
#include "net/netlog.h"
#include "net/networkclient.h"
#include "net/server.h"
#include "net/session.h"
#include "platform/window.h"

namespace {

// One guaranteed message in a peer's queue. It owns its packet until the acknowledgement frees it
// and sets the pointer to NULL. While sends is 0, lastSend has no meaning, and no acknowledgement
// can settle the entry.
struct NetworkSendEntry {
    uint32_t sequence;
    uint32_t lastSend;
    int32_t sends;
    int32_t length;    // payload bytes
    NetPacket* packet;  // NULL once acknowledged
};

// A sent entry's next resend time; the heap's top is the earliest.
struct NetworkResend {
    // The time is only a first guess: the peer's resend delay may have changed since it was
    // pushed, so Network_HandleSendQueues works the delay out again before it resends.
    uint32_t due;
    uint32_t sequence;
};
// std::priority_queue keeps the greatest element on top, so this ordering calls the later time
// greater and turns the heap around: the earliest due time comes out first.
struct NetworkResendLater {
    bool operator()(const NetworkResend& a, const NetworkResend& b) const { return Timer_Diff(a.due, b.due) > 0; }
};

/*
NetworkPeerQueue: the guaranteed packets for one destination in sequence
order, the oldest unacknowledged first, so that an acknowledgement finds
its entry by subtraction. entries[0..sent) went out at least once; each of
them has one resend time in the heap (a time left by an entry acknowledged
since is dropped when it comes up). A step touches only what is due.
*/
struct NetworkPeerQueue {
    // Sequence numbers here run without a gap: entries are only appended with the next number and
    // only removed at the front. An entry acknowledged out of turn stays as a hole with a NULL
    // packet, because Network_FindEntry turns a number into an index by subtraction.
    std::deque<NetworkSendEntry> entries;
    // Also the index of the first entry that never went out. It must fall by one with each entry
    // popped from the front.
    size_t sent;
    int32_t waiting;  // entries not acknowledged
    int64_t bytes;    // their payload bytes
    std::priority_queue<NetworkResend, std::vector<NetworkResend>, NetworkResendLater> resends;
    // Set by the first refused message and kept even if acknowledgements make room again, until
    // Network_TakeOverfullPeer collects it or the queue is freed. Accepting later messages after a
    // refused one would leave a hole in the stream that the receiver cannot notice, since a
    // refused message uses up no sequence number.
    bool overfull;
    int32_t refused;  // messages not queued since the bound was met
};

// An early guaranteed packet: its source, the context that received it (its
// handler and user data) and a copy of the assembled packet. The context
// itself is not copied: the held bytes are all that the later dispatch reads.
struct NetworkHeldPacket {
    // Held packets are matched to their peer by address, not by id, so that address must be in the
    // ID list when the packet is released.
    NetAddress source;
    NetworkContext* context;
    uint32_t number;
    std::vector<uint8_t> bytes;
};

// A host that asked for server info and has not sent its connect request yet. Its time is renewed
// by each answered request and checked by Network_RemoveTimedOutLoadingHost.
struct NetworkLoadEntry {
    NetAddress address;
    uint32_t time;
};

// One address's last server-info answer.
struct NetworkInfoAnswer {
    NetAddress address;
    uint32_t time;
};

// What dispatch does with a guaranteed packet after the in-order test.
enum NetworkOrder { ORDER_DELIVER, ORDER_REPEAT, ORDER_HELD, ORDER_DROP };

// The ids in use with their addresses. Each id occurs once, but an address may occur twice: a
// client lists the server under id 0 and again under its own id.
std::vector<NetworkIDItem> conn_ids;
// Indexed by destination id. A queue can outlive its ID item for a while; Network_HandleSendQueues
// frees it when it finds no address for it.
NetworkPeerQueue conn_queues[NETWORK_ID_SLOTS];
std::vector<NetworkHeldPacket> conn_held;
// The number the next guaranteed message to that id will get. It moves on when a message is
// queued, not when it is sent.
uint32_t conn_nextOut[NETWORK_ID_SLOTS];
// The last guaranteed number from that id handed to the handler; the one due is always this plus
// 1. Held packets do not move it.
uint32_t conn_lastDelivered[NETWORK_ID_SLOTS];
// Numbers the non-guaranteed packets to all destinations together. The dispatch here never orders
// by it, so it is independent of the per-peer guaranteed numbers.
uint32_t conn_packetCounter = 1;
std::vector<NetworkLoadEntry> conn_loadQueue;
// True only between Network_StartServer and Network_StopServer. While false,
// Network_AddToLoadQueue does nothing, so a client never builds a load queue.
bool conn_loadQueueExists;
std::vector<std::array<uint8_t, 4>> conn_banned;
int32_t conn_lastResult = NETWORKCONNECTIONRESPONSE_NONE;
// The id that arriving data and guaranteed packets must name: 0 on a server, the id from the
// connection response on a client, and -1 before that and after a stop.
int32_t conn_localId = -1;
enum NetworkRole { NETWORK_ROLE_NONE, NETWORK_ROLE_SERVER, NETWORK_ROLE_CLIENT };
// Tells Network_ReleaseHeldPackets which dispatcher a released packet goes through; the receiver
// id itself is compared with conn_localId.
NetworkRole conn_role = NETWORK_ROLE_NONE;  // the receiver id that data and guaranteed packets must name
NetworkRefusals conn_refusals;

// Rate limits of the server-info answers and of the load queue's growth.
constexpr int CONN_INFO_ADDRESSES = 128;
// A slot with address family 0 is unused, which is why clearing the table with zeros empties it.
// New addresses overwrite the slots in turn.
NetworkInfoAnswer conn_infoAnswers[CONN_INFO_ADDRESSES];
int conn_infoAnswerNext;
uint32_t conn_infoWindowStart;
int32_t conn_infoWindowCount;
uint32_t conn_loadWindowStart;
int32_t conn_loadWindowCount;

}  // namespace

// --- Small helpers --------------------------------------------------------------------------

static uint32_t Network_ReadLE32(const uint8_t* p) {
    // Each byte is widened to uint32_t before the shift. Left as a byte it would be promoted to
    // int, and a value of 128 or more shifted by 24 would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void Network_WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The payload length stands high byte first, unlike the number and index fields, which are read
// low byte first: bytes 0x01 0x2C give 300. It does not include the header.
static int32_t Network_PacketLength(const uint8_t* packet) { return int32_t(packet[14]) << 8 | packet[15]; }

static int Network_PortOf(const NetAddress* address) { return Plat_UdpGetPort(address); }

// --- ID list ----------------------------------------------------------------------------------

int Network_AddIDItem(int32_t id, const NetAddress* address) {
    // Id 0 is allowed, for the server itself. Only the id must be new; the address is not
    // compared, since a client needs the server's address under two ids.
    if (id < 0 || id > NETWORK_MAX_ID || Network_FindIDItem(id) != nullptr) {
        return 0;
    }
    conn_ids.push_back(NetworkIDItem{id, Timer_GetTime(), *address});
    return 1;
}

// The pointer goes into the vector, so adding or removing an item makes it invalid. Copy the id or
// address before calling a handler that might change the list.
const NetworkIDItem* Network_FindIDItem(int32_t id) {
    for (const NetworkIDItem& item : conn_ids) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The first match in order of insertion wins. On a client the server was entered as id 0 first, so
// packets from the server resolve to peer 0 and not to the client's own id.
const NetworkIDItem* Network_FindIDItemByAddress(const NetAddress* address) {
    for (const NetworkIDItem& item : conn_ids) {
        if (Network_SameAddress(&item.address, address)) {
            return &item;
        }
    }
    return nullptr;
}

// The leaver's send queue is left alone here: the next Network_HandleSendQueues finds no item for
// it and frees it, and its sequence numbers restart when the id is given out again.
int Network_RemoveIDItem(int32_t id) {
    for (size_t i = 0; i < conn_ids.size(); i++) {
        if (conn_ids[i].id == id) {
            // Early packets of the leaver are no one's: a later peer at the
            // same address starts its numbers afresh and must not get them.
            const NetAddress address = conn_ids[i].address;
            std::erase_if(conn_held, [&](const NetworkHeldPacket& held) { return Network_SameAddress(&held.source, &address); });
            conn_ids.erase(conn_ids.begin() + long(i));
            return 1;
        }
    }
    return 0;
}

void Network_FreeIDList() { conn_ids.clear(); }

// Counts the ids an IP address holds on any port for which no client is known yet. Id 0, the
// server's own entry, is skipped. The connect limiter uses the count, so that one address cannot
// take up ids without ever joining.
int32_t Network_CountUnconfirmed(const uint8_t ip[4]) {
    int32_t count = 0;
    for (const NetworkIDItem& item : conn_ids) {
        count += item.id > 0 && std::memcmp(item.address.ip, ip, 4) == 0 && NetManager_FindClient(item.id) == nullptr;
    }
    return count;
}

int Network_IsItemIDExisitingAndIsCreatedBefore(int32_t id, uint32_t time) {
    const NetworkIDItem* item = Network_FindIDItem(id);
    if (item == nullptr) {
        return 0;
    }
    // The test is strict: an item created at exactly the given time counts as not old. A result of
    // 0 therefore means either no such item or one that is not older than `time`; only the log
    // tells them apart.
    if (Timer_Diff(time, item->created) > 0) {
        NetManager_Log("Network_IsItemIDExisitingAndIsCreatedBefore: Existing and old, id=%d\n", id);
        return 1;
    }
    NetManager_Log("Network_IsItemIDExisitingAndIsCreatedBefore: Existing, not old, id=%d\n", id);
    return 0;
}

void Network_GetAddressText(int32_t id, int32_t size, char* text) {
    if (size <= 0) {
        return;
    }
    const NetworkIDItem* item = Network_FindIDItem(id);
    if (item == nullptr) {
        std::snprintf(text, size_t(size), "[NO ITEM]");
        return;
    }
    const uint8_t* ip = item->address.ip;
    std::snprintf(text, size_t(size), "%u.%u.%u.%u:%d", ip[0], ip[1], ip[2], ip[3], Network_PortOf(&item->address));
}

int32_t Network_CountHeldPackets(int32_t id) {
    const NetworkIDItem* item = Network_FindIDItem(id);
    if (item == nullptr) {
        return 0;
    }
    int32_t count = 0;
    for (const NetworkHeldPacket& held : conn_held) {
        count += Network_SameAddress(&held.source, &item->address);
    }
    return count;
}

// Every sequence number restarts: 1 outgoing, 0 delivered.
static void Network_ResetSequences() {
    // Must match what the other side expects at a fresh connection: the first guaranteed packet
    // carries 1, and a last delivered number of 0 makes 1 the one due.
    for (int32_t id = 0; id < NETWORK_ID_SLOTS; id++) {
        conn_nextOut[id] = 1;
        conn_lastDelivered[id] = 0;
    }
}

// --- Sending ------------------------------------------------------------------------------------

void Network_AddPacketToQueue(int32_t length, int32_t destination, int nonGuaranteed, const void* payload) {
    // The id is checked before it is used as an index into the queue table, and the length before
    // it becomes a size for the copy. The payload is copied on both paths below, so the caller
    // keeps its own buffer.
    if (length < 0 || length > NETPACKET_MAX_PAYLOAD || destination < 0 || destination > NETWORK_MAX_ID) {
        NetManager_Log("Network_AddPacketToQueue: Bad message [%d] to [%d], skipping\n", length, destination);
        return;
    }
    // Non-guaranteed messages leave at once and need a known address now. Guaranteed ones are only
    // queued here and go out in the next Network_HandleSendQueues, which also does the address
    // lookup, so a guaranteed message to an unknown id is accepted and deleted there.
    if (nonGuaranteed) {
        const NetworkIDItem* item = Network_FindIDItem(destination);
        if (item == nullptr) {
            NetManager_Log("Network_AddPacketToQueue: No socket found for [%d], skipping non-guaranteed message\n",
                           destination);
            return;
        }
        NetPacket* packet = Network_NewPacket(length, NETWORKPACKET_TYPE_DATA);
        std::memcpy(Network_PacketPayload(packet), payload, size_t(length));
        Network_SetPacketNumber(packet, conn_packetCounter++);
        Network_SetPacketIndex(packet, uint32_t(destination));
        Network_SendPacket(NETWORK_SEND_NEW, packet, &item->address, 1);
        return;
    }
    NetworkPeerQueue& queue = conn_queues[destination];
    // Both the number of messages and their bytes are bounded, so a peer that stops acknowledging
    // cannot make the queue grow without end. The log line is written only for the first refusal;
    // the later ones are just counted.
    if (queue.overfull || queue.waiting >= NETWORK_SEND_QUEUE_MAX ||
        queue.bytes + length > NETWORK_SEND_QUEUE_BYTES_MAX) {
        if (!queue.overfull) {
            NetManager_Log("Network: guaranteed queue to [%d] is full (%d messages, %lld bytes unacknowledged), "
                           "the peer is dropped\n",
                           destination, queue.waiting, static_cast<long long>(queue.bytes));
            queue.overfull = true;
        }
        queue.refused++;
        return;
    }
    NetPacket* packet = Network_NewPacket(length, NETWORKPACKET_TYPE_GUARANTEED);
    std::memcpy(Network_PacketPayload(packet), payload, size_t(length));
    // The sequence number is taken only after the bounds were passed, so the numbers in the queue
    // stay consecutive. The two zeros mark the entry as never sent.
    queue.entries.push_back(NetworkSendEntry{conn_nextOut[destination]++, 0, 0, length, packet});
    queue.waiting++;
    queue.bytes += length;
}

// Sends one entry (fresh number and index) and notes when it is next due.
static void Network_SendEntry(NetworkPeerQueue& queue, NetworkSendEntry& entry, int32_t destination,
                              const NetAddress* address, uint32_t now) {
    // Number and index are written anew for every send. The last argument of Network_SendPacket is
    // 0 here, unlike in the one-shot sends, because the entry keeps the packet for a resend and
    // frees it itself.
    Network_SetPacketNumber(entry.packet, entry.sequence);
    Network_SetPacketIndex(entry.packet, uint32_t(destination));
    entry.lastSend = now;
    // Read before the counter goes up: the first send counts as new, each later one as a resend.
    const int kind = entry.sends > 0 ? NETWORK_SEND_RE : NETWORK_SEND_NEW;
    entry.sends++;
    Network_SendPacket(kind, entry.packet, address, 0);
    // The extra 1 ms matches the strict test in Network_HandleSendQueues, which resends only when
    // more than the delay has passed. Sent at 1000 with a delay of 200, the entry is due at 1201.
    queue.resends.push(NetworkResend{now + NetManager_GetResendDelay(destination, entry.sends) + 1, entry.sequence});
}

// The entry of a sequence number, or NULL when it is no longer waiting.
static NetworkSendEntry* Network_FindEntry(NetworkPeerQueue& queue, uint32_t sequence) {
    if (queue.entries.empty()) {
        return nullptr;
    }
    // Unsigned subtraction covers both ends with one comparison. With 40 at the front, number 43
    // gives index 3, while the already settled 38 wraps to a huge offset and fails the size test.
    const uint32_t offset = sequence - queue.entries.front().sequence;
    if (offset >= queue.entries.size()) {
        return nullptr;
    }
    NetworkSendEntry& entry = queue.entries[offset];
    return entry.packet != nullptr ? &entry : nullptr;
}

// Empties the queue and resets its counters but leaves conn_nextOut alone, so later messages go on
// with the old numbering. Network_RestartPeer is the call that also starts the numbers again.
static void Network_FreeQueue(NetworkPeerQueue& queue) {
    for (NetworkSendEntry& entry : queue.entries) {
        if (entry.packet != nullptr) {
            Network_FreePacket(entry.packet);
        }
    }
    queue.entries.clear();
    queue.resends = {};
    queue.sent = 0;
    queue.waiting = 0;
    queue.bytes = 0;
    queue.overfull = false;
    queue.refused = 0;
}

/*
Network_HandleSendQueues: a queue whose destination is gone is freed. Of
the rest, every entry whose resend time has come (by the delay the peer's
state gives now) is resent, then never-sent entries go out while they lie
within the receiver's window of the oldest unacknowledged one. Entries stay
until acknowledged. The walk costs the due entries, not the queue's length.
*/
void Network_HandleSendQueues() {
    const uint32_t now = Timer_GetTime();
    for (int32_t destination = 0; destination < NETWORK_ID_SLOTS; destination++) {
        NetworkPeerQueue& queue = conn_queues[destination];
        if (queue.entries.empty()) {
            continue;
        }
        // The address is looked up on every pass, so entries go wherever the ID list points now
        // and no queue keeps an address of its own.
        const NetworkIDItem* item = Network_FindIDItem(destination);
        if (item == nullptr) {
            NetManager_Log("Network_HandleSendQueues: No socket found for [%d], deleting %d guaranteed message(s)\n",
                           destination, queue.waiting);
            Network_FreeQueue(queue);
            continue;
        }
        // Every round either drops a stale time, or pushes one that lies after `now`, so the loop
        // ends once nothing more is due.
        while (!queue.resends.empty() && Timer_Diff(now, queue.resends.top().due) >= 0) {
            const NetworkResend resend = queue.resends.top();
            queue.resends.pop();
            NetworkSendEntry* entry = Network_FindEntry(queue, resend.sequence);
            if (entry == nullptr) {
                continue;
            }
            const uint32_t interval = NetManager_GetResendDelay(destination, entry->sends);
            // The delay has grown since the time was pushed. Sent at 1000 with a delay of 200, the
            // entry comes up at 1201; if the delay is 300 by now, only 201 ms have passed, so it
            // goes back with 1301. It must be pushed again, or the entry would lose its only
            // resend time.
            if (Timer_Diff(now, entry->lastSend) <= int32_t(interval)) {
                queue.resends.push(NetworkResend{entry->lastSend + interval + 1, entry->sequence});
                continue;
            }
            Network_SendEntry(queue, *entry, destination, &item->address, now);
        }
        // The front entry is never a hole, because Network_RemoveAcknowledged pops those, so this
        // is the oldest number still unacknowledged. One lost packet therefore holds back new
        // sends once the window is used up, even if later packets were acknowledged.
        const uint32_t oldest = queue.entries.front().sequence;
        while (queue.sent < queue.entries.size() &&
               queue.entries[queue.sent].sequence - oldest < NETWORK_GUARANTEED_WINDOW) {
            Network_SendEntry(queue, queue.entries[queue.sent], destination, &item->address, now);
            queue.sent++;
        }
    }
}

void Network_FreeQueues() {
    for (int32_t id = 0; id < NETWORK_ID_SLOTS; id++) {
        if (conn_queues[id].waiting > 0) {
            NetManager_Log("Network_FreeQueues. Removing %d from queue[%d]\n", conn_queues[id].waiting, id);
        }
        Network_FreeQueue(conn_queues[id]);
    }
}

// Drops what waits for one id without restarting its numbers: the next message to that id
// continues after the deleted ones.
void Network_FreeQueuesTo(int32_t id) {
    if (id < 0 || id > NETWORK_MAX_ID) {
        return;
    }
    const int32_t removed = conn_queues[id].waiting;
    Network_FreeQueue(conn_queues[id]);
    if (removed > 0) {
        NetManager_Log("Network_FreeQueuesTo. Removed %d from queue[%d] to [%d]\n", removed, 0, id);
    }
}

// A negative id asks for the sum over all destinations; an id above the maximum gives 0.
// Acknowledged holes are not counted.
int32_t Network_CountQueued(int32_t id) {
    if (id >= 0) {
        return id <= NETWORK_MAX_ID ? conn_queues[id].waiting : 0;
    }
    int32_t count = 0;
    for (const NetworkPeerQueue& queue : conn_queues) {
        count += queue.waiting;
    }
    return count;
}

int64_t Network_CountQueuedBytes(int32_t id) { return id >= 0 && id <= NETWORK_MAX_ID ? conn_queues[id].bytes : 0; }

// Reports one peer a call, the lowest id first, and -1 when there is none, so the caller repeats
// it until -1. It clears the mark but does not free the queue or drop the peer; that is left to
// the caller.
int32_t Network_TakeOverfullPeer() {
    for (int32_t id = 0; id < NETWORK_ID_SLOTS; id++) {
        if (conn_queues[id].overfull) {
            conn_queues[id].overfull = false;
            if (conn_queues[id].refused > 0) {
                NetManager_Log("Network: %d guaranteed message(s) to [%d] were not queued\n", conn_queues[id].refused,
                               id);
                conn_queues[id].refused = 0;
            }
            return id;
        }
    }
    return -1;
}

// Brings an id back to the state of a fresh connection, both outgoing and incoming. Without it a
// client given a reused id would be expected to continue the numbers of the player who had the id
// before.
void Network_RestartPeer(int32_t id) {
    if (id < 0 || id > NETWORK_MAX_ID) {
        return;
    }
    Network_FreeQueue(conn_queues[id]);
    conn_nextOut[id] = 1;
    conn_lastDelivered[id] = 0;
}

static void Network_FreeHeldPackets(bool log) {
    for (size_t i = 0; i < conn_held.size(); i++) {
        if (log) {
            NetManager_Log("Network_FreeGuaranteedQueue: Removing packet\n");
        }
    }
    conn_held.clear();
}

// An acknowledgement only ever removes the acknowledging peer's own entries:
// a peer cannot cancel what is queued for another.
static void Network_RemoveAcknowledged(int32_t peer, uint32_t number, uint32_t index) {
    // The sender wrote the destination id as the packet's index and the acknowledgement echoes it.
    // A packet to client 3 carries index 3, and its acknowledgement counts only if it comes from
    // the address listed as peer 3.
    if (index != uint32_t(peer) || peer < 0 || peer > NETWORK_MAX_ID) {
        return;
    }
    NetworkPeerQueue& queue = conn_queues[peer];
    NetworkSendEntry* entry = Network_FindEntry(queue, number);
    // Only a packet that went out can be acknowledged: a forged number ahead of the sent ones settles nothing.
    if (entry == nullptr || entry->sends == 0) {
        return;
    }
    Network_FreePacket(entry->packet);
    // The entry stays in place as a hole, since removing it from the middle would shift the
    // indexes. Any resend time still in the heap then finds a NULL packet and is dropped.
    entry->packet = nullptr;
    queue.waiting--;
    queue.bytes -= entry->length;
    // With 7, 8 and 9 queued and sent, acknowledging 8 only leaves a hole; acknowledging 7 then
    // pops both and 9 becomes the oldest. Each popped entry had been sent, because unsent ones
    // cannot be acknowledged, so `sent` does not fall below 0.
    while (!queue.entries.empty() && queue.entries.front().packet == nullptr) {
        queue.entries.pop_front();
        queue.sent--;
    }
}

static void Network_SendAck(const uint8_t* packet, const NetAddress* to) {
    // Echoes the packet's number and index so that the sender can find its entry. The
    // acknowledgement is not itself guaranteed: if it is lost, the sender resends, and the repeat
    // is acknowledged again.
    NetPacket* ack = Network_NewPacket(NETPACKET_ACK_SIZE, NETWORKPACKET_TYPE_ACK);
    Network_SetPacketNumber(ack, Network_ReadLE32(packet + 4));
    Network_SetPacketIndex(ack, Network_ReadLE32(packet + 8));
    Network_SendPacket(NETWORK_SEND_ACK, ack, to, 1);
}

// --- Guaranteed in-order delivery -------------------------------------------------------

/*
Network_DeliverInOrder: the expected number e is the last delivered + 1.
p = e is delivered; p < e is a repeat; p > e is held once (a copy of the
packet) unless it lies more than the window ahead or its source already
holds its share, in which case it is dropped and must not be acknowledged,
so that the sender keeps resending it.
*/
static NetworkOrder Network_DeliverInOrder(NetworkContext* context, const NetAddress* source,
                                           const uint8_t* packet, int32_t assembled, int32_t peer) {
    const uint32_t number = Network_ReadLE32(packet + 4);
    const uint32_t expected = conn_lastDelivered[peer] + 1;
    // The counter moves before the handler runs; Network_HandleGuaranteed takes the step back if
    // the handler declines the packet.
    if (number == expected) {
        conn_lastDelivered[peer] = expected;
        return ORDER_DELIVER;
    }
    if (number < expected) {
        return ORDER_REPEAT;
    }
    // With 10 due, the numbers 11 up to 10 plus the window may be held; anything beyond is
    // dropped. The subtraction cannot wrap, because numbers at or below the expected one were
    // dealt with above.
    if (number - expected > NETWORK_GUARANTEED_WINDOW) {
        conn_refusals.farAhead++;
        return ORDER_DROP;
    }
    // One pass does two things: it finds a copy already held, which is only acknowledged again,
    // and counts what this source holds. The duplicate test has to come before the limit, or a
    // resend of a held packet would be refused when the share is full.
    int32_t fromSource = 0;
    for (const NetworkHeldPacket& held : conn_held) {
        if (Network_SameAddress(&held.source, source)) {
            if (held.number == number) {
                return ORDER_HELD;
            }
            fromSource++;
        }
    }
    if (fromSource >= NETWORK_HELD_PER_SOURCE) {
        conn_refusals.heldFull++;
        return ORDER_DROP;
    }
    // The bytes are copied because the packet lies in the scanner's assembly buffer, which the
    // next packet reuses.
    conn_held.push_back(NetworkHeldPacket{*source, context, number, std::vector<uint8_t>(packet, packet + assembled)});
    return ORDER_HELD;
}

// The payload pointer leads into the packet and holds only during the call, so a handler must copy
// what it wants to keep. A context without a handler yields 0. A peer of -1 stands for a source
// that has no id yet.
static int Network_CallHandler(NetworkContext* context, int event, int32_t peer, const NetAddress* source,
                               const uint8_t* packet) {
    NetworkPacketInfo info{};
    info.peerId = peer;
    info.source = *source;
    info.context = context;
    info.payload = packet + NETPACKET_HEADER_SIZE;
    info.payloadLength = Network_PacketLength(packet);
    return context->handler != nullptr ? context->handler(context->userData, event, &info) : 0;
}

// Data and guaranteed packets must name this machine's own id as their receiver.
static bool Network_IsForUs(const uint8_t* packet) {
    // On a server this is 0, on a client the id it was given. A packet meant for an earlier id at
    // the same address is counted and ignored, and as it gets no acknowledgement it settles
    // nothing at the sender.
    if (Network_ReadLE32(packet + 8) == uint32_t(conn_localId)) {
        return true;
    }
    conn_refusals.misaddressed++;
    return false;
}

// The guaranteed path shared by both roles: note, order, deliver, acknowledge.
static void Network_HandleGuaranteed(NetworkContext* context, const NetAddress* source, const uint8_t* packet,
                                     int32_t assembled, int32_t peer, const NetAddress* ackTo) {
    // Delivered, repeated and held packets are all acknowledged. A repeat needs it because the
    // first acknowledgement may have been lost, a held one because its copy is kept here and need
    // not be sent again. Dropped and declined packets stay unacknowledged.
    NetManager_NoteReceive(peer);
    const NetworkOrder order = Network_DeliverInOrder(context, source, packet, assembled, peer);
    if (order == ORDER_DROP) {
        return;
    }
    if (order == ORDER_DELIVER &&
        Network_CallHandler(context, NETWORKMESSAGE_GUARANTEEDDATA, peer, source, packet) == NETWORK_DELIVERY_LATER) {
        // Not taken: it is due again, and without an acknowledgement its sender sends it again.
        conn_lastDelivered[peer]--;
        conn_refusals.receiverFull++;
        return;
    }
    Network_SendAck(packet, ackTo);
}

// --- Server dispatch --------------------------------------------------------------------------

static void Network_FormatDotted(const NetAddress* a, char* text, size_t size) {
    std::snprintf(text, size, "%u.%u.%u.%u:%d", a->ip[0], a->ip[1], a->ip[2], a->ip[3], Network_PortOf(a));
}

static void Network_AnswerUnknownSource(const NetAddress* source) {
    // Only some of the stray packets get an answer, so a sender that still believes it is
    // connected learns of it in time without each of its packets costing a reply.
    if (Network_OneInThree()) {
        Network_SendQuit(source);
        char text[32];
        Network_FormatDotted(source, text, sizeof(text));
        NetManager_Log("Network: QUIT message sent to %s\n", text);
    }
}

static void Network_ServerConnect(NetworkContext* context, const NetAddress* source, const uint8_t* packet) {
    char text[32];
    Network_FormatDotted(source, text, sizeof(text));
    // The length must match exactly, since the handler reads the map id and the password from
    // fixed places in the payload.
    if (Network_PacketLength(packet) != NETPACKET_CLIENTCONNECT_SIZE) {
        conn_refusals.badPayload++;
        return;
    }
    // Connects per IP are bounded, and so are the ids an IP holds with no player announced.
    if (Network_FindIDItemByAddress(source) == nullptr &&
        !Limiter_AllowConnect(source, Network_CountUnconfirmed(source->ip), Timer_GetTime())) {
        conn_refusals.connectsLimited++;
        return;
    }
    NetManager_Log("NETWORKPACKET_TYPE_CLIENTCONNECT [%s]\n", text);
    // The host leaves the load queue before the handler is asked, so its own loading entry is gone
    // by the time the handler judges the request.
    Network_RemoveFromLoadQueue(source);
    const int code = Network_CallHandler(context, NETWORKMESSAGE_SERVER_CLIENTCONNECT, -1, source, packet);
    int32_t answerCode = code;
    int32_t id = -1;
    if (code == NETWORKCONNECTIONRESPONSE_SUCCESS) {
        NetManager_Log("NETWORKCONNECTIONRESPONSE_SUCCESS [%s]\n", text);
        // An empty pool is rebuilt once and asked again. An id is accepted only if it lies between
        // 1 and the maximum and no item uses it; otherwise the client is told that the server is
        // out of ids.
        id = Server_PopFreeNID();
        if (id == -1) {
            NetManager_Log("Out of NIDS, resynching pool...\n");
            Server_ResynchPool();
            id = Server_PopFreeNID();
        }
        if (id < 1 || id > NETWORK_MAX_ID || Network_FindIDItem(id) != nullptr) {
            if (id != -1) {
                NetManager_Log("Network: Pool gave an id in use or out of range [%d]\n", id);
            }
            NetManager_Log("Cannot retrieve a NID. This should never happen. Restart the server\n");
            answerCode = NETWORKCONNECTIONRESPONSE_OUTOFIDS;
            id = -1;
        } else {
            // The restart comes before the id is listed: it deletes whatever the previous holder
            // left queued, which would otherwise go out to the new address as soon as the item
            // exists.
            Network_RestartPeer(id);
            Network_AddIDItem(id, source);
            NetManager_Log("Popped new networkID for joining client: [%d][%s]\n", id, text);
        }
    } else if (code == NETWORKCONNECTIONRESPONSE_NONE) {
        NetManager_Log("NETWORKCONNECTIONRESPONSE_NONE [%s]: not answered\n", text);
        return;
    } else if (code == NETWORKCONNECTIONRESPONSE_ALREADY_UP) {
        // The client is connected already, so it is told success with the id it holds and nothing
        // is restarted. If the address is not listed, the id stays -1, which the client treats as
        // a failed connection.
        const NetworkIDItem* item = Network_FindIDItemByAddress(source);
        answerCode = NETWORKCONNECTIONRESPONSE_SUCCESS;
        id = item != nullptr ? item->id : -1;
        NetManager_Log("NETWORKCONNECTIONRESPONSE_ALREADY_UP [%s]\n", text);
    } else {
        NetManager_Log("NETWORKCONNECTIONRESPONSE FAILED [%s]\n", text);
    }
    NetPacket* response = Network_NewPacket(NETPACKET_RESPONSE_SIZE, NETWORKPACKET_TYPE_CONNECTIONRESPONSE);
    uint8_t* payload = Network_PacketPayload(response);
    // The response layout: the code in byte 0, the server's clock from byte 4 and the id from byte
    // 8, both low byte first. Network_ClientConnectResponse reads the code and id from the same
    // places.
    payload[0] = uint8_t(answerCode);
    Network_WriteLE32(payload + 4, Timer_GetTime());
    Network_WriteLE32(payload + 8, uint32_t(id));
    Network_SendPacket(NETWORK_SEND_EXT, response, source, 1);
}

/*
Network_AllowInfoAnswer: a spoofed source can ask for server info as often
as it likes, and each answer is larger than the request and puts the source
into the load queue. One answer per address per half second and fifty a
second in all bound both; the rest are dropped and counted.
*/
static bool Network_AllowInfoAnswer(const NetAddress* source, uint32_t now) {
    // The one-second window also reopens when its start lies ahead of `now`; a leftover start time
    // would otherwise block all answers until the clock caught up.
    if (Timer_Diff(now, conn_infoWindowStart) >= 1000 || Timer_Diff(now, conn_infoWindowStart) < 0) {
        conn_infoWindowStart = now;
        conn_infoWindowCount = 0;
    }
    for (const NetworkInfoAnswer& answer : conn_infoAnswers) {
        // Only the four IP bytes are compared, so changing the port does not earn a second answer.
        // A refusal here comes before the count below and uses up none of the second's allowance.
        if (answer.address.family != 0 && std::memcmp(answer.address.ip, source->ip, 4) == 0 &&
            Timer_Diff(now, answer.time) < int32_t(NETWORK_INFO_ADDRESS_MS)) {
            return false;
        }
    }
    if (conn_infoWindowCount >= NETWORK_INFO_PER_SECOND) {
        return false;
    }
    conn_infoWindowCount++;
    NetworkInfoAnswer* slot = nullptr;
    // An address already in the table keeps its slot, so it appears once. Only a new address takes
    // the next slot in turn and overwrites what was there.
    for (NetworkInfoAnswer& answer : conn_infoAnswers) {
        if (answer.address.family != 0 && std::memcmp(answer.address.ip, source->ip, 4) == 0) {
            slot = &answer;
            break;
        }
    }
    if (slot == nullptr) {
        slot = &conn_infoAnswers[conn_infoAnswerNext];
        conn_infoAnswerNext = (conn_infoAnswerNext + 1) % CONN_INFO_ADDRESSES;
    }
    slot->address = *source;
    slot->time = now;
    return true;
}

static void Network_ServerInfoRequest(NetworkContext* context, const NetAddress* source, const uint8_t* packet) {
    // The handler decides first whether the request is answered at all. After that the info is
    // refreshed before it is read, and only a started game gives an answer.
    if (Network_CallHandler(context, NETWORKMESSAGE_SERVER_SERVERINFOREQUEST, -1, source, packet) == 0) {
        return;
    }
    NetManager_UpdateServerInfo();
    char text[32];
    Network_FormatDotted(source, text, sizeof(text));
    if (!NetManager_IsGameStarted()) {
        NetManager_Log("Server info requested, no answer sent to %s\n", text);
        return;
    }
    if (!Network_AllowInfoAnswer(source, Timer_GetTime())) {
        conn_refusals.infoAnswers++;
        return;
    }
    const int32_t length = context->serverInfoLength > 0 && context->serverInfo != nullptr ? context->serverInfoLength : 0;
    NetPacket* answer = Network_NewPacket(2 + length, NETWORKPACKET_TYPE_SERVERINFO);
    uint8_t* payload = Network_PacketPayload(answer);
    // The info is preceded by its length in two bytes, low byte first: 300 becomes 0x2C 0x01. The
    // client checks that length against the payload in Network_LengthFits.
    payload[0] = uint8_t(length);
    payload[1] = uint8_t(length >> 8);
    if (length > 0) {
        std::memcpy(payload + 2, context->serverInfo, size_t(length));
    }
    Network_SendPacket(NETWORK_SEND_EXT, answer, source, 1);
    NetManager_Log("Server info sent to %s\n", text);
    // A host that is told about a full server loses its place in the load queue, so it does not go
    // on counting as one that is loading.
    if (NetManager_IsServerFull()) {
        NetManager_Log("Network: Server full incl. loading hosts, not adding host to load queue\n");
        Network_RemoveFromLoadQueue(source);
    } else {
        Network_AddToLoadQueue(source);
    }
}

static void Network_ServerDispatch(NetworkContext* context, const NetAddress* source, const uint8_t* packet,
                                   int32_t assembled) {
    // The address alone decides who sent a packet. An unlisted source may connect or ask for info;
    // its data and guaranteed packets may be answered with a QUIT, and its acknowledgements are
    // ignored.
    const NetworkIDItem* item = Network_FindIDItemByAddress(source);
    const int32_t peer = item != nullptr ? item->id : -1;
    switch (packet[16]) {
    case NETWORKPACKET_TYPE_CLIENTCONNECT:
        Network_ServerConnect(context, source, packet);
        break;
    case NETWORKPACKET_TYPE_DATA:
        if (peer < 0) {
            Network_AnswerUnknownSource(source);
        } else if (Network_IsForUs(packet)) {
            NetManager_NoteReceive(peer);
            Network_CallHandler(context, NETWORKMESSAGE_DATA, peer, source, packet);
        }
        break;
    case NETWORKPACKET_TYPE_GUARANTEED:
        if (peer < 0) {
            Network_AnswerUnknownSource(source);
        } else if (Network_IsForUs(packet)) {
            Network_HandleGuaranteed(context, source, packet, assembled, peer, source);
        }
        break;
    case NETWORKPACKET_TYPE_ACK:
        if (peer >= 0) {
            NetManager_NoteReceive(peer);
            Network_RemoveAcknowledged(peer, Network_ReadLE32(packet + 4), Network_ReadLE32(packet + 8));
        }
        break;
    case NETWORKPACKET_TYPE_SERVERINFOREQUEST:
        Network_ServerInfoRequest(context, source, packet);
        break;
    case NETWORKPACKET_TYPE_QUIT:
        NetManager_Log("Server received QUIT message... doing nothing\n");
        break;
    case NETWORKPACKET_TYPE_CONSOLE:
        NetManager_Log("Received CONSOLE message\n");
        break;
    default:
        NetManager_Log("Network_ServerHandleReceivedPacket: Unknown message type\n");
        break;
    }
}

void Network_ServerHandleReceivedPacket(NetworkContext* context, const NetAddress* source) {
    // The dispatch is kept apart from the scanner so that a held packet can go through it later
    // with its own bytes and length.
    Network_ServerDispatch(context, source, context->scanner.assembly, context->scanner.frameLength);
}

// --- Client dispatch --------------------------------------------------------------------------

static const char* Network_ResponseText(int32_t code) {
    switch (code) {
    case NETWORKCONNECTIONRESPONSE_PASSWORD: return "Network: Connection failed: PASSWORD\n";
    case NETWORKCONNECTIONRESPONSE_BANNED: return "Network: Connection failed: BANNED\n";
    case NETWORKCONNECTIONRESPONSE_SERVERFULL: return "Network: Connection failed: SERVERFULL\n";
    case NETWORKCONNECTIONRESPONSE_WRONG_MAP: return "Network: Connection failed: WRONG_MAP\n";
    case NETWORKCONNECTIONRESPONSE_OUTOFIDS: return "Network: Connection failed: Server out of IDs\n";
    case NETWORKCONNECTIONRESPONSE_SOCKETBUSY: return "Network: Connection failed: SOCKET BUSY\n";
    default: return "Network: Invalid message\n";
    }
}

/*
Network_ClientConnectResponse: a response carries its code, the server's
clock and the id. A code of 7 or more, or success with an id that is not a
client id, is no valid answer and fails the connection.
*/
static void Network_ClientConnectResponse(NetworkContext* context, const NetAddress* source,
                                          const uint8_t* packet) {
    // Checked first because the id is read from payload bytes 8 to 11.
    if (Network_PacketLength(packet) < NETPACKET_RESPONSE_SIZE) {
        conn_refusals.badPayload++;
        return;
    }
    const uint8_t* payload = packet + NETPACKET_HEADER_SIZE;
    const int32_t code = payload[0];
    const int32_t id = int32_t(Network_ReadLE32(payload + 8));
    conn_lastResult = code;
    if (code == NETWORKCONNECTIONRESPONSE_SUCCESS && id >= 1 && id <= NETWORK_MAX_ID) {
        // Id 0 must be added before the client's own id. Both carry the server's address and the
        // lookup by address takes the first, so this order makes the server peer 0, the id under
        // which the client queues its messages to it.
        Network_AddIDItem(0, source);
        Network_AddIDItem(id, &context->serverAddress);
        conn_localId = id;
        context->state = NETWORK_STATE_CONNECTED;
        NetManager_Log("Network: Connection succeeded, got networkID=%d\n", id);
        Network_CallHandler(context, NETWORKMESSAGE_CLIENT_CONNECTIONSUCCEEDED, 0, source, packet);
        return;
    }
    // Leaving the connecting state ends the wait in Network_PostLoadServerContact and makes
    // further calls to it do nothing; another attempt needs a new context from
    // Network_StartClient.
    context->state = NETWORK_STATE_IDLE;
    NetManager_Log("%s", Network_ResponseText(code == NETWORKCONNECTIONRESPONSE_SUCCESS ? 7 : code));
    Network_CallHandler(context, NETWORKMESSAGE_CLIENT_CONNECTIONFAILED, -1, source, packet);
}

// A type 6 or 8 payload is a length and that many bytes: a length past the payload drops the packet.
static bool Network_LengthFits(const uint8_t* packet, int32_t prefix) {
    const uint8_t* payload = packet + NETPACKET_HEADER_SIZE;
    const int32_t length = Network_PacketLength(packet);
    if (length < prefix) {
        return false;
    }
    // The inner length is kept unsigned, so a four-byte value with its top bit set counts as too
    // large and not as negative. A payload of 10 bytes with a prefix of 2 allows an inner length
    // of up to 8.
    const uint32_t inner = prefix == 2 ? uint32_t(payload[0] | payload[1] << 8) : Network_ReadLE32(payload);
    return inner <= uint32_t(length - prefix);
}

static void Network_ClientDispatch(NetworkContext* context, const NetAddress* source, const uint8_t* packet,
                                   int32_t assembled) {
    // Unlike the server, a client sends nothing back to an unknown source. Server info is accepted
    // with no peer, and a connection response only from the address the client is connecting to.
    const NetworkIDItem* item = Network_FindIDItemByAddress(source);
    const int32_t peer = item != nullptr ? item->id : -1;
    switch (packet[16]) {
    case NETWORKPACKET_TYPE_CONNECTIONRESPONSE:
        if (Network_SameAddress(source, &context->serverAddress)) {
            Network_ClientConnectResponse(context, source, packet);
        }
        break;
    case NETWORKPACKET_TYPE_DATA:
        if (peer >= 0 && Network_IsForUs(packet)) {
            NetManager_NoteReceive(peer);
            Network_CallHandler(context, NETWORKMESSAGE_DATA, peer, source, packet);
        }
        break;
    case NETWORKPACKET_TYPE_GUARANTEED:
        if (peer >= 0 && Network_IsForUs(packet)) {
            Network_HandleGuaranteed(context, source, packet, assembled, peer, &context->serverAddress);
        }
        break;
    case NETWORKPACKET_TYPE_ACK:
        if (peer >= 0) {
            NetManager_NoteReceive(peer);
            Network_RemoveAcknowledged(peer, Network_ReadLE32(packet + 4), Network_ReadLE32(packet + 8));
        }
        break;
    case NETWORKPACKET_TYPE_SERVERINFO:
        if (!Network_LengthFits(packet, 2)) {
            conn_refusals.badPayload++;
            break;
        }
        NetManager_Log("Received server info\n");
        Network_CallHandler(context, NETWORKMESSAGE_CLIENT_SERVERINFO, peer, source, packet);
        break;
    case NETWORKPACKET_TYPE_QUIT:
        Network_GetStatistics()->quitCount++;
        NetManager_Log("Received QUIT message\n");
        break;
    case NETWORKPACKET_TYPE_CONSOLE:
        if (!Network_LengthFits(packet, 4)) {
            conn_refusals.badPayload++;
            break;
        }
        NetManager_Log("Received CONSOLE message\n");
        break;
    default:
        break;
    }
}

void Network_ClientHandleReceivedPacket(NetworkContext* context, const NetAddress* source) {
    Network_ClientDispatch(context, source, context->scanner.assembly, context->scanner.frameLength);
}

/*
Network_ReleaseHeldPackets: one walk in order. A held packet whose source
left the ID list goes; one that is now due is dispatched as if it had just
arrived (delivered and acknowledged again); the rest stay.
*/
void Network_ReleaseHeldPackets([[maybe_unused]] NetworkContext* context) {
    const bool server = conn_role == NETWORK_ROLE_SERVER;
    // The index moves on only past packets that stay. The walk does not turn back: with 3
    // delivered and the packets held as 5 then 4, this call delivers 4, and 5 follows on the next
    // call.
    for (size_t i = 0; i < conn_held.size();) {
        const NetworkIDItem* item = Network_FindIDItemByAddress(&conn_held[i].source);
        if (item == nullptr) {
            if (server) {
                char text[32];
                Network_FormatDotted(&conn_held[i].source, text, sizeof(text));
                NetManager_Log("Removed inbound guaranteed message from unknown source[%s]\n", text);
            } else {
                NetManager_Log("Removing inbound message from unknown source\n");
            }
            conn_held.erase(conn_held.begin() + long(i));
            continue;
        }
        // A held copy whose number was delivered meanwhile (its resend came
        // fresh when it was due) would never be due again: it goes.
        if (conn_held[i].number <= conn_lastDelivered[item->id]) {
            conn_held.erase(conn_held.begin() + long(i));
            continue;
        }
        if (conn_held[i].number != conn_lastDelivered[item->id] + 1) {
            i++;
            continue;
        }
        // The id is copied and the packet moved out of the list before the dispatch, because the
        // handler may remove the peer, which changes both lists and leaves `item` and the index
        // pointing at the wrong thing.
        const int32_t id = item->id;
        NetworkHeldPacket held = std::move(conn_held[i]);
        conn_held.erase(conn_held.begin() + long(i));
        if (server) {
            Network_ServerDispatch(held.context, &held.source, held.bytes.data(), int32_t(held.bytes.size()));
        } else {
            Network_ClientDispatch(held.context, &held.source, held.bytes.data(), int32_t(held.bytes.size()));
        }
        // A held copy the receiver could not take stays: it was acknowledged when it was held, so
        // its sender will not send it again. The walk ends here and tries again after the next datagram.
        if (conn_lastDelivered[id] < held.number && Network_FindIDItem(id) != nullptr) {
            conn_held.push_back(std::move(held));
            break;
        }
    }
}

// --- Receive loops ----------------------------------------------------------------------------

/*
Network_ReceiveLoop: receives until nothing is waiting (a 0 means receive
again), scanning each datagram and dispatching what it holds, then
releasing held packets. The server's loop hands datagrams to the hooks
first. Returns the number of datagrams received.
*/
static int Network_ReceiveLoop(NetworkContext* context, bool server) {
    if (context->receiveBuffer == nullptr) {
        return 0;
    }
    int datagrams = 0;
    for (;;) {
        NetAddress source{};
        const int received = Network_Receive(Network_GetSocket(), context->receiveBuffer, &source);
        // Only a negative result means that nothing is left to read; 0 must not end the loop, or
        // datagrams still waiting would be left until the next call.
        if (received == 0) {
            continue;
        }
        if (received < 0) {
            break;
        }
        datagrams++;
        // What a stranger's datagram makes the server log is rate-limited per IP.
        const bool stranger = server && Network_FindIDItemByAddress(&source) == nullptr;
        if (stranger) {
            Limiter_BeginStranger(&source);
        }
        if (server) {
            Network_ApplyHooks(context->receiveBuffer, received, &source);
        }
        Network_ScanDatagram(&context->scanner, context->receiveBuffer, received);
        // One datagram may hold several packets, or only part of one, so the scanner is asked
        // until it has no complete packet left.
        while (Network_ScanPacket(&context->scanner)) {
            if (server) {
                Network_ServerHandleReceivedPacket(context, &source);
            } else {
                Network_ClientHandleReceivedPacket(context, &source);
            }
        }
        if (stranger) {
            Limiter_EndStranger();
        }
        // Run after each datagram, since it may have brought the number that held packets were
        // waiting for.
        Network_ReleaseHeldPackets(context);
    }
    return datagrams;
}

int Network_RunServer(NetworkContext* context) {
    if (context == nullptr) {
        return 0;
    }
    // Sending comes before receiving, so guaranteed messages queued by a handler during the
    // receive loop go out on the next call.
    Network_HandleSendQueues();
    return Network_ReceiveLoop(context, true);
}

void Network_RunClient(NetworkContext* context) {
    if (context == nullptr) {
        NetManager_Log("Network_RunClient: No interface\n");
        return;
    }
    // Only a connected client sends and receives here. While connecting,
    // Network_PostLoadServerContact runs the receive loop itself.
    switch (context->state) {
    case NETWORK_STATE_IDLE:
        break;
    case NETWORK_STATE_CONNECTING:
        NetManager_Log("Network_RunClient called in the CONNECTING case\n");
        break;
    case NETWORK_STATE_CONNECTED:
        Network_HandleSendQueues();
        Network_ReceiveLoop(context, false);
        break;
    default:
        NetManager_Log("Network_RunClient: Unknown network state");
        break;
    }
}

// --- Roles ------------------------------------------------------------------------------------

static NetworkContext* Network_NewContext(NetworkHandler handler, void* user) {
    // The braces zero every field, so the receive buffer is NULL until it is allocated.
    // Network_DeleteContext relies on that when opening the socket fails, and Network_ReceiveLoop
    // returns at once without a buffer.
    NetworkContext* context = new NetworkContext{};
    context->handler = handler;
    context->userData = user;
    Network_ScanReset(&context->scanner);
    return context;
}

static void Network_DeleteContext(NetworkContext* context) {
    delete[] context->receiveBuffer;
    delete context;
}

// Clears what belongs to connections: ids, send queues, held packets and sequence numbers. The
// load queue and the banned list are not touched.
static void Network_ClearConnections() {
    Network_FreeIDList();
    Network_FreeQueues();
    Network_FreeHeldPackets(false);
    Network_ResetSequences();
}

NetworkContext* Network_StartServer(const NetworkServerStart* start, NetworkHandler handler, void* user) {
    NetworkContext* context = Network_NewContext(handler, user);
    // The pointer is stored, not the bytes, so the info must stay in place for as long as the
    // context lives. Each answer reads it afresh after NetManager_UpdateServerInfo.
    context->serverInfo = start->info;
    context->serverInfoLength = start->infoLength;
    Network_FreeIDList();
    if (conn_loadQueueExists) {
        NetManager_Log("Network_StartServer: Cleared non-empty loading queue\n");
        conn_loadQueue.clear();
        conn_loadQueueExists = false;
    }
    Network_ClearConnections();
    // If the socket cannot be opened the result is NULL, and by then any earlier connection state
    // is already gone.
    if (!Network_OpenServerSocket(Network_GetInterface(start->interfaceEntry), start->port)) {
        Network_DeleteContext(context);
        return nullptr;
    }
    context->receiveBuffer = new uint8_t[NETWORK_BUFFER_SIZE]();
    // The server lists itself as id 0, which keeps that id from being given to a client; joining
    // clients get ids from 1 up.
    Network_AddIDItem(0, Network_GetLocalAddress());
    conn_loadQueue.clear();
    conn_loadQueueExists = true;
    conn_localId = 0;
    conn_role = NETWORK_ROLE_SERVER;
    conn_refusals = NetworkRefusals{};
    conn_infoWindowCount = 0;
    conn_loadWindowCount = 0;
    std::memset(conn_infoAnswers, 0, sizeof(conn_infoAnswers));
    return context;
}

// The search runs in order: this call opens the socket, Network_SendServerInfoRequest asks,
// Network_RunEnumeration is polled for the answer, and Network_StopEnumeration frees the context.
// The handler gets NULL as its user data.
NetworkContext* Network_FindServer(int32_t interfaceEntry, NetworkHandler handler, const uint8_t serverIp[4],
                                   int32_t serverPort, int32_t clientPort) {
    NetworkContext* context = Network_NewContext(handler, nullptr);
    context->state = NETWORK_STATE_CONNECTING;
    Plat_UdpMakeAddress(&context->serverAddress, serverIp, serverPort);
    if (Network_OpenClientSocket(Network_GetInterface(interfaceEntry), clientPort) < 0) {
        Network_CloseUDPSocket();
        Network_DeleteContext(context);
        return nullptr;
    }
    context->receiveBuffer = new uint8_t[NETWORK_BUFFER_SIZE]();
    return context;
}

void Network_SendServerInfoRequest(NetworkContext* context) {
    NetPacket* request = Network_NewPacket(0, NETWORKPACKET_TYPE_SERVERINFOREQUEST);
    Network_SendPacket(NETWORK_SEND_EXT, request, &context->serverAddress, 1);
    NetManager_Log("Find server: Sent server info request...\n");
}

/*
Network_RunEnumeration: the search's receive loop. Only a server-info packet
counts; the first one goes to the handler and ends the call.
*/
int Network_RunEnumeration(NetworkContext* context) {
    // Returns 0 as soon as nothing is waiting, so the caller polls it. Packets of other types are
    // skipped, and once an answer was handed on, whatever follows in the same datagram is not
    // looked at.
    for (;;) {
        NetAddress source{};
        const int received = Network_Receive(Network_GetSocket(), context->receiveBuffer, &source);
        if (received == 0) {
            continue;
        }
        if (received < 0) {
            return 0;
        }
        Network_ScanDatagram(&context->scanner, context->receiveBuffer, received);
        while (Network_ScanPacket(&context->scanner)) {
            const uint8_t* packet = context->scanner.assembly;
            if (Network_FrameType(packet) != NETWORKPACKET_TYPE_SERVERINFO) {
                continue;
            }
            if (!Network_LengthFits(packet, 2)) {
                conn_refusals.badPayload++;
                continue;
            }
            NetManager_Log("Network_RunEnumeration: Got client_serverinfo reply from server\n");
            Network_CallHandler(context, NETWORKMESSAGE_CLIENT_SERVERINFO, -1, &source, packet);
            return 1;
        }
    }
}

void Network_StopEnumeration(NetworkContext* context) {
    if (context == nullptr) {
        return;
    }
    // The socket is left open on purpose: Network_StartClient opens none of its own and fails if
    // there is no socket.
    Network_DeleteContext(context);
    NetManager_Log("Network_StopEnumeration(): keeping socket alive\n");
}

// Needs the socket that Network_FindServer opened. If it is missing or cannot be made
// non-blocking, the socket is closed and the result is NULL, so the search has to run again before
// another try.
NetworkContext* Network_StartClient(const NetAddress* server, NetworkHandler handler, void* user) {
    NetworkContext* context = Network_NewContext(handler, user);
    context->state = NETWORK_STATE_CONNECTING;
    context->serverAddress = *server;
    conn_lastResult = NETWORKCONNECTIONRESPONSE_NONE;
    Network_ClearConnections();
    bool ok = true;
    if (Network_GetSocket() == PLAT_UDP_NONE) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_StartClient:getglobalsocket");
        ok = false;
    } else if (!Network_SetNonBlocking("Network_StartClient:ictlsocket(..FIONBIO..)")) {
        ok = false;
    }
    if (!ok) {
        Network_CloseUDPSocket();
        Network_DeleteContext(context);
        return nullptr;
    }
    context->receiveBuffer = new uint8_t[NETWORK_BUFFER_SIZE]();
    // No id is known until the response arrives. The ID list is empty as well, so data and
    // guaranteed packets are ignored until then.
    conn_localId = -1;
    conn_role = NETWORK_ROLE_CLIENT;
    conn_refusals = NetworkRefusals{};
    return context;
}

/*
Network_PostLoadServerContact: sends the connect request (map id and the
password in its 16 bytes, never terminated when it has 16 characters) and
waits up to 100 x 20 ms for the response; the caller repeats the call.
*/
void Network_PostLoadServerContact(NetworkContext* context, int32_t mapId, const char* password) {
    if (context == nullptr || context->state != NETWORK_STATE_CONNECTING) {
        NetManager_Log("Network_PostLoadServerContact(), but not in connecting state\n");
        return;
    }
    NetPacket* request = Network_NewPacket(NETPACKET_CLIENTCONNECT_SIZE, NETWORKPACKET_TYPE_CLIENTCONNECT);
    uint8_t* payload = Network_PacketPayload(request);
    Network_WriteLE32(payload, uint32_t(mapId));
    if (password != nullptr) {
        // strncpy fills the rest of the 16 bytes with zeros, so "abc" becomes three letters and
        // thirteen zeros. A longer password is cut off at 16 characters.
        std::strncpy(reinterpret_cast<char*>(payload + 4), password, NETPACKET_PASSWORD_SIZE);
    }
    NetManager_Log("Network_PostLoadServerContact(): Sending connect message, map id %d\n", mapId);
    Network_SendPacket(NETWORK_SEND_EXT, request, &context->serverAddress, 1);
    NetManager_Log("Network_PostLoadServerContact(): Sent connect message, waiting for response\n...");
    Plat_Sleep(20);
    for (int wait = 0; wait < 100; wait++) {
        // The ordinary client receive loop handles the response, and Network_ClientConnectResponse
        // changes the state, which ends the wait. If nothing comes, the state is still connecting
        // after about two seconds, and the next call sends the request again.
        Network_ReceiveLoop(context, false);
        if (context->state != NETWORK_STATE_CONNECTING) {
            NetManager_Log("Network_PostLoadServerContact(): Received connect response, ending wait\n");
            return;
        }
        Plat_Sleep(20);
    }
}

// Takes down the connection state, the socket and the context, so the caller's pointer is dead
// afterwards; a NULL context is accepted. The sequence numbers are not reset here but at the next
// start, and the banned list outlives the session.
void Network_StopNetwork(NetworkContext* context) {
    NetManager_Log("Stopping network\n");
    Network_FreeQueues();
    NetManager_Log("Queues freed\n");
    Network_FreeHeldPackets(true);
    NetManager_Log("Guaranteed queue freed\n");
    Network_FreeIDList();
    NetManager_Log("ID list freed\n");
    if (context != nullptr) {
        delete[] context->receiveBuffer;
        context->receiveBuffer = nullptr;
    }
    NetManager_Log("Receive buffer freed\n");
    Network_CloseUDPSocket();
    NetManager_Log("Game socket closed\n");
    delete context;
    NetManager_Log("Network context freed\n");
    Network_ZeroStatistics();
    conn_packetCounter = 1;
    conn_localId = -1;
    conn_role = NETWORK_ROLE_NONE;
}

void Network_StopServer(NetworkContext* context) {
    conn_loadQueue.clear();
    conn_loadQueueExists = false;
    Network_StopNetwork(context);
}

void Network_StopClient(NetworkContext* context) {
    Network_StopNetwork(context);
    // Reset so that an old refusal is not read as the result of the next attempt.
    conn_lastResult = NETWORKCONNECTIONRESPONSE_NONE;
}

int32_t Network_GetLastConnectResult() { return conn_lastResult; }

const NetworkRefusals* Network_GetRefusals() { return &conn_refusals; }

// --- Load queue -------------------------------------------------------------------------------

static void Network_LogAddress(const char* format, const NetAddress* address) {
    char text[32];
    Network_FormatDotted(address, text, sizeof(text));
    NetManager_Log(format, text);
}

static int32_t Network_FindLoadEntry(const NetAddress* address) {
    for (size_t i = 0; i < conn_loadQueue.size(); i++) {
        // The whole address structure is compared, port included, so two players behind one IP
        // have separate entries in the load queue.
        if (std::memcmp(&conn_loadQueue[i].address, address, sizeof(NetAddress)) == 0) {
            return int32_t(i);
        }
    }
    return -1;
}

/*
Network_AddToLoadQueue: a known host gets a new time; a new one is admitted
at most NETWORK_LOADQUEUE_NEW_PER_SECOND times a second, so that spoofed
requests cannot fill the queue that counts toward a full server.
*/
void Network_AddToLoadQueue(const NetAddress* address) {
    if (!conn_loadQueueExists) {
        return;
    }
    Network_LogAddress("Network_AddToLoadQueue: [%s]\n", address);
    const uint32_t now = Timer_GetTime();
    const int32_t position = Network_FindLoadEntry(address);
    // A known host is renewed before the limit is looked at, so a loading player who asks again
    // keeps his place even when new hosts are being refused.
    if (position >= 0) {
        conn_loadQueue[size_t(position)].time = now;
        return;
    }
    if (Timer_Diff(now, conn_loadWindowStart) >= 1000 || Timer_Diff(now, conn_loadWindowStart) < 0) {
        conn_loadWindowStart = now;
        conn_loadWindowCount = 0;
    }
    if (conn_loadWindowCount >= NETWORK_LOADQUEUE_NEW_PER_SECOND) {
        conn_refusals.loadQueueEntries++;
        return;
    }
    conn_loadWindowCount++;
    conn_loadQueue.push_back(NetworkLoadEntry{*address, now});
}

int Network_RemoveFromLoadQueue(const NetAddress* address) {
    const int32_t position = Network_FindLoadEntry(address);
    if (position < 0) {
        NetManager_Log("Network_RemoveFromLoadQueue: Socket not found in load queue\n");
        return 0;
    }
    conn_loadQueue.erase(conn_loadQueue.begin() + position);
    NetManager_Log("Network_RemoveFromLoadQueue: Socket removed from load queue\n");
    return 1;
}

int Network_RemoveTimedOutLoadingHost(uint32_t timeoutMs) {
    const uint32_t now = Timer_GetTime();
    for (size_t i = 0; i < conn_loadQueue.size(); i++) {
        // Removes at most one host a call, since the erase shifts the list; the caller repeats it
        // until it returns 0. An entry stamped 1000 with a timeout of 5000 goes from 6001 on.
        if (Timer_Diff(now, conn_loadQueue[i].time + timeoutMs) > 0) {
            Network_LogAddress("Network: Loading host timed out: [%s]\n", &conn_loadQueue[i].address);
            conn_loadQueue.erase(conn_loadQueue.begin() + long(i));
            return 1;
        }
    }
    return 0;
}

int32_t Network_GetLoadQueueCount() { return int32_t(conn_loadQueue.size()); }

int Network_FindInLoadQueue(const NetAddress* address) { return Network_FindLoadEntry(address) >= 0; }

// --- Banned list ------------------------------------------------------------------------------

int Network_IsBanned(const uint8_t ip[4]) {
    // Bans go by IP address without the port, so a ban covers everyone behind that address,
    // whichever port they use.
    for (const std::array<uint8_t, 4>& entry : conn_banned) {
        if (std::memcmp(entry.data(), ip, 4) == 0) {
            return 1;
        }
    }
    return 0;
}

int Network_AddToBannedList(const uint8_t ip[4]) {
    // Keeping each address only once means that removing a single entry lifts the ban completely.
    if (Network_IsBanned(ip)) {
        NetManager_Log("Network_AddToBannedList: IP already banned\n");
        return 0;
    }
    conn_banned.push_back({ip[0], ip[1], ip[2], ip[3]});
    return 1;
}

// Only puts the player's address on the list; it does not end the connection. The address comes
// from the ID list, so this has to run before the player's item is removed.
int Network_BanPlayer(int32_t id) {
    const NetworkIDItem* item = Network_FindIDItem(id);
    if (item == nullptr) {
        NetManager_Log("Network_BanPlayer: No item for player[%d]\n", id);
        return 0;
    }
    const uint8_t* ip = item->address.ip;
    NetManager_Log("Network_BanPlayer: banning player at ip=%u.%u.%u.%u\n", ip[0], ip[1], ip[2], ip[3]);
    return Network_AddToBannedList(ip);
}

int Network_UnbanEntry(int32_t position) {
    if (position < 0 || size_t(position) >= conn_banned.size()) {
        NetManager_Log("Network: Entry [%d] not in ban list\n", position);
        return 0;
    }
    const std::array<uint8_t, 4>& ip = conn_banned[size_t(position)];
    // Logged before the erase, because `ip` refers into the list. Afterwards every later entry
    // moves down one position: with entry 1 removed, the former entry 2 is the new 1, so positions
    // from an earlier listing no longer hold.
    NetManager_Log("Removing ban on [%d]: %u.%u.%u.%u\n", position, ip[0], ip[1], ip[2], ip[3]);
    conn_banned.erase(conn_banned.begin() + position);
    return 1;
}

void Network_PrintBannedList() {
    for (size_t i = 0; i < conn_banned.size(); i++) {
        const std::array<uint8_t, 4>& ip = conn_banned[i];
        NetManager_Log("[%d]: %u.%u.%u.%u\n", int32_t(i), ip[0], ip[1], ip[2], ip[3]);
    }
}

const uint8_t (*Network_GetBannedList(int32_t* count))[4] {
    *count = int32_t(conn_banned.size());
    // Hands out the list's own storage, which adding, removing or freeing entries makes invalid,
    // so copy it to keep it. An empty list gives NULL with a count of 0.
    return conn_banned.empty() ? nullptr : reinterpret_cast<const uint8_t(*)[4]>(conn_banned.data());
}

void Network_FreeBannedList() {
    // clear() keeps the memory for later use, so the second call asks for it to be given back.
    conn_banned.clear();
    conn_banned.shrink_to_fit();
}
