// LZ codec and bit streams.
#include "core/lz.h"

#include <bit>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

// ---------------------------------------------------------------------------
// Bit streams
// ---------------------------------------------------------------------------

void LZBits_InitWriter(BitWriter* writer, uint8_t* buffer, size_t capacity) {
    writer->pointer = buffer;
    writer->end = (buffer != nullptr) ? buffer + capacity : nullptr;
    writer->mask = 0x80;
    writer->byte = 0;
    writer->overflow = 0;
}

void LZBits_InitReader(BitReader* reader, const uint8_t* buffer, size_t size) {
    reader->pointer = buffer;
    reader->end = (buffer != nullptr) ? buffer + size : nullptr;
    reader->mask = 0x80;
    reader->byte = 0;
    reader->overrun = 0;
}

// Stores the current byte, or notes that the buffer is full.
static void LZBits_StoreByte(BitWriter* writer) {
    if (writer->pointer == writer->end) {
        writer->overflow = 1;
    } else {
        *writer->pointer++ = static_cast<uint8_t>(writer->byte);
    }
    writer->byte = 0;
    writer->mask = 0x80;
}

void LZBits_WriteBit(BitWriter* writer, int bit) {
    if (bit) {
        writer->byte |= writer->mask;
    }
    writer->mask >>= 1;
    if (writer->mask == 0) {
        LZBits_StoreByte(writer);
    }
}

void LZBits_WriteBits(BitWriter* writer, int n, uint32_t value) {
    if (n == 8 && writer->mask == 0x80) {
        // A whole byte on a byte boundary.
        writer->byte = value & 0xFFu;
        LZBits_StoreByte(writer);
        return;
    }
    for (int i = n - 1; i >= 0; i--) {
        LZBits_WriteBit(writer, (i < 32) ? static_cast<int>((value >> i) & 1u) : 0);
    }
}

void LZBits_Flush(BitWriter* writer) {
    if (writer->mask != 0x80) {
        LZBits_StoreByte(writer);
    }
}

int LZBits_ReadBit(BitReader* reader) {
    if (reader->mask == 0x80) {
        if (reader->pointer == reader->end) {
            reader->byte = 0;
            reader->overrun = 1;
        } else {
            reader->byte = *reader->pointer++;
        }
    }
    int bit = (reader->byte & reader->mask) ? 1 : 0;
    reader->mask >>= 1;
    if (reader->mask == 0) {
        reader->mask = 0x80;
    }
    return bit;
}

uint32_t LZBits_ReadBits(BitReader* reader, int n) {
    if (n == 8 && reader->mask == 0x80) {
        // A whole byte on a byte boundary.
        if (reader->pointer == reader->end) {
            reader->byte = 0;
            reader->overrun = 1;
        } else {
            reader->byte = *reader->pointer++;
        }
        return reader->byte;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; i++) {
        value = (value << 1) | static_cast<uint32_t>(LZBits_ReadBit(reader));
    }
    return value;
}

size_t LZBits_WrittenBytes(const BitWriter* writer, const uint8_t* buffer) {
    return static_cast<size_t>(writer->pointer - buffer);
}

// ---------------------------------------------------------------------------
// Codec slots and front ends
// ---------------------------------------------------------------------------

static const Codec* codec_slots[CODEC_SLOTS];

void Codec_SetSlot(int number, const Codec* codec) {
    if (number < 0 || number >= CODEC_SLOTS) {
        PC_Warning("Codec_SetSlot: there is no codec slot %d", number);
        return;
    }
    codec_slots[number] = codec;
}

const Codec* Codec_GetSlot(int number) {
    return (number >= 0 && number < CODEC_SLOTS) ? codec_slots[number] : nullptr;
}

size_t Codec_CompressBound(size_t size) {
    // 9 bits per literal at worst, the number byte, the end token and padding.
    return size + size / 8 + 4;
}

