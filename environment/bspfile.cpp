// The BSP file: a KZFF container of form "BSPC" with the header, node and
// vertex chunks. The reader checks every count, size and index before the
// tree takes anything, so a damaged file is refused whole.
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "environment/bsptree.h"

namespace {

// Converts a BSP tree between its arrays in memory and a little-endian chunk image.
// BspTree_ReadFile fetches the bytes through the resource system and passes them to
// BspTree_ReadImage, which checks and decodes them into new arrays, hands these to the tree and
// makes it current. BspTree_WriteFile produces the same three chunks in the order the reader takes
// them. Reading gives 1 for a tree taken over, 0 for something that is no BSP file and -1 for a
// refused one.
constexpr uint32_t BSPFILE_FORM = KZFF_FourCC("BSPC");
constexpr uint32_t BSPFILE_HEADER = KZFF_FourCC("BSPH");
constexpr uint32_t BSPFILE_NODES = KZFF_FourCC("BSPN");
constexpr uint32_t BSPFILE_VERTICES = KZFF_FourCC("BSPV");

struct BspChunk {
    const uint8_t* data;
    uint32_t size;
};

// The record is packed: two child numbers of three bytes each at 0, three corner numbers of three
// bytes each at 6, the flags at 15 and the normal's floats at 16, 20 and 24, 28 bytes in all.
// Fields are copied one by one, so the layout of BspNode in memory need not match the file.
void BspFile_DecodeNode(const uint8_t* at, BspNode* node) {
    std::memcpy(node->child, at, 6);
    std::memcpy(node->corner, at + 6, 9);
    node->flags = at[15];
    for (int k = 0; k < 3; k++) node->normal[k] = Byte_ReadF32LE(at + 16 + 4 * k);
}

// Mirrors BspFile_DecodeNode offset for offset; a change to one layout has to be made in both.
void BspFile_EncodeNode(const BspNode& node, uint8_t* at) {
    std::memcpy(at, node.child, 6);
    std::memcpy(at + 6, node.corner, 9);
    at[15] = node.flags;
    for (int k = 0; k < 3; k++) Byte_WriteF32LE(at + 16 + 4 * k, node.normal[k]);
}

/*
BspFile_CheckNodes: every child and corner of the nodes past node 0 lies
within the counts, and no node is reached twice from the root (which also
rules out cycles), so the trace's walk stays a walk down a tree.
*/
const char* BspFile_CheckNodes(const BspNode* nodes, int32_t nodeCount, int32_t vertexCount) {
    // Node 0 is skipped because child number 0 means "no child"; the tree's root is node 1.
    for (int32_t i = 1; i < nodeCount; i++) {
        for (int side = 0; side < 2; side++) {
            if (BspNode_Child(nodes[i], side) >= uint32_t(nodeCount)) return "child number out of range";
        }
        for (int k = 0; k < 3; k++) {
            if (BspNode_Corner(nodes[i], k) >= uint32_t(vertexCount)) return "vertex index out of range";
        }
    }
    // Without a node 1 there is no root to walk from, and seen[1] below would lie outside the
    // array.
    if (nodeCount < 2) {
        return nullptr;
    }
    // An explicit stack keeps a very deep tree from exhausting the call stack. Nodes are marked
    // when pushed, so each enters at most once. If node 1 has children 2 and 3 and node 2 also
    // names 3, then 3 is already marked when 2 is taken off, and the file is refused. Nodes that
    // the root does not reach are accepted.
    std::vector<uint8_t> seen(size_t(nodeCount), 0);
    std::vector<uint32_t> stack{1};
    seen[1] = 1;
    while (!stack.empty()) {
        uint32_t node = stack.back();
        stack.pop_back();
        for (int side = 0; side < 2; side++) {
            uint32_t child = BspNode_Child(nodes[node], side);
            if (child == 0) continue;
            if (seen[child]) return "a node is reached twice";
            seen[child] = 1;
            stack.push_back(child);
        }
    }
    return nullptr;
}

int BspFile_Refuse(const char* name, const char* why, const char** reason) {
    PC_Warning("BSP file %s refused: %s", name, why);
    if (reason != nullptr) *reason = why;
    return -1;
}

}  // namespace

