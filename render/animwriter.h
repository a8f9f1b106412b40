// Writer of animation files (KZFF form ANIM), chunk for chunk what the
// animation loader reads: the header (ANHD), the hierarchy the animation was
// made for (HIER), the event records (EVNT) and, with attachments, their
// records (ATTA). The tool writes its animations through it, and the
// animation fuzz entry writes the animations it loaded and reads them again.
#pragma once

#include <cstdint>

struct AnimRecord;

struct AnimWriterAnim {
    const char* name;  // kept in a field of at least 32 bytes, NUL included
    int32_t loop;      // 1: the animation runs round
    int32_t length;    // its length in ms
    int32_t bones;     // the header's bone count (the event players' bound)
    // The hierarchy: per bone its child count, in depth-first order; with
    // offsets (12 bytes a bone: x, y, z as little-endian floats) or without
    // them (written as zeros).
    const uint8_t* children;
    uint32_t boneCount;
    const uint8_t* offsets;
    // The event records, eventCount of them walked by their lengths; the
    // links inside them are word indices into these bytes.
    const uint8_t* events;
    uint32_t eventsSize;
    uint32_t eventCount;
    // attachmentCount records of ANIM_ATTACHMENT_SIZE bytes.
    const uint8_t* attachments;
    uint32_t attachmentCount;
};

/*
AnimWriter_Write: chunks ANHD, HIER, EVNT and (with attachments) ATTA,
every chunk aligned to 4. 1 when the file was written; 0 when there is no
name, the hierarchy holds no bone or over 256 of them, or the file could
not be written.
*/
int AnimWriter_Write(const AnimWriterAnim* anim, const char* path);

/*
AnimWriter_Of: what the writer needs of a loaded animation (the header's
fields, the file's hierarchy, the event and attachment records), pointing
into the record's file; `offsets` holds the hierarchy's bone offsets when
the file kept them. 0 when the record's file holds no readable hierarchy.
*/
int AnimWriter_Of(const AnimRecord* animation, AnimWriterAnim* out);
