// Animation files: the chunks found, checked against their sizes, and the
// record attached to the skeleton of its hierarchy.
#include "render/anim.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/modelres.h"

constexpr uint32_t ANIM_ANHD = 0x414E4844;
constexpr uint32_t ANIM_EVNT = 0x45564E54;
constexpr uint32_t ANIM_HIER = 0x48494552;
constexpr uint32_t ANIM_ATTA = 0x41545441;

struct AnimChunk {
    const uint8_t* data;
    uint32_t size;
};

[[noreturn]] static void Anim_Corrupt(const char* name, const char* what) {
    PC_Fatal("Animation file corrupt: %s (%s)", name, what);
}

// The data of the first child chunk with the id; a chunk the readers refuse
// is corrupt, one that is missing has no data.
static AnimChunk Anim_FindChunk(const char* name, const uint8_t* image, uint32_t id) {
    for (const uint8_t* child = Chunk_FirstChild(image); child != nullptr; child = Chunk_Next(image, child)) {
        if (KZFF_GetId(child) == id) {
            AnimChunk chunk{Chunk_GetData(image, child), 0};
            KZFF_GetChunkInfo(child, &chunk.size, nullptr);
            if (KZFF_GetError() || chunk.data == nullptr) {
                break;
            }
            return chunk;
        }
    }
    if (KZFF_GetError()) {
        Anim_Corrupt(name, "bad chunk");
    }
    return AnimChunk{nullptr, 0};
}

// A link is a word index into the event data; it must name a place where
// an event header still fits.
static bool Anim_LinkFits(uint32_t link, uint32_t eventsSize) {
    return link == 0 || static_cast<uint64_t>(link) * 4 + ANIM_EVENT_HEADER <= eventsSize;
}

/*
Anim_CheckEvents: walks the event count of records by their lengths; each
must lie inside the chunk and be at least one word long (a record of length
0 would be walked forever), and each link must stay inside the chunk.
*/
static void Anim_CheckEvents(const char* name, AnimChunk events, int32_t count) {
    uint64_t at = 0;
    for (int32_t i = 0; i < count; i++) {
        if (at + ANIM_EVENT_HEADER > events.size) {
            Anim_Corrupt(name, "events past the end of EVNT");
        }
        const uint8_t* event = events.data + at;
        uint64_t length = static_cast<uint64_t>(Byte_ReadU16LE(event + ANIM_EVENT_LENGTH)) * 4;
        if (length == 0) {
            Anim_Corrupt(name, "event of length 0");
        }
        if (at + length > events.size) {
            Anim_Corrupt(name, "event past the end of EVNT");
        }
        if (length >= ANIM_EVENT_LINK + 4 && !Anim_LinkFits(Byte_ReadU32LE(event + ANIM_EVENT_LINK), events.size)) {
            Anim_Corrupt(name, "event link outside EVNT");
        }
        at += length;
    }
}

// The attachment records must fit in ATTA and their links in EVNT.
static void Anim_CheckAttachments(const char* name, AnimChunk attachments, int32_t count, AnimChunk events) {
    if (attachments.data == nullptr) {
        Anim_Corrupt(name, "ATTA missing");
    }
    if (static_cast<uint64_t>(count) * ANIM_ATTACHMENT_SIZE > attachments.size) {
        Anim_Corrupt(name, "attachments past the end of ATTA");
    }
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* attachment = attachments.data + static_cast<size_t>(i) * ANIM_ATTACHMENT_SIZE;
        if (!Anim_LinkFits(Byte_ReadU32LE(attachment + ANIM_ATTACHMENT_LINK), events.size)) {
            Anim_Corrupt(name, "attachment link outside EVNT");
        }
    }
}

