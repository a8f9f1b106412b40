// Sorted rendering, clip-rectangle frustums and chunk lookup: draw order by
// key and by callback run, the refused items, the pyramid planes of a
// rectangle and their end with the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/indexedpool.h"
#include "core/mem.h"
#include "display_test.h"
#include "render/chunk.h"
#include "render/rendermode.h"
#include "render/frustum.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

// One entry per callback call: the callback's letter plus its payload text, or the letter and "-"
// for the null call that closes a run. It is a global, so SetUp clears it or one test's entries
// would show up in the next.
std::vector<std::string> g_sortLog;
void LogA(void* payload) { g_sortLog.push_back(payload ? "A" + std::string(static_cast<char*>(payload)) : "A-"); }
void LogB(void* payload) { g_sortLog.push_back(payload ? "B" + std::string(static_cast<char*>(payload)) : "B-"); }

class SortRender : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_sortLog.clear();
        // Methods reach a mode's dispatch row when it is selected: claim first.
        SetDirect3DMode(64, 64);
        list = SortRender_CreateList(SORTRENDER_VIEWPORT_ITEMS);
    }
    void TearDown() override {
        Mem_Free(list);
        DisplayTest::TearDown();
    }
    // SortRender_AddItem takes no list, so the items go to the one last opened and SortRender_Open
    // must come first. The payload is reserved first and filled in place afterwards; its 8 bytes
    // hold a name of up to 7 characters and the terminator, and a longer name would be cut short.
    void Add(SortRenderFn callback, float key, const char* name) {
        char* payload = static_cast<char*>(SortRender_AddItem(callback, 8, key));
        ASSERT_NE(payload, nullptr);
        std::snprintf(payload, 8, "%s", name);
    }
    SortRenderList* list = nullptr;
};

TEST_F(SortRender, FarthestFirstEqualKeysInOrder) {
    SortRender_Open(list);
    Add(LogA, 1.0f, "1");
    Add(LogA, 3.0f, "3");
    Add(LogA, -2.0f, "-2");
    Add(LogA, 2.0f, "2");
    Add(LogA, 5.0f, "5a");
    Add(LogA, 5.0f, "5b");
    SortRender_Submit(list);
    // The added keys 1, 3, -2, 2, 5, 5 come out as 5, 5, 3, 2, 1, -2, with 5a still ahead of 5b.
    // All six share one callback, so a single "A-" ends the whole list.
    EXPECT_EQ(g_sortLog, (std::vector<std::string>{"A5a", "A5b", "A3", "A2", "A1", "A-2", "A-"}));
    EXPECT_EQ(SortRender_IsOpen(), 0);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(SortRender_GetPayloadFill(), 0u);
}

TEST_F(SortRender, CallbackRunsEndWithNull) {
    SortRender_Open(list);
    Add(LogA, 4.0f, "p1");
    Add(LogA, 3.0f, "p2");
    Add(LogB, 2.0f, "p3");
    Add(LogA, 1.0f, "p4");
    SortRender_Submit(list);
    // p4 has the callback of p1 and p2, but LogB's item sorts between them, so it forms a run of
    // its own with its own closing null. Four items and three nulls make seven entries.
    EXPECT_EQ(g_sortLog, (std::vector<std::string>{"Ap1", "Ap2", "A-", "Bp3", "B-", "Ap4", "A-"}));
    // A null record does nothing; an empty list still empties the payload buffer.
    EXPECT_EQ(SortRender_Draw(nullptr), 0);
    SortRender_Open(list);
    SortRender_Submit(list);
    // Still seven: an empty list calls nothing, not even the closing null.
    EXPECT_EQ(g_sortLog.size(), 7u);
    SortRender_Open(list);
    ASSERT_NE(SortRender_AddItem(LogA, 100, 1.0f), nullptr);
    // The 100 payload bytes stay reserved while the list holds no item, so the submit has to reset
    // the fill without relying on there being something to draw.
    list->count = 0;
    SortRender_Submit(list);
    EXPECT_EQ(SortRender_GetPayloadFill(), 0u);
}

