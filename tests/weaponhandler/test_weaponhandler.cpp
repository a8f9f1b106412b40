// The weapon handler under a test holder: bursts, single shots, the sound
// queue, switching away from a used-up grenade, fire modes, the messages of
// a network game byte by byte, received messages, inventory and the saved
// lists.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/byteorder.h"
#include "core/serialize.h"
#include "net/netmanager.h"
#include "net_players.h"
#include "script/debugconsole.h"
#include "script/serialize_load.h"
#include "weapon_test_support.h"
#include "weapons/grenade.h"

using namespace wtest;

// Drives a weapon handler through its own functions and compares three results: the shots a test
// gun records, the handler's fields, and the bytes the net manager recorded as sent. The fixtures
// build on one another: the network one switches to game mode 1, the human one replaces handler_
// by the handler a created human owns, and the receiving one wraps built messages as they arrive.
// Recorded shots, sent messages, the client table and the game mode are shared state, so a test
// clears what it counts just before the action it measures. After a change to mode 0 or 1 the
// handlers have to be bound again before use.
static ::testing::Environment* const weapon_env = ::testing::AddGlobalTestEnvironment(new WeaponEnvironment);

// ---------------------------------------------------------------------------
// Trigger, burst and release

class WeaponFireTest : public WeaponTest {};

// One pull and its expected outcome within eight steps. A holdSteps of 5 keeps the trigger down on
// steps 0 to 4 and up from step 5, which is why the held single shot expects its release on step
// 5.
struct BurstCase {
    const char* name;
    int32_t fireMode;                 // rifle modes: 1, 3, 30 rounds
    int32_t holdSteps;                // steps the trigger stays down (pull on step 0)
    std::vector<int32_t> shotSteps;   // steps the rifle fired on
    int32_t releaseStep;              // the step of the one release, -1 none yet
};

// The release comes at the later of two moments, the end of a short burst or the trigger going up.
// Three rounds with a one-step pull still fire on steps 0, 1 and 2, while the 30-round burst is
// broken off one step after the pull.
TEST_F(WeaponFireTest, BurstsSingleShotsAndReleasesFollowTheFireMode) {
    const BurstCase cases[] = {
        // 3 rounds, clip 30, released after one step: 3 shots on consecutive steps, then the release.
        {"three-round burst", 1, 1, {0, 1, 2}, 2},
        // 1 round: holding the trigger fires once; the release follows the trigger.
        {"single shot held", 0, 5, {0}, 5},
        // 30 rounds and a clip of 30: the burst does not go on after the release.
        {"burst as long as the clip", 2, 1, {0, 1}, 1},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so shots, the release flag and the handler are emptied
        // first. The step count goes back to 0 because the expected steps count from the pull.
        Shots().clear();
        releaseGiven_ = false;
        WeaponHandler_Clear(handler_);
        Game_SetStepCount(0);
        Draw("WEAPON_ID_TRIFLE");
        ASSERT_NE(handler_->active, nullptr);
        handler_->active->fireMode = c.fireMode;
        // Filled by hand, so the remainder can be worked out from the shots alone: the three-round
        // burst has to leave 30 - 3 = 27.
        handler_->active->clip[0] = 30;
        for (int32_t step = 0; step < 8; step++) {
            Step(step < c.holdSteps ? HOLD : UP);
        }
        EXPECT_EQ(ShotSteps(), c.shotSteps);
        ASSERT_EQ(Releases(), 1);
        int32_t releaseStep = -1;
        // Releases stand in the same list as shots, marked by their release flag. Exactly one was
        // asserted above, so the loop finds that one; a -1 left over would fail the comparison.
        for (const Shot& s : Shots()) {
            if (s.release) {
                releaseStep = s.step;
            }
        }
        EXPECT_EQ(releaseStep, c.releaseStep);
        EXPECT_EQ(handler_->active->clip[0], 30 - int32_t(c.shotSteps.size()));
        EXPECT_EQ(handler_->burst, 0);
    }
}

// Pulling on an empty clip records no shot and sets the NO_AMMO state. The pool holds 12 rounds,
// fewer than the 30 a clip takes, so the reload moves all 12, leaves the pool at 0 and brings the
// state back to idle in the same call.
TEST_F(WeaponFireTest, AnEmptyClipStopsTheTriggerAndAReloadFillsItFromThePool) {
    Draw("WEAPON_ID_TRIFLE");
    handler_->active->clip[0] = 0;
    AmmoItem* pool = WeaponHandler_FindAmmo(handler_, "AMMO_ID_T556");
    ASSERT_NE(pool, nullptr);
    pool->count = 12;
    WeaponHandler_Fire(handler_, 0);
    EXPECT_EQ(handler_->firingState, WEAPONSTATE_NO_AMMO);
    EXPECT_TRUE(Shots().empty());
    WeaponHandler_Reload(handler_);
    EXPECT_EQ(handler_->active->clip[0], 12);
    EXPECT_EQ(pool->count, 0);
    EXPECT_EQ(handler_->firingState, WEAPONSTATE_IDLE);
}

// The current step comes first, the step of the pull second. 265 - 10 = 255 is the largest
// difference kept as it is, 990 is cut to 255, and a pull that lies ahead (5 - 10 = -5) counts as
// 0. The range fits the single byte, byte 22, that the fire message has for this count.
TEST_F(WeaponFireTest, StepsSinceThePullSaturateAt255) {
    EXPECT_EQ(WeaponHandler_StepsSince(10, 10), 0);
    EXPECT_EQ(WeaponHandler_StepsSince(265, 10), 255);
    EXPECT_EQ(WeaponHandler_StepsSince(1000, 10), 255);
    EXPECT_EQ(WeaponHandler_StepsSince(5, 10), 0);
}

// ---------------------------------------------------------------------------
// Sounds and switching

