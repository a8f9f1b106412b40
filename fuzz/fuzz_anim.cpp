// Fuzz entry: Anim_Load over one animation file. The entry stamps "KZFF"
// into the first header; two skeletons are cached, so that files made for
// them attach to a table. A file that loads has its events walked by their
// lengths and every link followed, then is freed again. A file that loads
// is written again through the animation writer from what the loader made
// of it and loaded again: the same header fields, hierarchy, events and
// attachments, attached to the same skeleton; written again from the second
// load, the same bytes.
#include <vector>

#include "fuzz_support.h"
#include "render/anim.h"
#include "render/animwriter.h"
#include "core/file.h"
#include "render/modelres.h"
#include "fuzz_live.h"

namespace {

const uint8_t kHierarchies[][4] = {{2, 1, 0, 0}, {0}};

void StartSkeletons() {
    static bool started = false;
    if (!started) {
        fuzz::Begin();
        ModelRes_Init();
        for (const uint8_t* hierarchy : kHierarchies) {
            ModelRes_Add(nullptr, hierarchy, nullptr);
        }
        started = true;
    }
}

uint32_t WalkEvents(const AnimRecord* animation) {
    uint32_t sum = 0;
    size_t at = 0;
    for (int32_t i = 0; i < animation->eventCount; i++) {
        const uint8_t* event = animation->events + at;
        sum += fuzz::Touch(event, Byte_ReadU16LE(event + ANIM_EVENT_LENGTH) * 4u);
        if (const uint8_t* link = Anim_GetEventLink(animation, event)) {
            sum += fuzz::Touch(link, ANIM_EVENT_HEADER);
        }
        at += Byte_ReadU16LE(event + ANIM_EVENT_LENGTH) * 4u;
    }
    for (int32_t i = 0; i < animation->attachmentCount; i++) {
        const uint8_t* attachment = animation->attachments + static_cast<size_t>(i) * ANIM_ATTACHMENT_SIZE;
        sum += fuzz::Touch(attachment, ANIM_ATTACHMENT_SIZE);
        if (const uint8_t* link = Anim_GetAttachmentLink(animation, attachment)) {
            sum += fuzz::Touch(link, ANIM_EVENT_HEADER);
        }
    }
    return sum + fuzz::Touch(animation->header, animation->headerSize);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
    return size == 0 || std::memcmp(a, b, size) == 0;
}

// The fields, hierarchy and records the loader read, the same in both.
bool SameAnim(const AnimWriterAnim& a, const AnimWriterAnim& b) {
    return std::strcmp(a.name, b.name) == 0 && a.loop == b.loop && a.length == b.length && a.bones == b.bones &&
           a.boneCount == b.boneCount && SameBytes(a.children, b.children, a.boneCount) &&
           a.eventsSize == b.eventsSize && a.eventCount == b.eventCount &&
           SameBytes(a.events, b.events, a.eventsSize) && a.attachmentCount == b.attachmentCount &&
           SameBytes(a.attachments, b.attachments, static_cast<size_t>(a.attachmentCount) * ANIM_ATTACHMENT_SIZE);
}

/*
RoundTrip: `read` (of a loaded animation, now freed, its file still there)
written and loaded again; the second load has the same fields and records
and the same skeleton; written again, the same bytes. Whatever the loader
took fits an animation file, and the writer's file always loads.
*/
void RoundTrip(const AnimWriterAnim& read, const uint8_t* skeleton) {
    const char* again = "RAM:FUZZ_AGAIN.iff";
    const char* twice = "RAM:FUZZ_TWICE.iff";
    if (!AnimWriter_Write(&read, again)) {
        __builtin_trap();
    }
    AnimRecord* second = nullptr;
    try {
        second = Anim_Load(again);
    } catch (const fuzz::Fatal&) {
        __builtin_trap();
    }
    AnimWriterAnim reread;
    if (!AnimWriter_Of(second, &reread) || !SameAnim(read, reread) || second->hierarchy != skeleton ||
        !AnimWriter_Write(&reread, twice)) {
        __builtin_trap();
    }
    Anim_Free(second);
    Resource_FreeAny(again);
    size_t onceSize = 0, twiceSize = 0;
    void* once = File_Load(again, &onceSize);
    void* other = File_Load(twice, &twiceSize);
    if (once == nullptr || other == nullptr || onceSize != twiceSize || std::memcmp(once, other, onceSize) != 0) {
        __builtin_trap();
    }
    File_Free(once);
    File_Free(other);
    File_Delete(again);
    File_Delete(twice);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    StartSkeletons();
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= 4) {
        std::memcpy(image.data(), "KZFF", 4);
    }
    fuzz::Begin();
    try {
        Resource_AddStatic("RAM:FUZZ.iff", image.data(), image.size());
        AnimRecord* animation = Anim_Load("RAM:FUZZ.iff");
        volatile uint32_t sum = WalkEvents(animation);
        (void)sum;
        if (animation->hierarchy != nullptr && ModelRes_FindAnim(animation->hierarchy, animation->name) == nullptr) {
            __builtin_trap();  // attached but not in its skeleton's table
        }
        AnimWriterAnim read;
        const uint8_t* skeleton = animation->hierarchy;
        bool written = AnimWriter_Of(animation, &read) != 0;
        Anim_Free(animation);
        if (written) {
            RoundTrip(read, skeleton);
        }
        // The file stays registered until it is dropped by name.
        Resource_FreeAny("RAM:FUZZ.iff");
        if (Resource_Count() != 0) {
            __builtin_trap();
        }
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
