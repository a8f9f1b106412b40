// The network transport: the one game UDP socket of the process, the packet
// frame every exchange of the game protocol travels in, the stream scanner
// that recovers frames from datagrams, the payload checksum, the added packet
// loss of tests, the datagram hooks, the traffic statistics and the socket
// error texts. Connections and reliable delivery sit on top of it.
//
// Wire layout of a frame (payload length n; offsets from its first byte):
//   0  4  start marker DE AD BE EF
//   4  4  packet number, little-endian
//   8  4  index (a network id), little-endian
//  12  2  checksum: low 16 bits of the sum of the payload bytes, big-endian
//  14  2  payload length n, big-endian
//  16  1  packet type
//  17  3  pad (written as zeros)
//  20  n  payload
//  20+n 4 end marker BA DE AB EE
#pragma once

#include <cstdint>

#include "platform/net.h"

using NetAddress = PlatUdpAddress;

// --- Frames -----------------------------------------------------------------------------
constexpr uint32_t NETPACKET_START_MARKER = 0xDEADBEEFu;
constexpr uint32_t NETPACKET_END_MARKER = 0xBADEABEEu;
constexpr int NETPACKET_HEADER_SIZE = 20;
constexpr int NETPACKET_OVERHEAD = 24;  // header and end marker
constexpr int NETPACKET_OFFSET_NUMBER = 4;
constexpr int NETPACKET_OFFSET_INDEX = 8;
constexpr int NETPACKET_OFFSET_CHECKSUM = 12;
constexpr int NETPACKET_OFFSET_LENGTH = 14;
constexpr int NETPACKET_OFFSET_TYPE = 16;
// Bytes the receive buffer and the assembly buffer hold; a receive takes one
// byte less, so that a terminating zero always fits after a datagram.
constexpr int NETWORK_BUFFER_SIZE = 16384;
constexpr int NETWORK_RECEIVE_MAX = NETWORK_BUFFER_SIZE - 1;
// The largest payload a frame can carry and still be assembled by a receiver.
constexpr int NETPACKET_MAX_PAYLOAD = NETWORK_BUFFER_SIZE - NETPACKET_OVERHEAD;

enum NetPacketType : int {
    NETWORKPACKET_TYPE_CLIENTCONNECT = 0,
    NETWORKPACKET_TYPE_CONNECTIONRESPONSE = 1,
    NETWORKPACKET_TYPE_DATA = 2,
    NETWORKPACKET_TYPE_GUARANTEED = 3,
    NETWORKPACKET_TYPE_ACK = 4,
    NETWORKPACKET_TYPE_SERVERINFOREQUEST = 5,
    NETWORKPACKET_TYPE_SERVERINFO = 6,
    NETWORKPACKET_TYPE_QUIT = 7,
    NETWORKPACKET_TYPE_CONSOLE = 8,
};
constexpr int NETPACKET_CLIENTCONNECT_SIZE = 20;   // map id and 16-byte password
constexpr int NETPACKET_RESPONSE_SIZE = 12;        // code, 3 zero bytes, server clock, id
constexpr int NETPACKET_ACK_SIZE = 20;             // zeros
constexpr int NETPACKET_QUIT_SIZE = 20;            // zeros
constexpr int NETPACKET_PASSWORD_SIZE = 16;

// Connection response codes (first payload byte of a response).
enum NetConnectionResponse : int {
    NETWORKCONNECTIONRESPONSE_SUCCESS = 0,
    NETWORKCONNECTIONRESPONSE_PASSWORD = 1,
    NETWORKCONNECTIONRESPONSE_BANNED = 2,
    NETWORKCONNECTIONRESPONSE_SERVERFULL = 3,
    NETWORKCONNECTIONRESPONSE_WRONG_MAP = 4,
    NETWORKCONNECTIONRESPONSE_OUTOFIDS = 5,
    NETWORKCONNECTIONRESPONSE_SOCKETBUSY = 6,
    NETWORKCONNECTIONRESPONSE_ALREADY_UP = 7,
    NETWORKCONNECTIONRESPONSE_NONE = 8,  // never on the wire
};