TEST_F(WeaponFireTest, TheSoundQueueDropsAnEleventhEntryAndLongNames) {
    // The longest name taken has 31 characters. The refused name of 32 must not use up an entry:
    // the 31-character one is the first, nine more fill the queue to 10, and the next call returns
    // 0 with the count unchanged.
    EXPECT_EQ(WeaponHandler_QueueSound(std::string(32, 'a').c_str(), handler_, 0.0f), 0);
    EXPECT_EQ(WeaponHandler_QueueSound(std::string(31, 'a').c_str(), handler_, 0.0f), 1);
    for (int i = 1; i < 10; i++) {
        EXPECT_EQ(WeaponHandler_QueueSound("shell_drop", handler_, 0.5f), 1) << i;
    }
    EXPECT_EQ(WeaponHandler_QueueSound("shell_drop", handler_, 0.5f), 0);
    EXPECT_EQ(handler_->queueCount, 10);
    // Deleting the handler's objects has to empty the sound queue too, or the entries would
    // outlast what they were queued for.
    WeaponHandler_DeleteObjects(handler_);
    EXPECT_EQ(handler_->queueCount, 0);
}

// Between the two switches away only the pool's count differs: 1 keeps the grenade carried, 0
// removes it. The decision is made while switching, so a used-up grenade stays in the hand until
// another weapon is chosen.
TEST_F(WeaponFireTest, SwitchingAwayFromTheLastGrenadeRemovesIt) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TPISTOL", 1);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TGRENADE", 1);
    WeaponHandler_Activate(handler_, "WEAPON_ID_TGRENADE", 0);
    AmmoItem* grenades = WeaponHandler_FindAmmo(handler_, "AMMO_ID_TGRENADE");
    ASSERT_NE(grenades, nullptr);
    // With a grenade left, the grenade stays.
    grenades->count = 1;
    WeaponHandler_Activate(handler_, "WEAPON_ID_TPISTOL", 0);
    EXPECT_TRUE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_TGRENADE"));
    // The last one thrown: switching away takes it.
    WeaponHandler_Activate(handler_, "WEAPON_ID_TGRENADE", 0);
    grenades->count = 0;
    WeaponHandler_Activate(handler_, "WEAPON_ID_TPISTOL", 0);
    EXPECT_FALSE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_TGRENADE"));
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TPISTOL");
    // Removing the grenade must not leave the index on its place: activeIndex and the active
    // weapon have to name the same item.
    EXPECT_EQ(handler_->activeIndex, PISTOL);
}

// Two different refusals with one result: the rifle is a known weapon that is not carried, the
// other id names no weapon at all. Neither may put the pistol away first and then fail, which
// would leave the hand empty.
TEST_F(WeaponFireTest, ASwitchToAWeaponNotCarriedOrUnknownChangesNothing) {
    Draw("WEAPON_ID_TPISTOL");
    WeaponHandler_Activate(handler_, "WEAPON_ID_TRIFLE", 0);
    WeaponHandler_Activate(handler_, "WEAPON_ID_NOSUCH", 0);
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TPISTOL");
}

// ---------------------------------------------------------------------------
// Fire modes

TEST_F(WeaponFireTest, FireModesCycleThroughTheAvailableModes) {
    struct Case {
        int32_t available;
        std::vector<int32_t> sequence;  // the modes after each switch from 0
    };
    // With three modes the sequence wraps, 0 to 1 to 2 to 0. With one mode it stays at 0. Zero
    // available modes must also give 0, a count on which a plain remainder would divide by zero.
    for (const Case& c : {Case{3, {1, 2, 0, 1}}, Case{1, {0, 0}}, Case{0, {0, 0}}}) {
        int32_t mode = 0;
        for (int32_t expected : c.sequence) {
            mode = FireMode_Next(mode, c.available);
            EXPECT_EQ(mode, expected) << "available " << c.available;
        }
    }
}

TEST_F(WeaponFireTest, TheSwitchTriggerAdvancesTheHeldRifleOncePerPull) {
    Draw("WEAPON_ID_TRIFLE");
    ASSERT_NE(WeaponType_GetSlotObject(Weapon(RIFLE), 1), nullptr);
    std::vector<int32_t> modes;
    // Each pull holds the second trigger for two steps and lets go on the third. The mode still
    // moves by one, so four pulls from mode 0 give 1, 2, 0, 1; a switch on each held step would
    // give 2 after the first pull.
    for (int pull = 0; pull < 4; pull++) {
        releaseGiven_ = false;
        Step(HOLD, 1);
        Step(HOLD, 1);
        Step(UP, 1);
        modes.push_back(handler_->active->fireMode);
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0, 1}));
}

TEST_F(WeaponFireTest, InANetworkGameOnlyTheFirstStepOfAPullSwitches) {
    Draw("WEAPON_ID_TRIFLE");
    Game_SetMode(1);
    WeaponHandler_BindGameModeHandlers();
    QTask* mode = WeaponType_GetSlotObject(Weapon(RIFLE), 1);
    WeaponFireRequest request{};
    // The event goes straight to the slot object, past the handler's trigger code, so the steps
    // since the pull are set by hand. The request with 3 comes first and has to leave mode 0, the
    // one with 0 then moves it to 1.
    request.handler = handler_;
    request.stepsSincePull = 3;
    Task_SendEvent(mode, WeaponFire_Event, &request);
    EXPECT_EQ(handler_->active->fireMode, 0);
    request.stepsSincePull = 0;
    Task_SendEvent(mode, WeaponFire_Event, &request);
    EXPECT_EQ(handler_->active->fireMode, 1);
}

// ---------------------------------------------------------------------------
// Messages of a network game