/*
Anim_Load: the record is the ANHD data with its counts, the EVNT data, the
skeleton of the HIER hierarchy (when one is cached) and, with attachments,
the ATTA data. Every chunk, count and link is checked against the chunk
sizes before the record is made; the file stays loaded for the record's life.
*/
AnimRecord* Anim_Load(const char* name) {
    size_t size = 0;
    const uint8_t* image = static_cast<const uint8_t*>(Resource_Load(name, &size));
    KZFF_ClearError();
    if (image == nullptr || !KZFF_CheckImage(image, size)) {
        Anim_Corrupt(name, "not a KZFF image");
    }
    AnimChunk header = Anim_FindChunk(name, image, ANIM_ANHD);
    AnimChunk events = Anim_FindChunk(name, image, ANIM_EVNT);
    AnimChunk hierarchy = Anim_FindChunk(name, image, ANIM_HIER);
    if (header.data == nullptr || events.data == nullptr || hierarchy.data == nullptr) {
        Anim_Corrupt(name, "ANHD, EVNT or HIER missing");
    }
    if (header.size <= ANIM_HEADER_NAME ||
        std::memchr(header.data + ANIM_HEADER_NAME, 0, header.size - ANIM_HEADER_NAME) == nullptr) {
        Anim_Corrupt(name, "ANHD too short");
    }
    if (ModelRes_HierarchyLength(hierarchy.data, hierarchy.size) == 0) {
        Anim_Corrupt(name, "HIER not a hierarchy of at most 256 bones");
    }
    int32_t eventCount = static_cast<int32_t>(Byte_ReadU32LE(header.data + ANIM_HEADER_EVENT_COUNT));
    int32_t attachmentCount = static_cast<int32_t>(Byte_ReadU32LE(header.data + ANIM_HEADER_ATTACHMENT_COUNT));
    if (eventCount < 0 || attachmentCount < 0) {
        Anim_Corrupt(name, "negative count");
    }
    Anim_CheckEvents(name, events, eventCount);
    AnimChunk attachments{nullptr, 0};
    if (attachmentCount > 0) {
        attachments = Anim_FindChunk(name, image, ANIM_ATTA);
        Anim_CheckAttachments(name, attachments, attachmentCount, events);
    }

    AnimRecord* animation = static_cast<AnimRecord*>(Mem_Alloc(alignof(AnimRecord), sizeof(AnimRecord)));
    *animation = AnimRecord{};
    animation->header = header.data;
    animation->headerSize = header.size;
    animation->eventCount = eventCount;
    animation->events = events.data;
    animation->eventsSize = events.size;
    animation->attachmentCount = attachmentCount;
    animation->attachments = attachments.data;
    animation->fileData = image;
    animation->fileSize = size;
    animation->name = reinterpret_cast<const char*>(header.data + ANIM_HEADER_NAME);
    animation->fileHierarchy = hierarchy.data;
    animation->fileHierarchySize = hierarchy.size;
    animation->hierarchy = ModelRes_Add(animation, hierarchy.data, nullptr);
    return animation;
}

void Anim_Free(AnimRecord* animation) {
    if (animation == nullptr) {
        return;
    }
    ModelRes_RemoveAnim(animation);
    Mem_Free(animation);
}

static const uint8_t* Anim_Resolve(const AnimRecord* animation, uint32_t link) {
    return link == 0 ? nullptr : animation->events + static_cast<size_t>(link) * 4;
}

const uint8_t* Anim_GetEventLink(const AnimRecord* animation, const uint8_t* event) {
    if (static_cast<size_t>(Byte_ReadU16LE(event + ANIM_EVENT_LENGTH)) * 4 < ANIM_EVENT_LINK + 4) {
        return nullptr;
    }
    return Anim_Resolve(animation, Byte_ReadU32LE(event + ANIM_EVENT_LINK));
}

const uint8_t* Anim_GetAttachmentLink(const AnimRecord* animation, const uint8_t* attachment) {
    return Anim_Resolve(animation, Byte_ReadU32LE(attachment + ANIM_ATTACHMENT_LINK));
}
