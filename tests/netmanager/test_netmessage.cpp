// Game messages: the code table, sequence numbers on receive and send,
// holding during loads and inside the network interrupt, dispatch, and the
// checks on what peers send (identity, server-only codes, lengths, texts).
#include "netmanager_test.h"

namespace tv {
namespace {

// The codes, events, lengths (code and body; the least for varying ones) and
// who may send them, as the message table gives them.
struct NetMessageTestCode {
    // In reading order; NetManagerTest_Message reverses them for the wire.
    const char* letters;
    const char* event;
    // Counts the four code letters and the body, but not the 8-byte prefix of sender and sequence.
    int32_t length;
    bool guaranteed;
    // True where a message arriving from a client must be dropped.
    bool serverOnly;
};
// The names are compared exactly, so ZNUP's underscore matters where the others have a hyphen. A
// code added to the program's table needs a row here too, because the test below compares the
// counts.
const NetMessageTestCode netmessagetest_codes[] = {
    {"CRPL", "NetManager-GMCreatePlayer", 224, true, false},
    {"DEPL", "NetManager-GMDestroyPlayer", 16, true, false},
    {"INIT", "NetManager-GMInitGameSettings", 216, true, true},
    {"HNUP", "NetManager-GMUpdate", 16, false, false},
    {"ZNUP", "NetManager_GMZUpdate", 28, false, true},
    {"DAMG", "NetManager-GMDamage", 72, true, false},
    {"KILL", "NetManager-GMKill", 32, true, false},
    {"SPWN", "NetManager-GMSpawn", 16, true, true},
    {"SPEC", "NetManager-GMSpectate", 16, true, false},
    {"RQSW", "NetManager-GMRequestSpawn", 16, true, false},
    {"PICK", "NetManager-GMPickup", 20, true, true},
    {"RQPU", "NetManager-GMRequestPickup", 20, true, false},
    {"DROP", "NetManager-GMDrop", 72, true, true},
    {"RQDR", "NetManager-GMRequestDrop", 72, true, false},
    {"ACTI", "NetManager-GMActivate", 24, true, false},
    {"OBJT", "NetManager-GMObjective", 20, true, true},
    {"EQUI", "NetManager-GMEquip", 24, true, true},
    {"TSCR", "NetManager-GMTeamScore", 48, true, true},
    {"CHAT", "NetManager-GMChat", 272, true, false},
    {"SETT", "NetManager-GMSettings", 88, true, false},
    {"STAT", "NetManager-GMStats", 12, false, false},
    {"PING", "NetManager-GMPing", 8, false, false},
    {"PONG", "NetManager-GMPong", 12, false, true},
    {"LIST", "NetManager-GMList", 48, true, false},
    {"BOMB", "NetManager-GMBomb", 136, true, false},
    {"UPGR", "NetManager-GMGrenadeUpdate", 56, false, true},
};

// Packs the first letter into the highest byte: "CRPL" gives 0x4352504C. Stored little-endian that
// is L, P, R, C, the reversed order of the wire. The casts to uint8_t keep a negative char from
// spreading its sign into the higher bytes.
uint32_t NetMessageTest_Code(const char* letters) {
    return uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
           uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3]));
}

using NetMessageTest = NetManagerTest;

