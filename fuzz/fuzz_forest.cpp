// Fuzz entry: the forest data file reader and writer. Input: two bytes
// giving the tree count the forest asks for (0 .. 4095), then the file image.
// A header of neither form is the reader's fatal error, caught here; every
// record read must lie inside the image. What was read, written as an image
// and read again, holds the same trees.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "environment/forest.h"
#include "fuzz_live.h"
#include "fuzz_support.h"

namespace {

// A forest over `trees` asking for `count` of them.
Forest MakeForest(std::vector<ForestTree>& trees, int32_t count) {
    Forest forest;
    std::memset(static_cast<void*>(&forest), 0, sizeof(forest));
    forest.trees = count > 0 ? trees.data() : nullptr;
    forest.treeCount = count;
    return forest;
}

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Orientations agree within rounding (angles in between), when finite at all.
bool CloseMatrix(const Matrix33& a, const Matrix33& b) {
    const float* x = reinterpret_cast<const float*>(&a);
    const float* y = reinterpret_cast<const float*>(&b);
    for (size_t k = 0; k < sizeof(Matrix33) / sizeof(float); k++) {
        if (!std::isfinite(x[k]) || !std::isfinite(y[k])) {
            return true;
        }
        if (std::fabs(x[k] - y[k]) > 2e-3f) {
            return false;
        }
    }
    return true;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    fuzz::Begin();
    int32_t count = int32_t((data[0] | (data[1] << 8)) & 0xFFF);
    // The image in a block of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> image(data + 2, data + size);
    // No more trees than the image could hold: the reader's count only drops to what it holds.
    const int32_t fits = int32_t(image.size() / FOREST_RECORD_OLD);
    const int32_t table = count < fits ? count : fits;
    std::vector<ForestTree> trees(size_t(table) + 1);
    Forest forest = MakeForest(trees, count);
    try {
        if (Forest_ReadImage(&forest, image.data(), image.size(), "fuzz")) {
            if (forest.treeCount > count || forest.treeCount > table) {
                __builtin_trap();  // the count only ever drops, to what the image holds
            }
            // Written and read again: the same trees.
            std::vector<uint8_t> written = Forest_Image(&forest);
            std::vector<ForestTree> again(size_t(forest.treeCount) + 1);
            Forest reread = MakeForest(again, forest.treeCount);
            if (forest.treeCount > 0 &&
                (!Forest_ReadImage(&reread, written.data(), written.size(), "fuzz out") ||
                 reread.treeCount != forest.treeCount)) {
                __builtin_trap();
            }
            for (int32_t i = 0; i < forest.treeCount; i++) {
                const ForestTree& a = trees[size_t(i)];
                const ForestTree& b = again[size_t(i)];
                if (!SameBits(&a.position, &b.position, sizeof(a.position)) ||
                    !SameBits(&a.scale, &b.scale, sizeof(a.scale)) || a.light != b.light ||
                    !CloseMatrix(a.orientation, b.orientation)) {
                    __builtin_trap();
                }
            }
        }
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
