// Tracked memory: alignment, fills, the allocation list, failure reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/resource.h"
#include "core/qtask.h"
#include "engine_test.h"

namespace {

// A heap that remembers its blocks, so that a test can look at a block's
// bytes at the moment it is handed back.
struct RecordingHeap {
    // Keyed by the address the heap handed out. An entry lives from RecordingAlloc to
    // RecordingFree, so an empty map means every recorded block came back.
    std::map<void*, size_t> sizes;
    std::vector<unsigned char> lastFreed;
    int frees = 0;
    bool fail = false;
};
// The heap hooks are plain functions without a context argument, so they reach the running test's
// heap through this pointer, which SetUp points at the fixture's member.
RecordingHeap* g_heap;

void* RecordingAlloc(size_t size) {
    if (g_heap->fail) {
        return nullptr;
    }
    void* block = std::malloc(size);
    g_heap->sizes[block] = size;
    return block;
}

void RecordingFree(void* block) {
    auto it = g_heap->sizes.find(block);
    // A block that this heap did not hand out has no entry: it is still counted and freed, but
    // lastFreed keeps its earlier contents.
    if (it != g_heap->sizes.end()) {
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        // The copy covers the whole raw block, not just the user area, and has to be taken before
        // std::free, after which the bytes may not be read.
        g_heap->lastFreed.assign(bytes, bytes + it->second);
        g_heap->sizes.erase(it);
    }
    g_heap->frees++;
    std::free(block);
}

class MemTest : public EngineTest {
protected:
    RecordingHeap heap;
    void SetUp() override {
        EngineTest::SetUp();
        g_heap = &heap;
    }
    void TearDown() override {
        Mem_SetHeap(nullptr, nullptr);
        EngineTest::TearDown();
    }
};

}  // namespace

TEST_F(MemTest, AlignmentAndFreshFill) {
    struct Case {
        size_t alignment, size;
    };
    // The sizes include zero, sizes below the alignment (5 bytes at 4096) and sizes that are no
    // multiple of it (65 at 64).
    const Case cases[] = {{1, 1}, {4, 10}, {4, 0}, {8, 3}, {16, 100}, {32, 7}, {64, 65}, {4096, 5}};
    for (const Case& c : cases) {
        unsigned char* p = static_cast<unsigned char*>(Mem_Alloc(c.alignment, c.size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << "alignment " << c.alignment;
        for (size_t i = 0; i < c.size; i++) {
            ASSERT_EQ(p[i], 0xAB) << "byte " << i << " alignment " << c.alignment;
        }
        EXPECT_EQ(Mem_GetUserSize(p), c.size);
        Mem_Free(p);
    }
}

TEST_F(MemTest, ZeroSizeBlocksAreDistinct) {
    void* a = Mem_Alloc(4, 0);
    void* b = Mem_Alloc(4, 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    Mem_Free(a);
    Mem_Free(b);
}

TEST_F(MemTest, FreeFillsUserAreaAndCounts) {
    Mem_SetHeap(RecordingAlloc, RecordingFree);
    // Counts are compared with this baseline, since blocks from the fixture's setup may already be
    // live.
    int before = Mem_GetLiveCount();
    unsigned char* p = static_cast<unsigned char*>(Mem_Alloc(16, 40));
    EXPECT_EQ(Mem_GetLiveCount(), before + 1);
    // Overwrites the user area, so that the 0xCD bytes found later can only have been written
    // during Mem_Free.
    std::memset(p, 0x11, 40);
    // Only one block is recorded here, so begin() is its raw start. The offset must be taken
    // before Mem_Free, because RecordingFree erases the entry.
    uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(heap.sizes.begin()->first);
    Mem_Free(p);
    EXPECT_EQ(Mem_GetLiveCount(), before);
    ASSERT_EQ(heap.frees, 1);
    ASSERT_GE(heap.lastFreed.size(), offset + 40);
    for (size_t i = 0; i < 40; i++) {
        EXPECT_EQ(heap.lastFreed[offset + i], 0xCD) << i;
    }
    // The byte after the user area is padding and is left as it was.
    Mem_Free(nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), before);
}

TEST_F(MemTest, FailureReportNamesSizesThroughFatalHandler) {
    // Allocated before the heap is switched, so at least 1000 user bytes are live when the failing
    // call reports its totals.
    void* held = Mem_Alloc(4, 1000);
    Mem_SetHeap(RecordingAlloc, RecordingFree);
    heap.fail = true;
    EXPECT_FATAL(Mem_Alloc(4, 100), "Mem_Alloc() failed to allocate ");
    ASSERT_EQ(reports().fatals.size(), 1u);
    const std::string& text = reports().fatals[0];
    // The requested size counts the alignment and the block header.
    std::string expected = "Fatal error:\n\nMem_Alloc() failed to allocate " +
                           std::to_string(100 + 4 + MEM_HEADER_SIZE) + " bytes.\r\nTotal allocated by user: ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    unsigned long long userTotal = 0, systemTotal = 0;
    const char* totals = text.c_str() + expected.size();
    ASSERT_EQ(std::sscanf(totals, "%llu.\r\nTotal by Mem_Alloc():%llu.", &userTotal, &systemTotal), 2) << text;
    EXPECT_GE(userTotal, 1000u);
    EXPECT_GT(systemTotal, userTotal);
    heap.fail = false;
    Mem_SetHeap(nullptr, nullptr);
    // This block came from the heap in use before the switch, so the recording functions are taken
    // out before it is freed.
    Mem_Free(held);
}

TEST_F(MemTest, SecondInitKeepsLiveBlocksOnTheList) {
    Mem_SetHeap(RecordingAlloc, RecordingFree);
    Mem_Alloc(4, 8);
    Mem_Alloc(4, 8);
    Mem_Init();
    Mem_Alloc(4, 8);
    ASSERT_EQ(heap.sizes.size(), 3u);
    Mem_FreeAll();
    // All three blocks are returned, including the two made before the second init.
    EXPECT_TRUE(heap.sizes.empty());
    EXPECT_FALSE(Mem_IsInitialised());
    RestartEngine();  // the fixture's task system went with Mem_FreeAll
}

TEST_F(MemTest, FreeAllOnEmptyListOnlyClearsFlag) {
    Mem_FreeAll();
    EXPECT_FALSE(Mem_IsInitialised());
    Mem_FreeAll();
    EXPECT_FALSE(Mem_IsInitialised());
    void* p = Mem_Alloc(4, 4);  // a later allocation starts a fresh list
    EXPECT_TRUE(Mem_IsInitialised());
    Mem_Free(p);
    RestartEngine();
}

TEST_F(MemTest, BreakOnAllocSwitch) {
    struct Case {
        const char* commandLine;
        uint32_t value;
    };
    // Hexadecimal is accepted with either prefix (1F is 1 * 16 + 15 = 31), the switch name matches
    // in any case, and the last of two switches wins.
    const Case cases[] = {{"BreakOnAllocID:$1F", 31}, {"BreakOnAllocID:0x1f", 31}, {"breakonallocid:42", 42},
                          {"Window BreakOnAllocID:7 BreakOnAllocID:9", 9}};
    for (const Case& c : cases) {
        App_SetCommandLine(c.commandLine);
        // The switch is picked up during init, so the command line has to be set first.
        Mem_Init();
        bool isSet = false;
        EXPECT_EQ(Mem_GetBreakOnAllocID(&isSet), c.value) << c.commandLine;
        EXPECT_TRUE(isSet);
    }
}
