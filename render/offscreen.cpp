// The OffscreenBuffer render mode: clears, clip windows and blits into a
// 32-bit memory image.
#include "render/offscreen.h"

#include <cstring>

#include "core/mem.h"
#include "render/display.h"
#include "render/viewport.h"

// Draws into a caller-owned 32-bit image in main memory. OffscreenBuffer_Init creates the mode and
// registers its handlers, which clear the image, set the clip window and copy pixel blocks;
// OffscreenBuffer_PutPixel writes single pixels directly. Both routes share one target and one
// clip rectangle, so drawing lands in the image last given to OffscreenBuffer_SetTarget. Opening
// the mode drops the target, so it has to be set after that. Clears and blits here go by the
// image's size; the clip rectangle limits PutPixel.
static OffscreenImage offscreen_target;
static float offscreen_clip[4];  // x, y, width, height
static int32_t offscreen_mode = -1;
// Set between Init and Quit, so that a Quit without an Init, or a second Quit, frees nothing.
static int offscreen_exists;

// Forgets the target without freeing its pixels, which belong to the image's owner. Until a target
// is set, clears, blits and pixel writes do nothing.
static int OffscreenBuffer_Open(void* argument) {
    offscreen_target = OffscreenImage{0, 0, nullptr};
    std::memset(offscreen_clip, 0, sizeof(offscreen_clip));
    return 1;
}

static int OffscreenBuffer_Close(void* argument) { return 0; }
static int OffscreenBuffer_SwapBuffers(void* argument) { return 0; }

static int OffscreenBuffer_Clear(void* argument) {
    size_t count = static_cast<size_t>(offscreen_target.width) * static_cast<size_t>(offscreen_target.height);
    // The fill sets the top byte and leaves red, green and blue at 0. With no target the loop body
    // never runs.
    for (size_t i = 0; i < count && offscreen_target.pixels != nullptr; i++) {
        offscreen_target.pixels[i] = 0xFF000000u;
    }
    return 0;
}

// The part of [start, start + length) inside [0, limit).
static void OffscreenBuffer_ClipSpan(float start, float length, float limit, float* outStart, float* outLength) {
    float clamped = start < 0.0f ? 0.0f : (start > limit ? limit : start);
    // The space left after the start bounds the span: start 80, length 50, limit 100 gives 20. A
    // start past the limit makes it negative, and the last test turns that into an empty span.
    float room = limit - start;
    float span = length < 0.0f ? 0.0f : (length < room ? length : room);
    *outStart = clamped;
    *outLength = span < 0.0f ? 0.0f : span;
}

static int OffscreenBuffer_ClipWindow(void* argument) {
    const ClipWindowPrimitive* record = static_cast<const ClipWindowPrimitive*>(argument);
    if (record == nullptr) {
        return 0;  // the end of a batch
    }
    float w = static_cast<float>(offscreen_target.width);
    float h = static_cast<float>(offscreen_target.height);
    OffscreenBuffer_ClipSpan(record->x, record->width, w, &offscreen_clip[0], &offscreen_clip[2]);
    OffscreenBuffer_ClipSpan(record->y, record->height, h, &offscreen_clip[1], &offscreen_clip[3]);
    return 0;
}

/*
OffscreenBuffer_Blit: clipped to the target on all four sides, so that a
source placed partly outside copies only the rows and columns inside.
*/
static int OffscreenBuffer_Blit(void* argument) {
    const BlitPrimitive* record = static_cast<const BlitPrimitive*>(argument);
    if (record == nullptr || record->pixels == nullptr || offscreen_target.pixels == nullptr) {
        return 0;
    }
    // The pitch is in bytes and a pixel takes four. The arithmetic below is 64-bit so that
    // negating or adding extreme 32-bit coordinates cannot overflow.
    int64_t sourcePitch = record->pitch / 4;
    int64_t x = record->x;
    int64_t y = record->y;
    int64_t width = record->width < 0 ? 0 : record->width;
    int64_t height = record->height < 0 ? 0 : record->height;
    // Columns and rows left of or above the target are skipped in the source as well: x -3 with
    // width 10 starts at source column 3, target column 0, with 7 columns left.
    int64_t skipX = x < 0 ? -x : 0;
    int64_t skipY = y < 0 ? -y : 0;
    x += skipX;
    y += skipY;
    width -= skipX;
    height -= skipY;
    // For a block wholly past the right edge this goes negative, which the emptiness test below
    // catches.
    if (width > offscreen_target.width - x) {
        width = offscreen_target.width - x;
    }
    if (height > offscreen_target.height - y) {
        height = offscreen_target.height - y;
    }
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Pointers are formed only after clipping has left at least one pixel, so both start inside
    // their images.
    const uint32_t* source = record->pixels + skipY * sourcePitch + skipX;
    uint32_t* target = offscreen_target.pixels + y * offscreen_target.width + x;
    for (int64_t row = 0; row < height; row++) {
        std::memcpy(target, source, static_cast<size_t>(width) * 4);
        source += sourcePitch;
        target += offscreen_target.width;
    }
    return 0;
}