// Runs as the server, since SetUp sets the local client id to 0. Each row is sent three times: one
// byte short, at its exact length, and again from client 4.
TEST_F(NetMessageTest, EveryCodeIsBoundToItsEventAndHeldToItsLength) {
    for (const NetMessageTestCode& row : netmessagetest_codes) {
        SCOPED_TRACE(row.letters);
        const uint16_t event = NetManager_FindGameMessage(NetMessageTest_Code(row.letters));
        ASSERT_LT(event, QTASK_MAX_EVENTS);
        EXPECT_STREQ(TaskEvent_GetName(event), row.event);
        // The two lookups must agree on the event.
        EXPECT_EQ(NetManager_GetGameMessageEvent(NetMessageTest_Code(row.letters)), event);
        // From the server: one byte short is dropped, the length itself is dispatched.
        netmanagertest_seen.clear();
        EXPECT_EQ(Receive(NetManagerTest_Message(0, -1, row.letters, row.length - 1), 0, true), 0);
        EXPECT_TRUE(netmanagertest_seen.empty());
        EXPECT_EQ(Receive(NetManagerTest_Message(0, -1, row.letters, row.length), 0, true), 1);
        ASSERT_EQ(netmanagertest_seen.size(), 1u);
        EXPECT_EQ(netmanagertest_seen[0].code, row.letters);
        // The event's length includes the prefix, so CRPL's 224 arrives as 232.
        EXPECT_EQ(netmanagertest_seen[0].length, row.length + 8);
        // From a client: codes only a server sends are dropped.
        netmanagertest_seen.clear();
        // Sender and peer are both 4, so the identity check passes and a refusal here comes from
        // the server-only rule. For codes whose body names a player, the message builder writes
        // the 4 there as well.
        EXPECT_EQ(Receive(NetManagerTest_Message(4, -1, row.letters, row.length), 4, true), row.serverOnly ? 0 : 1);
        EXPECT_EQ(netmanagertest_seen.size(), row.serverOnly ? 0u : 1u);
    }
    int32_t count = 0;
    NetMessage_GetCodeTable(&count);
    // Catches a code that the program's table has and this one lacks.
    EXPECT_EQ(count, int32_t(sizeof(netmessagetest_codes) / sizeof(netmessagetest_codes[0])));
}

// Unguaranteed numbers from three players, each from the start.
TEST_F(NetMessageTest, SequenceNumbersOnReceive) {
    struct Row {
        int32_t sender;
        int32_t number;
        bool dispatched;
        // Running totals for the sender after this row's message, not the change it makes.
        int32_t lost, duplicates, outOfOrder;
    };
    // Sender 2 jumps from 0 to 3, which leaves out 1 and 2 and counts two lost. Sender 3 is first
    // heard at 3, and that counts nothing as lost: the first number heard is the starting point.
    const Row rows[] = {
        {1, 0, true, 0, 0, 0},
        {1, 1, true, 0, 0, 0},
        {1, 1, false, 0, 1, 0},  // duplicate dropped
        {2, 0, true, 0, 0, 0},
        {2, 3, true, 2, 0, 0},   // 2 lost
        {3, 3, true, 0, 0, 0},
        {3, 2, true, 0, 0, 1},   // late: accepted, out of order, lost not below 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "sender " << row.sender << " number " << row.number);
        netmanagertest_seen.clear();
        // HNUP goes as unguaranteed, the kind that carries sequence numbers; 48 is above its least
        // length of 16.
        EXPECT_EQ(Receive(NetManagerTest_Message(row.sender, row.number, "HNUP", 48), row.sender, false),
                  row.dispatched ? 1 : 0);
        EXPECT_EQ(netmanagertest_seen.size(), row.dispatched ? 1u : 0u);
        const NetMessagePeerCounts* peer = NetMessage_GetPeerCounts(row.sender);
        EXPECT_EQ(peer->lost, row.lost);
        EXPECT_EQ(peer->duplicates, row.duplicates);
        EXPECT_EQ(peer->outOfOrder, row.outOfOrder);
    }
    // A late message gives back one counted as lost.
    EXPECT_EQ(Receive(NetManagerTest_Message(2, 1, "HNUP", 48), 2, false), 1);
    // Number 1 fills one of sender 2's two gaps, so lost falls from 2 to 1. The newest number
    // stays 3: a late message must not move it back, or the next one in order would look like a
    // gap.
    EXPECT_EQ(NetMessage_GetPeerCounts(2)->lost, 1);
    EXPECT_EQ(NetMessage_GetPeerCounts(2)->lastSequence, 3);
}

