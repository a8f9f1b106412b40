// String buffers.
#include "core/strbuf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/mem.h"

static constexpr int STRBUF_GROW_STEP = 64;
static constexpr int STRBUF_FIRST_CAPACITY = 256;

StrBuf* StrBuf_Create() {
    StrBuf* buffer = static_cast<StrBuf*>(Mem_Alloc(alignof(StrBuf), sizeof(StrBuf)));
    buffer->growStep = STRBUF_GROW_STEP;
    buffer->capacity = 0;
    buffer->data = nullptr;
    buffer->owned = nullptr;
    buffer->length = 0;
    return buffer;
}

void StrBuf_InitFixed(StrBuf* buffer, char* storage, int capacity) {
    buffer->growStep = 0;
    buffer->capacity = std::max(capacity, 0);
    buffer->data = storage;
    buffer->owned = nullptr;
    buffer->length = 0;
}

void StrBuf_Free(StrBuf* buffer) {
    Mem_Free(buffer->owned);
    buffer->capacity = 0;
    buffer->data = nullptr;
    buffer->owned = nullptr;
    buffer->length = 0;
}

void StrBuf_Destroy(StrBuf* buffer) {
    if (buffer == nullptr) {
        return;
    }
    StrBuf_Free(buffer);
    Mem_Free(buffer);
}

/*
StrBuf_Reserve: room for n bytes. The capacity starts at 256 and grows in
whole steps of 64 past n + 64. Only the length's bytes are copied: the byte
after them may lie past the old block. A request past STRBUF_MAX_CAPACITY
grows only that far; the insert that asked keeps what fits.
*/
void StrBuf_Reserve(StrBuf* buffer, int n) {
    if (buffer->capacity >= n || buffer->growStep == 0) {
        return;
    }
    n = std::min(n, STRBUF_MAX_CAPACITY);
    if (buffer->capacity >= n) {
        return;
    }
    int capacity = buffer->capacity != 0 ? buffer->capacity : STRBUF_FIRST_CAPACITY;
    if (n + STRBUF_GROW_STEP > capacity) {
        capacity += ((n - capacity + STRBUF_GROW_STEP) / STRBUF_GROW_STEP) * STRBUF_GROW_STEP;
    }
    char* data = static_cast<char*>(Mem_Alloc(4, static_cast<size_t>(capacity)));
    if (buffer->data != nullptr && buffer->length > 0) {
        std::memcpy(data, buffer->data, static_cast<size_t>(buffer->length));
    }
    Mem_Free(buffer->owned);
    buffer->data = data;
    buffer->owned = data;
    buffer->capacity = capacity;
}

/*
StrBuf_InsertRange: count bytes of the source from offset go in at position;
a position past the length is reached by filling with blanks, even when no
byte follows. A buffer that cannot grow keeps what fits. A growable buffer
refuses a position past STRBUF_MAX_CAPACITY (a runaway cursor) instead of
filling megabytes with blanks; sums are taken in 64 bits so that no position
and count can wrap.
*/
void StrBuf_InsertRange(StrBuf* destination, int position, int count, const StrBuf* source, int offset) {
    if (position < 0 || offset < 0) {
        return;
    }
    if (destination->growStep != 0 && position > STRBUF_MAX_CAPACITY) {
        return;
    }
    count = std::clamp(count, 0, std::max(source->length - offset, 0));
    // The source may be the destination itself, whose storage the reserve replaces.
    char* scratch = nullptr;
    const char* from = count > 0 ? source->data + offset : nullptr;
    if (source == destination && count > 0) {
        scratch = static_cast<char*>(Mem_Alloc(1, static_cast<size_t>(count)));
        std::memcpy(scratch, from, static_cast<size_t>(count));
        from = scratch;
    }
    int64_t wanted = static_cast<int64_t>(std::max(destination->length, position)) + count;
    StrBuf_Reserve(destination, static_cast<int>(std::min<int64_t>(wanted, INT32_MAX)));
    if (position > destination->capacity) {
        position = destination->capacity;
    }
    if (count > destination->capacity - position) {
        count = destination->capacity - position;
    }
    char* data = destination->data;
    int length = destination->length;
    if (position > length) {
        std::memset(data + length, ' ', static_cast<size_t>(position - length));
        length = position;
    }
    if (count > 0) {
        // The tail after the position moves up by count, cut at the capacity.
        int tail = std::min(length - position, destination->capacity - position - count);
        if (tail > 0) {
            std::memmove(data + position + count, data + position, static_cast<size_t>(tail));
        }
        std::memcpy(data + position, from, static_cast<size_t>(count));
    }
    destination->length =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(length) + count, destination->capacity));
    Mem_Free(scratch);
}

void StrBuf_Assign(StrBuf* destination, const StrBuf* source) {
    StrBuf_AssignRange(destination, source, 0, source->length);
}

void StrBuf_AssignRange(StrBuf* destination, const StrBuf* source, int offset, int count) {
    if (source == destination) {
        // Keeping a range of oneself: cut the front and the back in place.
        offset = std::clamp(offset, 0, destination->length);
        count = std::clamp(count, 0, destination->length - offset);
        if (offset > 0 && count > 0) {
            std::memmove(destination->data, destination->data + offset, static_cast<size_t>(count));
        }
        destination->length = count;
        return;
    }
    destination->length = 0;
    StrBuf_InsertRange(destination, 0, count, source, offset);
}

void StrBuf_Append(StrBuf* destination, const StrBuf* source) {
    StrBuf_InsertRange(destination, destination->length, source->length, source, 0);
}

void StrBuf_AppendRange(StrBuf* destination, const StrBuf* source, int offset, int count) {
    StrBuf_InsertRange(destination, destination->length, count, source, offset);
}

void StrBuf_Split(StrBuf* source, int n, StrBuf* destination) {
    n = std::clamp(n, 0, source->length);
    StrBuf_AssignRange(destination, source, n, source->length - n);
    source->length = n;
}

// Removes count bytes at position; a count past the end is cut to the end.
void StrBuf_Delete(StrBuf* buffer, int position, int count) {
    if (position < 0 || position >= buffer->length || count <= 0) {
        return;
    }
    count = std::min(count, buffer->length - position);
    std::memmove(buffer->data + position, buffer->data + position + count,
                 static_cast<size_t>(buffer->length - position - count));
    buffer->length -= count;
}

void StrBuf_Truncate(StrBuf* buffer, int n) {
    if (n >= 0 && n < buffer->length) {
        buffer->length = n;
    }
}

int StrBuf_GetLength(const StrBuf* buffer) { return buffer->length; }

StrBuf* StrBuf_SetText(StrBuf* buffer, const char* text, int n) {
    n = std::max(n, 0);
    StrBuf_Reserve(buffer, n);
    int copied = std::min(n, buffer->capacity);
    if (copied > 0) {
        std::memmove(buffer->data, text, static_cast<size_t>(copied));
    }
    buffer->length = copied;
    return buffer;
}

int StrBuf_GetText(const StrBuf* buffer, char* out, int max) {
    int copied = std::min(max, buffer->length);
    if (copied <= 0) {
        return 0;
    }
    std::memcpy(out, buffer->data, static_cast<size_t>(copied));
    return copied;
}
