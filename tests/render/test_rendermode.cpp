// Render modes and methods: draw-list batching, mode selection and the mode
// stack, the limits of the tables and the per-frame scratch memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test.h"
#include "render/rendermode.h"

namespace {

// The tests log handler calls as text in one global list and compare it with the expected
// sequence. The fixture empties that list and resets the mode and method tables around each test,
// so ids and bindings do not leak between tests. Most tests create modes and methods, bind a
// recording handler, select a mode and then run records or call a method directly.
std::vector<std::string> g_calls;

// Records "<method>(r<n>)" or "<method>(null)"; the record number sits after
// the header.
struct NumberedRecord {
    // The header must stay the first member: the runner is handed its address, and the handler
    // casts that pointer back to the whole record.
    RenderPrimitive header;
    int number;
};
template <char NAME>
int Record(void* argument) {
    NumberedRecord* record = static_cast<NumberedRecord*>(argument);
    g_calls.push_back(std::string(1, NAME) + (record ? "(r" + std::to_string(record->number) + ")" : "(null)"));
    return 1;
}

class RenderModes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RenderMode_Reset();
        g_calls.clear();
    }
    void TearDown() override {
        RenderMode_Reset();
        RenderScratch_Quit();
        EngineTest::TearDown();
    }
};

TEST_F(RenderModes, DrawListBatchesConsecutiveMethods) {
    int32_t mode = RenderMode_Create("test");
    int32_t a = RenderMode_CreateMethod("A");
    int32_t b = RenderMode_CreateMethod("B");
    RenderMode_SetMethod(mode, a, Record<'A'>);
    RenderMode_SetMethod(mode, b, Record<'B'>);
    RenderMode_Select(mode);
    // Record 4 has no method and is skipped without closing the open batch: records 3 and 5 share
    // one B(null). Only a change of method or the end of the list makes the null call.
    const int32_t methods[] = {a, a, b, -1, b, a};
    NumberedRecord records[6];
    for (int i = 0; i < 6; i++) {
        records[i] = NumberedRecord{{i < 5 ? &records[i + 1].header : nullptr, methods[i]}, i + 1};
    }
    RenderMode_RunDrawList(&records[0].header);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A(r1)", "A(r2)", "A(null)", "B(r3)", "B(r5)", "B(null)", "A(r6)",
                                                 "A(null)"}));

    // A list of records without methods calls nothing.
    g_calls.clear();
    NumberedRecord none[2] = {{{&none[1].header, -1}, 1}, {{nullptr, -1}, 2}};
    RenderMode_RunDrawList(&none[0].header);
    RenderMode_RunDrawList(nullptr);
    EXPECT_TRUE(g_calls.empty());

    // The immediate runner ends the last record's batch on NULL.
    RenderMode_RunPrimitive(&records[2].header);
    RenderMode_RunPrimitive(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B(r3)", "B(null)"}));
}

TEST_F(RenderModes, SelectingTheCurrentModeKeepsTheDispatchRow) {
    int32_t first = RenderMode_Create("first");
    int32_t second = RenderMode_Create("second");
    int32_t a = RenderMode_CreateMethod("A");
    RenderMode_SetMethod(first, a, Record<'A'>);
    RenderMode_Select(first);
    // Rebinding the mode that is already current does not reach the next call, which still logs A;
    // only selecting another mode and coming back brings in B.
    RenderMode_SetMethod(first, a, Record<'B'>);
    RenderMode_Select(first);
    RenderMode_Call(a, nullptr);
    RenderMode_Select(second);
    RenderMode_Select(first);
    RenderMode_Call(a, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A(null)", "B(null)"}));
    // The same name claimed twice is two ids.
    EXPECT_NE(RenderMode_CreateMethod("A"), a);
}

TEST_F(RenderModes, StackRestoresNoModeAndGuardsItsLimits) {
    int32_t mode = RenderMode_Create("test");
    ASSERT_EQ(RenderMode_GetCurrent(), -1);
    RenderMode_Push(mode);
    EXPECT_EQ(RenderMode_GetCurrent(), mode);
    EXPECT_EQ(RenderMode_Pop(), -1);
    EXPECT_EQ(RenderMode_GetCurrent(), -1);
    EXPECT_FATAL(RenderMode_Pop(), "Mode stack underflow");
    // The stack is empty again here, so these pushes fill it exactly and the next one is fatal.
    for (int i = 0; i < RENDERMODE_STACK_SIZE; i++) {
        RenderMode_Push(mode);
    }
    EXPECT_FATAL(RenderMode_Push(mode), "limit 8");
}

TEST_F(RenderModes, FullTablesAreFatal) {
    for (int i = 0; i < RENDERMODE_MAX_METHODS; i++) {
        RenderMode_CreateMethod("m");
    }
    EXPECT_FATAL(RenderMode_CreateMethod("one too many"), "RenderMode: Failed to create new method 'one too many'");
    for (int i = 0; i < RENDERMODE_MAX_MODES; i++) {
        RenderMode_Create("mode");
    }
    EXPECT_FATAL(RenderMode_Create("ninth"), "RenderMode: Failed to create new rendermode 'ninth'");
    // A freed slot is claimed again.
    RenderMode_Free(3);
    // All other slots are still taken, so the new mode can only get id 3.
    EXPECT_EQ(RenderMode_Create("again"), 3);
}

TEST_F(RenderModes, ScratchPastTheCapacityIsNullUntilTheReset) {
    RenderScratch_Init(RENDERSCRATCH_SIZE);
    // The first two blocks fill the capacity to the last byte, so even one byte more gives null.
    // The refused requests do not raise the highest mark.
    ASSERT_NE(RenderScratch_Alloc(RENDERSCRATCH_SIZE - 16), nullptr);
    EXPECT_NE(RenderScratch_Alloc(16), nullptr);
    EXPECT_EQ(RenderScratch_Alloc(8), nullptr);
    EXPECT_EQ(RenderScratch_Alloc(1), nullptr);
    EXPECT_EQ(RenderScratch_GetHighest(), RENDERSCRATCH_SIZE);
    RenderScratch_Reset();
    void* first = RenderScratch_Alloc(3);
    void* second = RenderScratch_Alloc(8);
    ASSERT_NE(first, nullptr);
    // Records are pointer-aligned, so a 3-byte record takes 8.
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), static_cast<long>(alignof(void*)));
}

}  // namespace
