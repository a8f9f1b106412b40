// Sorted rendering: items that must be drawn in depth order are deferred
// into the open list of the viewport being drawn, then sorted by key and
// drawn farthest first, grouped into runs by callback.
#pragma once

#include <cstdint>

// Items of one viewport's list, and payload bytes between two draws.
constexpr int32_t SORTRENDER_VIEWPORT_ITEMS = 17500;
constexpr uint32_t SORTRENDER_PAYLOAD_BYTES = 2097152;

using SortRenderFn = void (*)(void* payload);

struct SortRenderItem {
    SortRenderFn callback;
    void* payload;
    uint32_t key;  // a float's bits: the depth, farther is larger
};

struct SortRenderList {
    int32_t count;
    int32_t capacity;
    SortRenderItem items[1];  // capacity items
};

void SortRender_Init();
void SortRender_Quit();
SortRenderList* SortRender_CreateList(int32_t capacity);
void SortRender_Open(SortRenderList* list);
int32_t SortRender_IsOpen();
// The payload to fill, or NULL when the list or the payload buffer is full
// (the caller drops the item; one warning per frame).
void* SortRender_AddItem(SortRenderFn callback, uint32_t size, float key);
void SortRender_Submit(SortRenderList* list);
// Calls `visit` with the payload of every item of the open list queued with
// `callback`: a queued object that goes away before the draw takes itself
// out of its items this way.
void SortRender_ForEachOpenItem(SortRenderFn callback, void (*visit)(void* payload, void* user), void* user);
// Payload sizes are rounded up to this, so that each payload can hold pointers and doubles.
constexpr uint32_t SORTRENDER_PAYLOAD_ALIGN = 16;
int SortRender_Draw(void* record);
void SortRender_RadixSort(SortRenderItem* items, int32_t count);
uint32_t SortRender_GetPayloadFill();
int32_t SortRender_GetMethod();