TEST_F(NetMessageTest, SendNumbersEachDestinationFromZero) {
    // The code stands reversed in the body, as the caller of SendMessage has to supply it; the
    // bytes not listed are zero.
    const uint8_t body[48] = {'P', 'U', 'N', 'H', 1, 2, 3};
    struct Row {
        int32_t sender, destination, kind, sequence;
    };
    // Numbers run per pair of sender and destination: 0 to 1 has reached 2 when 3 to 1 starts at
    // 0. The guaranteed message carries -1 and uses up no number, so the unguaranteed one after it
    // gets 2, not 3.
    const Row rows[] = {
        {0, 1, NETMESSAGE_UNGUARANTEED, 0}, {0, 1, NETMESSAGE_UNGUARANTEED, 1}, {0, 2, NETMESSAGE_UNGUARANTEED, 0},
        {0, 1, NETMESSAGE_GUARANTEED, -1},  {0, 1, NETMESSAGE_UNGUARANTEED, 2}, {3, 1, NETMESSAGE_UNGUARANTEED, 0},
    };
    for (const Row& row : rows) {
        NetManager_SendMessage(body, int32_t(sizeof(body)), row.sender, row.destination, row.kind);
    }
    ASSERT_EQ(NetManager_GetSentCount(), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const uint8_t* wire = nullptr;
        ASSERT_EQ(NetManager_GetSentWire(i, &wire), 8 + 48);
        // Reads the little-endian prefix byte by byte, whatever the machine's own order. The top
        // byte is widened to unsigned first, so that the shift by 24 does not run into the sign
        // bit of an int.
        const int32_t sender = int32_t(wire[0] | wire[1] << 8 | wire[2] << 16 | uint32_t(wire[3]) << 24);
        const int32_t sequence = int32_t(wire[4] | wire[5] << 8 | wire[6] << 16 | uint32_t(wire[7]) << 24);
        EXPECT_EQ(sender, rows[i].sender);
        EXPECT_EQ(sequence, rows[i].sequence);
        // Nothing but the prefix and the message itself goes out.
        EXPECT_EQ(std::memcmp(wire + 8, body, sizeof(body)), 0);
        EXPECT_EQ(NetManagerTest_CodeLetters(wire + 8), "HNUP");
        const uint8_t* message = nullptr;
        ASSERT_EQ(NetManager_GetSent(i, &message), 48);
        // GetSent points into the same buffer as GetSentWire, just past the prefix; it is not a
        // second copy.
        EXPECT_EQ(message, wire + 8);
    }
    // Lengths outside what a message can carry are not sent.
    NetManager_ClearSent();
    static uint8_t big[8192];
    // With the 8-byte prefix this would make 8193 bytes, one more than a message may have.
    NetManager_SendMessage(big, 8192 - 8 + 1, 0, 1, NETMESSAGE_GUARANTEED);
    // Three bytes cannot hold the four letters of a code.
    NetManager_SendMessage(big, 3, 0, 1, NETMESSAGE_GUARANTEED);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    // 8184 bytes and the prefix make exactly 8192, which still goes out.
    NetManager_SendMessage(big, 8192 - 8, 0, 1, NETMESSAGE_GUARANTEED);
    EXPECT_EQ(NetManager_GetSentCount(), 1);
}

TEST_F(NetMessageTest, UnboundCodeIsLoggedAndChangesNothing) {
    // The answer is 1 although no handler runs: an unknown code is taken and logged, not refused,
    // and takes no slot in the receive buffer.
    EXPECT_EQ(Receive(NetManagerTest_Message(0, -1, "QQQQ", 20), 0, true), 1);
    EXPECT_TRUE(Logged("Unknown message type received\n"));
    EXPECT_TRUE(netmanagertest_seen.empty());
    EXPECT_EQ(manager->slotCount, 0);
}