TEST_F(SortRender, FullListOrPayloadDropsTheItem) {
    SortRenderList* small = SortRender_CreateList(2);
    SortRender_Open(small);
    EXPECT_NE(SortRender_AddItem(LogA, 4, 1.0f), nullptr);
    EXPECT_NE(SortRender_AddItem(LogA, 4, 1.0f), nullptr);
    EXPECT_EQ(SortRender_AddItem(LogA, 4, 1.0f), nullptr);
    // This frees the item slots but leaves the payload fill alone, so the next refusal comes from
    // the payload buffer and not from a full list.
    small->count = 0;
    // Two payloads of 4 bytes each take one aligned step.
    EXPECT_NE(SortRender_AddItem(LogA, SORTRENDER_PAYLOAD_BYTES - 2 * SORTRENDER_PAYLOAD_ALIGN, 1.0f), nullptr);
    EXPECT_EQ(SortRender_AddItem(LogA, 1, 1.0f), nullptr);
    // The payloads were never written, and LogA would read them as text, so nothing may be left to
    // draw.
    small->count = 0;
    SortRender_Submit(small);
    Mem_Free(small);
}

// Payloads hold pointers and doubles: each starts aligned, whatever the
// sizes of the ones before it (records of 28 and 148 bytes among them).
TEST_F(SortRender, PayloadsAreAligned) {
    SortRender_Open(list);
    // Packed end to end, the second payload would start at offset 28, which is not a multiple of 8
    // or 16.
    for (uint32_t size : {28u, 148u, 1u, 28u, 8u, 148u}) {
        void* payload = SortRender_AddItem(LogA, size, 1.0f);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % alignof(std::max_align_t), 0u) << size;
        std::memset(payload, 0, size);
    }
    list->count = 0;
    SortRender_Submit(list);
}

// When the frame's scratch has no room for the list's record the frame's
// items are dropped: the next frame draws only its own.
TEST_F(SortRender, AFrameWhoseScratchRanOutIsNotDrawnAgain) {
    SortRender_Open(list);
    Add(LogA, 2.0f, "old");
    // Uses up the scratch in small pieces until no 16 bytes are left for the submit's record.
    while (RenderScratch_Alloc(16) != nullptr) {
    }
    SortRender_Submit(list);
    EXPECT_TRUE(g_sortLog.empty());
    EXPECT_EQ(list->count, 0);
    RenderScratch_Reset();
    SortRender_Open(list);
    Add(LogA, 1.0f, "new");
    SortRender_Submit(list);
    // Had the old item survived, its key 2 would have put it ahead of "new".
    EXPECT_EQ(g_sortLog, (std::vector<std::string>{"Anew", "A-"}));
}

TEST(ChunkLookup, FindsTheFirstSiblingWithTheId) {
    // Three 16-byte headers: ids 7, 9, 9; next offsets 16, 16, 0.
    uint8_t chain[48] = {};
    // An offset counts from its own header and 0 ends the chain. Looking for 9 stops at byte 16
    // although byte 32 matches too; looking for 5 passes all three and gives null.
    const uint32_t ids[3] = {7, 9, 9}, next[3] = {16, 16, 0};
    for (int i = 0; i < 3; i++) {
        std::memcpy(chain + 16 * i, &ids[i], 4);
        std::memcpy(chain + 16 * i + 12, &next[i], 4);
    }
    EXPECT_EQ(Chunk_FindSibling(chain, 7), chain);
    EXPECT_EQ(Chunk_FindSibling(chain, 9), chain + 16);
    EXPECT_EQ(Chunk_FindSibling(chain, 5), nullptr);
    EXPECT_EQ(Chunk_FindSibling(nullptr, 7), nullptr);
}

