// Tests of the state machine record: set-up, the detectors of timed signal
// patterns (the player's double taps), the order of signal function,
// detectors and handler in a step, changes of state with enter and leave
// handlers, and the refusal of states outside the tables.
#include <string>
#include <vector>

#include "engine_test.h"
#include "humans/staterecord.h"

namespace {

// --- A scripted machine ------------------------------------------------------------------
// The signal function reads this step's bits from a script; the handlers
// write what they saw into a log.
struct StateRecordScript {
    std::vector<int32_t> signals;  // bits of step k
    int step = 0;
    std::vector<int32_t> completed;  // nStateCompletedSequence as each step's handler saw it
    std::vector<std::string> calls;  // enter/leave/update calls in order
};
StateRecordScript* staterecord_script = nullptr;

void StateRecordTest_Signal(StateRecord* record, QTask*) {
    StateRecordScript& s = *staterecord_script;
    record->bStateSignal = s.step < int(s.signals.size()) ? s.signals[size_t(s.step)] : 0;
    s.step++;
}
void StateRecordTest_Update(StateRecord* record, QTask*) {
    staterecord_script->completed.push_back(record->nStateCompletedSequence);
    staterecord_script->calls.push_back("update " + std::to_string(record->nStateState));
}
void StateRecordTest_EnterPlain(StateRecord* record, QTask*) {
    staterecord_script->calls.push_back("enter " + std::to_string(record->nStateState));
    StateRecord_SetHandler(record, StateRecordTest_Update);
}
// State 2's enter handler goes on to state 3 at once; state 3's to state 4.
void StateRecordTest_EnterChain(StateRecord* record, QTask* human) {
    const int32_t state = record->nStateState;
    staterecord_script->calls.push_back("enter " + std::to_string(state));
    StateRecord_SetHandler(record, StateRecordTest_Update);
    StateRecord_SetState(record, human, state + 1);
}
void StateRecordTest_Leave(StateRecord* record, QTask*) {
    staterecord_script->calls.push_back("leave " + std::to_string(record->nStateState));
}

// A table of six: 0, 1 and 4 plain, 2 and 3 go on to the next state from
// their enter handlers, 5 has no enter handler (not a state).
constexpr int STATERECORDTEST_STATES = 6;
const StateRecordFn staterecord_enter[STATERECORDTEST_STATES] = {
    StateRecordTest_EnterPlain, StateRecordTest_EnterPlain, StateRecordTest_EnterChain,
    StateRecordTest_EnterChain, StateRecordTest_EnterPlain, nullptr};
const StateRecordFn staterecord_leave[STATERECORDTEST_STATES] = {nullptr, StateRecordTest_Leave, StateRecordTest_Leave,
                                                                 nullptr, nullptr, nullptr};

// The player's two double taps: press, release, press, release, at most 6
// steps between changes; the first on the fire bit, the second on next-weapon.
constexpr int32_t STATERECORDTEST_FIRE = 0x200;
constexpr int32_t STATERECORDTEST_NEXT = 0x80000;
const StateSequenceStep staterecord_fireTap[4] = {
    {1, 0, STATERECORDTEST_FIRE}, {0, 6, STATERECORDTEST_FIRE}, {1, 6, STATERECORDTEST_FIRE}, {0, 6, STATERECORDTEST_FIRE}};
const StateSequenceStep staterecord_nextTap[4] = {
    {1, 0, STATERECORDTEST_NEXT}, {0, 6, STATERECORDTEST_NEXT}, {1, 6, STATERECORDTEST_NEXT}, {0, 6, STATERECORDTEST_NEXT}};
const StateSequence staterecord_taps[2] = {{4, staterecord_fireTap}, {4, staterecord_nextTap}};

class StateRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        staterecord_script = &script_;
        tv::InstallCaptureHandlers();
        ASSERT_TRUE(StateRecord_Init(&record_, StateRecordTest_Signal, staterecord_enter, staterecord_leave,
                                     STATERECORDTEST_STATES, 0, staterecord_taps, 2));
    }
    void TearDown() override { staterecord_script = nullptr; }
    // Runs as many steps as the script has, plus `extra`.
    void RunScript(int extra) {
        const int steps = int(script_.signals.size()) + extra;
        for (int k = 0; k < steps; k++) StateRecord_Step(&record_, nullptr);
    }
    // Appends `count` steps of `bits`.
    void Hold(int32_t bits, int count) { script_.signals.insert(script_.signals.end(), size_t(count), bits); }
    // A double tap: press for p1 steps, release for gap steps, press for p2 steps, then release.
    void DoubleTap(int32_t bits, int p1, int gap, int p2) {
        Hold(bits, p1);
        Hold(0, gap);
        Hold(bits, p2);
    }

    StateRecordScript script_;
    StateRecord record_{};
};

