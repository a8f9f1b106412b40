// Fuzz entry: the forest data file reader. Input: two bytes giving the tree
// count the forest asks for (0 .. 4095), then the file image. A header of
// neither form is the reader's fatal error, caught here; every record read
// must lie inside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "environment/forest.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    fuzz::Begin();
    const int32_t count = int32_t((data[0] | (data[1] << 8)) & 0xFFF);
    // The image in a block of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> image(data + 2, data + size);
    std::vector<ForestTree> trees(size_t(count) + 1);
    Forest forest;
    std::memset(static_cast<void*>(&forest), 0, sizeof(forest));
    forest.trees = count > 0 ? trees.data() : nullptr;
    forest.treeCount = count;
    try {
        if (Forest_ReadImage(&forest, image.data(), image.size(), "fuzz") && forest.treeCount > count) {
            __builtin_trap();  // the count only ever drops
        }
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}