size_t Codec_Compress(int number, uint8_t* output, size_t capacity, const uint8_t* input, size_t size) {
    const Codec* codec = Codec_GetSlot(number);
    if (codec == nullptr || codec->compress == nullptr || output == nullptr) {
        return 0;
    }
    BitWriter writer;
    LZBits_InitWriter(&writer, output, capacity);
    LZBits_WriteBits(&writer, 8, static_cast<uint32_t>(number));
    void* state = codec->makeCompressState ? codec->makeCompressState(input, size) : nullptr;
    size_t inputSize = size;
    codec->compress(state, input, &inputSize, &writer);
    if (codec->freeCompressState) {
        codec->freeCompressState(state);
    }
    LZBits_Flush(&writer);
    if (writer.overflow) {
        return 0;
    }
    return LZBits_WrittenBytes(&writer, output);
}

int64_t Codec_Decompress(const uint8_t* input, size_t inputSize, uint8_t* output, size_t capacity) {
    if (input == nullptr || inputSize == 0) {
        return -1;
    }
    BitReader reader;
    LZBits_InitReader(&reader, input, inputSize);
    int number = static_cast<int>(LZBits_ReadBits(&reader, 8));
    // A stream naming a slot that holds no codec is refused.
    const Codec* codec = Codec_GetSlot(number);
    if (codec == nullptr || codec->decompress == nullptr) {
        return -1;
    }
    BitWriter writer;
    LZBits_InitWriter(&writer, output, (output != nullptr) ? capacity : 0);
    void* state = codec->makeDecompressState ? codec->makeDecompressState(output) : nullptr;
    int ok = codec->decompress(state, &reader, &writer);
    if (codec->freeDecompressState) {
        codec->freeDecompressState(state);
    }
    LZBits_Flush(&writer);
    if (!ok || writer.overflow) {
        return -1;
    }
    return static_cast<int64_t>(LZBits_WrittenBytes(&writer, output));
}

// ---------------------------------------------------------------------------
// LZ codec
// ---------------------------------------------------------------------------

namespace {

constexpr int LZ_INDEX_BITS = 11;
constexpr int LZ_LENGTH_BITS = 7;
constexpr int LZ_WINDOW_SIZE = 1 << LZ_INDEX_BITS;  // 2048
constexpr int LZ_BREAK_EVEN = 2;                     // longest run still sent as literals
constexpr int LZ_LOOK_AHEAD = (1 << LZ_LENGTH_BITS) + LZ_BREAK_EVEN;  // 130
constexpr int LZ_TREE_ROOT = LZ_WINDOW_SIZE;
constexpr int LZ_UNUSED = 0;         // no node; window position 0 is never a string start
constexpr int LZ_END_OF_STREAM = 0;

inline int LZ_Wrap(int position) { return position & (LZ_WINDOW_SIZE - 1); }

struct LZNode {
    uint16_t parent;
    uint16_t smaller;
    uint16_t larger;
};

// The compressor's working storage: the window and the search tree over the
// strings that start in it (one node per position and the root). The window
// repeats its first look-ahead bytes after its end, so that a string that
// wraps around can be compared without taking positions modulo the size.
struct LZCompressor {
    uint8_t window[LZ_WINDOW_SIZE + LZ_LOOK_AHEAD];
    LZNode tree[LZ_WINDOW_SIZE + 1];
};

void LZ_SetByte(LZCompressor* lz, int position, uint8_t c) {
    lz->window[position] = c;
    if (position < LZ_LOOK_AHEAD) {
        lz->window[LZ_WINDOW_SIZE + position] = c;
    }
}

// The number of equal leading bytes of two look-ahead-long strings (up to
// LZ_LOOK_AHEAD), and the difference of the first unequal pair.
int LZ_CompareStrings(const uint8_t* a, const uint8_t* b, int* delta) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time; the lowest differing byte is the first.
        for (; i + 8 <= LZ_LOOK_AHEAD; i += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + i, sizeof(x));
            std::memcpy(&y, b + i, sizeof(y));
            if (x != y) {
                i += std::countr_zero(x ^ y) / 8;
                *delta = a[i] - b[i];
                return i;
            }
        }
    }
    for (; i < LZ_LOOK_AHEAD; i++) {
        if (a[i] != b[i]) {
            *delta = a[i] - b[i];
            return i;
        }
    }
    *delta = 0;
    return i;
}