class WeaponNetTest : public WeaponTest {
protected:
    // The base fixture has to run first because the mode and the binding apply to the handler it
    // sets up. The fixed net time lets bytes 4 to 7 of a message be compared with an exact number.
    void SetUp() override {
        WeaponTest::SetUp();
        Game_SetMode(1);
        WeaponHandler_BindGameModeHandlers();
        NetManager_SetNetTime(123456);
    }
    // Copies a sent message by its length, so zero bytes inside it are kept and the copy outlives
    // a later clearing of the sent list. A size of zero or less gives an empty string, so a test
    // asserts the size before it reads numbers from fixed places.
    std::string Sent(int index, int* size) {
        const uint8_t* bytes = nullptr;
        *size = NetManager_GetSent(index, &bytes);
        return *size > 0 ? std::string(reinterpret_cast<const char*>(bytes), size_t(*size)) : std::string();
    }
    // The three readers take byte offsets into the message and read little-endian whatever the
    // machine's own order. They know nothing of the message's length: the caller must have at + 4
    // bytes there, or at + 8 for a double.
    static int32_t I32(const std::string& m, size_t at) { return int32_t(Byte_ReadU32LE(m.data() + at)); }
    static float F32(const std::string& m, size_t at) { return Byte_ReadF32LE(m.data() + at); }
    static double F64(const std::string& m, size_t at) { return Byte_ReadF64LE(m.data() + at); }
};

TEST_F(WeaponNetTest, ARiflePullSendsOne48ByteFireMessageAndFiresLocally) {
    Draw("WEAPON_ID_TRIFLE");
    // Mode 2 has 30 rounds, so the burst is still running on the later steps and could send more
    // messages if each shot sent one.
    handler_->active->fireMode = 2;
    // Cleared after drawing, so that index 0 is the message of the pull, whatever was sent before
    // it.
    NetManager_ClearSent();
    Step(HOLD);
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    int size = 0;
    std::string m = Sent(0, &size);
    ASSERT_EQ(size, 48);
    EXPECT_EQ(m.substr(0, 4), "RFSW");
    // The same four letters read as a little-endian number: R is 0x52 in the lowest byte, then F
    // 0x46, S 0x53 and W 0x57 on top, which gives 0x57534652.
    EXPECT_EQ(uint32_t(I32(m, 0)), 0x57534652u);
    EXPECT_EQ(I32(m, 4), 123456);   // net time
    EXPECT_EQ(I32(m, 8), 0);        // no user reference: client 0
    EXPECT_EQ(I32(m, 12), 7);       // the holder's level id
    EXPECT_EQ(m[16], 0);            // has-user
    // The OR of the three bytes is zero exactly when all three are, so the gap between the
    // has-user byte and the weapon id at 20 is checked at once.
    EXPECT_EQ(m[17] | m[18] | m[19], 0);
    EXPECT_EQ(uint8_t(m[20]), RIFLE);
    EXPECT_EQ(m[21], 0);            // slot
    EXPECT_EQ(m[22], 0);            // steps since the pull
    EXPECT_EQ(m[23], 0);            // network id: the server's to fill
    EXPECT_FLOAT_EQ(F32(m, 24), 1.0f);
    EXPECT_FLOAT_EQ(F32(m, 28), 2.0f);
    EXPECT_FLOAT_EQ(F32(m, 32), 3.0f);
    EXPECT_EQ(ShotSteps(), (std::vector<int32_t>{0}));
    // The burst goes on locally without messages.
    Step(HOLD);
    Step(HOLD);
    EXPECT_EQ(NetManager_GetSentCount(), 1);
    EXPECT_EQ(ShotSteps().size(), 3u);
}

TEST_F(WeaponNetTest, ABurstReleaseSends72BytesWithDoublesAndTheStepsHeld) {
    Draw("WEAPON_ID_TRIFLE");
    handler_->active->fireMode = 2;
    NetManager_ClearSent();
    Step(HOLD);
    Step(HOLD);
    Step(HOLD);
    Step(UP);
    ASSERT_EQ(NetManager_GetSentCount(), 2);
    int size = 0;
    // Message 0 is the fire message of the pull; the release is the second one. The steps held
    // between them send nothing.
    std::string m = Sent(1, &size);
    ASSERT_EQ(size, 72);
    EXPECT_EQ(m.substr(0, 4), "SRSW");
    // Here the weapon id takes four bytes from 20 on, where the fire message has one byte for it,
    // so the slot moves from byte 21 to byte 24.
    EXPECT_EQ(I32(m, 20), RIFLE);
    EXPECT_EQ(m[24], 0);            // slot
    EXPECT_EQ(m[25], 2);            // fire mode
    // The position the fire message gives as floats 1, 2 and 3 appears here as doubles 4096 times
    // as large: 4096, 2 x 4096 = 8192 and 3 x 4096 = 12288.
    EXPECT_DOUBLE_EQ(F64(m, 32), 4096.0);
    EXPECT_DOUBLE_EQ(F64(m, 40), 8192.0);
    EXPECT_DOUBLE_EQ(F64(m, 48), 12288.0);
    EXPECT_EQ(I32(m, 68), 3);       // held from step 0 to step 3
}

// The one message counted is the fire message of the pull. A single shot has no running burst for
// the other side to stop, so its release stays local, unlike that of the 30-round burst.
TEST_F(WeaponNetTest, ASingleShotReleaseIsNotSent) {
    Draw("WEAPON_ID_TPISTOL");
    NetManager_ClearSent();
    Step(HOLD);
    Step(UP);
    EXPECT_EQ(NetManager_GetSentCount(), 1);
    EXPECT_EQ(Releases(), 1);  // carried out locally
}

