// Bit streams of 32-bit words.
#include "world/bitstream.h"

// The low n bits set, n from 0 to 32 (a 32-bit shift by 32 is undefined).
static uint32_t BitStream_Mask(int n) { return static_cast<uint32_t>((uint64_t{1} << n) - 1); }

/*
BitStream_Fits: whether n bits from `position` are a valid width and lie
inside the word array; guards every access against a width or a position
that a damaged or hostile packet chose.
*/
static int BitStream_Fits(const BitStream* stream, int32_t position, int n) {
    if (stream == nullptr || stream->words == nullptr || n < 1 || n > BITSTREAM_MAX_WIDTH || position < 0) {
        return 0;
    }
    return static_cast<int64_t>(position) + n <= static_cast<int64_t>(stream->wordCount) * 32;
}

void BitStream_Init(BitStream* stream, uint32_t* words, int32_t wordCount) {
    stream->words = words;
    stream->writePosition = 0;
    stream->readPosition = 0;
    stream->wordCount = (words != nullptr && wordCount >= 0 && wordCount <= BITSTREAM_MAX_WORDS) ? wordCount : 0;
    stream->failed = 0;
}

/*
BitStream_Write: a value starting a word overwrites that word; otherwise it
is ORed into the current word (whose bits above the position must still be
clear) and its high bits that do not fit overwrite the next word. Bits of
value above n are dropped so that they cannot spill into the next field.
Returns 1, or 0 (nothing written, failed set) when refused.
*/
int BitStream_Write(uint32_t value, BitStream* stream, int n) {
    if (!BitStream_Fits(stream, stream != nullptr ? stream->writePosition : 0, n)) {
        if (stream != nullptr) stream->failed = 1;
        return 0;
    }
    value &= BitStream_Mask(n);
    int32_t word = stream->writePosition / 32;
    int bit = stream->writePosition % 32;
    if (bit == 0) {
        stream->words[word] = value;
    } else {
        stream->words[word] |= value << bit;
        if (n > 32 - bit) {
            stream->words[word + 1] = value >> (32 - bit);
        }
    }
    stream->writePosition += n;
    return 1;
}

/*
BitStream_Read: the n bits at the read position, straddling into the next
word when they do not fit the current one; that word is only touched when
it is needed.
*/
uint32_t BitStream_Read(int n, BitStream* stream) {
    if (!BitStream_Fits(stream, stream != nullptr ? stream->readPosition : 0, n)) {
        if (stream != nullptr) stream->failed = 1;
        return 0;
    }
    int32_t word = stream->readPosition / 32;
    int bit = stream->readPosition % 32;
    uint32_t value;
    if (bit == 0) {
        value = stream->words[word] & BitStream_Mask(n);
    } else if (n <= 32 - bit) {
        value = (stream->words[word] >> bit) & BitStream_Mask(n);
    } else {
        value = (stream->words[word] >> bit) | ((stream->words[word + 1] & BitStream_Mask(n + bit - 32)) << (32 - bit));
    }
    stream->readPosition += n;
    return value;
}

int32_t BitStream_ByteLength(const BitStream* stream) { return (stream->writePosition + 7) / 8; }

int BitStream_HighestBit(uint32_t x) {
    int bit = 0;
    while (x > 1) {
        x >>= 1;
        bit++;
    }
    return bit;
}