// --- Set-up ---------------------------------------------------------------------------------
TEST_F(StateRecordTest, SetUpStartsWithTheEnterHandlerAsHandlerWithoutCallingIt) {
    EXPECT_EQ(record_.nStateState, 0);
    EXPECT_EQ(record_.nStatePreviousState, -1);
    EXPECT_EQ(record_.nStateCompletedSequence, -1);
    EXPECT_EQ(record_.bStateSignal, 0);
    EXPECT_EQ(record_.nStateSequence, 2);
    EXPECT_TRUE(script_.calls.empty()) << "set-up calls no handler";
    for (uint8_t b : record_.atStateSequenceWork) EXPECT_EQ(b, 0);
    // The first step runs the enter handler as the handler; the second the update.
    StateRecord_Step(&record_, nullptr);
    StateRecord_Step(&record_, nullptr);
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"enter 0", "update 0"}));
}

TEST_F(StateRecordTest, SetUpRefusesMoreThanTwentyDetectorsAndStartsOutsideTheTable) {
    std::vector<StateSequence> many(21, StateSequence{4, staterecord_fireTap});
    StateRecord r{};
    EXPECT_TRUE(StateRecord_Init(&r, StateRecordTest_Signal, staterecord_enter, nullptr, STATERECORDTEST_STATES, 0,
                                 many.data(), 20));
    EXPECT_EQ(r.nStateSequence, 20);
    struct Case {
        int32_t states;
        int32_t start;
        int32_t sequences;
        const char* message;
    };
    const Case cases[] = {
        {STATERECORDTEST_STATES, 0, 21, "21 input sequences"},
        {STATERECORDTEST_STATES, 0, -1, "-1 input sequences"},
        {STATERECORDTEST_STATES, 6, 0, "start state 6"},
        {STATERECORDTEST_STATES, 5, 0, "start state 5"},   // no enter handler
        {STATERECORDTEST_STATES, -1, 0, "start state -1"},
        {0, 0, 0, "start state 0"},
    };
    for (const Case& c : cases) {
        tv::CapturedReports() = tv::Reports{};
        EXPECT_FALSE(StateRecord_Init(&r, StateRecordTest_Signal, staterecord_enter, nullptr, c.states, c.start,
                                      many.data(), c.sequences))
            << c.message;
        ASSERT_EQ(tv::CapturedReports().warnings.size(), 1u) << c.message;
        EXPECT_NE(tv::CapturedReports().warnings[0].find(c.message), std::string::npos)
            << tv::CapturedReports().warnings[0];
        // A refused record is inert: a step calls nothing and reads no table.
        EXPECT_EQ(r.nStateSequence, 0);
        EXPECT_EQ(r.handler, nullptr);
        const size_t before = script_.calls.size();
        StateRecord_Step(&r, nullptr);
        EXPECT_EQ(script_.calls.size(), before);
    }
}

// --- Detectors ------------------------------------------------------------------------------
TEST_F(StateRecordTest, DoubleTapsCompleteWithAtMostSixStepsBetweenChanges) {
    struct Case {
        int press1, gap, press2;
        bool completes;
    };
    const Case cases[] = {
        {1, 1, 1, true},  {6, 6, 6, true}, {6, 1, 1, true}, {1, 6, 1, true}, {1, 1, 6, true},
        {7, 1, 1, false}, {1, 7, 1, false}, {1, 1, 7, false}, {7, 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press1 << "," << c.gap << "," << c.press2);
        script_ = StateRecordScript{};
        ASSERT_TRUE(StateRecord_Init(&record_, StateRecordTest_Signal, staterecord_enter, staterecord_leave,
                                     STATERECORDTEST_STATES, 0, staterecord_taps, 2));
        Hold(0, 2);
        DoubleTap(STATERECORDTEST_FIRE, c.press1, c.gap, c.press2);
        const int lastRelease = int(script_.signals.size());  // the step whose bits are clear again
        RunScript(4);
        // completed[k] is what step k's handler saw; step 0 ran the enter handler.
        std::vector<int32_t> expected(script_.completed.size() + 1, -1);
        if (c.completes) expected[size_t(lastRelease + 1)] = 0;
        expected.erase(expected.begin());
        EXPECT_EQ(script_.completed, expected);
    }
}

TEST_F(StateRecordTest, ATapAfterAnAbandonedPatternStartsAfresh) {
    // A first press, then a release too long: the detector falls back to
    // waiting; the double tap that follows completes on its own.
    Hold(STATERECORDTEST_FIRE, 1);
    Hold(0, 10);
    DoubleTap(STATERECORDTEST_FIRE, 2, 2, 2);
    const int lastRelease = int(script_.signals.size());
    RunScript(3);
    int seen = -1;
    for (size_t k = 0; k < script_.completed.size(); k++) {
        if (script_.completed[k] != -1) {
            EXPECT_EQ(seen, -1) << "completes once";
            seen = int(k) + 1;  // the step number (step 0 was the enter handler)
            EXPECT_EQ(script_.completed[k], 0);
        }
    }
    EXPECT_EQ(seen, lastRelease + 1);
}

