// Dynamic geometry: batches keyed by owner, overflow flushes, index
// rebasing, empty batches, refused requests and buffers across a lost device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/indexedpool.h"
#include "display_test.h"
#include "render/dyngeom.h"

namespace {

// Drives the dynamic geometry batcher on a 64 x 64 test display and checks its flushes through
// owner callbacks and graphics hooks. A flush that draws calls the batch's owner, which appends
// its letter and totals to g_dyngeomLog, so a test can compare the order and size of whole
// batches. SetUp empties that shared log and needs a live device before the first request. Tests
// reserve space through the fixture's Begin, keep the handle it fills in, and pass that handle to
// later requests and to DynGeom_Flush.
std::vector<std::string> g_dyngeomLog;
void OwnerA(DynGeomBatchInfo* info) {
    g_dyngeomLog.push_back("A" + std::to_string(info->vertices) + "/" + std::to_string(info->triangles));
}
void OwnerB(DynGeomBatchInfo* info) { g_dyngeomLog.push_back("B" + std::to_string(info->vertices)); }

class DynGeom : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_dyngeomLog.clear();
        SetDirect3DMode(64, 64);
        ASSERT_NE(Direct3D.device, nullptr);
    }
    void TearDown() override {
        DisplayTest::TearDown();
    }
    // Begin in vertex pool 0 and index pool 0 with the given owner.
    uint8_t* Begin(DynGeomCallback owner, int32_t n, int32_t t, const uint16_t* indices, int32_t bias,
                   int32_t* first, DynGeomHandle* handle) {
        uint8_t* write = nullptr;
        // Both pool numbers are 0 here, so a test that needs another pool must call DynGeom_Begin
        // itself. A refused request shows up as a null return value.
        DynGeom_Begin(0, 0, n, 1, indices, bias, nullptr, nullptr, owner, t, &write, first, handle);
        return write;
    }
};

TEST_F(DynGeom, OwnersFillTheirOwnBuffersAndContinueTheirBatches) {
    DynGeomHandle a = nullptr, b = nullptr;
    int32_t first = -1;
    ASSERT_NE(Begin(OwnerA, 3, 1, nullptr, 0, &first, &a), nullptr);
    EXPECT_EQ(first, 0);
    ASSERT_NE(Begin(OwnerB, 4, 2, nullptr, 0, &first, &b), nullptr);
    EXPECT_EQ(first, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->buffer, b->buffer);
    Begin(OwnerA, 5, 1, nullptr, 0, &first, &a);
    EXPECT_EQ(first, 3);  // the same batch, behind the first request
    uint32_t draws = Plat_GfxGetTestHooks()->drawCalls;
    DynGeom_Flush(&a, nullptr);
    DynGeom_Flush(&b, nullptr);
    EXPECT_EQ(a, nullptr);
    // A's two requests merge into one batch of 3 + 5 = 8 vertices and 1 + 1 = 2 triangles. The log
    // order follows the flush calls.
    EXPECT_EQ(g_dyngeomLog, (std::vector<std::string>{"A8/2", "B4"}));
    EXPECT_EQ(Plat_GfxGetTestHooks()->drawCalls, draws + 2);
    // The next batch of any owner appends behind the drawn one.
    Begin(OwnerB, 3, 1, nullptr, 0, &first, &b);
    // B's drawn batch took vertices 0 to 3, so 4 is the lowest start that leaves them untouched.
    EXPECT_GE(first, 4);
    DynGeom_Flush(&b, nullptr);
}

TEST_F(DynGeom, RequestThatDoesNotFitFlushesAndStartsAtZero) {
    DynGeomHandle a = nullptr;
    int32_t first = -1;
    Begin(OwnerA, 16000, 1, nullptr, 0, &first, &a);
    Begin(OwnerA, 1000, 1, nullptr, 0, &first, &a);
    EXPECT_EQ(first, 0);
    // The two requests need 17000 vertices together, more than a pool takes, so the second Begin
    // must draw the first batch by itself. No explicit flush has run yet at this point.
    EXPECT_EQ(g_dyngeomLog, (std::vector<std::string>{"A16000/1"}));
    // Discarding hands back fresh storage, so restarting at vertex 0 cannot overwrite data that
    // the drawn batch may still be reading.
    EXPECT_EQ(Plat_GfxGetTestHooks()->lastLockFlags, D3DLOCK_DISCARD);
    DynGeom_Flush(&a, nullptr);
}

