// Shared body of the image-reader fuzz entries: the header read and the
// decode must agree; every decoded pixel is read back; a refusal names its
// reason. An image the reader takes is written again with the format's
// writer and read back: lossless formats give the same pixels (BMP without
// its alpha, which the 24-bit writer drops), a lossy one the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace fuzz {

using ImageInfoFn = int (*)(const uint8_t* data, size_t size, PlatImageInfo* out);
using ImageDecodeFn = uint32_t* (*)(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room);
using ImageEncodeFn = uint8_t* (*)(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize);

// What a write and a second read must keep.
enum class RoundTrip { Exact, Colour, Size };

// The pixels written with `encode`, read back with `decode`, compared as `keep` says.
inline void CheckRoundTrip(ImageDecodeFn decode, ImageEncodeFn encode, RoundTrip keep, const uint32_t* pixels,
                           const PlatImageInfo& info) {
    size_t written = 0;
    uint8_t* bytes = encode(pixels, info.width, info.height, &written);
    if (bytes == nullptr) {
        __builtin_trap();  // the writer refused an image its reader made
    }
    PlatImageInfo again{};
    char error[160] = {};
    uint32_t* back = decode(bytes, written, &again, error, sizeof(error));
    if (back == nullptr || again.width != info.width || again.height != info.height) {
        __builtin_trap();
    }
    size_t count = static_cast<size_t>(info.width) * info.height;
    for (size_t i = 0; keep != RoundTrip::Size && i < count; i++) {
        uint32_t expected = keep == RoundTrip::Exact ? pixels[i] : (pixels[i] | 0xFF000000u);
        if (back[i] != expected) {
            __builtin_trap();
        }
    }
    Plat_ImageFree(back);
    Plat_ImageFreeBytes(bytes);
}

inline uint8_t* JpegEncode(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize) {
    return Plat_JpegEncode(pixels, width, height, 90, outSize);
}

inline int RunImageReader(ImageInfoFn getInfo, ImageDecodeFn decode, ImageEncodeFn encode, RoundTrip keep,
                          const uint8_t* data, size_t size) {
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
    CheckRoundTrip(decode, encode, keep, pixels, info);
    Plat_ImageFree(pixels);
    return 0;
}

}  // namespace fuzz