TEST_F(NetMessageTest, BindingACodeTwiceIsFatal) {
    // Creating the manager has already bound CRPL, so this second binding must stop the program
    // with the message given.
    EXPECT_FATAL(NetManager_RegisterGameMessage(NetMessageTest_Code("CRPL"), 40, 0), "Duplicate NetManagerGameMessage");
    // A fresh code binds, unbinds and reads unbound again.
    const uint32_t code = NetMessageTest_Code("TSTX");
    // 512 is the answer for a code without an event, from both lookups used here.
    EXPECT_EQ(NetManager_FindGameMessage(code), 512);
    NetManager_RegisterGameMessage(code, 40, 0);
    EXPECT_EQ(NetManager_GetEventOfCode(code), 40);
    // Takes the binding away again, so that the trial code does not stay in the table.
    NetManager_UnregisterGameMessage(code);
    EXPECT_EQ(NetManager_GetEventOfCode(code), 512);
}

TEST_F(NetMessageTest, GuaranteedMessagesWaitForTheLoadAndUnguaranteedAreDropped) {
    NetManager_PushInterruptState(&manager->header, 1);
    // While a load is on, 1 means accepted and held, not yet dispatched; the unguaranteed HNUP on
    // the next line gets 0 and is gone.
    EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "CRPL", 224), 1, true), 1);
    EXPECT_EQ(Receive(NetManagerTest_Message(1, 0, "HNUP", 48), 1, false), 0);
    EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "DEPL", 16), 1, true), 1);
    EXPECT_TRUE(netmanagertest_seen.empty());
    // CRPL and DEPL hold a slot each; HNUP took none.
    EXPECT_EQ(manager->slotCount, 2);
    NetManager_PopInterruptState(&manager->header);
    // Arriving while messages are still held, a message goes behind them.
    EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "SPEC", 16), 1, true), 1);
    // The pop alone delivers nothing. Receiving SPEC first empties the buffer, oldest first, so a
    // player's creation still comes before his destruction and SPEC comes last.
    EXPECT_EQ(SeenCodes(), (std::vector<std::string>{"CRPL", "DEPL", "SPEC"}));
    EXPECT_EQ(manager->slotCount, 0);
}

TEST_F(NetMessageTest, HeldMessagesGoOutAtTheNextStepAfterTheLoad) {
    NetManager_PushInterruptState(&manager->header, 1);
    for (int i = 0; i < 14; i++) {  // past the first 10 slots
        // A different fill letter for each message lets the order be checked after the drain.
        EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "CHAT", 272, uint8_t('a' + i)), 1, true), 1);
    }
    // The buffer has to grow past its first slots without losing or reordering what it already
    // holds.
    EXPECT_GE(manager->slotCapacity, 14);
    NetManager_PopInterruptState(&manager->header);
    // Ending the load leaves the messages where they are until something drains the buffer.
    EXPECT_TRUE(netmanagertest_seen.empty());
    NetManager_DrainReceiveBuffer();
    ASSERT_EQ(netmanagertest_seen.size(), 14u);
    // The chat text starts at byte 16 (8 of prefix, then 8 from the code on), so byte 20 lies
    // inside it and carries the fill letter.
    for (int i = 0; i < 14; i++) EXPECT_EQ(netmanagertest_seen[size_t(i)].bytes[20], uint8_t('a' + i));
}

