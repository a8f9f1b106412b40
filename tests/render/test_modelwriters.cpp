// The model-file writers: a loaded mesh and a shadow volume written again
// from their header and chunks and loaded to the same records; animations
// written and loaded back with their fields, records and skeleton (and
// what the writer refuses); packages written and loaded with their lists,
// models, meshes and slot textures (and a model name too long refused).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/kzff.h"
#include "core/resource.h"
#include "model_test.h"
#include "render/anim.h"
#include "render/animwriter.h"
#include "render/meshwriter.h"
#include "render/mtpwriter.h"

namespace {

// The direct child chunks of a container but the first MESH chunk.
std::vector<MeshWriterChunk> ModelWriters_Chunks(const uint8_t* container) {
    std::vector<MeshWriterChunk> chunks;
    bool header = false;
    for (const uint8_t* child = Chunk_FirstChild(container); child != nullptr; child = Chunk_Next(container, child)) {
        MeshChunk chunk = Mesh_ChunkOf(container, child);
        // Only the first MESH chunk is skipped, because MeshWriter_Write takes the header as a
        // separate argument. A second chunk with that id would stay in the list, in file order.
        if (KZFF_GetId(child) == MESHCHUNK_MESH && !header) {
            header = true;
            continue;
        }
        // A chunk without data goes in with length 0, so its pointer and length always agree.
        chunks.push_back(MeshWriterChunk{KZFF_GetId(child), chunk.data, chunk.data != nullptr ? chunk.length : 0});
    }
    return chunks;
}

// The bytes of a written file, registered as a loaded mesh file under the name.
void ModelWriters_Register(tv::PackageFiles* files, const char* written, const std::string& name) {
    size_t size = 0;
    void* data = File_Load(written, &size);
    ASSERT_NE(data, nullptr);
    // The string takes its own copy of the bytes, so the loaded buffer can be freed right after.
    files->Mesh(name, std::string(static_cast<const char*>(data), size));
    File_Free(data);
}

TEST_F(ModelTest, MeshWriterWritesALoadedMeshBackToTheSameHeaderAndChunks) {
    tv::MeshLayout layout;
    layout.kind = MESH_KIND_SKINNED;
    // Child counts per bone: 2 + 1 + 0 + 0 = 3, so every bone but the root is counted as a child
    // once.
    layout.hierarchy = {2, 1, 0, 0};
    layout.vertexBones = {0, 1, 2, 3};
    layout.boneNames = true;
    const std::string image = tv::MeshImage(layout);
    files.Mesh("source", image);
    Mesh* first = MTP_LoadMesh("source");

    // The header laid out by the writer is the file's own MESH chunk.
    MeshChunk original = Mesh_FindChunk(first->container, MESHCHUNK_MESH);
    uint8_t header[MESH_HEADER_SIZE];
    MeshWriter_Header(&first->header, header);
    EXPECT_EQ(std::memcmp(header, original.data, MESH_HEADER_SIZE), 0);

    std::vector<MeshWriterChunk> chunks = ModelWriters_Chunks(first->container);
    // The header goes in separately from the chunks, which is why ModelWriters_Chunks leaves the
    // MESH chunk out.
    ASSERT_EQ(MeshWriter_Write(&first->header, chunks.data(), static_cast<uint32_t>(chunks.size()), "RAM:out.mef"), 1);
    ModelWriters_Register(&files, "RAM:out.mef", "again");
    Mesh* second = MTP_LoadMesh("again");
    EXPECT_EQ(second->header.kind, MESH_KIND_SKINNED);
    EXPECT_EQ(second->header.boneCount, 4);
    EXPECT_EQ(second->header.triangleCount, 2);
    // Pointers are compared here, not contents, while the first mesh is still loaded and holds its
    // skeleton.
    EXPECT_EQ(second->slots.skeleton, first->slots.skeleton);  // the same hierarchy, the same cached skeleton
    for (int32_t v = 0; v < 4; v++) {
        EXPECT_EQ(Mesh_GetVertexBone(second, v), v);
    }
    std::vector<MeshWriterChunk> again = ModelWriters_Chunks(second->container);
    // The loop below indexes both lists by the same i, so a different count has to end the test
    // here.
    ASSERT_EQ(again.size(), chunks.size());
    for (size_t i = 0; i < chunks.size(); i++) {
        EXPECT_EQ(again[i].id, chunks[i].id);
        // The lengths must agree before memcmp, which reads chunks[i].length bytes from both
        // sides.
        ASSERT_EQ(again[i].length, chunks[i].length);
        EXPECT_EQ(std::memcmp(again[i].data, chunks[i].data, chunks[i].length), 0);
    }
    // The chunk lists hold pointers, not copies, so both meshes stay loaded until the comparison
    // is over.
    MTP_FreeMesh(second);
    MTP_FreeMesh(first);
    File_Delete("RAM:out.mef");
}

TEST_F(ModelTest, MeshWriterWritesShadowVolumesWithoutAHeader) {
    // One section: a triangle's two sides, closed, with its three edges.
    files.Mesh("shadow", tv::ShadowImage({{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 7}}, 3, 3,
                                         {{{0, 1}}, {{1, 2}}, {{2, 0}}}));
    ShadowVolumeMesh* first = MTP_LoadShadowVolume("shadow");
    std::vector<MeshWriterChunk> chunks = ModelWriters_Chunks(first->image);
    // A null header is how a shadow volume is written: its chunks are the whole content.
    ASSERT_EQ(MeshWriter_Write(nullptr, chunks.data(), static_cast<uint32_t>(chunks.size()), "RAM:out.mef"), 1);
    ModelWriters_Register(&files, "RAM:out.mef", "shadowagain");
    ShadowVolumeMesh* second = MTP_LoadShadowVolume("shadowagain");
    // sections[0] is read next, so a wrong section count must stop the test first.
    ASSERT_EQ(second->sectionCount, 1);
    EXPECT_EQ(second->sections[0].faceCount, 2);
    EXPECT_EQ(second->sections[0].vertexCount, 3);
    MTP_FreeShadowVolume(second);
    MTP_FreeShadowVolume(first);
    File_Delete("RAM:out.mef");
}

TEST_F(ModelTest, AnimWriterAnimationsLoadWithTheirFieldsRecordsAndSkeleton) {
    const uint8_t hierarchy[4] = {2, 1, 0, 0};
    // The hierarchy is registered before the load, so that the loaded animation can be checked to
    // share this very skeleton pointer. The matching release is at the end of the test.
    const uint8_t* skeleton = ModelRes_Add(nullptr, hierarchy, nullptr);
    // A root-offset key (6 words, linked to the end record at word 6) and the end record (2 words).
    std::vector<uint8_t> events(32, 0);
    events[0] = 3;
    // Record sizes and links count words of 4 bytes: 6 words are 24 bytes, so the end record
    // starts at byte 24. Its own 2 words end at byte 32, the size of the buffer.
    Byte_WriteU16LE(&events[2], 6);
    Byte_WriteU32LE(&events[8], 6);
    events[24] = 255;
    Byte_WriteU16LE(&events[26], 2);
    std::vector<uint8_t> attachment(ANIM_ATTACHMENT_SIZE, 0x11);
    // The attachment's link uses the same unit and also names word 6, so it must resolve to the
    // end record at events + 24.
    Byte_WriteU32LE(&attachment[ANIM_ATTACHMENT_LINK], 6);
    std::vector<uint8_t> offsets(48);
    // Each byte differs from its neighbours, so offsets written back shifted or in another order
    // would fail the comparison. The 48 bytes are 12 for each of the four bones.
    for (size_t i = 0; i < offsets.size(); i++) offsets[i] = static_cast<uint8_t>(i);
    AnimWriterAnim anim{"walk", 1, 900, 4, hierarchy, 4, offsets.data(), events.data(), 32, 2, attachment.data(), 1};
    ASSERT_EQ(AnimWriter_Write(&anim, "RAM:walk.iff"), 1);

    AnimRecord* loaded = Anim_Load("RAM:walk.iff");
    EXPECT_STREQ(loaded->name, "walk");
    // The loop flag, the length and the bone count lie as little-endian words at bytes 8, 12 and
    // 16 of the loaded header.
    EXPECT_EQ(Byte_ReadU32LE(loaded->header + 8), 1u);
    EXPECT_EQ(Byte_ReadU32LE(loaded->header + 12), 900u);
    EXPECT_EQ(Byte_ReadU32LE(loaded->header + 16), 4u);
    EXPECT_EQ(loaded->eventCount, 2);
    EXPECT_EQ(loaded->hierarchy, skeleton);
    EXPECT_EQ(ModelRes_FindAnim(skeleton, "walk"), loaded);
    EXPECT_EQ(Anim_GetEventLink(loaded, loaded->events), loaded->events + 24);
    EXPECT_EQ(Anim_GetAttachmentLink(loaded, loaded->attachments), loaded->events + 24);

    AnimWriterAnim read;
    // The way back: AnimWriter_Of fills a writer description from the loaded record, and each
    // field must equal what was given to AnimWriter_Write.
    ASSERT_EQ(AnimWriter_Of(loaded, &read), 1);
    EXPECT_STREQ(read.name, "walk");
    EXPECT_EQ(read.loop, 1);
    EXPECT_EQ(read.length, 900);
    EXPECT_EQ(read.bones, 4);
    ASSERT_EQ(read.boneCount, 4u);
    EXPECT_EQ(std::memcmp(read.children, hierarchy, 4), 0);
    ASSERT_NE(read.offsets, nullptr);
    EXPECT_EQ(std::memcmp(read.offsets, offsets.data(), offsets.size()), 0);
    ASSERT_EQ(read.eventsSize, 32u);
    EXPECT_EQ(std::memcmp(read.events, events.data(), 32), 0);
    ASSERT_EQ(read.attachmentCount, 1u);
    EXPECT_EQ(std::memcmp(read.attachments, attachment.data(), ANIM_ATTACHMENT_SIZE), 0);
    Anim_Free(loaded);
    // The file's resource is released separately, after the record made from it is gone.
    Resource_FreeAny("RAM:walk.iff");
    File_Delete("RAM:walk.iff");
    ModelRes_Release(skeleton);
}

TEST_F(ModelTest, AnimWriterRefusesAnimationsWithoutNameOrFittingHierarchy) {
    // As long as the largest bone count tried below, so even the case of 257 bones has a child
    // count for each bone.
    const std::vector<uint8_t> children(257, 0);
    // The smallest event list: just an end record, type 255, of 2 words or 8 bytes.
    const uint8_t end[8] = {255, 0, 2, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        uint32_t bones;
    };
    // One bone with no children is a fitting hierarchy, so the first case can only fail for its
    // null name. The other two have a name and fail for their bone counts, 0 and 257.
    for (const Case& c : {Case{nullptr, 1}, Case{"none", 0}, Case{"many", 257}}) {
        AnimWriterAnim anim{c.name, 0, 0, 1, children.data(), c.bones, nullptr, end, 8, 1, nullptr, 0};
        EXPECT_EQ(AnimWriter_Write(&anim, "RAM:refused.iff"), 0) << c.bones;
        // A refusal must not leave an empty or partial file behind.
        EXPECT_FALSE(File_Exists("RAM:refused.iff"));
    }
}

TEST_F(ModelTest, MtpWriterPackagesLoadWithTheirListsModelsAndSlots) {
    files.Textures({"t0", "t1"});
    files.Mesh("quad", tv::MeshImage(tv::MeshLayout{}));
    const char* textures[] = {"t0", "t1"};
    const char* meshes[] = {"quad"};
    // Slots index the package's entries, and an entry's first number indexes the textures. Slot 0
    // holds 1, so entry 1 gives texture 1, "t1"; slot 1 holds 0 and gives "t0". The crossed order
    // shows that slots are not simply filled in texture order.
    const int32_t boxSlots[] = {1, 0, 7};
    // -1 stands for no texture in a slot and, in the model list below, for no mesh.
    const int32_t bareSlots[] = {-1};
    const MtpWriterModel models[] = {{"box0", 0, boxSlots, 3}, {"bare0", -1, bareSlots, 1}};
    const MtpWriterEntry entries[] = {{0, -1}, {1, -1}};
    MtpWriterPackage package{textures, 2, nullptr, 0, meshes, 1, nullptr, 0, nullptr, 0, models, 2, entries, 2};
    ASSERT_EQ(MtpWriter_Write(&package, "RAM:written.mtp"), 1);
    files.keep.push_back("archive");
    // Both archive names are registered before MTP_Load, and the same placeholder bytes serve for
    // the two.
    tv::AddResource("RAM:textures/written.res", files.keep.back());
    tv::AddResource("RAM:models/written.res", files.keep.back());

    // The bare name is enough: the loader adds the path prefix and the extension to reach
    // RAM:written.mtp.
    MTPFile* loaded = MTP_Load("written");
    ASSERT_EQ(loaded->textureCount, 2);
    EXPECT_STREQ(loaded->firstTextureName, "t0");
    EXPECT_EQ(loaded->paletteCount, 0);
    ASSERT_EQ(List_Count(&loaded->meshes), 1);
    EXPECT_STREQ(reinterpret_cast<Mesh*>(loaded->meshes.head)->name, "quad");
    MTPModel* box = MTP_FindModel("box0");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mesh, reinterpret_cast<Mesh*>(loaded->meshes.head));
    ASSERT_EQ(box->slotCount, 3);
    EXPECT_EQ(box->textures[0], MTP_GetTexture(loaded, 1));
    EXPECT_EQ(box->textures[1], MTP_GetTexture(loaded, 0));
    EXPECT_EQ(box->textures[2], nullptr);  // GTT entry 7 does not exist
    MTPModel* bare = MTP_FindModel("bare0");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mesh, nullptr);
    ASSERT_EQ(bare->slotCount, 1);
    EXPECT_EQ(bare->textures[0], nullptr);
    MTP_Free(loaded);
    File_Delete("RAM:written.mtp");

    // A model name of 16 characters does not fit the reader's 15: nothing is written.
    const MtpWriterModel longName[] = {{"sixteencharacter", 0, boxSlots, 0}};
    package.models = longName;
    package.modelCount = 1;
    // The other lists are those just written with success, and the model has no slots, so the name
    // is what gets the package refused.
    EXPECT_EQ(MtpWriter_Write(&package, "RAM:long.mtp"), 0);
    EXPECT_FALSE(File_Exists("RAM:long.mtp"));
}

}  // namespace