// Moves old's only child (or nothing) into old's place.
void LZ_ContractNode(LZCompressor* lz, int oldNode, int newNode) {
    LZNode* tree = lz->tree;
    int parent = tree[oldNode].parent;
    tree[newNode].parent = static_cast<uint16_t>(parent);
    if (tree[parent].larger == oldNode) {
        tree[parent].larger = static_cast<uint16_t>(newNode);
    } else {
        tree[parent].smaller = static_cast<uint16_t>(newNode);
    }
    tree[oldNode].parent = LZ_UNUSED;
}

// Puts newNode in oldNode's place with oldNode's parent and children.
void LZ_ReplaceNode(LZCompressor* lz, int oldNode, int newNode) {
    LZNode* tree = lz->tree;
    int parent = tree[oldNode].parent;
    if (tree[parent].smaller == oldNode) {
        tree[parent].smaller = static_cast<uint16_t>(newNode);
    } else {
        tree[parent].larger = static_cast<uint16_t>(newNode);
    }
    tree[newNode] = tree[oldNode];
    tree[tree[newNode].smaller].parent = static_cast<uint16_t>(newNode);
    tree[tree[newNode].larger].parent = static_cast<uint16_t>(newNode);
    tree[oldNode].parent = LZ_UNUSED;
}

// The largest node of the smaller subtree.
int LZ_FindNextNode(const LZCompressor* lz, int node) {
    int next = lz->tree[node].smaller;
    while (lz->tree[next].larger != LZ_UNUSED) {
        next = lz->tree[next].larger;
    }
    return next;
}

void LZ_DeleteString(LZCompressor* lz, int p) {
    LZNode* tree = lz->tree;
    if (tree[p].parent == LZ_UNUSED) {
        return;
    }
    if (tree[p].larger == LZ_UNUSED) {
        LZ_ContractNode(lz, p, tree[p].smaller);
    } else if (tree[p].smaller == LZ_UNUSED) {
        LZ_ContractNode(lz, p, tree[p].larger);
    } else {
        int replacement = LZ_FindNextNode(lz, p);
        LZ_DeleteString(lz, replacement);
        LZ_ReplaceNode(lz, p, replacement);
    }
}

/*
==================
LZ_AddString

Inserts the string at newNode and answers the longest match found on the
way down (among equal lengths the last node visited). A full-length match
replaces the old node, whose string is the same.
==================
*/
int LZ_AddString(LZCompressor* lz, int newNode, int* matchPosition) {
    if (newNode == LZ_END_OF_STREAM) {
        return 0;
    }
    LZNode* tree = lz->tree;
    const uint8_t* window = lz->window;
    int testNode = tree[LZ_TREE_ROOT].larger;
    int matchLength = 0;
    for (;;) {
        int delta = 0;
        int i = LZ_CompareStrings(window + newNode, window + testNode, &delta);
        if (i >= matchLength) {
            matchLength = i;
            *matchPosition = testNode;
            if (matchLength >= LZ_LOOK_AHEAD) {
                LZ_ReplaceNode(lz, testNode, newNode);
                return matchLength;
            }
        }
        uint16_t* child = (delta >= 0) ? &tree[testNode].larger : &tree[testNode].smaller;
        if (*child == LZ_UNUSED) {
            *child = static_cast<uint16_t>(newNode);
            tree[newNode].parent = static_cast<uint16_t>(testNode);
            tree[newNode].larger = LZ_UNUSED;
            tree[newNode].smaller = LZ_UNUSED;
            return matchLength;
        }
        testNode = *child;
    }
}

}  // namespace