// The method ids are read from Display_Methods here, so they must have been created before this
// runs.
void OffscreenBuffer_Init() {
    offscreen_mode = RenderMode_Create("OffscreenBuffer");
    RenderMode_SetMethod(offscreen_mode, Display_Methods.open, OffscreenBuffer_Open);
    RenderMode_SetMethod(offscreen_mode, Display_Methods.close, OffscreenBuffer_Close);
    RenderMode_SetMethod(offscreen_mode, Display_Methods.clear, OffscreenBuffer_Clear);
    RenderMode_SetMethod(offscreen_mode, Display_Methods.swapBuffers, OffscreenBuffer_SwapBuffers);
    RenderMode_SetMethod(offscreen_mode, Display_Methods.blit, OffscreenBuffer_Blit);
    RenderMode_SetMethod(offscreen_mode, Display_Methods.clipWindow, OffscreenBuffer_ClipWindow);
    offscreen_exists = 1;
}

void OffscreenBuffer_Quit() {
    if (offscreen_exists) {
        RenderMode_Free(offscreen_mode);
    }
    offscreen_exists = 0;
}

int32_t OffscreenBuffer_GetMode() { return offscreen_mode; }

// Overwrites the pixel pointer without freeing it, so the image must not still own a block.
// Negative sizes become 0, and an empty image still requests four bytes.
void OffscreenBuffer_AllocImage(OffscreenImage* image, int32_t width, int32_t height) {
    image->width = width > 0 ? width : 0;
    image->height = height > 0 ? height : 0;
    size_t bytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4;
    image->pixels = static_cast<uint32_t*>(Mem_Alloc(4, bytes > 0 ? bytes : 4));
    std::memset(image->pixels, 0, bytes > 0 ? bytes : 4);
}

void OffscreenBuffer_FreeImage(OffscreenImage* image) {
    // The target is a copy of the image record, so it would keep pointing at the freed block if it
    // were not dropped first.
    if (offscreen_target.pixels == image->pixels) {
        offscreen_target = OffscreenImage{0, 0, nullptr};
    }
    if (image->pixels != nullptr) {
        Mem_Free(image->pixels);
    }
    image->pixels = nullptr;
}

void OffscreenBuffer_SetTarget(OffscreenImage* image) {
    // The record is copied: a later change to the image's size or pixels has no effect until it is
    // set again.
    offscreen_target = *image;
    offscreen_clip[0] = 0.0f;
    offscreen_clip[1] = 0.0f;
    offscreen_clip[2] = static_cast<float>(image->width);
    offscreen_clip[3] = static_cast<float>(image->height);
}

/*
OffscreenBuffer_PutPixel: the clip rectangle holds its left column and top
row; its right and bottom edges are outside.
*/
void OffscreenBuffer_PutPixel(int32_t x, int32_t y, int red, int green, int blue) {
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    // The integer tests against the target guard the array index whatever the float clip rectangle
    // holds.
    if (offscreen_target.pixels == nullptr || fx < offscreen_clip[0] || fy < offscreen_clip[1] ||
        fx >= offscreen_clip[0] + offscreen_clip[2] || fy >= offscreen_clip[1] + offscreen_clip[3] || x < 0 || y < 0 ||
        x >= offscreen_target.width || y >= offscreen_target.height) {
        return;
    }
    // Each channel keeps its low 8 bits and is not clamped, so 256 becomes 0. Red 255, green 128,
    // blue 0 gives 0x00FF8000.
    offscreen_target.pixels[static_cast<size_t>(y) * offscreen_target.width + x] =
        (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
        static_cast<uint32_t>(blue & 0xFF);
}

const OffscreenImage* OffscreenBuffer_GetTarget() { return &offscreen_target; }

void OffscreenBuffer_GetClip(float* clip) { std::memcpy(clip, offscreen_clip, sizeof(offscreen_clip)); }
