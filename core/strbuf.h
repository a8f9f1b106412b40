// String buffers: a growable character buffer that the consoles and text
// windows edit by position. The bytes carry no terminating zero.
#pragma once

#include <cstdint>

// A growable buffer never grows past this many bytes: a position or count
// from a runaway cursor cannot ask for gigabytes, and every sum of a
// position and a count stays within int.
constexpr int STRBUF_MAX_CAPACITY = 16 * 1024 * 1024;

struct StrBuf {
    int32_t growStep;  // 64 for a growable buffer, 0 for one that never reallocates
    int32_t capacity;  // bytes
    char* data;
    char* owned;       // the same block when the buffer allocated it, else NULL
    int32_t length;    // bytes
};

StrBuf* StrBuf_Create();
// A buffer that never reallocates, over a caller's storage of capacity bytes.
void StrBuf_InitFixed(StrBuf* buffer, char* storage, int capacity);
void StrBuf_Destroy(StrBuf* buffer);
void StrBuf_Free(StrBuf* buffer);
void StrBuf_Reserve(StrBuf* buffer, int n);
void StrBuf_InsertRange(StrBuf* destination, int position, int count, const StrBuf* source, int offset);
void StrBuf_Assign(StrBuf* destination, const StrBuf* source);
void StrBuf_AssignRange(StrBuf* destination, const StrBuf* source, int offset, int count);
void StrBuf_Append(StrBuf* destination, const StrBuf* source);
void StrBuf_AppendRange(StrBuf* destination, const StrBuf* source, int offset, int count);
void StrBuf_Split(StrBuf* source, int n, StrBuf* destination);
void StrBuf_Delete(StrBuf* buffer, int position, int count);
void StrBuf_Truncate(StrBuf* buffer, int n);
int StrBuf_GetLength(const StrBuf* buffer);
StrBuf* StrBuf_SetText(StrBuf* buffer, const char* text, int n);
// Copies up to max bytes (no more than the length) and returns the number copied; adds no zero.
int StrBuf_GetText(const StrBuf* buffer, char* out, int max);