// A guaranteed-data handler's answer when it cannot take the message now
// (the receiver's hold is full): the packet is not acknowledged, so that its
// sender sends it again.
constexpr int NETWORK_DELIVERY_LATER = -2;

// Handler events.
enum NetHandlerEvent : int {
    NETWORKMESSAGE_SERVER_CLIENTCONNECT = 0,
    NETWORKMESSAGE_SERVER_SERVERINFOREQUEST = 1,
    NETWORKMESSAGE_CLIENT_CONNECTIONSUCCEEDED = 2,
    NETWORKMESSAGE_CLIENT_CONNECTIONFAILED = 3,
    NETWORKMESSAGE_CLIENT_SERVERINFO = 4,
    NETWORKMESSAGE_LOSTCONNECTION = 5,
    NETWORKMESSAGE_DATA = 6,
    NETWORKMESSAGE_GUARANTEEDDATA = 7,
};

// Send kinds: the per-kind counter a send is counted under.
enum NetSendKind : int {
    NETWORK_SEND_NEW = 0,
    NETWORK_SEND_RE = 1,
    NETWORK_SEND_ACK = 2,
    NETWORK_SEND_EXT = 3,
};

// A frame being built or sent: its bytes, payload length + 24 of them, in one
// block with the record. Every byte starts at zero, so nothing unset leaves
// the process but zeros.
struct NetPacket {
    int32_t size;    // frame bytes
    uint8_t* bytes;  // points just past the record
};

// A zeroed frame with both markers, the payload length and the type; NULL for
// a payload length outside 0..NETPACKET_MAX_PAYLOAD.
NetPacket* Network_NewPacket(int payloadLength, int type);
void Network_FreePacket(NetPacket* packet);
inline uint8_t* Network_PacketPayload(NetPacket* packet) { return packet->bytes + NETPACKET_HEADER_SIZE; }
void Network_SetPacketNumber(NetPacket* packet, uint32_t number);
void Network_SetPacketIndex(NetPacket* packet, uint32_t index);
// Writes the checksum of the payload into the frame (done at every send).
void Network_StampChecksum(NetPacket* packet);
// The low 16 bits of the sum of the bytes taken as unsigned values.
uint16_t Network_Checksum(const uint8_t* bytes, int length);

// Fields of a frame's bytes (the caller has at least the 20 header bytes).
uint32_t Network_FrameNumber(const uint8_t* frame);
uint32_t Network_FrameIndex(const uint8_t* frame);
uint16_t Network_FrameChecksum(const uint8_t* frame);
int Network_FramePayloadLength(const uint8_t* frame);
int Network_FrameType(const uint8_t* frame);

// --- Stream scanner ---------------------------------------------------------------------
// Recovers frames from a sequence of datagrams: several frames in one
// datagram, a frame continued in the next, bytes between frames skipped. Its
// state carries over from one datagram to the next.
struct NetworkScanner {
    const uint8_t* datagram;  // the current datagram
    int32_t length;
    int32_t position;         // read position in it
    int32_t inside;           // a frame is being assembled
    uint32_t shift;           // the last four bytes read, the oldest on top
    int32_t assembled;        // bytes of the frame in the assembly buffer
    int32_t packetStart;      // where the frame's bytes in this datagram begin
    int32_t frameLength;      // bytes of the last frame found (valid after a 1)
    int32_t overflows;        // frames dropped for outgrowing the assembly buffer
    uint8_t assembly[NETWORK_BUFFER_SIZE];
};

// Empties the scanner (no frame under way).
void Network_ScanReset(NetworkScanner* scanner);
// Gives the scanner the next datagram; the bytes must stay put until
// Network_ScanPacket returned 0.
void Network_ScanDatagram(NetworkScanner* scanner, const uint8_t* bytes, int length);
// 1 when a complete valid frame stands at the start of the assembly buffer
// (frameLength bytes), 0 when the datagram is used up. A frame that would
// outgrow the assembly buffer is dropped and scanning goes on.
int Network_ScanPacket(NetworkScanner* scanner);
// The final test of an assembled frame: at least 24 bytes, the payload length
// within them, the checksum right. Bytes between payload and end marker are
// allowed.
int Network_ValidatePacket(const uint8_t* frame, int assembled);