// A rifle fires locally as it sends its message, but a grenade waits: the state becomes SENT and
// no shot is recorded. Its network id comes from the server, so a throw carried out here first
// would have no id yet.
TEST_F(WeaponNetTest, AGrenadePullIsSentAndNotFiredLocally) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TGRENADE", 1);
    WeaponHandler_AddAmmo("AMMO_ID_TGRENADE", handler_, 2);
    handler_->levelId = 3;  // switches at once
    WeaponHandler_Activate(handler_, "WEAPON_ID_TGRENADE", 0);
    NetManager_ClearSent();
    Step(HOLD);
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    int size = 0;
    EXPECT_EQ(Sent(0, &size).substr(0, 4), "RFSW");
    EXPECT_EQ(handler_->firingState, WEAPONSTATE_SENT);
    EXPECT_TRUE(Shots().empty());
}

// Twenty bytes are the header alone: four each for the letters, net time, client and level id,
// then the has-user byte and three zero bytes. The clip is not filled here; the SENT state marks
// the reload as asked for.
TEST_F(WeaponNetTest, AReloadSends20BytesAndWaitsForTheServer) {
    Draw("WEAPON_ID_TRIFLE");
    NetManager_ClearSent();
    WeaponHandler_Reload(handler_);
    int size = 0;
    std::string m = Sent(0, &size);
    EXPECT_EQ(size, 20);
    EXPECT_EQ(m.substr(0, 4), "LRSW");
    EXPECT_EQ(handler_->firingState, WEAPONSTATE_SENT);
}

TEST_F(WeaponNetTest, LevelIdZeroSendsItsSwitchOthersSwitchAtOnce) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TPISTOL", 1);
    NetManager_ClearSent();
    WeaponHandler_Activate(handler_, "WEAPON_ID_TPISTOL", 0);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TPISTOL");
    // With level id 0 the switch is only asked for: one message goes out, the state becomes SENT
    // and the pistol stays in the hand. With the earlier level id the same call changed the weapon
    // at once and sent nothing.
    handler_->levelId = 0;
    WeaponHandler_Activate(handler_, "WEAPON_ID_TRIFLE", 0);
    int size = 0;
    std::string m = Sent(0, &size);
    ASSERT_EQ(size, 52);
    EXPECT_EQ(m.substr(0, 4), "TASW");
    // The weapon's id text follows the 20-byte header and has 52 - 20 = 32 bytes. Reading it as a
    // C string stops at its terminator, so the bytes after that are not compared.
    EXPECT_EQ(std::string(m.c_str() + 20), "WEAPON_ID_TRIFLE");
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TPISTOL");
    EXPECT_EQ(handler_->firingState, WEAPONSTATE_SENT);
}

// A human of a network game, as the network code makes a player's: its
// weapon handler is the one under test, bound to the human by the human's
// own creation.
class WeaponHumanNetTest : public WeaponNetTest {
protected:
    // The human is created after the base setup, when mode 1 is set and its handlers are bound.
    // From here on handler_ is the human's own, so messages sent through it can name the human's
    // client.
    void SetUp() override {
        WeaponNetTest::SetUp();
        int32_t fromNetwork = 1;
        human_ = Task_Create(Human_GetTypeID(), nullptr, &fromNetwork);
        ASSERT_NE(human_, nullptr);
        handler_ = reinterpret_cast<Human*>(human_)->pWeaponHandler;
        ASSERT_NE(handler_, nullptr);
    }
    // The order matters: the client table lets go of the human first, then the delayed calls are
    // flushed while it still exists, and then it is deleted. An entry left in the table would
    // point to a deleted human in the next test. All client ids are cleared because the tests use
    // different ones.
    void TearDown() override {
        for (int id = 0; id < NETMANAGER_MAX_CLIENTS; id++) {
            NetManager_SetClientHuman(id, nullptr);
        }
        RunDelayed_Flush();
        Task_Delete(human_);
        WeaponNetTest::TearDown();
    }
    QTask* human_ = nullptr;
};

