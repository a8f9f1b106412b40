// Sorted rendering: a bump buffer of payloads, a stable four-pass radix
// sort of float keys into descending order, and callback runs.
#include "render/sortrender.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/pc_error.h"
#include "render/display.h"
#include "render/rendermode.h"

static SortRenderList* sortrender_current;
static int32_t sortrender_open;
alignas(16) static uint8_t sortrender_payload[SORTRENDER_PAYLOAD_BYTES];
static uint32_t sortrender_fill;
static int32_t sortrender_method = -1;
static uint32_t sortrender_warnedFrame = UINT32_MAX;

void SortRender_Init() {
    sortrender_method = RenderMode_CreateMethod("SortRender");
    RenderMode_SetMethodAll(sortrender_method, SortRender_Draw);
}

void SortRender_Quit() {
    RenderMode_FreeMethod(sortrender_method);
    sortrender_method = -1;
}

int32_t SortRender_GetMethod() { return sortrender_method; }
int32_t SortRender_IsOpen() { return sortrender_open; }
uint32_t SortRender_GetPayloadFill() { return sortrender_fill; }

SortRenderList* SortRender_CreateList(int32_t capacity) {
    auto* list = static_cast<SortRenderList*>(
        Mem_Alloc(alignof(SortRenderList), offsetof(SortRenderList, items) + sizeof(SortRenderItem) * capacity));
    list->count = 0;
    list->capacity = capacity;
    return list;
}

void SortRender_Open(SortRenderList* list) {
    sortrender_current = list;
    sortrender_open = 1;
}

/*
SortRender_AddItem: an item at the end of the open list with its payload
from the shared buffer. Every payload starts on a 16-byte boundary (records
of 28 or 148 bytes hold pointers and doubles). A full list or buffer would
write past its end: the item is refused and the caller drops it.
*/
void* SortRender_AddItem(SortRenderFn callback, uint32_t size, float key) {
    SortRenderList* list = sortrender_current;
    if (size > SORTRENDER_PAYLOAD_BYTES) {
        size = SORTRENDER_PAYLOAD_BYTES + 1;  // refused below, without wrapping the rounding
    } else {
        size = (size + SORTRENDER_PAYLOAD_ALIGN - 1) & ~(SORTRENDER_PAYLOAD_ALIGN - 1);
    }
    if (list == nullptr || list->count >= list->capacity || size > SORTRENDER_PAYLOAD_BYTES - sortrender_fill) {
        if (sortrender_warnedFrame != Display_GetFrameCount()) {
            sortrender_warnedFrame = Display_GetFrameCount();
            PC_Warning("SortRender: item dropped (list of %d items or %u payload bytes full)",
                       list != nullptr ? list->capacity : 0, SORTRENDER_PAYLOAD_BYTES);
        }
        return nullptr;
    }
    void* payload = sortrender_payload + sortrender_fill;
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    list->items[list->count++] = SortRenderItem{callback, payload, bits};
    sortrender_fill += size;
    return payload;
}

/*
SortRender_Submit: the list drawn now through the render method. When the
frame's scratch has no room for the record, this frame's items are dropped
(not kept to be drawn again, with payloads of a past frame, by the next).
*/
void SortRender_Submit(SortRenderList* list) {
    auto* record = static_cast<RenderPrimitive*>(RenderScratch_Alloc(sizeof(RenderPrimitive) + sizeof(void*)));
    if (record != nullptr) {
        record->next = nullptr;
        record->method = sortrender_method;
        std::memcpy(record + 1, &list, sizeof(list));
        RenderMode_RunPrimitive(record);
    } else if (list != nullptr) {
        list->count = 0;
        sortrender_fill = 0;
    }
    sortrender_current = nullptr;
    sortrender_open = 0;
}

void SortRender_ForEachOpenItem(SortRenderFn callback, void (*visit)(void* payload, void* user), void* user) {
    SortRenderList* list = sortrender_current;
    for (int32_t i = 0; list != nullptr && i < list->count; i++) {
        if (list->items[i].callback == callback) {
            visit(list->items[i].payload, user);
        }
    }
}

/*
SortRender_Draw: farthest first; each callback sees its run of items and
then NULL, where it restores the states it set for the run.
*/
int SortRender_Draw(void* record) {
    if (record == nullptr) {
        return 0;
    }
    SortRenderList* list;
    std::memcpy(&list, static_cast<RenderPrimitive*>(record) + 1, sizeof(list));
    if (list != nullptr && list->count > 0) {
        SortRender_RadixSort(list->items, list->count);
        SortRenderFn previous = list->items[0].callback;
        for (int32_t i = 0; i < list->count; i++) {
            if (list->items[i].callback != previous) {
                previous(nullptr);
            }
            list->items[i].callback(list->items[i].payload);
            previous = list->items[i].callback;
        }
        previous(nullptr);
        list->count = 0;
    }
    sortrender_fill = 0;
    return 0;
}

/*
SortRender_RadixSort: keys flipped so that ascending unsigned order is
descending float order, then four stable counting passes by byte.
*/
void SortRender_RadixSort(SortRenderItem* items, int32_t count) {
    uint32_t histogram[4][256] = {};
    for (int32_t i = 0; i < count; i++) {
        uint32_t t = items[i].key;
        if ((t & 0x80000000u) == 0) {
            t ^= 0x7FFFFFFFu;
        }
        items[i].key = t;
        for (int pass = 0; pass < 4; pass++) {
            histogram[pass][(t >> (8 * pass)) & 0xFF]++;
        }
    }
    for (auto& counts : histogram) {
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            uint32_t n = c;
            c = sum;
            sum += n;
        }
    }
    std::vector<SortRenderItem> scratch(static_cast<size_t>(count));
    SortRenderItem* source = items;
    SortRenderItem* destination = scratch.data();
    for (int pass = 0; pass < 4; pass++) {
        for (int32_t i = 0; i < count; i++) {
            destination[histogram[pass][(source[i].key >> (8 * pass)) & 0xFF]++] = source[i];
        }
        SortRenderItem* swap = source;
        source = destination;
        destination = swap;
    }
}