// --- Roles, handler and context -----------------------------------------------------------
struct NetworkContext;

// What the handler gets with every event; the pointers are valid only during the call.
struct NetworkPacketInfo {
    int32_t peerId;  // -1: the source is not in the id list
    NetAddress source;
    NetworkContext* context;
    const uint8_t* payload;  // inside the assembly buffer
    int32_t payloadLength;
};

using NetworkHandler = int (*)(void* userData, int event, NetworkPacketInfo* info);

// The transport state of one role (server, client or server search).
struct NetworkContext {
    int32_t state;  // client and search: 0 idle, 1 connecting, 2 connected
    NetAddress serverAddress;
    NetworkHandler handler;
    void* userData;
    const uint8_t* serverInfo;  // server: the record type 6 answers carry
    int32_t serverInfoLength;
    NetworkScanner scanner;
    uint8_t* receiveBuffer;  // NETWORK_BUFFER_SIZE bytes once the socket is ready
};

// --- Start-up, shutdown and the game socket -------------------------------------------------
// Network_Init (engine start-up): empties the rings and the interface list,
// then lists the interfaces, clears the hooks, marks the loss generator
// unseeded and empties the banned list. Network_ClearSockets (shutdown) clears
// the hooks and closes a game socket left open. Network_CloseUDPSocket closes
// the game socket with its log line.
void Network_Init();
void Network_ClearSockets();
void Network_CloseUDPSocket();
void Network_FreeInterfaceList();
int Network_StartSockLib();
int Network_GetSocket();
// Adopts a socket as the game socket (the roles open it through the calls below).
void Network_SetSocket(int socket);

// One entry of the local interface list (family 2 or 23, address length, bytes).
struct NetworkInterface {
    int32_t family;
    int32_t length;
    uint8_t address[16];
};
constexpr int NETWORK_MAX_INTERFACES = 16;
struct NetworkInterfaceList {
    int32_t count;
    NetworkInterface entries[NETWORK_MAX_INTERFACES];
};
// Entry 0 is the any-address, then loopback, then the host's other IPv4
// addresses in the system's order.
const NetworkInterfaceList* Network_GetInterfaceList();
void Network_ListLocalAddresses();
// The entry of a number, or NULL.
const NetworkInterface* Network_GetInterface(int number);

// Opening the game socket for a role: the server's on exactly its port (1, or
// 0 after logging why, with no socket left open); the client's on the first
// free port of port..port+10 (the port, or -1 with no socket left open).
int Network_OpenServerSocket(const NetworkInterface* entry, int port);
int Network_OpenClientSocket(const NetworkInterface* entry, int port);
int Network_ClientBindGlobalUDPSocket(const NetworkInterface* entry, int port);
// Switches the game socket to non-blocking mode, logging a failure with the
// text; 0 on failure.
int Network_SetNonBlocking(const char* failText);

// --- Addresses ----------------------------------------------------------------------------
void Network_StoreLocalAddress();
const NetAddress* Network_GetLocalAddress();
int Network_IsLocalAddress(const NetAddress* address);
// "%d.%d.%d.%d:%d" into text (at most size - 1 characters; size >= 22 holds any address).
void Network_FormatAddress(const NetAddress* address, char* text, int size);
void Network_GetAddressParts(const NetAddress* address, uint8_t ip[4], int* port);
// Family, port and IPv4 address equal.
int Network_SameAddress(const NetAddress* a, const NetAddress* b);

