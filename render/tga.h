// Targa images: the reader of every image type the texture and sprite
// loaders meet (colour-mapped, true-colour and grey, raw or run-length
// encoded, any origin, interleaved rows) and the 32-bit writer.
#pragma once

#include <cstddef>
#include <cstdint>

// The colour-map table: entry positions first .. first + length - 1.
constexpr int TGA_MAX_COLOURS = 16384;
// Images with more pixels than this are refused (64 MB decoded).
constexpr uint64_t TGA_MAX_PIXELS = 1u << 24;

// Loads a Targa file by resource name into new 32-bit pixels (blue in the
// low byte, top row first; free with Mem_Free). Returns 1; every failure
// is a fatal error naming the fault.
int TGA_Load(const char* name, uint32_t** pixels, int32_t* width, int32_t* height);
// The same over bytes in memory without the fatal: 1, or 0 with the reason
// (the fatal form's text) in `reason` (room bytes) and nothing allocated.
// `name` is used in messages only.
int TGA_Read(const uint8_t* data, size_t size, const char* name, uint32_t** pixels, int32_t* width, int32_t* height,
             char* reason, size_t room);
// The same over bytes in memory; `name` is used in messages only.
int TGA_Decode(const uint8_t* data, size_t size, const char* name, uint32_t** pixels, int32_t* width, int32_t* height);
// Writes 32-bit pixels as an uncompressed Targa file, bottom row first.
void TGA_Write(const char* name, int32_t width, int32_t height, const uint32_t* pixels);
