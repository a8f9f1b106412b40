// Writer of animation files (KZFF form ANIM) as the animation loader reads them.
#include "render/animwriter.h"

#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "render/anim.h"
#include "render/modelres.h"

namespace {

constexpr uint32_t ANIMWRITER_ANHD = KZFF_FourCC("DHNA");
constexpr uint32_t ANIMWRITER_EVNT = KZFF_FourCC("TNVE");
constexpr uint32_t ANIMWRITER_HIER = KZFF_FourCC("REIH");
constexpr uint32_t ANIMWRITER_ATTA = KZFF_FourCC("ATTA");
constexpr uint32_t ANIMWRITER_FORM = KZFF_FourCC("ANIM");
constexpr size_t ANIMWRITER_NAME_FIELD = 32;
constexpr size_t ANIMWRITER_MAX_BONES = 256;

void AnimWriter_U32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    Byte_WriteU32LE(out->data() + at, value);
}

// The chunk keeps a pointer to the bytes, which must live until the file is written.
void AnimWriter_AddChunk(KZFFNode* root, uint32_t id, const uint8_t* data, size_t size) {
    KZFFNode* chunk = KZFF_CreateChunk(id);
    KZFF_SetChunkData(chunk, size > 0 ? data : nullptr, static_cast<uint32_t>(size), 4);
    KZFF_AddChild(root, chunk);
}

}  // namespace

/*
AnimWriter_Write: the header is zero but for the loop flag (8), length (12),
bone count (16), event count (28), attachment count (36) and the name from
byte 52 in a field of 32 bytes or, for a longer name, its length and NUL
rounded up to 4. The hierarchy is the child counts padded to 4, then the
offsets.
*/
int AnimWriter_Write(const AnimWriterAnim* anim, const char* path) {
    if (anim->name == nullptr || anim->boneCount == 0 ||
        anim->boneCount > ANIMWRITER_MAX_BONES) {
        return 0;
    }
    size_t nameLength = std::strlen(anim->name);
    size_t nameField = nameLength + 1 > ANIMWRITER_NAME_FIELD ? (nameLength + 4) & ~size_t{3} : ANIMWRITER_NAME_FIELD;
    std::vector<uint8_t> header(ANIM_HEADER_NAME + nameField, 0);
    AnimWriter_U32(&header, 8, static_cast<uint32_t>(anim->loop));
    AnimWriter_U32(&header, 12, static_cast<uint32_t>(anim->length));
    AnimWriter_U32(&header, 16, static_cast<uint32_t>(anim->bones));
    AnimWriter_U32(&header, ANIM_HEADER_EVENT_COUNT, anim->eventCount);
    AnimWriter_U32(&header, ANIM_HEADER_ATTACHMENT_COUNT, anim->attachmentCount);
    std::memcpy(header.data() + ANIM_HEADER_NAME, anim->name, nameLength);

    size_t childBytes = (anim->boneCount + 3) & ~size_t{3};
    std::vector<uint8_t> hierarchy(childBytes + 12 * static_cast<size_t>(anim->boneCount), 0);
    std::memcpy(hierarchy.data(), anim->children, anim->boneCount);
    if (anim->offsets != nullptr) {
        std::memcpy(hierarchy.data() + childBytes, anim->offsets, 12 * static_cast<size_t>(anim->boneCount));
    }

    KZFFNode* root = KZFF_CreateContainer(ANIMWRITER_FORM);
    AnimWriter_AddChunk(root, ANIMWRITER_ANHD, header.data(), header.size());
    AnimWriter_AddChunk(root, ANIMWRITER_HIER, hierarchy.data(), hierarchy.size());
    AnimWriter_AddChunk(root, ANIMWRITER_EVNT, anim->events, anim->eventsSize);
    if (anim->attachmentCount > 0) {
        AnimWriter_AddChunk(root, ANIMWRITER_ATTA, anim->attachments,
                            static_cast<size_t>(anim->attachmentCount) * ANIM_ATTACHMENT_SIZE);
    }
    int ok = KZFF_WriteFile(root, path);
    KZFF_Free(root);
    return ok ? 1 : 0;
}

/*
AnimWriter_Of: the header's fields as the loader left them, the file's
hierarchy (its bone count by the child counts; the offsets when the chunk
holds them after the padded counts) and the records the loader checked.
*/
int AnimWriter_Of(const AnimRecord* animation, AnimWriterAnim* out) {
    *out = AnimWriterAnim{};
    int32_t bones = animation->fileHierarchy != nullptr
                        ? ModelRes_HierarchyLength(animation->fileHierarchy, animation->fileHierarchySize)
                        : 0;
    if (bones <= 0) {
        return 0;
    }
    out->name = animation->name;
    out->loop = static_cast<int32_t>(Byte_ReadU32LE(animation->header + 8));
    out->length = static_cast<int32_t>(Byte_ReadU32LE(animation->header + 12));
    out->bones = static_cast<int32_t>(Byte_ReadU32LE(animation->header + 16));
    out->children = animation->fileHierarchy;
    out->boneCount = static_cast<uint32_t>(bones);
    size_t childBytes = (static_cast<size_t>(bones) + 3) & ~size_t{3};
    if (childBytes + 12 * static_cast<size_t>(bones) <= animation->fileHierarchySize) {
        out->offsets = animation->fileHierarchy + childBytes;
    }
    out->events = animation->events;
    out->eventsSize = animation->eventsSize;
    out->eventCount = static_cast<uint32_t>(animation->eventCount);
    out->attachments = animation->attachments;
    out->attachmentCount = static_cast<uint32_t>(animation->attachmentCount);
    return 1;
}
