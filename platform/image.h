// Image files held in memory: PNG (libpng), JPEG (libjpeg) and BMP (our own
// reader), recognised by their leading bytes. Each reader reports the
// image's size and its own pixel format (a D3DFMT value) and decodes to
// 32-bit A8R8G8B8 pixels (blue in the low byte), top row first. Every read
// stays inside the given bytes; a file a reader cannot take is refused with
// a short reason, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatImageInfo {
    uint32_t width;
    uint32_t height;
    int32_t format;  // D3DFMT_A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4
};

// Images larger than this on either side are refused (no texture is larger).
constexpr uint32_t PLAT_IMAGE_MAX_SIDE = 16384;
// Nor more pixels than this in all (64 MB decoded).
constexpr uint64_t PLAT_IMAGE_MAX_PIXELS = 1u << 24;

// 1 with the header's facts; 0 when no reader takes the data.
int Plat_ImageGetInfo(const void* data, size_t size, PlatImageInfo* out);
// New pixels (free with Plat_ImageFree) and the size, or NULL with the reason
// in `error` (room bytes, terminated).
uint32_t* Plat_ImageDecode(const void* data, size_t size, PlatImageInfo* info, char* error, size_t room);
void Plat_ImageFree(uint32_t* pixels);

// The readers one by one (the fuzz entries call them directly).
int Plat_PngGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out);
uint32_t* Plat_PngDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room);
int Plat_JpegGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out);
uint32_t* Plat_JpegDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room);
int Plat_BmpGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out);
uint32_t* Plat_BmpDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room);
// Writers used by the tools and tests: 32-bit pixels as an RGBA PNG, or a 24-bit JPEG.
// The encoded bytes (free with Plat_ImageFreeBytes), or NULL.
uint8_t* Plat_PngEncode(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize);
uint8_t* Plat_JpegEncode(const uint32_t* pixels, uint32_t width, uint32_t height, int quality, size_t* outSize);
void Plat_ImageFreeBytes(uint8_t* bytes);
// 32-bit pixels (top row first) as a 24-bit uncompressed BMP (rows stored
// bottom-up, each padded to 4 bytes; alpha dropped), free with
// Plat_ImageFreeBytes; NULL for an empty or oversized image.
uint8_t* Plat_BmpEncode(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize);
