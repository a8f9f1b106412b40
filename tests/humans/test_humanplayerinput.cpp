// Tests of the player's input task: the channel table over the input port,
// recording and playback files, a human without a level id, over-long
// names, values that are not finite, the held-fire ignore, the
// map-computer expressions and the quick-load key.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/inputport.h"
#include "core/mem.h"
#include "human_test_support.h"
#include "humans/humanplayerinput.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// A channel no live key feeds and the player's step leaves alone: the
// recordings below mark their steps in it.
constexpr int HPINPUTTEST_MARK = 60;

// Builds a recording of count records of 252 bytes, which is 63 channels of 4 bytes. All is zero
// but the mark, which holds the record's number from 1, so a played step can't be mistaken for the
// 0 that live input leaves there. extraBytes adds zero bytes after the last whole record.
std::vector<uint8_t> HumanPlayerInputTest_Records(int count, size_t extraBytes = 0) {
    std::vector<uint8_t> bytes(size_t(count) * 252 + extraBytes, 0);
    // The mark sits 240 bytes into its record: for k = 2 the value 3.0 goes to byte 744.
    for (int k = 0; k < count; k++) Byte_WriteF32LE(&bytes[size_t(k) * 252 + 4 * HPINPUTTEST_MARK], float(k + 1));
    return bytes;
}