// Every message names the player whose human uses the weapons: its client
// id and has-user 1; a human no player owns sends client -1.
TEST_F(WeaponHumanNetTest, TheHeaderNamesTheClientOfTheHumanItBelongsTo) {
    Draw("WEAPON_ID_TRIFLE");
    struct Case {
        const char* name;
        int32_t client;  // the player owning the human, -1 none
    };
    const Case cases[] = {{"a player's human", 3}, {"a human no player owns", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write the entry of client 3. The second takes the human out again, so the id
        // 3 of the first case cannot linger in the header.
        NetManager_SetClientHuman(3, c.client == 3 ? human_ : nullptr);
        NetManager_ClearSent();
        // Zooming sends a short message, the 20-byte header and one 32-bit value, here the 1
        // passed in: 20 + 4 = 24 bytes.
        WeaponHandler_Zoom(handler_, 1);
        int size = 0;
        std::string m = Sent(0, &size);
        ASSERT_EQ(size, 24);
        EXPECT_EQ(m.substr(0, 4), "MZSW");
        EXPECT_EQ(I32(m, 8), c.client);
        EXPECT_EQ(I32(m, 12), handler_->levelId);
        EXPECT_EQ(m[16], 1);
        EXPECT_EQ(I32(m, 20), 1);
    }
}

// A player's trigger pull reaches the server: the fire message the human's
// handler sends is delivered there to the same human's handler and fires.
TEST_F(WeaponHumanNetTest, APlayersShotSentByItsHandlerIsCarriedOutOnTheServer) {
    Draw("WEAPON_ID_TRIFLE");
    NetManager_SetClientHuman(4, human_);
    NetManager_ClearSent();
    WeaponHandler_Fire(handler_, 0);
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    ASSERT_EQ(Shots().size(), 1u) << "fired locally first";
    int size = 0;
    const std::string sent = Sent(0, &size);
    ASSERT_EQ(size, 48);
    // As the server receives it from player 4 (the game message's sender id and sequence first).
    std::vector<uint8_t> data(8 + sent.size(), 0);
    // The weapon message starts at byte 8, so the 48 bytes sent become 56 received. The leading
    // eight stay zero, since the sender is handed over as an argument.
    std::memcpy(data.data() + 8, sent.data(), sent.size());
    // The local shot was made by this same handler. Its busy state and its record are cleared, so
    // the one shot counted below is the one the received message caused.
    handler_->busy = 0;
    Shots().clear();
    EXPECT_EQ(WeaponNet_Receive(data.data(), data.size(), 4, 1, 0), 1);
    EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(WeaponNetTest, SinglePlayerSendsNothingAndOtherModesAreFatal) {
    Game_SetMode(0);
    WeaponHandler_BindGameModeHandlers();
    Draw("WEAPON_ID_TRIFLE");
    NetManager_ClearSent();
    Step(HOLD);
    Step(UP);
    WeaponHandler_Reload(handler_);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_EQ(ShotSteps().size(), 1u);
    // No binding follows this change: the fatal message comes from the reload call itself and
    // carries the number of the mode it could not handle.
    Game_SetMode(2);
    EXPECT_FATAL(WeaponHandler_Reload(handler_), "Weapon: GameMode (2) not defined");
}

// ---------------------------------------------------------------------------
// Received messages

class WeaponReceiveTest : public WeaponHumanNetTest {
protected:
    // The game message: sender id and sequence, then the weapon message.
    std::vector<uint8_t> Wrap(const WeaponNetMessage& msg, size_t length) {
        // A length below the size of the built message makes a cut copy: 48 - 1 = 47 bytes of
        // message give 55 in all.
        std::vector<uint8_t> data(8 + length, 0);
        std::memcpy(data.data() + 8, msg.bytes, length);
        return data;
    }
    // Writes the client, level id and has-user byte over those of a built message, at the offsets
    // the sent header uses. It has to come after the build call and before Wrap, which copies the
    // bytes.
    void Header(WeaponNetMessage* msg, int32_t client, int32_t level, uint8_t hasUser) {
        Byte_WriteU32LE(&msg->bytes[8], uint32_t(client));
        Byte_WriteU32LE(&msg->bytes[12], uint32_t(level));
        msg->bytes[16] = hasUser;
    }
};

TEST_F(WeaponReceiveTest, BadMessagesAreDroppedAndGoodOnesCarriedOut) {
    Draw("WEAPON_ID_TRIFLE");
    NetManager_SetClientHuman(4, human_);
    const float metres[3] = {1, 2, 3};
    const float angles[3] = {0, 0, 0};
    // The cut is the number of bytes taken off the end, and delivered is both the expected return
    // value and the expected number of shots. The sender is the client the message came from,
    // which may differ from the client named in its header.
    struct Case {
        const char* name;
        int weaponId, slot, client, hasUser, sender, cut;
        bool server;
        int delivered;
    };
    // The rows vary the first, good one. The unknown client uses 9 as sender as well, so a
    // mismatch cannot be the reason for the drop. The two server rows differ just in the sender: 5
    // against the header's 4 is dropped, 4 against 4 fires.
    const Case cases[] = {
        {"good", RIFLE, 0, 4, 1, 4, 0, false, 1},
        {"short", RIFLE, 0, 4, 1, 4, 1, false, 0},
        {"weapon id beyond the list", 200, 0, 4, 1, 4, 0, false, 0},
        {"weapon not carried", PISTOL, 0, 4, 1, 4, 0, false, 0},
        {"slot 2", RIFLE, 2, 4, 1, 4, 0, false, 0},
        {"slot -1", RIFLE, -1, 4, 1, 4, 0, false, 0},
        {"unknown client", RIFLE, 0, 9, 1, 9, 0, false, 0},
        {"has-user 0 naming no gun holder", RIFLE, 0, 4, 0, 4, 0, false, 0},
        {"server: header client is not the sender", RIFLE, 0, 4, 1, 5, 0, true, 0},
        {"server: header client is the sender", RIFLE, 0, 4, 1, 4, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so that a missing shot means the message was dropped and not that
        // the handler was still busy or its clip empty after an earlier row.
        handler_->busy = 0;
        handler_->active->clip[0] = 30;
        Shots().clear();
        WeaponNetMessage msg;
        WeaponMsg_BuildFire(&msg, c.weaponId, c.slot, 0, metres, angles);
        Header(&msg, c.client, 7, uint8_t(c.hasUser));
        std::vector<uint8_t> data = Wrap(msg, WEAPONMSG_FIRE_SIZE - size_t(c.cut));
        int delivered = WeaponNet_Receive(data.data(), data.size(), c.sender, c.server ? 1 : 0, 0);
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(Shots().size(), size_t(c.delivered));
    }
}

// A client's grenade throw reaching the server: the server writes the next
// grenade network id into byte 23, passes the 48-byte throw on to every
// connected client and carries it out with that id; a rifle shot keeps the
// sender's 0 and is not passed on here, and a client leaves the byte alone.
TEST_F(WeaponReceiveTest, TheServerNamesAThrownGrenadeAndPassesItOn) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TGRENADE", 1);
    WeaponHandler_AddAmmo("AMMO_ID_TGRENADE", handler_, 3);
    handler_->levelId = 3;  // switches at once
    NetManager_SetClientHuman(4, human_);
    // The counter is shared by all grenades, so it is set back for the expected ids 0 and 1 to
    // hold whatever ran before.
    Grenade_ResetNetID();
    const float metres[3] = {1, 2, 3};
    const float angles[3] = {0, 0, 0};
    struct Case {
        const char* name;
        const char* weapon;
        int weaponId;
        bool server;
        int relayed;
        uint8_t netId;
    };
    const Case cases[] = {
        {"server: first grenade", "WEAPON_ID_TGRENADE", GRENADE, true, 1, 0},
        {"server: second grenade", "WEAPON_ID_TGRENADE", GRENADE, true, 1, 1},
        {"client: grenade from the server", "WEAPON_ID_TGRENADE", GRENADE, false, 0, 0},
        {"server: rifle shot", "WEAPON_ID_TRIFLE", RIFLE, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponHandler_Activate(handler_, c.weapon, 0);
        handler_->busy = 0;
        handler_->active->clip[0] = 1;
        Shots().clear();
        NetManager_ClearSent();
        WeaponNetMessage msg;
        WeaponMsg_BuildFire(&msg, c.weaponId, 0, 0, metres, angles);
        Header(&msg, 4, 7, 1);
        std::vector<uint8_t> data = Wrap(msg, WEAPONMSG_FIRE_SIZE);
        ASSERT_EQ(WeaponNet_Receive(data.data(), data.size(), 4, c.server ? 1 : 0, 0), 1);
        ASSERT_EQ(Shots().size(), 1u);
        // The throw is carried out with the id that also goes out in byte 23. In the client row
        // the counter already stands at 2, so the expected 0 shows that the message's own byte was
        // used and no new id was taken.
        EXPECT_EQ(Shots()[0].netId, c.netId);
        ASSERT_EQ(NetManager_GetSentCount(), c.relayed);
        if (c.relayed) {
            int size = 0;
            const std::string sent = Sent(0, &size);
            ASSERT_EQ(size, 48);
            EXPECT_EQ(sent.substr(0, 4), "RFSW");
            EXPECT_EQ(uint8_t(sent[23]), c.netId);
            EXPECT_EQ(uint8_t(sent[20]), uint8_t(GRENADE));
        }
    }
    // Asking for the next id gives the first one not yet taken: the two server grenades used 0 and
    // 1, which leaves 2.
    EXPECT_EQ(Grenade_NextNetID(), 2) << "the client's and the rifle's messages took no id";
}

// A grenade a player throws: the server warns the thrower's team over the
// radio in the thrower's name (message 51); a rifle shot, the second slot and
// a client send nothing of the kind.
TEST_F(WeaponReceiveTest, TheServerWarnsTheThrowersTeamOfAGrenade) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TGRENADE", 1);
    WeaponHandler_AddAmmo("AMMO_ID_TGRENADE", handler_, 3);
    handler_->levelId = 3;
    QTask* manager = Task_Create(TaskType_Find("NetManager"), nullptr, nullptr);
    NetManager_SetLocalClientID(0);
    // Clients 4 and 5 are in team 1 and client 6 is in team 0. The throws come from client 4, so
    // the two warnings expected match the size of its team; a warning to all players would make
    // three.
    for (const auto& [id, team] : {std::pair{4, 1}, std::pair{5, 1}, std::pair{6, 0}}) {
        ASSERT_NE(tv::NetPlayers_Make(manager, id, team, 0), nullptr);
    }
    NetManager_SetClientHuman(4, human_);
    const float metres[3] = {1, 2, 3};
    const float angles[3] = {0, 0, 0};
    struct Case {
        const char* name;
        const char* weapon;
        int weaponId, slot;
        bool server;
        int warnings;
    };
    const Case cases[] = {
        {"server: grenade", "WEAPON_ID_TGRENADE", GRENADE, 0, true, 2},
        {"server: grenade, second slot", "WEAPON_ID_TGRENADE", GRENADE, 1, true, 0},
        {"server: rifle shot", "WEAPON_ID_TRIFLE", RIFLE, 0, true, 0},
        {"client: grenade", "WEAPON_ID_TGRENADE", GRENADE, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetManager_SetServer(c.server ? 1 : 0);
        WeaponHandler_Activate(handler_, c.weapon, 0);
        handler_->busy = 0;
        handler_->active->clip[0] = 1;
        NetManager_ClearSent();
        WeaponNetMessage msg;
        WeaponMsg_BuildFire(&msg, c.weaponId, c.slot, 0, metres, angles);
        Header(&msg, 4, 7, 1);
        std::vector<uint8_t> data = Wrap(msg, WEAPONMSG_FIRE_SIZE);
        WeaponNet_Receive(data.data(), data.size(), 4, c.server ? 1 : 0, 0);
        int warnings = 0;
        // A grenade on the server also causes the throw itself to be passed on, so the whole sent
        // list is searched and just the messages holding the radio command are counted. In that
        // command 4 is the thrower and 51 the radio message.
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            int size = 0;
            const std::string sent = Sent(i, &size);
            if (size > 56 && sent.substr(0, 4) == "TSIL") warnings += sent.find("RadioCom_Say(4,51,0)") != std::string::npos;
        }
        EXPECT_EQ(warnings, c.warnings);
    }
    // The last row already leaves the flag at 0; setting it here keeps that true if the rows are
    // reordered.
    NetManager_SetServer(0);
    NetManager_SetClientHuman(4, nullptr);  // the human stays the fixture's
    Task_Delete(manager);
}

TEST_F(WeaponReceiveTest, AnActivationTextWithoutTerminatorIsCutAtByte51) {
    WeaponNetMessage msg;
    WeaponMsg_BuildActivate(&msg, "");
    // Fills all 32 text bytes, 20 to 51, so that no terminator is left. Reading the text has to
    // give up the last byte for one, which leaves 32 - 1 = 31 characters.
    std::memset(&msg.bytes[20], 'W', 32);
    char text[WEAPONMSG_ID_TEXT];
    EXPECT_EQ(std::strlen(WeaponMsg_ActivateText(&msg, text)), 31u);
    Draw("WEAPON_ID_TRIFLE");
    NetManager_SetClientHuman(4, human_);
    Header(&msg, 4, 7, 1);
    std::vector<uint8_t> data = Wrap(msg, WEAPONMSG_ACTIVATE_SIZE);
    // The message has its full length and a known client, so it counts as delivered. The 31
    // letters name no weapon, so the switch it asks for changes nothing and the rifle stays
    // active.
    EXPECT_EQ(WeaponNet_Receive(data.data(), data.size(), 4, 0, 0), 1);
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TRIFLE");
}

// ---------------------------------------------------------------------------
// Inventory

class WeaponInventoryTest : public WeaponTest {};

TEST_F(WeaponInventoryTest, AddAmmoClampsToTheLimit) {
    struct Case {
        int32_t count, limit, amount, expected;
    };
    // The sum is held between 0 and the limit: 3 - 5 = -2 becomes 0, and 3 + 50 = 53 becomes 40. A
    // limit of -1 means no upper limit, so there 53 stays.
    for (const Case& c : {Case{3, 40, -5, 0}, Case{3, 40, 50, 40}, Case{3, -1, 50, 53}, Case{3, -1, 0, 3}}) {
        AmmoItem* pool = WeaponHandler_FindAmmo(handler_, "AMMO_ID_T556");
        ASSERT_NE(pool, nullptr);
        pool->count = c.count;
        pool->limit = c.limit;
        EXPECT_EQ(WeaponHandler_AddAmmo("AMMO_ID_T556", handler_, c.amount), pool);
        EXPECT_EQ(pool->count, c.expected) << c.count << " + " << c.amount << " limit " << c.limit;
    }
    EXPECT_EQ(WeaponHandler_AddAmmo("AMMO_ID_NOSUCH", handler_, 5), nullptr);
    WeaponHandler_FindAmmo(handler_, "AMMO_ID_T556")->count = 50;
    // Lowering the limit also cuts what is already held: 50 rounds become 10 at once, not at the
    // next pickup.
    AmmoItem* pool = WeaponHandler_SetAmmoLimit("AMMO_ID_T556", handler_, 10);
    EXPECT_EQ(pool->count, 10);
}

TEST_F(WeaponInventoryTest, GivingAWeaponTwiceGivesAmmunitionOnce) {
    EXPECT_EQ(WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1), 1);
    WeaponItem* rifle = WeaponHandler_FindWeapon(handler_, "WEAPON_ID_TRIFLE");
    AmmoItem* pool = WeaponHandler_FindAmmo(handler_, "AMMO_ID_T556");
    // Single player: one clip's worth (30 x 1.0) goes into the empty clip.
    EXPECT_EQ(rifle->clip[0], 30);
    EXPECT_EQ(pool->count, 0);
    EXPECT_EQ(handler_->active, rifle);
    // The return value tells a new weapon (1) from one already carried or unknown (0). The second
    // gift asks for ammunition too, yet neither the clip nor the pool grows.
    EXPECT_EQ(WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1), 0);
    EXPECT_EQ(rifle->clip[0], 30);
    EXPECT_EQ(pool->count, 0);
    EXPECT_EQ(WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_NOSUCH", 1), 0);
}

TEST_F(WeaponInventoryTest, BinocularsAreNotDrawnIntoAnEmptyHand) {
    EXPECT_EQ(WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_BINOCULARS", 0), 1);
    EXPECT_TRUE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_BINOCULARS"));
    // The binoculars are carried, but the hand still counts as empty. The pistol given next is
    // therefore drawn without a call to activate it.
    EXPECT_EQ(handler_->active, nullptr);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TPISTOL", 0);
    EXPECT_STREQ(WeaponHandler_GetActiveWeaponType(handler_)->weaponId, "WEAPON_ID_TPISTOL");
}

TEST_F(WeaponInventoryTest, RefillAllCarriesEveryWeaponAndClearEmptiesTheHandler) {
    WeaponHandler_RefillAll(handler_);
    for (int32_t id = 0; id < WeaponHandler_GetItemCount(handler_); id++) {
        EXPECT_TRUE(WeaponHandler_GetItemAt(handler_, id)->carried) << id;
    }
    EXPECT_EQ(WeaponHandler_GetItemAt(handler_, RIFLE)->clip[0], 30);
    EXPECT_EQ(WeaponHandler_FindAmmo(handler_, "AMMO_ID_T9MM")->count, 100);
    // Clearing keeps the ammunition items in their list and sets their counts to 0, so looking one
    // up afterwards still finds it.
    WeaponHandler_Clear(handler_);
    EXPECT_EQ(handler_->active, nullptr);
    EXPECT_FALSE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_TRIFLE"));
    EXPECT_EQ(WeaponHandler_FindAmmo(handler_, "AMMO_ID_T9MM")->count, 0);
}

// Emptied while zoomed (a sniper killed at the scope), the handler leaves
// zoom and its sight overlay is deleted, not left over an empty hand.
TEST_F(WeaponInventoryTest, ClearLeavesZoomAndDeletesTheOverlay) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    QTask* overlay = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    // The reference is how the test learns of the deletion: it gives null once its task is gone,
    // while the plain overlay pointer could not be looked at any more. The reference itself has to
    // be released at the end.
    QTaskRef* watch = Task_NewRef(overlay);
    handler_->overlay = overlay;
    handler_->zoomState = 2;
    WeaponHandler_Clear(handler_);
    EXPECT_EQ(handler_->zoomState, 0);
    EXPECT_EQ(handler_->overlay, nullptr);
    EXPECT_EQ(QTaskRef_GetTask(watch), nullptr) << "the overlay task is gone";
    Task_ReleaseRef(watch);
}

TEST_F(WeaponInventoryTest, CategoryTextsFollowTheCategory) {
    char text[64];
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_PRIMARY, handler_, text, sizeof(text));
    EXPECT_STREQ(text, " - ");
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_AddAmmo("AMMO_ID_T556", handler_, 60);
    // The two numbers are clip and pool. The gift put 30 rounds into the clip and left the pool at
    // 0, and the 60 added afterwards stay in the pool.
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_PRIMARY, handler_, text, sizeof(text));
    // The name is the language text of "weapons/strings/<Weapon Name>", the key when missing.
    EXPECT_STREQ(text, "weapons/strings/TRIFLE (30/60)");
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TGRENADE", 0);
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_GRENADE, handler_, text, sizeof(text));
    // A carried grenade without ammunition reads like an empty category. With two in the pool it
    // shows one number, since no clip is counted for it.
    EXPECT_STREQ(text, " - ");
    WeaponHandler_AddAmmo("AMMO_ID_TGRENADE", handler_, 2);
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_GRENADE, handler_, text, sizeof(text));
    EXPECT_STREQ(text, "weapons/strings/TGRENADE (2)");
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_BINOCULARS", 0);
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_BINOCULARS, handler_, text, sizeof(text));
    EXPECT_STREQ(text, "weapons/strings/BINOCULARS");
    // A sidearm without ammunition type in slot 0.
    int32_t saved = Gun(PISTOL, 0)->ammoId;
    // The gun's own data is changed here, not the handler's, so the old value is put back below.
    // The checks in between do not end the test when they fail, so that line is reached in either
    // case.
    Gun(PISTOL, 0)->ammoId = -1;
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TPISTOL", 0);
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_SIDEARM, handler_, text, sizeof(text));
    EXPECT_STREQ(text, "?NO AMMO TYPE");
    Gun(PISTOL, 0)->ammoId = saved;
    // Cut to the buffer.
    char small[6];
    // Six bytes hold five characters and the terminator, so the text has to end after "weapo".
    WeaponHandler_FormatCategoryText(WEAPONCATEGORY_PRIMARY, handler_, small, sizeof(small));
    EXPECT_STREQ(small, "weapo");
}