// The identity matrix and zero origin keep the planes in plain camera axes, so the expected
// normals can be worked out by hand.
class Frustums : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        SetDirect3DMode(640, 480);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, 640, 480};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 1);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{0, 0, 0};
        TransContext context{};
        TransContext_SetActive(TransContext_Setup(&context, &identity, &origin, 1.0f));
        rects = IndexedPool_Create(4, sizeof(FrustumRect), alignof(float), 4, 1);
    }
    void TearDown() override {
        IndexedPool_Destroy(rects);
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        DisplayTest::TearDown();
    }
    void AddRect(FrustumRect rect) { *static_cast<FrustumRect*>(IndexedPool_Alloc(rects)) = rect; }
    static void ExpectNormal(const FrustumPlane& plane, float x, float y, float z) {
        EXPECT_NEAR(plane.normal[0], x, 1e-4);
        EXPECT_NEAR(plane.normal[1], y, 1e-4);
        EXPECT_NEAR(plane.normal[2], z, 1e-4);
        // The planes of a pyramid pass through the eye, here the origin.
        EXPECT_EQ(plane.point[0], 0.0f);
        EXPECT_EQ(plane.point[2], 0.0f);
    }
    Viewport viewport{};
    IndexedPool* rects = nullptr;
};

TEST_F(Frustums, ViewportRectangleGivesThePyramidPlanes) {
    AddRect({0, 0, 640, 480});
    AddRect({320, 0, 320, 480});  // zero width
    const float first[2] = {0, 0}, second[2] = {640, 480};
    Frustum_SetClipRects(first, second, rects);
    ASSERT_EQ(Frustum_GetSetCount(), 2);
    ASSERT_EQ(Frustum_GetPlanesPerSet(), 4);
    // Horizontal tangent 1, vertical 0.75; camera y points down.
    const float s = 1.0f / std::sqrt(2.0f), v = 1.0f / std::sqrt(1.0f + 0.75f * 0.75f);
    // The first rectangle covers the same area as the two corners, so its set and the screen
    // planes must agree.
    for (const FrustumPlaneSet* set : {Frustum_GetPlaneSets(), Frustum_GetScreenPlanes()}) {
        ExpectNormal(set->planes[0], -s, 0, -s);
        ExpectNormal(set->planes[1], 0, -v, -0.75f * v);
        ExpectNormal(set->planes[2], s, 0, -s);
        ExpectNormal(set->planes[3], 0, v, -0.75f * v);
    }
    const FrustumPlaneSet& thin = Frustum_GetPlaneSets()[1];
    // With no width, the two corner rays that span each of these planes coincide and define no
    // direction. The normal has to stay exactly zero, not become NaN from normalising a zero
    // length.
    for (int i : {1, 3}) {
        EXPECT_EQ(thin.planes[i].normal[0], 0.0f);
        EXPECT_EQ(thin.planes[i].normal[1], 0.0f);
        EXPECT_EQ(thin.planes[i].normal[2], 0.0f);
    }
    // The side planes are spanned by the top and bottom corners, which still differ, so their
    // normals keep unit length.
    EXPECT_NEAR(std::hypot(thin.planes[0].normal[0], thin.planes[0].normal[2]), 1.0, 1e-4);
    Frustum_FrameEnd();
    EXPECT_EQ(Frustum_GetClipRects(), nullptr);
    EXPECT_EQ(Frustum_GetSetCount(), 0);
    EXPECT_EQ(Frustum_GetPlanesPerSet(), 0);
}

TEST_F(Frustums, MoreThanTenRectanglesUseTheFirstTen) {
    for (int i = 0; i < 12; i++) {
        AddRect({0, 0, 640, 480});
    }
    const float first[2] = {0, 0}, second[2] = {640, 480};
    Frustum_SetClipRects(first, second, rects);
    EXPECT_EQ(Frustum_GetSetCount(), FRUSTUM_MAX_RECTS);
    // The frame-end callback runs after every swap once registered.
    Frustum_RegisterFrameEnd();
    Display_SwapBuffers();
    EXPECT_EQ(Frustum_GetClipRects(), nullptr);
    // Takes the callback off again so that swaps in later tests do not run it.
    Frustum_UnregisterFrameEnd();
}

}  // namespace
