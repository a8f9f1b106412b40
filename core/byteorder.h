// Byte order: the one place that turns file and wire bytes into numbers and
// back. Little- and big-endian reads and writes of 16-, 32- and 64-bit
// integers and 32- and 64-bit reals at a byte address (the caller has checked
// the bounds), and a bounded reader and writer over a byte span that check
// the bounds themselves.
//
// The reader and writer fail cleanly: a read or write that would pass the end
// of the span moves nothing, reads as zero, and sets a failure flag that stays
// set, so a loader can read a whole record and check once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Reads and writes at an address

/*
Byte_Load / Byte_Store: an unsigned integer of sizeof(T) bytes, least
significant byte first (littleEndian) or last. Built from single bytes, so
the host's own order and the address's alignment do not matter; Byte_Load
also takes characters, so a four-character code can be a constant.
*/
template <typename T, typename Byte>
constexpr T Byte_Load(const Byte* at, bool littleEndian) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); i++) {
        size_t shift = 8 * (littleEndian ? i : sizeof(T) - 1 - i);
        value |= static_cast<T>(static_cast<T>(static_cast<uint8_t>(at[i])) << shift);
    }
    return value;
}

template <typename T>
constexpr void Byte_Store(uint8_t* at, T value, bool littleEndian) {
    for (size_t i = 0; i < sizeof(T); i++) {
        size_t shift = 8 * (littleEndian ? i : sizeof(T) - 1 - i);
        at[i] = static_cast<uint8_t>(value >> shift);
    }
}

inline const uint8_t* Byte_At(const void* at) { return static_cast<const uint8_t*>(at); }
inline uint8_t* Byte_At(void* at) { return static_cast<uint8_t*>(at); }

inline uint16_t Byte_ReadU16LE(const void* at) { return Byte_Load<uint16_t>(Byte_At(at), true); }
inline uint32_t Byte_ReadU32LE(const void* at) { return Byte_Load<uint32_t>(Byte_At(at), true); }
inline uint64_t Byte_ReadU64LE(const void* at) { return Byte_Load<uint64_t>(Byte_At(at), true); }
inline uint16_t Byte_ReadU16BE(const void* at) { return Byte_Load<uint16_t>(Byte_At(at), false); }
inline uint32_t Byte_ReadU32BE(const void* at) { return Byte_Load<uint32_t>(Byte_At(at), false); }
inline uint64_t Byte_ReadU64BE(const void* at) { return Byte_Load<uint64_t>(Byte_At(at), false); }
inline float Byte_ReadF32LE(const void* at) { return std::bit_cast<float>(Byte_ReadU32LE(at)); }
inline double Byte_ReadF64LE(const void* at) { return std::bit_cast<double>(Byte_ReadU64LE(at)); }
inline float Byte_ReadF32BE(const void* at) { return std::bit_cast<float>(Byte_ReadU32BE(at)); }
inline double Byte_ReadF64BE(const void* at) { return std::bit_cast<double>(Byte_ReadU64BE(at)); }

inline void Byte_WriteU16LE(void* at, uint16_t value) { Byte_Store(Byte_At(at), value, true); }
inline void Byte_WriteU32LE(void* at, uint32_t value) { Byte_Store(Byte_At(at), value, true); }
inline void Byte_WriteU64LE(void* at, uint64_t value) { Byte_Store(Byte_At(at), value, true); }
inline void Byte_WriteU16BE(void* at, uint16_t value) { Byte_Store(Byte_At(at), value, false); }
inline void Byte_WriteU32BE(void* at, uint32_t value) { Byte_Store(Byte_At(at), value, false); }
inline void Byte_WriteU64BE(void* at, uint64_t value) { Byte_Store(Byte_At(at), value, false); }
inline void Byte_WriteF32LE(void* at, float value) { Byte_WriteU32LE(at, std::bit_cast<uint32_t>(value)); }
inline void Byte_WriteF64LE(void* at, double value) { Byte_WriteU64LE(at, std::bit_cast<uint64_t>(value)); }
inline void Byte_WriteF32BE(void* at, float value) { Byte_WriteU32BE(at, std::bit_cast<uint32_t>(value)); }
inline void Byte_WriteF64BE(void* at, double value) { Byte_WriteU64BE(at, std::bit_cast<uint64_t>(value)); }

// ---------------------------------------------------------------------------
// Bounded reader

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t position;
    bool failed;  // a read passed the end; sticky
};

inline ByteReader ByteReader_Make(const void* data, size_t size) {
    return ByteReader{static_cast<const uint8_t*>(data), data != nullptr ? size : 0, 0, false};
}

inline size_t ByteReader_Remaining(const ByteReader* reader) { return reader->size - reader->position; }

/*
ByteReader_Take: the address of the next count bytes, moving past them; false
(and the reader failed) when fewer remain or the reader has failed already,
so a record cut short is never read half from the span and half from beyond.
*/
inline bool ByteReader_Take(ByteReader* reader, size_t count, const uint8_t** at) {
    if (reader->failed || count > ByteReader_Remaining(reader)) {
        reader->failed = true;
        return false;
    }
    *at = reader->data + reader->position;
    reader->position += count;
    return true;
}

template <typename T>
inline T ByteReader_Read(ByteReader* reader, bool littleEndian) {
    const uint8_t* at = nullptr;
    return ByteReader_Take(reader, sizeof(T), &at) ? Byte_Load<T>(at, littleEndian) : T{0};
}