// --- Sending and receiving ----------------------------------------------------------------
// Checksums, counts and sends one frame (or drops it by the added loss); with
// freeAfter set the packet is freed whatever happened.
void Network_SendPacket(int kind, NetPacket* packet, const NetAddress* address, int freeAfter);
// One datagram of finished bytes on the game socket; 1 when it went out.
int Network_Send(const uint8_t* bytes, int length, const NetAddress* address);
// The byte count (> 0), 0 for "receive again", -1 on an error or an empty
// datagram, -2 when nothing is waiting. Takes at most NETWORK_RECEIVE_MAX bytes.
int Network_Receive(int socket, uint8_t* buffer, NetAddress* from);
void Network_SendQuit(const NetAddress* address);
int Network_SendConsoleText(const char* text, const NetAddress* address);

// --- Hooks ------------------------------------------------------------------------------
// A foreign datagram on the game socket (a server-list query, a remote
// console line), with a zero byte written after it.
using NetworkDatagramHook = void (*)(uint8_t* bytes, int length, const NetAddress* source);
void Network_SetQueryHook(NetworkDatagramHook hook, int firstByte);
void Network_SetConsoleHook(NetworkDatagramHook hook, int firstByte);
// Hands a received datagram (in a buffer of NETWORK_BUFFER_SIZE bytes, length
// at most NETWORK_RECEIVE_MAX) to the hooks whose first byte it starts with.
void Network_ApplyHooks(uint8_t* buffer, int length, const NetAddress* source);

// --- Added packet loss ------------------------------------------------------------------
// 1 when the configured loss drops the next packet.
int Network_LosePacket();
// 1 one time in three, from the same generator.
int Network_OneInThree();
// Marks the generator unseeded (its next draw starts from the fixed seed).
void Network_ResetLossRandom();

// --- Statistics -------------------------------------------------------------------------
constexpr int NETWORK_RING_SIZE = 200;
constexpr int NETWORK_HEADER_BYTES = 28;  // IP and UDP header counted with every datagram
enum NetRingStatus : int {
    NETWORK_RING_OK = 0,
    NETWORK_RING_SELECT_FAILED = 1,
    NETWORK_RING_SENDTO_FAILED = 2,
    NETWORK_RING_NOT_WRITABLE = 3,
    NETWORK_RING_RECVFROM_FAILED = 4,
    NETWORK_RING_ZERO_BYTES = 5,
};
struct NetworkRingEntry {
    uint32_t time;
    int32_t bytes;
    int32_t status;
    int32_t error;
};
struct NetworkStatistics {
    int32_t kindCount[4];  // new, re, ack, ext
    int32_t handedToSocket;
    int32_t lossDropped;
    int32_t sendOk;
    int32_t sendErrors;
    int32_t bytesSent;
    int32_t quitCount;
    int32_t maxSend50, maxSend100, maxReceive50, maxReceive100;
    uint32_t resetTime;
    NetworkRingEntry sendRing[NETWORK_RING_SIZE];
    int32_t sendIndex;
    NetworkRingEntry receiveRing[NETWORK_RING_SIZE];
    int32_t receiveIndex;
};
NetworkStatistics* Network_GetStatistics();
void Network_ResetStatistics();
// Zeroes every count, the rings' write indexes included (a role stopping).
void Network_ZeroStatistics();
using NetworkPrintFn = void (*)(const char* text);
void Network_PrintStatistics(NetworkPrintFn print);
void Network_PrintPacketLoss();
float Network_GetSendRate(int windowMs);
float Network_GetReceiveRate(int windowMs);
float Network_GetAverageSendRate(int minimumPackets, int minimumMs);
int Network_IsSendErrorPercentReached(int minimumPackets, float percent);
int Network_HasNoSendErrors(int minimumPackets);
int Network_GetQuitCount(int n);
const NetworkRingEntry* Network_GetSendRing(int* writeIndex, int* size);
const NetworkRingEntry* Network_GetReceiveRing(int* writeIndex, int* size);

// --- Errors -----------------------------------------------------------------------------
const char* Network_WSAErrorName(int code);
// Logs "\n%s:error code=%d, desc=%s\n" unless the code is a connection
// reset, and clears the error.
void Network_LogSocketError(int code, const char* text);
