// Fuzz entry: the "RESOURCE" archive reader. The input follows the 8-byte
// magic, which the entry supplies so that every input reaches the entries.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(8 + size);
    std::memcpy(image.data(), "RESOURCE", 8);
    if (size > 0) {
        std::memcpy(image.data() + 8, data, size);
    }
    fuzz::ParseAndWalk(image.data(), image.size());
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