TEST_F(WeaponInventoryTest, TheSavedListsReadBackEqual) {
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TPISTOL", 1);
    WeaponHandler_Activate(handler_, "WEAPON_ID_TPISTOL", 0);
    WeaponHandler_GetItemAt(handler_, RIFLE)->fireMode = 2;
    WeaponHandler_GetItemAt(handler_, RIFLE)->laserDotOn = 1;
    WeaponHandler_AddAmmo("AMMO_ID_T9MM", handler_, 45);
    WeaponHandler_SetAmmoLimit("AMMO_ID_T556", handler_, 90);
    LevelQTaskID_Define(&holder_->header, 41);
    // Writes both lists and the active weapon as one text, so that two states can be compared at
    // once. Pointers go in just as set or not set, because their addresses say nothing about the
    // state.
    auto snapshot = [this]() {
        std::ostringstream out;
        LIST_FOREACH(node, &handler_->weapons) {
            // The cast relies on the list node lying at the start of the item.
            WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
            out << item->clip[0] << ',' << item->clip[1] << ',' << item->weaponTypeId << ',' << item->fireMode << ','
                << int(item->carried) << ',' << int(item->laserDotOn) << ',' << (item->weapon != nullptr) << ';';
        }
        LIST_FOREACH(node, &handler_->ammo) {
            AmmoItem* item = reinterpret_cast<AmmoItem*>(node);
            out << item->count << ',' << item->limit << ',' << item->ammoTypeId << ',' << (item->ammo != nullptr) << ';';
        }
        out << handler_->activeIndex << ',' << (handler_->active ? handler_->active->weaponTypeId : -1);
        return out.str();
    };
    std::string before = snapshot();
    ASSERT_EQ(Serialize_Serialize("state.qsc", &holder_->header), 1);
    WeaponHandler_Clear(handler_);
    // The limit is changed as well, so that reading back has to restore it. The check that the
    // snapshots now differ matters: without it, a load that did nothing could pass the comparison
    // below.
    WeaponHandler_SetAmmoLimit("AMMO_ID_T556", handler_, -1);
    EXPECT_NE(snapshot(), before);
    Serialize_DeSerialize("state.qsc", &holder_->header);
    EXPECT_EQ(snapshot(), before);
    LevelQTaskID_ClearDefined(&holder_->header);
}