inline uint8_t ByteReader_ReadU8(ByteReader* reader) { return ByteReader_Read<uint8_t>(reader, true); }
inline uint16_t ByteReader_ReadU16LE(ByteReader* reader) { return ByteReader_Read<uint16_t>(reader, true); }
inline uint32_t ByteReader_ReadU32LE(ByteReader* reader) { return ByteReader_Read<uint32_t>(reader, true); }
inline uint64_t ByteReader_ReadU64LE(ByteReader* reader) { return ByteReader_Read<uint64_t>(reader, true); }
inline uint16_t ByteReader_ReadU16BE(ByteReader* reader) { return ByteReader_Read<uint16_t>(reader, false); }
inline uint32_t ByteReader_ReadU32BE(ByteReader* reader) { return ByteReader_Read<uint32_t>(reader, false); }
inline uint64_t ByteReader_ReadU64BE(ByteReader* reader) { return ByteReader_Read<uint64_t>(reader, false); }
inline float ByteReader_ReadF32LE(ByteReader* reader) { return std::bit_cast<float>(ByteReader_ReadU32LE(reader)); }
inline double ByteReader_ReadF64LE(ByteReader* reader) { return std::bit_cast<double>(ByteReader_ReadU64LE(reader)); }
inline float ByteReader_ReadF32BE(ByteReader* reader) { return std::bit_cast<float>(ByteReader_ReadU32BE(reader)); }
inline double ByteReader_ReadF64BE(ByteReader* reader) { return std::bit_cast<double>(ByteReader_ReadU64BE(reader)); }

// Copies count bytes out; on failure the destination is zero-filled.
inline bool ByteReader_ReadBytes(ByteReader* reader, void* out, size_t count) {
    const uint8_t* at = nullptr;
    bool ok = ByteReader_Take(reader, count, &at);
    if (count > 0) {
        if (ok) {
            std::memcpy(out, at, count);
        } else {
            std::memset(out, 0, count);
        }
    }
    return ok;
}

inline bool ByteReader_Skip(ByteReader* reader, size_t count) {
    const uint8_t* at = nullptr;
    return ByteReader_Take(reader, count, &at);
}

// ---------------------------------------------------------------------------
// Bounded writer

struct ByteWriter {
    uint8_t* data;
    size_t size;
    size_t position;
    bool failed;  // a write would have passed the end; sticky
};

inline ByteWriter ByteWriter_Make(void* data, size_t size) {
    return ByteWriter{static_cast<uint8_t*>(data), data != nullptr ? size : 0, 0, false};
}

inline size_t ByteWriter_Remaining(const ByteWriter* writer) { return writer->size - writer->position; }

/*
ByteWriter_Take: room for the next count bytes, moving past it; false (and
the writer failed) when less room remains, so nothing is written past the
span and nothing at all once a write has failed.
*/
inline bool ByteWriter_Take(ByteWriter* writer, size_t count, uint8_t** at) {
    if (writer->failed || count > ByteWriter_Remaining(writer)) {
        writer->failed = true;
        return false;
    }
    *at = writer->data + writer->position;
    writer->position += count;
    return true;
}

template <typename T>
inline bool ByteWriter_Write(ByteWriter* writer, T value, bool littleEndian) {
    uint8_t* at = nullptr;
    if (!ByteWriter_Take(writer, sizeof(T), &at)) {
        return false;
    }
    Byte_Store(at, value, littleEndian);
    return true;
}

inline bool ByteWriter_WriteU8(ByteWriter* writer, uint8_t value) { return ByteWriter_Write(writer, value, true); }
inline bool ByteWriter_WriteU16LE(ByteWriter* writer, uint16_t value) { return ByteWriter_Write(writer, value, true); }
inline bool ByteWriter_WriteU32LE(ByteWriter* writer, uint32_t value) { return ByteWriter_Write(writer, value, true); }
inline bool ByteWriter_WriteU64LE(ByteWriter* writer, uint64_t value) { return ByteWriter_Write(writer, value, true); }
inline bool ByteWriter_WriteU16BE(ByteWriter* writer, uint16_t value) { return ByteWriter_Write(writer, value, false); }
inline bool ByteWriter_WriteU32BE(ByteWriter* writer, uint32_t value) { return ByteWriter_Write(writer, value, false); }
inline bool ByteWriter_WriteU64BE(ByteWriter* writer, uint64_t value) { return ByteWriter_Write(writer, value, false); }
inline bool ByteWriter_WriteF32LE(ByteWriter* writer, float value) {
    return ByteWriter_WriteU32LE(writer, std::bit_cast<uint32_t>(value));
}
inline bool ByteWriter_WriteF64LE(ByteWriter* writer, double value) {
    return ByteWriter_WriteU64LE(writer, std::bit_cast<uint64_t>(value));
}
inline bool ByteWriter_WriteF32BE(ByteWriter* writer, float value) {
    return ByteWriter_WriteU32BE(writer, std::bit_cast<uint32_t>(value));
}
inline bool ByteWriter_WriteF64BE(ByteWriter* writer, double value) {
    return ByteWriter_WriteU64BE(writer, std::bit_cast<uint64_t>(value));
}

inline bool ByteWriter_WriteBytes(ByteWriter* writer, const void* bytes, size_t count) {
    uint8_t* at = nullptr;
    if (!ByteWriter_Take(writer, count, &at)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(at, bytes, count);
    }
    return true;
}