// Replaces a file already there under the name. The stream is a temporary that closes at the end
// of the statement, so the bytes are in the file before the code under test opens it.
void HumanPlayerInputTest_Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(htest::GameDir() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Returns the whole file. One that can't be opened gives an empty vector, the same as a file of no
// bytes.
std::vector<uint8_t> HumanPlayerInputTest_Read(const std::string& name) {
    std::ifstream in(htest::GameDir() / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The record and playback bases, the mission id and input port 0 are global state that outlives a
// test, so the fixture resets them on both sides of it.
class HumanPlayerInputTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        HumanPlayerInput_ClearSwitches();
        mission_ = Game_GetMissionID();
        // The mission id becomes part of the file names, so the names in these tests end in
        // "_Mission2.bin". Set it before an input is made, since the files are looked up at
        // creation.
        Game_SetMissionID(2);
        *InputPort_GetState(0) = InputPortState{};
    }
    void TearDown() override {
        // The globals go back before the base class takes its part down, so a base set by one test
        // can't start a recording in the next.
        HumanPlayerInput_ClearSwitches();
        Game_SetMissionID(mission_);
        *InputPort_GetState(0) = InputPortState{};
        PlayerTest::TearDown();
    }
    // An input task under the human, made as the level file makes it (after
    // the human and its id). The player has level id 0 from its creation.
    HumanPlayerInput* MakeInput(QTask* human, const char* onExpression = "", const char* unavailable = "") {
        QTask* task = Task_Create(HumanPlayerInput_Type, human, nullptr);
        // The cast relies on the QTask standing at the start of HumanPlayerInput; code that needs
        // the task back takes &input->task.
        HumanPlayerInput* input = reinterpret_cast<HumanPlayerInput*>(task);
        input->mapComputerOn.source = Copy(onExpression);
        input->mapComputerUnavailable.source = Copy(unavailable);
        // Sent after both sources are set, so the expressions are in place when the event reaches
        // the task. Bases and level ids must also be set before this helper runs: isRecord and
        // isPlayback are checked as soon as it returns.
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return input;
    }
    // Puts the input under the player, whose level id 0 makes its files
    // "BASE_Human0_Mission2.bin".
    HumanPlayerInput* MakePlayerInput(const char* onExpression = "", const char* unavailable = "") {
        return MakeInput(Task(), onExpression, unavailable);
    }
    // Gives the task a writable block from Mem_Alloc in place of a literal. The length includes
    // the terminator, so "" still takes one byte. Nothing in the fixture frees the copy.
    static char* Copy(const char* text) {
        char* copy = static_cast<char*>(Mem_Alloc(1, std::strlen(text) + 1));
        std::memcpy(copy, text, std::strlen(text) + 1);
        return copy;
    }
    // A reference to the live state: what a test writes here stays held over later steps until it
    // is changed.
    static InputPortState& Port() { return *InputPort_GetState(0); }

    int mission_ = 0;
};

// --- The channel table ---------------------------------------------------------------------
TEST_F(HumanPlayerInputTest, EachActionFeedsItsChannel) {
    struct Case {
        const char* action;
        uint32_t a, b, newB;
        int channel;
    };
    // Values go to flags, bits and newBits in that order, one bit a row. Three weapon categories
    // stand for the nine: category n is bit n - 1 of newBits and feeds channel 25 + n, so category
    // 5 is 0x10 and channel 30.
    const Case cases[] = {
        {"MoveLeft", 0x1, 0, 0, 2},           {"MoveRight", 0x2, 0, 0, 3},
        {"MoveForwards", 0x4, 0, 0, 4},       {"MoveBackwards", 0x8, 0, 0, 5},
        {"Fire", 0x80000, 0, 0, 6},           {"AlternateFire", 0x100000, 0, 0, 7},
        {"Reload", 0x40000, 0, 0, 8},         {"Activate", 0x20000, 0, 0, 9},
        {"Crouch", 0x400, 0, 0, 10},          {"Jump", 0x800, 0, 0, 11},
        {"Peek", 0x10000, 0, 0, 12},          {"ZoomIn", 0x2000000, 0, 0, 14},
        {"ZoomOut", 0x4000000, 0, 0, 15},     {"DropWeapon", 0x800000, 0, 0, 16},
        {"Say", 0x40000000, 0, 0, 17},        {"TeamSay", 0x80000000u, 0, 0, 18},
        {"ToggleWalkRun", 0x4000, 0, 0, 23},  {"NextWeapon", 0x200000, 0, 0, 24},
        {"PrevWeapon", 0x400000, 0, 0, 25},   {"WeaponCategory1", 0, 0, 0x1, 26},
        {"WeaponCategory5", 0, 0, 0x10, 30},  {"WeaponCategory9", 0, 0, 0x100, 34},
        {"ComputerMap", 0x10000000, 0, 0, 35}, {"Binoculars", 0x1000000, 0, 0, 37},
        {"LowerStance", 0x2000, 0, 0, 38},    {"RaiseStance", 0x1000, 0, 0, 39},
        {"ModifyWalkRun", 0x8000, 0, 0, 40},  {"Thermal", 0x8000000, 0, 0, 43},
        {"ComputerLog", 0, 0x1000, 0, 44},    {"ComputerObjectives", 0, 0x2000, 0, 45},
        {"ComputerVARNEXHQ", 0, 0x4000, 0, 46}, {"Inventory", 0, 0, 0x40000, 47},
        {"Console", 0, 0x20000, 0, 48},       {"ToggleStandLie", 0, 0x400000, 0, 49},
    };
    for (const Case& c : cases) {
        InputPortState port{};
        port.flags = c.a;
        port.bits = c.b;
        port.newBits = c.newB;
        float channels[HUMAN_CHANNELS];
        HumanPlayerInput_FillChannels(channels, &port, 0.5f, 0);
        // Looks at the whole table and not just the expected channel, so a bit that also leaks
        // into a second channel fails. Channel 13 rests at -1, the others at 0.
        for (int i = 0; i < HUMAN_CHANNELS; i++) {
            const float expected = i == c.channel ? 1.0f : i == 13 ? -1.0f : 0.0f;
            EXPECT_EQ(channels[i], expected) << c.action << " channel " << i;
        }
    }
    // Held but not newly pressed: the weapon categories and the inventory stay 0;
    // actions that feed no channel (QuickLoad, Shop, Radio, the buying keys) leave all at rest.
    {
        InputPortState port{};
        // 0x1FF is the nine category bits and 0x40000 the inventory bit, set here in bits where
        // the table above sets them in newBits.
        port.bits = 0x1FF | 0x40000 | 0x400 | 0x200 | 0x200000 | 0x8000 | 0x10000 | 0x80000 | 0x100000;
        port.flags = 0x20000000;
        float channels[HUMAN_CHANNELS];
        HumanPlayerInput_FillChannels(channels, &port, 0.5f, 0);
        for (int i = 0; i < HUMAN_CHANNELS; i++) EXPECT_EQ(channels[i], i == 13 ? -1.0f : 0.0f) << "channel " << i;
    }
}

TEST_F(HumanPlayerInputTest, AxesScaleBySensitivityAndTheTurnKeysAddAFixedRate) {
    struct Case {
        const char* what;
        float x, y, sensitivity;
        uint32_t a;
        int invert;
        float turn, pitch;
    };
    // The turn is the X axis times the sensitivity, plus or minus 0.05 for a key. The key's part
    // isn't scaled: at sensitivity 0.5 the left key still gives -0.05, and on the axis the right
    // key gives 0.2 * 1.0 + 0.05 = 0.25. Inversion flips the sign of the pitch and leaves the turn
    // alone.
    const Case cases[] = {
        {"axes by sensitivity", 0.4f, -0.2f, 0.5f, 0, 0, 0.2f, -0.1f},
        {"inverted pitch", 0.4f, -0.2f, 0.5f, 0, 1, 0.2f, 0.1f},
        {"turn left key", 0.0f, 0.0f, 0.5f, 0x100, 0, -0.05f, 0.0f},
        {"turn right key on the axis", 0.2f, 0.0f, 1.0f, 0x200, 0, 0.25f, 0.0f},
        {"both keys cancel", 0.0f, 0.0f, 1.0f, 0x300, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        InputPortState port{};
        port.X = c.x;
        port.Y = c.y;
        port.flags = c.a;
        float channels[HUMAN_CHANNELS];
        HumanPlayerInput_FillChannels(channels, &port, c.sensitivity, c.invert);
        // Compared within a few units in the last place, since the products and sums are rounded.
        EXPECT_FLOAT_EQ(channels[0], c.turn) << c.what;
        EXPECT_FLOAT_EQ(channels[1], c.pitch) << c.what;
    }
}

TEST_F(HumanPlayerInputTest, RecordsReadLittleEndianAndValuesThatAreNotFiniteReadZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3.0e38 lies just below the largest float, about 3.4e38, so a very large but finite value has
    // to come through unchanged.
    const float values[] = {1.5f, nan, inf, -inf, -0.25f, 3.0e38f};
    const float read[] = {1.5f, 0.0f, 0.0f, 0.0f, -0.25f, 3.0e38f};
    uint8_t record[252] = {};
    // The values go to channels 0, 10, 20, 30, 40 and 50, well apart, so a wrong offset or stride
    // shows up.
    for (int k = 0; k < 6; k++) Byte_WriteF32LE(record + 4 * (k * 10), values[k]);
    // Byte order: 1.5f is 0x3FC00000, lowest byte first.
    EXPECT_EQ(record[0], 0x00);
    EXPECT_EQ(record[3], 0x3F);
    float channels[HUMAN_CHANNELS];
    HumanPlayerInput_DecodeRecord(record, channels);
    for (int k = 0; k < 6; k++) EXPECT_EQ(channels[k * 10], read[k]) << "channel " << k * 10;
    uint8_t again[252];
    HumanPlayerInput_EncodeRecord(channels, again);
    // Compares channel 0 alone: the channels that held NaN or infinity were decoded to 0 and can't
    // give their old bytes back.
    EXPECT_EQ(std::memcmp(again, record, 4), 0);
}

// --- Names ------------------------------------------------------------------------------------
TEST_F(HumanPlayerInputTest, FileNamesAreBoundedAndOverLongBasesRefused) {
    char name[HUMANPLAYERINPUT_NAME_SIZE];
    ASSERT_EQ(HumanPlayerInput_FormatFileName(name, sizeof(name), "demo", 3, 2), 1);
    EXPECT_STREQ(name, "demo_Human3_Mission2.bin");
    // A base that fits the switch but not with its suffix: refused, never cut.
    const std::string fits(240, 'a');
    // The suffix "_Human4095_Mission99.bin" adds 24 characters, 264 in all.
    EXPECT_EQ(HumanPlayerInput_FormatFileName(name, sizeof(name), fits.c_str(), 4095, 99), 0);
    // The buffer still held the demo name from the call above, so this shows that a refusal
    // empties it and leaves no old or partial name to open.
    EXPECT_STREQ(name, "");

    HumanPlayerInput_ClearSwitches();
    struct Case {
        size_t length;
        int taken;
    };
    // 255 characters is the longest base taken and 256 the first refused; an empty base is refused
    // too. The switches are cleared in each round, so a NULL after a refusal isn't hidden by the
    // base taken before it.
    for (const Case c : {Case{255, 1}, Case{256, 0}, Case{4000, 0}, Case{0, 0}}) {
        HumanPlayerInput_ClearSwitches();
        const std::string base(c.length, 'r');
        EXPECT_EQ(HumanPlayerInput_SetRecordBase(base.c_str()), c.taken) << c.length;
        EXPECT_EQ(HumanPlayerInput_SetPlaybackBase(base.c_str()), c.taken) << c.length;
        if (c.taken) {
            // Comparing with a std::string compares the text, so the getter may return a copy of
            // its own.
            EXPECT_EQ(HumanPlayerInput_GetRecordFile(), base);
            EXPECT_EQ(HumanPlayerInput_GetPlaybackFile(), base);
        } else {
            EXPECT_EQ(HumanPlayerInput_GetRecordFile(), nullptr) << c.length;
            EXPECT_EQ(HumanPlayerInput_GetPlaybackFile(), nullptr) << c.length;
        }
    }
    HumanPlayerInput_ClearSwitches();
}

// --- Recording and playback -------------------------------------------------------------------
TEST_F(HumanPlayerInputTest, RecordingWritesTheHumansFileAndGrows252BytesAStep) {
    ASSERT_EQ(HumanPlayerInput_SetRecordBase("demo"), 1);
    HumanPlayerInputTest_Write("demo_Human3_Mission2.bin", std::vector<uint8_t>(1000, 7));  // an old recording
    Human* soldier = MakeHuman();
    // The id has to exist before the input is made, because it is part of the file name chosen at
    // creation.
    ASSERT_EQ(LevelQTaskID_Define(TaskOf(soldier), 3), 1);
    HumanPlayerInput* input = MakeInput(TaskOf(soldier));
    EXPECT_EQ(input->isRecord, 1);
    EXPECT_EQ(HumanPlayerInputTest_Read("demo_Human3_Mission2.bin").size(), 0u) << "made empty at creation";
    Port().flags = 0x4;  // MoveForwards held
    for (int step = 1; step <= 3; step++) {
        RunStep();
        // Read while the input still exists: a step's record must be in the file when the step
        // ends and not wait in a buffer until the task is deleted.
        EXPECT_EQ(HumanPlayerInputTest_Read("demo_Human3_Mission2.bin").size(), size_t(252 * step));
    }
    const std::vector<uint8_t> bytes = HumanPlayerInputTest_Read("demo_Human3_Mission2.bin");
    float channels[HUMAN_CHANNELS];
    // The third record, which starts at byte 504.
    HumanPlayerInput_DecodeRecord(&bytes[252 * 2], channels);
    EXPECT_EQ(channels[4], 1.0f);
    EXPECT_EQ(channels[13], -1.0f);
    EXPECT_EQ(channels[5], 0.0f);
    EXPECT_EQ(input->recordsWritten, 3);
}

TEST_F(HumanPlayerInputTest, RecordingStopsAddingAtItsLimitAndTheGameGoesOn) {
    ASSERT_EQ(HumanPlayerInput_SetRecordBase("full"), 1);
    HumanPlayerInput* input = MakePlayerInput();
    // Sets the counter just short of the limit to avoid writing a full-length file. The first step
    // then writes one record and brings the counter to the limit, and the second writes none.
    input->recordsWritten = HUMANPLAYERINPUT_MAX_RECORDS - 1;
    RunStep();
    RunStep();
    EXPECT_EQ(input->recordsWritten, HUMANPLAYERINPUT_MAX_RECORDS);
    EXPECT_EQ(HumanPlayerInputTest_Read("full_Human0_Mission2.bin").size(), 252u) << "one record before the limit";
    EXPECT_EQ(H()->avChannel[13], -1.0f) << "the live input still reaches the human";
}

// 2520 bytes are ten records of 252. Step n plays record n - 1, whose mark is n. Channel 13 tells
// the sources apart: it is 0 in these records and -1 from live input.
TEST_F(HumanPlayerInputTest, A2520BytePlaybackDrivesTenStepsThenLiveInputTakesOver) {
    HumanPlayerInputTest_Write("demo_Human0_Mission2.bin", HumanPlayerInputTest_Records(10));
    ASSERT_EQ(HumanPlayerInput_SetPlaybackBase("demo"), 1);
    HumanPlayerInput* input = MakePlayerInput();
    EXPECT_EQ(input->isPlayback, 1);
    EXPECT_EQ(input->playbackCount, 10);
    Port().flags = 0x4;
    for (int step = 1; step <= 10; step++) {
        RunStep();
        EXPECT_EQ(H()->avChannel[HPINPUTTEST_MARK], float(step)) << "recorded step " << step;
        EXPECT_EQ(H()->avChannel[13], 0.0f) << "the recording, not the live input";
    }
    RunStep();
    EXPECT_EQ(H()->avChannel[HPINPUTTEST_MARK], 0.0f);
    EXPECT_EQ(H()->avChannel[13], -1.0f) << "live input after the last record";
}

TEST_F(HumanPlayerInputTest, PlaybackOfPartRecordsOrAMissingFilePlaysNothing) {
    struct Case {
        const char* base;
        size_t extra;
        bool write;
    };
    // The sizes are 2521 and 2771 bytes, one byte over ten records and one byte short of eleven.
    // The ten whole records aren't played either: a file that isn't a multiple of 252 is refused
    // outright.
    for (const Case c : {Case{"part", 1, true}, Case{"short", 251, true}, Case{"absent", 0, false}}) {
        SCOPED_TRACE(c.base);
        if (c.write) {
            HumanPlayerInputTest_Write(std::string(c.base) + "_Human0_Mission2.bin",
                                       HumanPlayerInputTest_Records(10, c.extra));
        }
        HumanPlayerInput_ClearSwitches();
        ASSERT_EQ(HumanPlayerInput_SetPlaybackBase(c.base), 1);
        HumanPlayerInput* input = MakePlayerInput();
        EXPECT_EQ(input->isPlayback, 0);
        EXPECT_EQ(input->playbackCount, 0);
        RunStep();
        EXPECT_EQ(H()->avChannel[13], -1.0f) << "live input from the first step";
        EXPECT_EQ(H()->avChannel[HPINPUTTEST_MARK], 0.0f);
        // Removed so that the next round's input is not a second one under the same player.
        Task_Delete(&input->task);
    }
}

TEST_F(HumanPlayerInputTest, PlayedValuesThatAreNotFiniteReachTheHumanAsZero) {
    std::vector<uint8_t> bytes = HumanPlayerInputTest_Records(2);
    // Channel c of the first record is at byte 4 * c; the second record stays as it was built.
    Byte_WriteF32LE(&bytes[4 * 0], std::numeric_limits<float>::quiet_NaN());  // turn
    Byte_WriteF32LE(&bytes[4 * 1], -std::numeric_limits<float>::infinity());  // pitch
    Byte_WriteF32LE(&bytes[4 * 4], 1.0f);                                      // forwards
    HumanPlayerInputTest_Write("nan_Human0_Mission2.bin", bytes);
    ASSERT_EQ(HumanPlayerInput_SetPlaybackBase("nan"), 1);
    MakePlayerInput();
    RunStep();
    EXPECT_EQ(H()->avChannel[0], 0.0f);
    EXPECT_EQ(H()->avChannel[1], 0.0f);
    // The mark shows that the zeros above come from the played record, since live input would
    // leave 0 here.
    EXPECT_EQ(H()->avChannel[HPINPUTTEST_MARK], 1.0f);
}

TEST_F(HumanPlayerInputTest, RecordingAPlaybackCopiesItRecordForRecord) {
    HumanPlayerInputTest_Write("source_Human0_Mission2.bin", HumanPlayerInputTest_Records(4));
    ASSERT_EQ(HumanPlayerInput_SetPlaybackBase("source"), 1);
    ASSERT_EQ(HumanPlayerInput_SetRecordBase("copy"), 1);
    MakePlayerInput();
    // Exactly as many steps as there are records: a fifth step would add a live record and the
    // files would differ.
    for (int step = 0; step < 4; step++) RunStep();
    // The files can match byte for byte because the values are finite and pass through decoding
    // and encoding unchanged.
    EXPECT_EQ(HumanPlayerInputTest_Read("copy_Human0_Mission2.bin"), HumanPlayerInputTest_Records(4));
}

TEST_F(HumanPlayerInputTest, AHumanWithoutLevelIdNeitherRecordsNorPlays) {
    // A file exists under the very name that id -1 would give, so playback has to be refused for
    // the missing id and not for a missing file.
    HumanPlayerInputTest_Write("noid_Human-1_Mission2.bin", HumanPlayerInputTest_Records(10));
    ASSERT_EQ(HumanPlayerInput_SetPlaybackBase("noid"), 1);
    ASSERT_EQ(HumanPlayerInput_SetRecordBase("noidrec"), 1);
    Human* soldier = MakeHuman();
    ASSERT_EQ(LevelQTaskID_Find(TaskOf(soldier)), -1);
    HumanPlayerInput* input = MakeInput(TaskOf(soldier));
    EXPECT_EQ(input->isPlayback, 0);
    EXPECT_EQ(input->isRecord, 0);
    EXPECT_EQ(input->playbackCount, 0);
    RunStep();
    RunStep();
    EXPECT_EQ(input->playbackIndex, 0);
    EXPECT_EQ(input->recordsWritten, 0);
    for (const auto& entry : std::filesystem::directory_iterator(htest::GameDir())) {
        // rfind from position 0 is a "starts with" test, so a recording under any id or mission
        // would be found.
        EXPECT_NE(entry.path().filename().string().rfind("noidrec", 0), 0u) << entry.path();
    }
}

TEST_F(HumanPlayerInputTest, ANameThatDoesNotFitNeitherRecordsNorPlays) {
    // 240 characters pass the setter's limit of 255, but "_Human0_Mission2.bin" adds 20 more. The
    // refusal therefore comes when the input is made, and live input carries on.
    const std::string base(240, 'b');
    ASSERT_EQ(HumanPlayerInput_SetRecordBase(base.c_str()), 1);
    ASSERT_EQ(HumanPlayerInput_SetPlaybackBase(base.c_str()), 1);
    HumanPlayerInput* input = MakePlayerInput();
    EXPECT_EQ(input->isRecord, 0);
    EXPECT_EQ(input->isPlayback, 0);
    RunStep();
    EXPECT_EQ(H()->avChannel[13], -1.0f);
}

// --- Held fire, map computer, quick load -------------------------------------------------------
TEST_F(HumanPlayerInputTest, IgnoredHeldFireReadsZeroUntilReleasedForAStep) {
    HumanPlayerInput* input = MakePlayerInput();
    // HumanPlayerInput_IgnoreHeldButton takes no argument, so the test first makes sure that its
    // player is the local one.
    ASSERT_EQ(HumanPlayer_GetLocal(), player_);
    float channels[HUMAN_CHANNELS];
    Port().flags = HPINPUT_A_FIRE;
    // Read directly and not through RunStep, so each call stands for one step of the input.
    HumanplayerInput_ReadChannels(channels, input);
    EXPECT_EQ(channels[6], 1.0f) << "before the call Fire reads held";
    HumanPlayerInput_IgnoreHeldButton();
    for (int k = 0; k < 3; k++) {
        HumanplayerInput_ReadChannels(channels, input);
        EXPECT_EQ(channels[6], 0.0f) << "held step " << k;
        EXPECT_EQ(channels[4], 0.0f);
    }
    // A single read with Fire up ends the ignore; without it a later press would go on reading 0.
    Port().flags = 0;
    HumanplayerInput_ReadChannels(channels, input);
    EXPECT_EQ(channels[6], 0.0f);
    EXPECT_EQ(input->isIgnoreHeldFire, 0) << "released for a step clears the flag";
    Port().flags = HPINPUT_A_FIRE;
    HumanplayerInput_ReadChannels(channels, input);
    EXPECT_EQ(channels[6], 1.0f) << "pressed again";
}

TEST_F(HumanPlayerInputTest, TheMapComputerExpressionsGateItsKeysAndSetItsFlag) {
    struct Case {
        const char* on;
        const char* unavailable;
        int flag;
        float computerKeys;
    };
    // Both results are cut toward zero, not rounded: 2.7 gives flag 2, while 0.5 and -0.9 count as
    // 0 and leave the keys working. "3 - 1" gives 2, and a value other than 0 turns the keys off.
    // An empty on expression gives 1, an empty unavailable one blocks nothing. A flag of 0 doesn't
    // block the keys.
    const Case cases[] = {
        {"", "", 1, 1.0f},     {"0", "", 0, 1.0f},    {"2.7", "0", 2, 1.0f},
        {"", "1", 1, 0.0f},    {"", "0.5", 1, 1.0f},  {"1", "3 - 1", 1, 0.0f},
        {"", "-0.9", 1, 1.0f},
    };
    Port().flags = 0x10000000;          // ComputerMap
    Port().bits = 0x1000 | 0x2000 | 0x4000;  // ComputerLog, ComputerObjectives, ComputerVARNEXHQ
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("on '") + c.on + "' unavailable '" + c.unavailable + "'");
        HumanPlayerInput* input = MakePlayerInput(c.on, c.unavailable);
        RunStep();
        EXPECT_EQ(HumanPlayerInput_GetMapComputerOn(), c.flag);
        // These are the map, log, objectives and VARNEXHQ channels, whose keys are all held down
        // above.
        for (int channel : {35, 44, 45, 46}) EXPECT_EQ(H()->avChannel[channel], c.computerKeys) << channel;
        Task_Delete(&input->task);
    }
}

