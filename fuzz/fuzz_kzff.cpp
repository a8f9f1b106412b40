// Fuzz entry: KZFF_Parse and the in-place readers. A tree that parses is
// laid out again and, when small, written and parsed once more: the writer's
// output must always be readable, hold the same tree (ids, forms, nesting
// and every chunk's bytes), and write again to the same bytes.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_live.h"

namespace {

uint32_t g_sum;

void TouchTree(const KZFFNode* node) {
    LIST_FOREACH(link, const_cast<ListHeader*>(&node->children)) {
        const KZFFNode* child = reinterpret_cast<const KZFFNode*>(link);
        if (child->isContainer) {
            TouchTree(child);
        } else if (child->data != nullptr) {
            g_sum += fuzz::Touch(child->data, child->length);
        }
    }
}

// The in-place walk a loader does, with the error flag checked as it goes.
void WalkInPlace(const uint8_t* container, int depth) {
    if (depth > KZFF_MAX_DEPTH) {
        return;
    }
    for (const uint8_t* child = Chunk_FirstChild(container); child != nullptr && !KZFF_GetError();
         child = Chunk_Next(container, child)) {
        if (KZFF_GetId(child) == KZFF_ID) {
            WalkInPlace(child, depth + 1);
        } else if (const uint8_t* bytes = Chunk_GetData(container, child)) {
            uint32_t length;
            KZFF_GetChunkInfo(child, &length, nullptr);
            g_sum += fuzz::Touch(bytes, length);
        }
    }
}

// The same tree: kinds, ids, forms, child order and chunk bytes.
bool SameTree(const KZFFNode* a, const KZFFNode* b) {
    if (a->isContainer != b->isContainer || a->id != b->id) {
        return false;
    }
    if (!a->isContainer) {
        return a->length == b->length &&
               (a->length == 0 || std::memcmp(a->data, b->data, a->length) == 0);
    }
    if (a->form != b->form) {
        return false;
    }
    // A list ends at the header's zero word, whose next link is null.
    const ListNode* x = a->children.head;
    const ListNode* y = b->children.head;
    for (; x->ptNext != nullptr && y->ptNext != nullptr; x = x->ptNext, y = y->ptNext) {
        if (!SameTree(reinterpret_cast<const KZFFNode*>(x), reinterpret_cast<const KZFFNode*>(y))) {
            return false;
        }
    }
    return x->ptNext == nullptr && y->ptNext == nullptr;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= 4) {
        std::memcpy(image.data(), "KZFF", 4);
    }
    fuzz::Begin();
    if (KZFF_CheckImage(image.data(), image.size())) {
        WalkInPlace(image.data(), 0);
        KZFF_ClearError();
    }
    KZFFNode* tree = nullptr;
    try {
        tree = KZFF_Parse(image.data(), image.size());
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();  // frees the nodes made before the error
        tree = nullptr;
    }
    if (tree != nullptr) {
        TouchTree(tree);
        KZFF_ComputeAlignment(tree);
        if (KZFF_Layout(tree, 0) <= (1u << 20)) {
            if (!KZFF_WriteFile(tree, "RAM:again.kzf")) {
                __builtin_trap();
            }
            size_t againSize = 0;
            void* again = File_Load("RAM:again.kzf", &againSize);
            try {
                KZFF_ClearError();
                KZFFNode* reparsed = KZFF_Parse(again, againSize);
                if (reparsed == nullptr || !SameTree(tree, reparsed)) {
                    __builtin_trap();
                }
                // What was read back writes the same file again.
                KZFF_ComputeAlignment(reparsed);
                KZFF_Layout(reparsed, 0);
                if (!KZFF_WriteFile(reparsed, "RAM:third.kzf")) {
                    __builtin_trap();
                }
                size_t thirdSize = 0;
                void* third = File_Load("RAM:third.kzf", &thirdSize);
                if (third == nullptr || thirdSize != againSize || std::memcmp(third, again, againSize) != 0) {
                    __builtin_trap();
                }
                File_Free(third);
                KZFF_Free(reparsed);
            } catch (const fuzz::Fatal&) {
                __builtin_trap();  // the writer made a file its own reader refuses
            }
            File_Free(again);
        }
        KZFF_Free(tree);
    }
    File_Delete("RAM:again.kzf");
    if (File_Exists("RAM:third.kzf")) {
        File_Delete("RAM:third.kzf");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
