// LZ codec and its bit streams (LZBits_): most-significant-bit-first bit streams over
// memory, a table of codec slots with front ends that record the slot number
// in the stream, and an LZSS coder with a 2048-byte window and matches of 3
// to 130 bytes (installed in slot 0).
//
// Every stream is bounded: a writer stops at its capacity and a reader gives
// 0 bits past its end, each noting it, so that a corrupt stream can neither
// write outside the output nor read outside the input.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitWriter {
    uint8_t* pointer;
    uint8_t* end;
    uint32_t mask;  // 0x80 down to 1
    uint32_t byte;
    int overflow;   // 1 once a byte did not fit
};

struct BitReader {
    const uint8_t* pointer;
    const uint8_t* end;
    uint32_t mask;
    uint32_t byte;
    int overrun;    // 1 once a bit past the end was read
};

void LZBits_InitWriter(BitWriter* writer, uint8_t* buffer, size_t capacity);
void LZBits_InitReader(BitReader* reader, const uint8_t* buffer, size_t size);
void LZBits_WriteBit(BitWriter* writer, int bit);
// The low n bits of value (n up to 32), most significant first.
void LZBits_WriteBits(BitWriter* writer, int n, uint32_t value);
// Stores the partial byte, if any.
void LZBits_Flush(BitWriter* writer);
int LZBits_ReadBit(BitReader* reader);
uint32_t LZBits_ReadBits(BitReader* reader, int n);
// Bytes stored so far.
size_t LZBits_WrittenBytes(const BitWriter* writer, const uint8_t* buffer);

// A codec. Empty state slots mean the compress (decompress) function gets a
// NULL state. Decompress answers 1, or 0 for a corrupt stream or an output
// that does not fit.
struct Codec {
    void* (*makeCompressState)(const uint8_t* input, size_t size);
    void (*freeCompressState)(void* state);
    void (*compress)(void* state, const uint8_t* input, size_t* size, BitWriter* writer);
    void* (*makeDecompressState)(uint8_t* output);
    void (*freeDecompressState)(void* state);
    int (*decompress)(void* state, BitReader* reader, BitWriter* writer);
};

constexpr int CODEC_SLOTS = 1;
constexpr int CODEC_LZ = 0;

// The LZ codec's record, for installing in slot 0.
extern const Codec LZ_Codec;

// Stores the record in the slot; only slot 0 exists.
void Codec_SetSlot(int number, const Codec* codec);
const Codec* Codec_GetSlot(int number);
// Writes the slot number, then the codec's stream. Returns the bytes
// written, or 0 when the output capacity was too small (or the slot empty).
size_t Codec_Compress(int number, uint8_t* output, size_t capacity, const uint8_t* input, size_t size);
// Reads the slot number and decodes through that slot's codec into at most
// `capacity` bytes. Returns the bytes written, or -1 for a stream naming an
// empty slot, a corrupt or truncated stream, or one whose output does not
// fit (the output then holds what fit).
int64_t Codec_Decompress(const uint8_t* input, size_t inputSize, uint8_t* output, size_t capacity);
// The most bytes Codec_Compress writes for `size` input bytes.
size_t Codec_CompressBound(size_t size);

void LZ_Compress(void* state, const uint8_t* input, size_t* size, BitWriter* writer);
int LZ_Decompress(void* state, BitReader* reader, BitWriter* writer);