TEST_F(DynGeom, ClientIndicesAreRebasedOntoTheBatch) {
    struct Case {
        uint16_t indices[3];
        int32_t bias;
    };
    for (const Case& c : {Case{{0, 1, 2}, 0}, Case{{10, 11, 12}, 10}}) {
        DynGeomHandle a = nullptr;
        int32_t first = -1;
        // These 100 vertices bring no triangles. They only push the next request away from the
        // start of the batch, so indices copied without rebasing would be noticed.
        Begin(OwnerA, 100, 0, nullptr, 0, &first, &a);
        ASSERT_NE(Begin(OwnerA, 3, 1, c.indices, c.bias, &first, &a), nullptr);
        EXPECT_EQ(first, a->base + 100);
        uint8_t* cursor = nullptr;
        int32_t at = -1;
        DynGeom_GetIndexCursor(a, &cursor, &at);
        ASSERT_NE(cursor, nullptr);
        // The cursor is a byte pointer, but the position counts 16-bit indices, so the cast has to
        // come before the addition.
        const uint16_t* stored = reinterpret_cast<const uint16_t*>(cursor) + at;
        for (int i = 0; i < 3; i++) {
            // The bias is taken off and the request's first vertex added: with bias 10, client
            // index 11 is stored as 11 - 10 + first = first + 1.
            EXPECT_EQ(stored[i], first + i) << c.bias;
        }
        DynGeom_Flush(&a, nullptr);
        // A fresh buffer content for the next case.
        DynGeom_ReleaseAll();
        DynGeom_ModeSetCallback();
    }
}

TEST_F(DynGeom, VerticesWithoutIndicesDrawNothing) {
    DynGeomHandle a = nullptr;
    int32_t first = -1;
    Begin(OwnerA, 3, 0, nullptr, 0, &first, &a);
    // Flushing sets the handle to null, so the slot pointer is kept separately to inspect the slot
    // afterwards.
    DynGeomVertexSlot* slot = a;
    uint32_t draws = Plat_GfxGetTestHooks()->drawCalls;
    DynGeom_Flush(&a, nullptr);
    EXPECT_TRUE(g_dyngeomLog.empty());
    EXPECT_EQ(Plat_GfxGetTestHooks()->drawCalls, draws);
    EXPECT_EQ(slot->owner, nullptr);
    // The cursor starts as a non-null value, so reading null afterwards proves that the call wrote
    // it.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(1);
    DynGeom_GetIndexCursor(nullptr, &cursor, &first);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(DynGeom, RequestsLargerThanAPoolAreRefused) {
    DynGeomHandle a = nullptr;
    int32_t first = -1;
    EXPECT_EQ(Begin(OwnerA, 16385, 1, nullptr, 0, &first, &a), nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Begin(OwnerA, 3, 60001, nullptr, 0, &first, &a), nullptr);
    EXPECT_EQ(a, nullptr);
    uint8_t* write = reinterpret_cast<uint8_t*>(1);
    // Vertex pool 7 is refused like an oversized request, and the write pointer is set to null
    // rather than left at its old value.
    DynGeom_Begin(7, 0, 3, 1, nullptr, 0, nullptr, nullptr, OwnerA, 1, &write, &first, &a);
    EXPECT_EQ(write, nullptr);
}

TEST_F(DynGeom, LostDeviceAndResetRebuildEverySlot) {
    DynGeomHandle a = nullptr, b = nullptr;
    int32_t first = -1;
    Begin(OwnerA, 30, 1, nullptr, 0, &first, &a);
    Begin(OwnerB, 30, 1, nullptr, 0, &first, &b);
    DynGeom_Flush(&a, nullptr);
    DynGeom_Flush(&b, nullptr);
    // One lost present and one failed reset keep the device lost through the first swap. The
    // second swap finds neither fault left and resets the device.
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    // The lost device took every buffer with it.
    EXPECT_EQ(static_cast<DynGeomVertexSlot*>(IndexedPool_Get(DynGeom_GetVertexPool(0)->slots, 0))->buffer, nullptr);
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 0);
    DynGeomPool* pool = DynGeom_GetVertexPool(0);
    // One slot per owner survives the reset. Only the buffers are replaced, with the write
    // position back at 0 and a discard due.
    ASSERT_EQ(IndexedPool_Count(pool->slots), 2);
    for (int i = 0; i < 2; i++) {
        auto* slot = static_cast<DynGeomVertexSlot*>(IndexedPool_Get(pool->slots, i));
        EXPECT_NE(slot->buffer, nullptr);
        EXPECT_EQ(slot->base, 0);
        EXPECT_EQ(slot->discard, 1);
    }
    DynGeomPool* indices = DynGeom_GetIndexPool(0);
    for (int i = 0; i < IndexedPool_Count(indices->slots); i++) {
        auto* slot = static_cast<DynGeomIndexSlot*>(IndexedPool_Get(indices->slots, i));
        EXPECT_NE(slot->buffer, nullptr);
        EXPECT_EQ(slot->base, 0);
        EXPECT_EQ(slot->discard, 1);
    }
    // The first lock after the reset discards.
    Begin(OwnerA, 3, 1, nullptr, 0, &first, &a);
    EXPECT_EQ(Plat_GfxGetTestHooks()->lastLockFlags, D3DLOCK_DISCARD);
    DynGeom_Flush(&a, nullptr);
}

}  // namespace