TEST_F(NetMessageTest, InsideTheInterruptPoseMessagesAreHandledAndOthersHeld) {
    // What the interrupt does around its network step.
    NetManager_PushInterruptState(&manager->header, 1);
    // This flag makes the difference from a load: with buffering on and the flag at 0, an
    // unguaranteed HNUP would be dropped, as the load test above shows.
    manager->inInterrupt = 1;
    EXPECT_EQ(Receive(NetManagerTest_Message(2, -1, "CRPL", 224), 2, true), 1);
    EXPECT_EQ(Receive(NetManagerTest_Message(2, 0, "HNUP", 48), 2, false), 1);
    EXPECT_EQ(Receive(NetManagerTest_Message(2, 1, "STAT", 84), 2, false), 1);
    EXPECT_EQ(SeenCodes(), (std::vector<std::string>{"HNUP", "STAT"}));
    manager->inInterrupt = 0;
    NetManager_PopInterruptState(&manager->header);
    NetManager_DrainReceiveBuffer();
    // CRPL arrived first but is seen last, because it waited for the drain while the other two
    // were handled on arrival.
    EXPECT_EQ(SeenCodes(), (std::vector<std::string>{"HNUP", "STAT", "CRPL"}));
}

TEST_F(NetMessageTest, ClearBufferDropsHeldMessages) {
    NetManager_PushInterruptState(&manager->header, 1);
    Receive(NetManagerTest_Message(1, -1, "CRPL", 224), 1, true);
    Receive(NetManagerTest_Message(1, -1, "CRPL", 224), 1, true);
    // Called while buffering is still on, so both messages are in their slots when it runs.
    ClearBuffer();
    EXPECT_TRUE(Logged("ClearBuffer: Deleted 2 packet(s) in receive buffer\n"));
    netmanagertest_log.clear();
    ClearBuffer();
    // With nothing to delete it writes no line.
    EXPECT_TRUE(netmanagertest_log.empty());
    NetManager_PopInterruptState(&manager->header);
    // The drain finds nothing, so the cleared messages cannot turn up after the load.
    NetManager_DrainReceiveBuffer();
    EXPECT_TRUE(netmanagertest_seen.empty());
}

// What a peer sends is checked before any handler reads it.
TEST_F(NetMessageTest, PeerChecks) {
    struct Row {
        const char* what;
        int32_t local;  // this machine's client id
        // peer is the connection the transport reports; sender is the id written in the message's
        // own prefix. The checks compare the two.
        int32_t peer, sender;
        const char* letters;
        int32_t length;
        bool dispatched;
        // A part of the expected log line; null where no text is looked for.
        const char* logged;
    };
    // A server (local 0) takes a message when the sender id equals the peer. A client (local 4)
    // goes by the peer, which must be 0, and accepts another player's id because the server relays
    // it. The lengths in the log include the prefix: 3 + 8 = 11 is under the 12 of prefix and
    // code, and 8185 + 8 = 8193 is over 8192.
    const Row rows[] = {
        {"sender is the peer", 0, 3, 3, "DAMG", 72, true, nullptr},
        {"sender is another player", 0, 3, 5, "DAMG", 72, false, "sender id 5 is not the peer's"},
        {"client posing as the server", 0, 3, 0, "DAMG", 72, false, "sender id 0 is not the peer's"},
        {"unknown source", 0, -1, 2, "DAMG", 72, false, "is not the peer's"},
        {"sender id out of range", 0, 40, 40, "DAMG", 72, false, "is not the peer's"},
        {"server-only code from a client", 0, 3, 3, "TSCR", 48, false, "only the server sends it"},
        {"shorter than its code", 0, 3, 3, "DAMG", 71, false, "shorter than 72"},
        {"longer than a message", 0, 3, 3, "DAMG", 8192 - 8 + 1, false, "outside 12..8192"},
        {"as long as a message", 0, 3, 3, "DAMG", 8192 - 8, true, nullptr},
        {"no code", 0, 3, 3, "DAMG", 3, false, "outside 12..8192"},
        {"client: relayed from the server", 4, 0, 7, "DAMG", 72, true, nullptr},
        {"client: not from the server", 4, 7, 7, "DAMG", 72, false, "is not the peer's"},
        {"client: server-only code from the server", 4, 0, 0, "TSCR", 48, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Chooses the side whose rules apply; it is set again for every row, and SetUp puts it
        // back to 0 for the next test.
        NetManager_SetLocalClientID(row.local);
        netmanagertest_seen.clear();
        netmanagertest_log.clear();
        EXPECT_EQ(Receive(NetManagerTest_Message(row.sender, -1, row.letters, row.length), row.peer, true),
                  row.dispatched ? 1 : 0);
        EXPECT_EQ(netmanagertest_seen.size(), row.dispatched ? 1u : 0u);
        if (row.logged != nullptr) {
            EXPECT_TRUE(LoggedContaining(row.logged));
        }
    }
}

TEST_F(NetMessageTest, ReceivedTextsEndInNul) {
    // The text is filled with 'x' to its last byte, so a zero found in it was written by the
    // receiving side before the handler saw the message.
    EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "CHAT", 272, 'x'), 1, true), 1);
    ASSERT_EQ(netmanagertest_seen.size(), 1u);
    const std::vector<uint8_t>& chat = netmanagertest_seen[0].bytes;
    // CHAT: the text's 256 bytes start 8 bytes after the code.
    EXPECT_EQ(chat[8 + 8 + 254], 'x');
    // The text covers bytes 16 to 271. Its last byte becomes 0, and byte 272, the first after it,
    // must stay as sent.
    EXPECT_EQ(chat[8 + 8 + 255], 0);
    EXPECT_EQ(chat[8 + 8 + 256], 'x');

    // LIST: two 48-byte entries after the 48-byte head, each with a 40-byte text at 8.
    netmanagertest_seen.clear();
    // The 20 bytes at the end are the start of a third entry, too short to hold its 40-byte text.
    EXPECT_EQ(Receive(NetManagerTest_Message(1, -1, "LIST", 48 + 2 * 48 + 20, 'y'), 1, true), 1);
    ASSERT_EQ(netmanagertest_seen.size(), 1u);
    const std::vector<uint8_t>& list = netmanagertest_seen[0].bytes;
    for (int entry = 0; entry < 2; entry++) {
        // Entry 0 has its text at 64 and entry 1 at 112; the bytes set to 0 are 103 and 151.
        const size_t text = size_t(8 + 48 + 48 * entry + 8);
        EXPECT_EQ(list[text + 38], 'y');
        EXPECT_EQ(list[text + 39], 0);
    }
    EXPECT_EQ(list.back(), 'y');  // a partial entry is left alone
}

