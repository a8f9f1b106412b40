// KZFF chunk containers: in-place readers, the tree writer and the parser.
#include "core/kzff.h"

#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"

static int kzff_error;

uint32_t KZFF_Read32(const void* at) { return Byte_ReadU32LE(at); }

static bool KZFF_IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

static uint64_t KZFF_RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

static const uint8_t* KZFF_Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

int KZFF_GetError() { return kzff_error; }
void KZFF_ClearError() { kzff_error = 0; }

/*
KZFF_CheckChild: a child at offset inside the container must leave room for
its header, and a nested container must end inside its parent.
*/
static const uint8_t* KZFF_CheckChild(const uint8_t* container, uint64_t offset) {
    uint64_t length = KZFF_Read32(container + 4);
    if (offset + KZFF_CHUNK_HEADER > length) {
        kzff_error = 1;
        return nullptr;
    }
    const uint8_t* child = container + offset;
    if (KZFF_Read32(child) == KZFF_ID) {
        if (offset + KZFF_CONTAINER_HEADER > length || offset + KZFF_Read32(child + 4) > length ||
            KZFF_Read32(child + 4) < KZFF_CONTAINER_HEADER) {
            kzff_error = 1;
            return nullptr;
        }
    }
    return child;
}

const uint8_t* Chunk_FirstChild(const void* container) {
    if (container == nullptr) {
        return nullptr;
    }
    const uint8_t* c = KZFF_Bytes(container);
    uint32_t length = KZFF_Read32(c + 4);
    if (length == 0) {
        return nullptr;
    }
    uint32_t alignment = KZFF_Read32(c + 8);
    if (!KZFF_IsPowerOfTwo(alignment)) {
        kzff_error = 1;
        return nullptr;
    }
    uint64_t first = KZFF_RoundUp(KZFF_CONTAINER_HEADER, alignment);
    if (first >= length) {
        return nullptr;
    }
    return KZFF_CheckChild(c, first);
}

/*
Chunk_Next: the sibling at chunk + next. A next that points backwards, at the
chunk itself or past the container sets the error flag: a walk always ends.
*/
const uint8_t* Chunk_Next(const void* container, const void* chunk) {
    if (container == nullptr || chunk == nullptr) {
        return nullptr;
    }
    const uint8_t* c = KZFF_Bytes(container);
    const uint8_t* h = KZFF_Bytes(chunk);
    uint32_t next = KZFF_Read32(h + 12);
    if (next == 0) {
        return nullptr;
    }
    if (h < c) {
        kzff_error = 1;
        return nullptr;
    }
    uint64_t offset = static_cast<uint64_t>(h - c);
    if (next < KZFF_CHUNK_HEADER) {
        kzff_error = 1;
        return nullptr;
    }
    return KZFF_CheckChild(c, offset + next);
}

const uint8_t* Chunk_GetData(const void* container, const void* chunk) {
    if (container == nullptr || chunk == nullptr) {
        return nullptr;
    }
    const uint8_t* c = KZFF_Bytes(container);
    const uint8_t* h = KZFF_Bytes(chunk);
    uint32_t containerLength = KZFF_Read32(c + 4);
    uint32_t containerAlignment = KZFF_Read32(c + 8);
    if (!KZFF_IsPowerOfTwo(containerAlignment) || h < c ||
        static_cast<uint64_t>(h - c) + KZFF_CHUNK_HEADER > containerLength) {
        kzff_error = 1;
        return nullptr;
    }
    uint32_t length = KZFF_Read32(h + 4);
    uint32_t alignment = KZFF_Read32(h + 8);
    if (!KZFF_IsPowerOfTwo(alignment) || alignment > containerAlignment) {
        kzff_error = 1;
        return nullptr;
    }
    if (length == 0) {
        return nullptr;
    }
    uint64_t dataOffset = KZFF_RoundUp(static_cast<uint64_t>(h - c) + KZFF_CHUNK_HEADER, alignment);
    // Data that runs past the container would be read outside the image.
    if (dataOffset + length > containerLength) {
        kzff_error = 1;
        return nullptr;
    }
    return c + dataOffset;
}

void KZFF_GetChunkInfo(const void* chunk, uint32_t* outLength, uint32_t* outAlignment) {
    const uint8_t* h = KZFF_Bytes(chunk);
    if (outLength != nullptr) {
        *outLength = h != nullptr ? KZFF_Read32(h + 4) : 0;
    }
    if (outAlignment != nullptr) {
        *outAlignment = h != nullptr ? KZFF_Read32(h + 8) : 0;
    }
}

uint32_t KZFF_GetId(const void* chunk) { return chunk != nullptr ? KZFF_Read32(chunk) : 0; }

uint32_t KZFF_GetForm(const void* container) {
    return container != nullptr ? KZFF_Read32(KZFF_Bytes(container) + 16) : 0;
}

