// KZFF: the tagged chunk container. A container holds chunks and nested
// containers, each with a four-character id, a length, an alignment and the
// offset of its next sibling, so that the data inside can be used in place
// once the whole file is in memory. All integers are 32-bit little-endian.
//
// Container header (20 bytes): id "KZFF", length (from the container's first
// byte to the end of its last child's data), alignment, next, form type.
// Chunk header (16 bytes): id, data length, data alignment, next.
//
// The in-place readers check every offset and length against the enclosing
// container, so they never read outside it; the outermost container is
// checked against the image size by KZFF_CheckImage (or KZFF_Parse).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byteorder.h"
#include "core/list.h"

constexpr uint32_t KZFF_FourCC(const char (&text)[5]) { return Byte_Load<uint32_t>(text, true); }

constexpr uint32_t KZFF_ID = KZFF_FourCC("KZFF");
constexpr size_t KZFF_CONTAINER_HEADER = 20;
constexpr size_t KZFF_CHUNK_HEADER = 16;
constexpr int KZFF_MAX_DEPTH = 64;  // nesting deeper than this is refused

// Writer tree node: a chunk, or a container (isContainer 1) with children.
struct KZFFNode {
    ListNode node;  // in its container's child list
    uint32_t id;
    uint32_t dataOffset;
    uint32_t headerOffset;
    uint32_t alignment;
    uint32_t nextOffset;
    uint32_t length;
    int32_t isContainer;
    const void* data;  // chunk data, owned by the caller
    uint32_t form;
    ListHeader children;
};

// In-place readers. A child pointer is a chunk or nested container header.
const uint8_t* Chunk_FirstChild(const void* container);
// The next sibling inside the container, or NULL after the last.
const uint8_t* Chunk_Next(const void* container, const void* chunk);
const uint8_t* Chunk_GetData(const void* container, const void* chunk);
int KZFF_GetError();
void KZFF_ClearError();
void KZFF_GetChunkInfo(const void* chunk, uint32_t* outLength, uint32_t* outAlignment);
uint32_t KZFF_GetId(const void* chunk);
uint32_t KZFF_GetForm(const void* container);
// 1 when the image begins with a container header whose length fits the image.
int KZFF_CheckImage(const void* image, size_t size);
// Reads a 32-bit little-endian word.
uint32_t KZFF_Read32(const void* at);

// Tree and writer.
KZFFNode* KZFF_CreateContainer(uint32_t form);
KZFFNode* KZFF_CreateChunk(uint32_t id);
void KZFF_SetChunkData(KZFFNode* node, const void* data, uint32_t length, uint32_t alignment);
void KZFF_AddChild(KZFFNode* container, KZFFNode* node);
void KZFF_RemoveChild(KZFFNode* node);
uint32_t KZFF_ComputeAlignment(KZFFNode* container);
uint64_t KZFF_Layout(KZFFNode* container, uint64_t start);
struct FileHandle;
uint64_t KZFF_WriteContainer(KZFFNode* container, uint64_t position, FileHandle* file);
uint64_t KZFF_WriteChunk(uint64_t position, KZFFNode* node, FileHandle* file);
int KZFF_WriteFile(KZFFNode* root, const char* path);
// Builds a tree over an image of size bytes (chunk data points into the image).
KZFFNode* KZFF_Parse(const void* image, size_t size);
void KZFF_Free(KZFFNode* tree);
[[noreturn]] void KZFF_Error();