TEST_F(NetMessageTest, TrafficHookSeesSendsAndReceives) {
    // Static because the hook is a lambda without captures; they outlive the test body, so they
    // are cleared before use in case the test is repeated.
    static std::vector<std::string> lines;
    static std::vector<int32_t> sizes;
    lines.clear();
    sizes.clear();
    NetManager_SetTrafficHook([](int direction, uint32_t, int32_t bytes, const char* line) {
        // The sign records the direction: sends are stored as positive sizes, receives as negative
        // ones.
        sizes.push_back(direction ? bytes : -bytes);
        if (line != nullptr) lines.emplace_back(line);
    });
    std::vector<uint8_t> crpl = NetManagerTest_Message(0, -1, "CRPL", 224);
    // SendMessage writes its own prefix, so the 8 bytes the builder put in front are skipped.
    NetManager_SendMessage(crpl.data() + 8, 224, 0, 1, NETMESSAGE_GUARANTEED);
    // Received on a client, whose handlers send nothing back for it.
    NetManager_SetLocalClientID(1);
    Receive(NetManagerTest_Message(0, -1, "CRPL", 224), 0, true);
    // Removed before the checks, so that later tests do not go on filling these lists.
    NetManager_SetTrafficHook(nullptr);
    // Sent: the message, the prefix and 52 bytes of framing; received: message and framing.
    EXPECT_EQ(sizes, (std::vector<int32_t>{284, -(224 + 8 + 52)}));
    // One line for two events: the hook gets a text for the send and null for the receive.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", CRPL, to 1, 284 bytes, Guaranteed\n"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("Sending: ", 0), 0u);
}

}  // namespace
}  // namespace tv