int KZFF_CheckImage(const void* image, size_t size) {
    if (image == nullptr || size < KZFF_CONTAINER_HEADER || KZFF_Read32(image) != KZFF_ID) {
        return 0;
    }
    uint32_t length = KZFF_Read32(KZFF_Bytes(image) + 4);
    return length >= KZFF_CONTAINER_HEADER && length <= size ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Tree

static KZFFNode* KZFF_NewNode(uint32_t id, int isContainer) {
    KZFFNode* node = static_cast<KZFFNode*>(Mem_Alloc(alignof(KZFFNode), sizeof(KZFFNode)));
    std::memset(node, 0, sizeof(KZFFNode));
    node->id = id;
    node->isContainer = isContainer;
    List_Init(&node->children);
    return node;
}

KZFFNode* KZFF_CreateContainer(uint32_t form) {
    KZFFNode* node = KZFF_NewNode(KZFF_ID, 1);
    node->form = form;
    node->alignment = 4;
    return node;
}

KZFFNode* KZFF_CreateChunk(uint32_t id) { return KZFF_NewNode(id, 0); }

void KZFF_SetChunkData(KZFFNode* node, const void* data, uint32_t length, uint32_t alignment) {
    node->data = data;
    node->length = length;
    node->alignment = alignment;
}

void KZFF_AddChild(KZFFNode* container, KZFFNode* node) { List_AddTail(&node->node, &container->children); }

void KZFF_RemoveChild(KZFFNode* node) {
    if (node->node.ptNext != nullptr) {
        List_Remove(&node->node);
    }
}

// The largest power of two a 32-bit alignment word can hold.
static constexpr uint32_t KZFF_ALIGNMENT_CAP = 0x80000000u;

/*
KZFF_ComputeAlignment: the largest alignment of anything inside, at least 4.
A chunk alignment below 4 is raised to 4, one that is not a power of two to
the next power of two (the readers would refuse it). Above 2^31 there is no
next power of two in 32 bits (the round-up would wrap to 0 and never end):
such an alignment is capped at 2^31, which no file of the format can lay out,
so KZFF_WriteFile refuses the tree.
*/
uint32_t KZFF_ComputeAlignment(KZFFNode* container) {
    uint32_t alignment = 4;
    LIST_FOREACH(link, &container->children) {
        KZFFNode* child = reinterpret_cast<KZFFNode*>(link);
        uint32_t childAlignment;
        if (child->isContainer) {
            childAlignment = KZFF_ComputeAlignment(child);
        } else {
            if (child->alignment < 4) {
                child->alignment = 4;
            }
            if (child->alignment > KZFF_ALIGNMENT_CAP) {
                child->alignment = KZFF_ALIGNMENT_CAP;
            }
            while (!KZFF_IsPowerOfTwo(child->alignment)) {
                child->alignment = (child->alignment | (child->alignment - 1)) + 1;
            }
            childAlignment = child->alignment;
        }
        if (childAlignment > alignment) {
            alignment = childAlignment;
        }
    }
    container->alignment = alignment;
    return alignment;
}

uint64_t KZFF_Layout(KZFFNode* container, uint64_t start) {
    container->headerOffset = static_cast<uint32_t>(start);
    uint64_t position = KZFF_RoundUp(start + KZFF_CONTAINER_HEADER, container->alignment);
    KZFFNode* previous = nullptr;
    LIST_FOREACH(link, &container->children) {
        KZFFNode* child = reinterpret_cast<KZFFNode*>(link);
        position = KZFF_RoundUp(position, 4);
        child->nextOffset = 0;
        if (child->isContainer) {
            position = KZFF_Layout(child, KZFF_RoundUp(position, child->alignment));
        } else {
            // The end is kept in 64 bits: a data offset past 4 GiB must make
            // the layout too long for the format, not wrap to a small one.
            uint64_t dataOffset = KZFF_RoundUp(position + KZFF_CHUNK_HEADER, child->alignment);
            child->headerOffset = static_cast<uint32_t>(position);
            child->dataOffset = static_cast<uint32_t>(dataOffset);
            position = dataOffset + static_cast<uint64_t>(child->length);
        }
        if (previous != nullptr) {
            previous->nextOffset = child->headerOffset - previous->headerOffset;
        }
        previous = child;
    }
    container->length = static_cast<uint32_t>(position - start);
    return position;
}

static uint64_t KZFF_PadTo(uint64_t position, uint64_t target, FileHandle* file) {
    static const uint8_t zeros[64] = {};
    while (position < target) {
        size_t n = static_cast<size_t>(target - position < sizeof(zeros) ? target - position : sizeof(zeros));
        File_Write(file, zeros, n);
        position += n;
    }
    return position;
}

uint64_t KZFF_WriteChunk(uint64_t position, KZFFNode* node, FileHandle* file) {
    position = KZFF_PadTo(position, node->headerOffset, file);
    uint8_t header[KZFF_CHUNK_HEADER];
    Byte_WriteU32LE(header, node->id);
    Byte_WriteU32LE(header + 4, node->length);
    Byte_WriteU32LE(header + 8, node->alignment);
    Byte_WriteU32LE(header + 12, node->nextOffset);
    File_Write(file, header, sizeof(header));
    position += sizeof(header);
    if (node->length != 0) {
        position = KZFF_PadTo(position, node->dataOffset, file);
        File_Write(file, node->data, node->length);
        position += node->length;
    }
    return position;
}

uint64_t KZFF_WriteContainer(KZFFNode* container, uint64_t position, FileHandle* file) {
    position = KZFF_PadTo(position, container->headerOffset, file);
    uint8_t header[KZFF_CONTAINER_HEADER];
    Byte_WriteU32LE(header, KZFF_ID);
    Byte_WriteU32LE(header + 4, container->length);
    Byte_WriteU32LE(header + 8, container->alignment);
    Byte_WriteU32LE(header + 12, container->nextOffset);
    Byte_WriteU32LE(header + 16, container->form);
    File_Write(file, header, sizeof(header));
    position += sizeof(header);
    LIST_FOREACH(link, &container->children) {
        KZFFNode* child = reinterpret_cast<KZFFNode*>(link);
        position = child->isContainer ? KZFF_WriteContainer(child, position, file)
                                      : KZFF_WriteChunk(position, child, file);
    }
    return position;
}

/*
KZFF_WriteFile: alignments, layout from offset 0, then the tree. A tree whose
layout does not fit the format's 32-bit lengths is refused (0). An empty
chunk at the very end still counts its padding in the lengths, so the file
is padded with zeros to the length its header states. The file is replaced
only when all of it was written (File_OpenReplacement): a failed write or
close gives 0 and leaves the previous file whole.
*/
int KZFF_WriteFile(KZFFNode* root, const char* path) {
    root->nextOffset = 0;
    KZFF_ComputeAlignment(root);
    uint64_t end = KZFF_Layout(root, 0);
    if (end > 0xFFFFFFFFull) {
        return 0;
    }
    FileHandle* file = File_OpenReplacement(path);
    if (file == nullptr) {
        return 0;
    }
    // A failed write is remembered by the handle, and the close below reports it.
    uint64_t position = KZFF_WriteContainer(root, 0, file);
    KZFF_PadTo(position, end, file);
    return File_CloseReplacement(file, path, 1);
}

void KZFF_Error() { PC_Fatal("Error in KZF file."); }

static KZFFNode* KZFF_ParseContainer(const uint8_t* container, int depth) {
    if (depth > KZFF_MAX_DEPTH) {
        KZFF_Error();
    }
    KZFFNode* node = KZFF_CreateContainer(KZFF_GetForm(container));
    node->alignment = KZFF_Read32(container + 8);
    node->length = KZFF_Read32(container + 4);
    const uint8_t* child = Chunk_FirstChild(container);
    if (kzff_error) {
        KZFF_Error();
    }
    while (child != nullptr) {
        if (KZFF_GetId(child) == KZFF_ID) {
            KZFF_AddChild(node, KZFF_ParseContainer(child, depth + 1));
        } else {
            KZFFNode* chunk = KZFF_CreateChunk(KZFF_GetId(child));
            uint32_t length, alignment;
            KZFF_GetChunkInfo(child, &length, &alignment);
            chunk->data = Chunk_GetData(container, child);
            if (kzff_error) {
                KZFF_Error();
            }
            chunk->length = length;
            chunk->alignment = alignment;
            KZFF_AddChild(node, chunk);
        }
        child = Chunk_Next(container, child);
        if (kzff_error) {
            KZFF_Error();
        }
    }
    return node;
}

/*
KZFF_Parse: NULL when the image does not begin with "KZFF"; any failed check
(including one left set by an earlier read) is "Error in KZF file.".
*/
KZFFNode* KZFF_Parse(const void* image, size_t size) {
    if (image == nullptr || size < 4 || KZFF_Read32(image) != KZFF_ID) {
        return nullptr;
    }
    if (!KZFF_CheckImage(image, size)) {
        KZFF_Error();
    }
    return KZFF_ParseContainer(KZFF_Bytes(image), 0);
}

void KZFF_Free(KZFFNode* tree) {
    if (tree == nullptr) {
        return;
    }
    ListNode* link;
    while ((link = List_RemHead(&tree->children)) != nullptr) {
        KZFF_Free(reinterpret_cast<KZFFNode*>(link));
    }
    Mem_Free(tree);
}
