// Fuzz entry: the IRES archive reader. The entry stamps "KZFF" and the form
// "IRES" into the first header, so that every input of 20 bytes or more is
// read as an IRES container.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= KZFF_CONTAINER_HEADER) {
        std::memcpy(image.data(), "KZFF", 4);
        std::memcpy(image.data() + 16, "IRES", 4);
    }
    fuzz::ParseAndWalk(image.data(), image.size());
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
