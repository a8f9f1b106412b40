// Fuzz entry: the Png reader over arbitrary bytes. The header read and the
// decode must agree; every decoded pixel is read back; a refusal names its
// reason.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    PlatImageInfo header{};
    int known = Plat_PngGetInfo(copy.data(), copy.size(), &header);
    PlatImageInfo info{};
    char error[160] = {};
    uint32_t* pixels = Plat_PngDecode(copy.data(), copy.size(), &info, error, sizeof(error));
    if (pixels == nullptr) {
        if (error[0] == 0) {
            __builtin_trap();
        }
        return 0;
    }
    if (!known || header.width != info.width || header.height != info.height || info.width == 0 || info.height == 0 ||
        static_cast<uint64_t>(info.width) * info.height > PLAT_IMAGE_MAX_PIXELS) {
        __builtin_trap();
    }
    uint32_t total = 0;
    for (size_t i = 0; i < static_cast<size_t>(info.width) * info.height; i++) {
        total += pixels[i];
    }
    volatile uint32_t sum = total;
    (void)sum;
    Plat_ImageFree(pixels);
    return 0;
}