/*
BspTree_ReadImage: a container of another form is not a BSP file and is
left alone without a word; a "BSPC" container whose first three chunks do
not hold what the header announces is refused with a warning.
*/
int BspTree_ReadImage(BspTree* tree, const void* image, size_t size, const char* name, const char** reason) {
    // The size is tested before the identifier is read, so a tiny image is not read past its end.
    if (image == nullptr || size < KZFF_CONTAINER_HEADER || KZFF_Read32(image) != KZFF_ID) {
        if (reason != nullptr) *reason = "not a container file";
        return 0;
    }
    if (KZFF_GetForm(image) != BSPFILE_FORM) {
        if (reason != nullptr) *reason = "a container of another form than BSPC";
        return 0;
    }
    if (!KZFF_CheckImage(image, size)) {
        return BspFile_Refuse(name, "container longer than the file", reason);
    }
    // The container error is state that outlives a call: it is cleared here so that an older error
    // is not blamed on this image, and again on the ways out so that none is left for the next
    // user.
    KZFF_ClearError();
    BspChunk chunks[3] = {};
    const uint8_t* child = Chunk_FirstChild(image);
    for (int i = 0; i < 3; i++) {
        if (child == nullptr || KZFF_GetError()) {
            KZFF_ClearError();
            return BspFile_Refuse(name, "fewer than three chunks", reason);
        }
        chunks[i].data = Chunk_GetData(image, child);
        KZFF_GetChunkInfo(child, &chunks[i].size, nullptr);
        // A chunk without data is accepted when its size is 0, as a tree with no nodes or vertices
        // has; an empty header still fails the size test below.
        if (KZFF_GetError() || (chunks[i].data == nullptr && chunks[i].size != 0)) {
            KZFF_ClearError();
            return BspFile_Refuse(name, "a chunk outside the container", reason);
        }
        child = Chunk_Next(image, child);
    }
    KZFF_ClearError();
    const BspChunk& header = chunks[0];
    const BspChunk& nodeChunk = chunks[1];
    const BspChunk& vertexChunk = chunks[2];
    // This has to precede the reads below, the last of which takes eight bytes at offset 24 and so
    // ends at byte 32.
    if (header.size != BSPTREE_HEADER_SIZE) {
        return BspFile_Refuse(name, "header chunk not 32 bytes", reason);
    }
    int32_t nodeCount = int32_t(Byte_ReadU32LE(header.data));
    int32_t vertexCount = int32_t(Byte_ReadU32LE(header.data + 4));
    Vec3d origin{Byte_ReadF64LE(header.data + 8), Byte_ReadF64LE(header.data + 16), Byte_ReadF64LE(header.data + 24)};
    // Counts of 2^31 and above turn negative in the conversion and are caught here. The + 1 is
    // there because numbers run from 0 to BSPTREE_MAX_INDEX, one more record than the highest
    // number.
    if (nodeCount < 0 || vertexCount < 0 || uint32_t(nodeCount) > BSPTREE_MAX_INDEX + 1u ||
        uint32_t(vertexCount) > BSPTREE_MAX_INDEX + 1u) {
        return BspFile_Refuse(name, "count out of range", reason);
    }
    if (nodeChunk.size % BSPTREE_NODE_SIZE != 0 || vertexChunk.size % BSPTREE_VERTEX_SIZE != 0) {
        return BspFile_Refuse(name, "chunk size not a multiple of its records", reason);
    }
    // The products are formed in 64 bits so that they cannot wrap and pass. Chunks may hold more
    // records than the header counts; the surplus is ignored.
    if (uint64_t(nodeCount) * BSPTREE_NODE_SIZE > nodeChunk.size ||
        uint64_t(vertexCount) * BSPTREE_VERTEX_SIZE > vertexChunk.size) {
        return BspFile_Refuse(name, "counts beyond their chunks", reason);
    }
    BspNode* nodes = nullptr;
    if (nodeCount > 0) {
        nodes = static_cast<BspNode*>(Mem_Alloc(alignof(BspNode), sizeof(BspNode) * size_t(nodeCount)));
        for (int32_t i = 0; i < nodeCount; i++) {
            BspFile_DecodeNode(nodeChunk.data + size_t(i) * BSPTREE_NODE_SIZE, &nodes[i]);
        }
    }
    // The node array still belongs to this function, so a refusal frees it. Vertices are allocated
    // only afterwards, which leaves a single array to release here, and the tree has not been
    // touched yet.
    if (const char* why = BspFile_CheckNodes(nodes, nodeCount, vertexCount)) {
        Mem_Free(nodes);
        return BspFile_Refuse(name, why, reason);
    }
    BspVertex* vertices = nullptr;
    if (vertexCount > 0) {
        vertices = static_cast<BspVertex*>(Mem_Alloc(alignof(BspVertex), sizeof(BspVertex) * size_t(vertexCount)));
        for (int32_t i = 0; i < vertexCount; i++) {
            const uint8_t* at = vertexChunk.data + size_t(i) * BSPTREE_VERTEX_SIZE;
            vertices[i] = {Byte_ReadF32LE(at), Byte_ReadF32LE(at + 4), Byte_ReadF32LE(at + 8)};
        }
    }
    // Each count is passed twice, as the number in use and as the capacity, since the arrays were
    // allocated to the exact size.
    BspTree_Adopt(tree, nodes, nodeCount, nodeCount, vertices, vertexCount, vertexCount, origin);
    BspTree_SetCurrent(tree);
    return 1;
}

