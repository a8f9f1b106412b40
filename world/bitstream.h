// Bit streams of 32-bit words: values of 1 to 32 bits packed end to end,
// least significant bit first (bit k of the stream is bit k mod 32 of word
// k / 32), as the multiplayer position updates carry them.
//
// The stream knows the size of its word array: a read or write that would
// pass its end, or a width outside 1 to 32, does nothing, gives 0 and sets
// the failed flag, since the widths of a received packet come from the
// remote peer.
#pragma once

#include <cstdint>

constexpr int BITSTREAM_MAX_WIDTH = 32;
// The largest word array a stream addresses: its bit positions are 32-bit.
constexpr int32_t BITSTREAM_MAX_WORDS = 0x3ffffff;

struct BitStream {
    uint32_t* words;
    int32_t writePosition;  // bits written so far
    int32_t readPosition;   // bits read so far
    int32_t wordCount;      // size of the word array
    int32_t failed;         // 1 once a read or write was refused
};

// Starts reading and writing at bit 0 of `words` (wordCount words; a count
// outside 0 to BITSTREAM_MAX_WORDS is taken as 0).
void BitStream_Init(BitStream* stream, uint32_t* words, int32_t wordCount);
// Stores the low n bits of value at the write position.
int BitStream_Write(uint32_t value, BitStream* stream, int n);
// The next n bits as an unsigned value; 0 when refused.
uint32_t BitStream_Read(int n, BitStream* stream);
// Bytes written, rounded up.
int32_t BitStream_ByteLength(const BitStream* stream);
// floor(log2 x) for x >= 1, 0 for 0.
int BitStream_HighestBit(uint32_t x);
