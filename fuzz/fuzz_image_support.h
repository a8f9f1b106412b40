// Shared body of the image-reader fuzz entries: the header read and the
// decode must agree; every decoded pixel is read back; a refusal names its
// reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace fuzz {

using ImageInfoFn = int (*)(const uint8_t* data, size_t size, PlatImageInfo* out);
using ImageDecodeFn = uint32_t* (*)(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room);

inline int RunImageReader(ImageInfoFn getInfo, ImageDecodeFn decode, const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the bytes is seen.
    std::vector<uint8_t> copy(data, data + size);
    PlatImageInfo header{};
    int known = getInfo(copy.data(), copy.size(), &header);
    PlatImageInfo info{};
    char error[160] = {};
    uint32_t* pixels = decode(copy.data(), copy.size(), &info, error, sizeof(error));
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

}  // namespace fuzz