/*
==================
LZ_Compress

Literal: a 1 bit and the byte. Match: a 0 bit, the window position (11
bits) and the length - 3 (7 bits). End: a 0 bit and position 0.
==================
*/
void LZ_Compress(void* state, const uint8_t* input, size_t* size, BitWriter* writer) {
    size_t inputSize = (size != nullptr && input != nullptr) ? *size : 0;
    LZCompressor* lz = static_cast<LZCompressor*>(Mem_Alloc(16, sizeof(LZCompressor)));
    std::memset(lz, 0, sizeof(LZCompressor));

    size_t next = 0;
    int currentPosition = 1;
    int lookAhead = 0;
    while (lookAhead < LZ_LOOK_AHEAD && next < inputSize) {
        LZ_SetByte(lz, currentPosition + lookAhead, input[next++]);
        lookAhead++;
    }
    lz->tree[LZ_TREE_ROOT].larger = static_cast<uint16_t>(currentPosition);
    lz->tree[currentPosition].parent = LZ_TREE_ROOT;
    lz->tree[currentPosition].larger = LZ_UNUSED;
    lz->tree[currentPosition].smaller = LZ_UNUSED;

    int matchLength = 0;
    int matchPosition = 0;
    while (lookAhead > 0) {
        if (matchLength > lookAhead) {
            matchLength = lookAhead;
        }
        int replaceCount;
        if (matchLength <= LZ_BREAK_EVEN) {
            replaceCount = 1;
            LZBits_WriteBit(writer, 1);
            LZBits_WriteBits(writer, 8, lz->window[currentPosition]);
        } else {
            LZBits_WriteBit(writer, 0);
            LZBits_WriteBits(writer, LZ_INDEX_BITS, static_cast<uint32_t>(matchPosition));
            LZBits_WriteBits(writer, LZ_LENGTH_BITS, static_cast<uint32_t>(matchLength - (LZ_BREAK_EVEN + 1)));
            replaceCount = matchLength;
        }
        for (int i = 0; i < replaceCount; i++) {
            int incoming = LZ_Wrap(currentPosition + LZ_LOOK_AHEAD);
            LZ_DeleteString(lz, incoming);
            if (next < inputSize) {
                LZ_SetByte(lz, incoming, input[next++]);
            } else {
                lookAhead--;
            }
            currentPosition = LZ_Wrap(currentPosition + 1);
            if (lookAhead > 0) {
                matchLength = LZ_AddString(lz, currentPosition, &matchPosition);
            }
        }
    }
    LZBits_WriteBit(writer, 0);
    LZBits_WriteBits(writer, LZ_INDEX_BITS, LZ_END_OF_STREAM);
    Mem_Free(lz);
}

/*
==================
LZ_Decompress

Stops at the end token. A stream that runs past its input (truncated or
corrupt) or past the output's capacity fails: every byte written is checked
against the capacity.
==================
*/
int LZ_Decompress(void* state, BitReader* reader, BitWriter* writer) {
    uint8_t window[LZ_WINDOW_SIZE] = {};
    int currentPosition = 1;
    for (;;) {
        if (reader->overrun || writer->overflow) {
            return 0;
        }
        if (LZBits_ReadBit(reader)) {
            uint8_t c = static_cast<uint8_t>(LZBits_ReadBits(reader, 8));
            LZBits_WriteBits(writer, 8, c);
            window[currentPosition] = c;
            currentPosition = LZ_Wrap(currentPosition + 1);
            continue;
        }
        int matchPosition = static_cast<int>(LZBits_ReadBits(reader, LZ_INDEX_BITS));
        if (matchPosition == LZ_END_OF_STREAM) {
            // Zero bits read past the end also look like the end token.
            return reader->overrun ? 0 : 1;
        }
        int matchLength = static_cast<int>(LZBits_ReadBits(reader, LZ_LENGTH_BITS)) + LZ_BREAK_EVEN;
        for (int i = 0; i <= matchLength && !writer->overflow; i++) {
            uint8_t c = window[LZ_Wrap(matchPosition + i)];
            LZBits_WriteBits(writer, 8, c);
            window[currentPosition] = c;
            currentPosition = LZ_Wrap(currentPosition + 1);
        }
    }
}

const Codec LZ_Codec = {nullptr, nullptr, LZ_Compress, nullptr, nullptr, LZ_Decompress};