TEST_F(StateRecordTest, TheLaterDetectorWinsWhenBothCompleteInOneStep) {
    Hold(0, 1);
    DoubleTap(STATERECORDTEST_FIRE | STATERECORDTEST_NEXT, 2, 2, 2);
    const int lastRelease = int(script_.signals.size());
    RunScript(2);
    ASSERT_GT(int(script_.completed.size()), lastRelease);
    EXPECT_EQ(script_.completed[size_t(lastRelease)], 1) << "detector 1 overwrites detector 0";
    // Only the next-weapon tap: detector 1.
    script_ = StateRecordScript{};
    ASSERT_TRUE(StateRecord_Init(&record_, StateRecordTest_Signal, staterecord_enter, staterecord_leave,
                                 STATERECORDTEST_STATES, 0, staterecord_taps, 2));
    DoubleTap(STATERECORDTEST_NEXT, 1, 3, 1);
    const int release = int(script_.signals.size());
    RunScript(2);
    EXPECT_EQ(script_.completed[size_t(release)], 1);
}

TEST_F(StateRecordTest, DetectorsSeeThePreviousStepsSignals) {
    // The handler sees this step's bits; the work bytes show the detector
    // matched the press only one step later.
    Hold(0, 1);
    Hold(STATERECORDTEST_FIRE, 3);
    StateRecord_Step(&record_, nullptr);  // step 0: bits 0
    StateRecord_Step(&record_, nullptr);  // step 1: press; detector still tests step 0's clear bits
    EXPECT_EQ(record_.bStateSignal, STATERECORDTEST_FIRE);
    EXPECT_EQ(record_.atStateSequenceWork[0], 0);
    StateRecord_Step(&record_, nullptr);  // step 2: the press is seen
    EXPECT_EQ(record_.atStateSequenceWork[0], 1);
    EXPECT_EQ(record_.atStateSequenceWork[1], 6);
    StateRecord_Step(&record_, nullptr);  // step 3: still held, the window counts down
    EXPECT_EQ(record_.atStateSequenceWork[0], 1);
    EXPECT_EQ(record_.atStateSequenceWork[1], 5);
    EXPECT_EQ(record_.atStateSequenceWork[2], 0) << "the other detector never started";
}

TEST_F(StateRecordTest, OutOfRangeWorkBytesOfALoadedStateAreReset) {
    // A saved state from other tables may hold progress beyond a sequence and
    // more detectors than the record has: the step starts that detector again
    // and runs only the record's own two, never reading past their tables.
    record_.atStateSequenceWork[0] = 200;
    record_.atStateSequenceWork[1] = 3;
    record_.nStateSequence = 99;
    Hold(0, 1);
    record_.atStateSequenceWork[4] = 1;
    StateRecord_Step(&record_, nullptr);
    EXPECT_EQ(record_.atStateSequenceWork[0], 0);
    EXPECT_EQ(record_.atStateSequenceWork[4], 1) << "a third detector's bytes are not touched";
}

// --- Changes of state -------------------------------------------------------------------
TEST_F(StateRecordTest, EnterHandlersRunAtOnceAndAChainEndsInTheLastStateSet) {
    StateRecord_Step(&record_, nullptr);  // enter 0
    StateRecord_SetState(&record_, nullptr, 1);
    EXPECT_EQ(record_.nStateState, 1);
    EXPECT_EQ(record_.nStatePreviousState, 0);
    script_.calls.clear();
    // Leaving 1 for 2: leave 1, enter 2 goes on to 3 (leave 2), whose enter goes on to 4.
    StateRecord_SetState(&record_, nullptr, 2);
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"leave 1", "enter 2", "leave 2", "enter 3", "enter 4"}));
    EXPECT_EQ(record_.nStateState, 4);
    EXPECT_EQ(record_.nStatePreviousState, 3);
    script_.calls.clear();
    StateRecord_Step(&record_, nullptr);
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"update 4"})) << "the last state's update runs next";
}

TEST_F(StateRecordTest, AStateOutsideTheTableIsAFatalErrorNamingIt) {
    StateRecord_Step(&record_, nullptr);
    struct Case {
        int32_t state;
        const char* message;
    };
    const Case cases[] = {
        {6, "state 6 is not a state"},
        {109, "state 109 is not a state"},
        {-1, "state -1 is not a state"},
        {5, "state 5 is not a state"},  // inside the table, no enter handler
    };
    for (const Case& c : cases) {
        EXPECT_FATAL(StateRecord_SetState(&record_, nullptr, c.state), c.message);
        EXPECT_EQ(record_.nStateState, 0) << "the record is left as it was";
    }
}

}  // namespace
