// Animation files: KZFF images with the chunks ANHD (the animation header),
// EVNT (events), HIER (the hierarchy the animation was made for) and ATTA
// (attachments). An animation attaches itself to the cached skeleton of its
// hierarchy, so it must be loaded after a model with that hierarchy.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte offsets in the ANHD data.
constexpr size_t ANIM_HEADER_EVENT_COUNT = 28;
constexpr size_t ANIM_HEADER_ATTACHMENT_COUNT = 36;
constexpr size_t ANIM_HEADER_NAME = 52;
constexpr size_t ANIM_EVENT_LENGTH = 2;   // u16, in 4-byte words
constexpr size_t ANIM_EVENT_LINK = 8;     // u32 word index into the EVNT data, 0 = none
constexpr size_t ANIM_EVENT_HEADER = 8;   // kind, index, length, time
constexpr size_t ANIM_ATTACHMENT_SIZE = 80;
constexpr size_t ANIM_ATTACHMENT_LINK = 76;

// The animation record: the ANHD data read in place, and beside it what the
// loader resolves (the file's own bytes are never changed).
struct AnimRecord {
    const uint8_t* header;  // the ANHD data
    uint32_t headerSize;
    int32_t state[2];       // the two words the users keep, cleared at load
    const uint8_t* hierarchy;  // the skeleton's hierarchy copy, or NULL
    int32_t eventCount;
    const uint8_t* events;  // the EVNT data
    uint32_t eventsSize;
    int32_t attachmentCount;
    const uint8_t* attachments;  // the ATTA data, NULL without attachments
    const void* fileData;
    size_t fileSize;
    const char* name;  // in the ANHD data
    int32_t streamCheck;  // the players' verdict on the event stream, 0 until checked
    const uint8_t* fileHierarchy;  // the HIER data as the file holds it
    uint32_t fileHierarchySize;
};

// Loads the file (fatal when missing or malformed, naming the file).
AnimRecord* Anim_Load(const char* name);
// Takes the animation out of its skeleton's table and frees the record. The
// file stays with the resource manager (a second record may read it), which
// frees it by name or with its archive.
void Anim_Free(AnimRecord* animation);
// The record a link names: an event's (at ANIM_EVENT_LINK) or an
// attachment's (at ANIM_ATTACHMENT_LINK); NULL for a link of 0 or an
// event too short to hold one.
const uint8_t* Anim_GetEventLink(const AnimRecord* animation, const uint8_t* event);
const uint8_t* Anim_GetAttachmentLink(const AnimRecord* animation, const uint8_t* attachment);
