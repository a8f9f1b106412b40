// Connections and reliable delivery over the game socket: the server, client
// and server-search roles, the connect handshake, the ID list of peers, the
// dispatch of received packets by type, non-guaranteed and guaranteed game
// messages (numbered per destination, acknowledged, resent until
// acknowledged, delivered in order and once), the load queue of hosts that
// are loading the level and the banned list.
#pragma once

#include <cstdint>

#include "net/network.h"
#include "platform/net.h"

// Network ids: 0 the server, 1..34 clients; tables indexed by id have 35 entries.
constexpr int32_t NETWORK_MAX_ID = 34;
constexpr int32_t NETWORK_ID_SLOTS = NETWORK_MAX_ID + 1;

// Bounds on what peers can make the receiver hold (the transport's own limits):
// a guaranteed packet numbered more than this beyond the next expected one is
// dropped unacknowledged; at most this many early packets are held per source.
constexpr uint32_t NETWORK_GUARANTEED_WINDOW = 64;
constexpr int32_t NETWORK_HELD_PER_SOURCE = 32;
// Answers to server-info requests: at most one per address within this many
// ms, at most this many a second in all; at most this many new load-queue
// entries a second. What is over is dropped and counted.
constexpr uint32_t NETWORK_INFO_ADDRESS_MS = 500;
constexpr int32_t NETWORK_INFO_PER_SECOND = 50;
constexpr int32_t NETWORK_LOADQUEUE_NEW_PER_SECOND = 4;

// Guaranteed packets waiting for one peer's acknowledgement: at most this
// many, holding at most this many payload bytes. A message that would pass
// either bound is not queued and the peer is marked overfull; the server
// drops an overfull player at its next step (a peer that does not
// acknowledge cannot make the server hold more). Only the first
// NETWORK_GUARANTEED_WINDOW waiting packets are ever in flight: the receiver
// drops the ones beyond, so sending them is wasted.
constexpr int32_t NETWORK_SEND_QUEUE_MAX = 4096;
constexpr int64_t NETWORK_SEND_QUEUE_BYTES_MAX = 2 * 1024 * 1024;

// Client and search context states.
constexpr int32_t NETWORK_STATE_IDLE = 0;
constexpr int32_t NETWORK_STATE_CONNECTING = 1;
constexpr int32_t NETWORK_STATE_CONNECTED = 2;

struct NetworkIDItem {
    int32_t id;
    uint32_t created;  // application clock, ms
    NetAddress address;
};

// What a server start needs: the interface entry to bind (index into the
// interface list), the port and the server-info record the answers carry.
struct NetworkServerStart {
    int32_t interfaceEntry;
    int32_t port;
    const uint8_t* info;
    int32_t infoLength;
};

// --- Roles ------------------------------------------------------------------------------
NetworkContext* Network_StartServer(const NetworkServerStart* start, NetworkHandler handler, void* user);
NetworkContext* Network_FindServer(int32_t interfaceEntry, NetworkHandler handler, const uint8_t serverIp[4],
                                   int32_t serverPort, int32_t clientPort);
void Network_SendServerInfoRequest(NetworkContext* context);
int Network_RunEnumeration(NetworkContext* context);
void Network_StopEnumeration(NetworkContext* context);
NetworkContext* Network_StartClient(const NetAddress* server, NetworkHandler handler, void* user);
// password: at most 16 bytes are sent (NULL: none).
void Network_PostLoadServerContact(NetworkContext* context, int32_t mapId, const char* password);
int Network_RunServer(NetworkContext* context);
void Network_RunClient(NetworkContext* context);
void Network_StopNetwork(NetworkContext* context);
void Network_StopServer(NetworkContext* context);
void Network_StopClient(NetworkContext* context);
int32_t Network_GetLastConnectResult();

// Dispatch of one scanned packet (the receive loops call them; fuzz entries too).
void Network_ServerHandleReceivedPacket(NetworkContext* context, const NetAddress* source);
void Network_ClientHandleReceivedPacket(NetworkContext* context, const NetAddress* source);
// Releases held early packets that became due (after each datagram).
void Network_ReleaseHeldPackets(NetworkContext* context);

// --- Sending game messages --------------------------------------------------------------
void Network_AddPacketToQueue(int32_t length, int32_t destination, int nonGuaranteed, const void* payload);
void Network_HandleSendQueues();
void Network_FreeQueues();
void Network_FreeQueuesTo(int32_t id);
// Entries waiting for an acknowledgement (to one id, or all for -1).
int32_t Network_CountQueued(int32_t id);
// Payload bytes waiting for an acknowledgement to one id.
int64_t Network_CountQueuedBytes(int32_t id);
// An id whose queue met its bound since the last call (its mark is cleared), or -1.
int32_t Network_TakeOverfullPeer();
// The id starts afresh: its queue is freed and both sequence numbers restart.
void Network_RestartPeer(int32_t id);

// --- ID list ----------------------------------------------------------------------------
// An id outside 0..34 is refused like a present one.
int Network_AddIDItem(int32_t id, const NetAddress* address);
const NetworkIDItem* Network_FindIDItem(int32_t id);
const NetworkIDItem* Network_FindIDItemByAddress(const NetAddress* address);
int Network_RemoveIDItem(int32_t id);
void Network_FreeIDList();
int Network_IsItemIDExisitingAndIsCreatedBefore(int32_t id, uint32_t time);
void Network_GetAddressText(int32_t id, int32_t size, char* text);
int32_t Network_CountHeldPackets(int32_t id);

// --- Load queue (server) ----------------------------------------------------------------
void Network_AddToLoadQueue(const NetAddress* address);
int Network_RemoveFromLoadQueue(const NetAddress* address);
int Network_RemoveTimedOutLoadingHost(uint32_t timeoutMs);
int32_t Network_GetLoadQueueCount();
int Network_FindInLoadQueue(const NetAddress* address);

// --- Banned list ------------------------------------------------------------------------
int Network_IsBanned(const uint8_t ip[4]);
int Network_AddToBannedList(const uint8_t ip[4]);
int Network_BanPlayer(int32_t id);
int Network_UnbanEntry(int32_t position);
void Network_PrintBannedList();
// The entries (four bytes each) and their count.
const uint8_t (*Network_GetBannedList(int32_t* count))[4];
void Network_FreeBannedList();

// --- Refusals counted by the transport's own limits -------------------------------------
struct NetworkRefusals {
    int32_t infoAnswers;       // server-info answers over the rate limits
    int32_t loadQueueEntries;  // new load-queue entries over the rate limit
    int32_t farAhead;          // guaranteed packets too far ahead of the expected number
    int32_t heldFull;          // early packets over the per-source limit
    int32_t misaddressed;      // data or guaranteed packets naming another receiver
    int32_t badPayload;        // packets whose payload does not hold what their type needs
    int32_t connectsLimited;   // connect requests over the limiter's per-IP bounds
    int32_t receiverFull;      // guaranteed packets left unacknowledged while the receiver could not take them
};
const NetworkRefusals* Network_GetRefusals();
// Ids held by the IP on which no player has been announced yet.
int32_t Network_CountUnconfirmed(const uint8_t ip[4]);
