// Fuzz entry: Anim_Load over one animation file. The entry stamps "KZFF"
// into the first header; two skeletons are cached, so that files made for
// them attach to a table. A file that loads has its events walked by their
// lengths and every link followed, then is freed again.
#include <vector>

#include "fuzz_support.h"
#include "render/anim.h"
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
        Anim_Free(animation);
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