TEST_F(HumanPlayerInputTest, TheInputRunsFirstAmongTheHumansChildrenAndCountsNoPoseInSinglePlayer) {
    // Made before the input, so a plain append would leave the input second and fail the check
    // below.
    QTask* other = Task_Create(QTask_GetTypeID(), Task(), nullptr);
    HumanPlayerInput* input = MakePlayerInput();
    EXPECT_EQ(Task_GetFirstChild(Task()), &input->task);
    EXPECT_NE(other, nullptr);
    RunStep();
    // Starting at -1 shows that the zeros below were written by the call.
    int32_t timeSends = -1, diffSends = -1;
    HumanPlayerInput_GetLocalSendCounts(&timeSends, &diffSends);
    EXPECT_EQ(timeSends, 0);
    EXPECT_EQ(diffSends, 0);
    EXPECT_EQ(input->lastPoseTime, -1);
    // A second input goes after the first and before the rest, so that a level saved and loaded again keeps them in order.
    HumanPlayerInput* second = MakePlayerInput();
    EXPECT_EQ(Task_GetFirstChild(Task()), &input->task);
    // The children now run input, second, other: a new input goes behind the inputs already there
    // but ahead of the other tasks.
    EXPECT_EQ(Task_GetNextSibling(&input->task), &second->task);
    Task_Delete(&second->task);
}

TEST_F(HumanPlayerInputTest, QuickLoadIsTheNewlyPressedBit) {
    InputPortState saved = *InputPort_GetState(0);
    struct Case {
        uint32_t newBits, bits;
        bool down;
    };
    // 0x400 counts in newBits, not in bits, where it means the key is merely held. The
    // neighbouring bit 0x200 must not trigger it.
    for (const Case c : {Case{0x400, 0, true}, Case{0, 0x400, false}, Case{0x200, 0, false}}) {
        *InputPort_GetState(0) = InputPortState{};
        InputPort_GetState(0)->newBits = c.newBits;
        InputPort_GetState(0)->bits = c.bits;
        EXPECT_EQ(HumanPlayerInput_IsQuickLoadDown(), c.down) << c.newBits << " " << c.bits;
    }
    *InputPort_GetState(0) = saved;
}

}  // namespace
