// Fuzz entry: MTP_LoadMesh. The input is the mesh file "LOCAL:models/fuzz.mef";
// a mesh that loads is read where its records point and freed again. A mesh
// that loads is written again through the mesh writer from what the loader
// made of it (its header fields and its chunks) and loaded again: the same
// header bit for bit, the same chunks and the same reads of its records;
// written again from the second load, the same bytes.
#include <bit>

#include "fuzz_models_support.h"
#include "core/file.h"
#include "core/kzff.h"
#include "render/meshwriter.h"
#include "fuzz_live.h"

namespace {

// The chunks after the header as the loader finds them: every direct child
// chunk but the first MESH chunk (the header), nested containers left out.
std::vector<MeshWriterChunk> FuzzMesh_Chunks(const Mesh* mesh) {
    std::vector<MeshWriterChunk> chunks;
    bool header = false;
    for (const uint8_t* child = Chunk_FirstChild(mesh->container); child != nullptr;
         child = Chunk_Next(mesh->container, child)) {
        MeshChunk chunk = Mesh_ChunkOf(mesh->container, child);
        uint32_t id = KZFF_GetId(child);
        if (id == KZFF_ID || (id == MESHCHUNK_MESH && !header)) {
            header = header || id == MESHCHUNK_MESH;
            continue;
        }
        chunks.push_back(MeshWriterChunk{id, chunk.data, chunk.data != nullptr ? chunk.length : 0});
    }
    return chunks;
}

bool FuzzMesh_SameHeader(const MeshHeader& a, const MeshHeader& b) {
    uint8_t x[MESH_HEADER_SIZE], y[MESH_HEADER_SIZE];
    MeshWriter_Header(&a, x);
    MeshWriter_Header(&b, y);
    return std::memcmp(x, y, sizeof(x)) == 0;
}

bool FuzzMesh_SameChunks(const std::vector<MeshWriterChunk>& a, const std::vector<MeshWriterChunk>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].id != b[i].id || a[i].length != b[i].length ||
            (a[i].length > 0 && std::memcmp(a[i].data, b[i].data, a[i].length) != 0)) {
            return false;
        }
    }
    return true;
}

/*
FuzzMesh_RoundTrip: the loaded mesh written to a RAM: file, registered as
"LOCAL:models/again.mef" and loaded again to the same header, chunks and
record reads; written again, the same bytes. Whatever the loader took fits
a mesh file, and the writer's file always loads.
*/
void FuzzMesh_RoundTrip(const Mesh* first, uint32_t firstSum) {
    const char* again = "RAM:FUZZ_AGAIN.MEF";
    const char* twice = "RAM:FUZZ_TWICE.MEF";
    std::vector<MeshWriterChunk> chunks = FuzzMesh_Chunks(first);
    if (!MeshWriter_Write(&first->header, chunks.data(), static_cast<uint32_t>(chunks.size()), again)) {
        __builtin_trap();
    }
    size_t onceSize = 0;
    void* once = File_Load(again, &onceSize);
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/again.mef", static_cast<const uint8_t*>(once), onceSize);
    Mesh* second = nullptr;
    try {
        second = MTP_LoadMesh("again");
    } catch (const fuzz::Fatal&) {
        __builtin_trap();
    }
    std::vector<MeshWriterChunk> rechunks = FuzzMesh_Chunks(second);
    if (!FuzzMesh_SameHeader(first->header, second->header) || !FuzzMesh_SameChunks(chunks, rechunks) ||
        fuzz::TouchMesh(second) != firstSum ||
        !MeshWriter_Write(&second->header, rechunks.data(), static_cast<uint32_t>(rechunks.size()), twice)) {
        __builtin_trap();
    }
    MTP_FreeMesh(second);
    Resource_Free("LOCAL:models/again.mef");
    size_t twiceSize = 0;
    void* other = File_Load(twice, &twiceSize);
    if (other == nullptr || onceSize != twiceSize || std::memcmp(once, other, onceSize) != 0) {
        __builtin_trap();
    }
    File_Free(once);
    File_Free(other);
    delete copy;
    File_Delete(again);
    File_Delete(twice);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/fuzz.mef", data, size);
    try {
        Mesh* mesh = MTP_LoadMesh("fuzz");
        uint32_t sum = fuzz::TouchMesh(mesh);
        FuzzMesh_RoundTrip(mesh, sum);
        MTP_FreeMesh(mesh);
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    delete copy;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