/*
BspTree_ReadFile: a name that is no file leaves the tree as it was; a file
this call loaded is released once the tree holds its copy.
*/
int BspTree_ReadFile(BspTree* tree, const char* name, const char** reason) {
    ResourceNode* node = nullptr;
    // Looked up before loading, because afterwards the name could no longer tell whether the
    // resource was there already. One that was stays loaded for its other users.
    bool known = Resource_Find(name, &node) != 0;
    if (!known && !File_Exists(name)) {
        if (reason != nullptr) *reason = "no such file";
        return 0;
    }
    size_t size = 0;
    const void* image = Resource_Load(name, &size);
    int result = BspTree_ReadImage(tree, image, size, name, reason);
    if (!known) {
        Resource_FreeByData(image);
    }
    return result;
}

int BspTree_WriteFile(const BspTree* tree, const char* fileName) {
    std::vector<uint8_t> header(BSPTREE_HEADER_SIZE);
    Byte_WriteU32LE(header.data(), uint32_t(tree->nodeCount));
    Byte_WriteU32LE(header.data() + 4, uint32_t(tree->vertexCount));
    Byte_WriteF64LE(header.data() + 8, tree->origin.x);
    Byte_WriteF64LE(header.data() + 16, tree->origin.y);
    Byte_WriteF64LE(header.data() + 24, tree->origin.z);
    std::vector<uint8_t> nodes(size_t(tree->nodeCount) * BSPTREE_NODE_SIZE);
    for (int32_t i = 0; i < tree->nodeCount; i++) {
        BspFile_EncodeNode(tree->nodes[i], nodes.data() + size_t(i) * BSPTREE_NODE_SIZE);
    }
    std::vector<uint8_t> vertices(size_t(tree->vertexCount) * BSPTREE_VERTEX_SIZE);
    for (int32_t i = 0; i < tree->vertexCount; i++) {
        uint8_t* at = vertices.data() + size_t(i) * BSPTREE_VERTEX_SIZE;
        Byte_WriteF32LE(at, tree->vertices[i].x);
        Byte_WriteF32LE(at + 4, tree->vertices[i].y);
        Byte_WriteF32LE(at + 8, tree->vertices[i].z);
    }
    KZFFNode* root = KZFF_CreateContainer(BSPFILE_FORM);
    // The order matters: the reader takes header, nodes and vertices by position, not by
    // identifier.
    const std::pair<uint32_t, const std::vector<uint8_t>*> chunks[] = {
        {BSPFILE_HEADER, &header}, {BSPFILE_NODES, &nodes}, {BSPFILE_VERTICES, &vertices}};
    for (const auto& [id, bytes] : chunks) {
        KZFFNode* chunk = KZFF_CreateChunk(id);
        // An empty array is written as a null pointer with size 0, the form the reader accepts for
        // a chunk without records.
        KZFF_SetChunkData(chunk, bytes->empty() ? nullptr : bytes->data(), uint32_t(bytes->size()), 0);
        KZFF_AddChild(root, chunk);
    }
    int ok = KZFF_WriteFile(root, fileName);
    KZFF_Free(root);
    return ok;
}