TEST_F(WeaponInventoryTest, SavedIndicesAndFireModesOutOfRangeReadSafely) {
    LevelQTaskID_Define(&holder_->header, 42);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_GetItemAt(handler_, RIFLE)->fireMode = 7;
    handler_->activeIndex = 99;
    ASSERT_EQ(Serialize_Serialize("state_bad.qsc", &holder_->header), 1);
    // After the round trip the index 99, which is no place in the list, gives no active weapon,
    // although the rifle was in the hand before. Fire mode 7 of a rifle with three modes comes
    // back as 0.
    Serialize_DeSerialize("state_bad.qsc", &holder_->header);
    EXPECT_EQ(handler_->active, nullptr);
    EXPECT_EQ(WeaponHandler_GetItemAt(handler_, RIFLE)->fireMode, 0);
    LevelQTaskID_ClearDefined(&holder_->header);
}

TEST_F(WeaponInventoryTest, TheCarriedListNamesEachWeaponAndItsAmmunition) {
    std::string console;
    // The lambda captures nothing, so it can serve as a plain callback, and the string reaches it
    // through the user pointer. It appends, so output arriving in several pieces adds up. The
    // callback is removed before the string goes out of scope.
    DebugConsole_SetOutputCallback([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                                   &console);
    WeaponHandler_GiveWeapon(handler_, "WEAPON_ID_TRIFLE", 0);
    Weapon_ListCarriedWeapons(handler_);
    DebugConsole_ClearOutputCallback();
    EXPECT_EQ(console, "Weapon_ListCarriedWeapons\nCarrying: WEAPON_ID_TRIFLE\n---------Ammo: AMMO_ID_T556\n");
}
