// Palettes: the three palette methods of the current render mode and
// "QIMG" palette files.
#include "render/palette.h"

#include <initializer_list>

#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/rendermode.h"
#include "render/texture.h"

// Passes palettes to the current render mode through three methods whose ids Palette_Init creates,
// so it must run before a palette is allocated. Colours come from a palette file or from a block
// embedded in other data, and both ways end in Palette_Alloc. Each record remembers the mode it
// was allocated in, and freeing goes back to that mode even when another is current by then.
PaletteMethods Palette_Methods = {-1, -1, -1};

void Palette_Init() {
    Palette_Methods.allocPalette = RenderMode_CreateMethod("AllocPalette");
    Palette_Methods.deAllocPalette = RenderMode_CreateMethod("DeAllocPalette");
    Palette_Methods.downloadPalette = RenderMode_CreateMethod("DownloadPalette");
}

void Palette_Quit() {
    for (int32_t* id : {&Palette_Methods.allocPalette, &Palette_Methods.deAllocPalette, &Palette_Methods.downloadPalette}) {
        RenderMode_FreeMethod(*id);
        *id = -1;
    }
}

void Palette_Alloc(Palette* palette, uint32_t format, const uint8_t* entries) {
    palette->renderMode = RenderMode_GetCurrent();
    PaletteRequest request{palette, format, entries};
    RenderMode_CallMethodIfSet(palette->renderMode, Palette_Methods.allocPalette, &request);
}

void Palette_DeAlloc(Palette* palette) {
    if (palette->renderMode != -1) {
        RenderMode_CallMethodIfSet(palette->renderMode, Palette_Methods.deAllocPalette, palette);
    }
}

Palette* Palette_AllocFromBlock(const uint8_t* block, uint32_t* format) {
    Palette* palette = static_cast<Palette*>(Mem_Alloc(8, sizeof(Palette)));
    // Cleared because a mode may read the record before filling it: the offscreen mode takes a
    // modeData of 1 to mean that a table already exists. Palette_DeAlloc does not free the record
    // itself.
    std::memset(palette, 0, sizeof(*palette));
    *format = Byte_ReadU32LE(block + 12);
    Palette_Alloc(palette, *format, block + 16);
    return palette;
}

void Palette_Download(PaletteRequest* request) {
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), Palette_Methods.downloadPalette, request);
}

/*
Palette_ReadFile: a file shorter than its 256 entries is refused like one
of another kind, so that no entry is read past the data.
*/
int Palette_ReadFile(const uint8_t* data, size_t size, uint32_t* format, const uint8_t** entries) {
    // The smallest accepted file is 16 + 256 * 4 = 1040 bytes.
    if (QIMG_GetKind(data, size) != QIMG_PALETTE || size < PALETTE_BLOCK_SIZE) {
        return 0;
    }
    *format = Byte_ReadU32LE(data + 12);
    *entries = data + 16;
    return 1;
}

void Palette_Load(const char* name, Palette* palette) {
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(name, &size));
    uint32_t format = 0;
    const uint8_t* entries = nullptr;
    if (!Palette_ReadFile(data, size, &format, &entries)) {
        PC_Fatal("'%s' is not a valid palette file.", name);
    }
    Palette_Alloc(palette, format, entries);
    // Released only now, because the entries point into the resource's bytes until Palette_Alloc
    // has used them.
    Texture_ReleaseResource(name);
}
