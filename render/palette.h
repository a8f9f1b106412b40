// Palettes: 256 colours for 8-bit textures, held by each render mode in its
// own form and reached through three render methods; "QIMG" palette files.
#pragma once

#include <cstddef>
#include <cstdint>

// A palette record, owned by its user.
struct Palette {
    int32_t renderMode;  // -1: not allocated
    int32_t modeData;    // the render mode's own word
    void* entries;       // the render mode's entries
};

// What AllocPalette and DownloadPalette receive.
struct PaletteRequest {
    Palette* palette;
    uint32_t format;        // from the file; no render mode uses it
    const uint8_t* entries;  // 256 entries of 4 bytes (blue, green, red, unused), or NULL
};

struct PaletteMethods {
    int32_t allocPalette;
    int32_t deAllocPalette;
    int32_t downloadPalette;
};
extern PaletteMethods Palette_Methods;

// Bytes of the palette block of a palette file, a texture list or a sprite:
// 16 header bytes, then 256 entries.
constexpr uint32_t PALETTE_BLOCK_SIZE = 16 + 256 * 4;

void Palette_Init();
void Palette_Quit();
void Palette_Alloc(Palette* palette, uint32_t format, const uint8_t* entries);
void Palette_DeAlloc(Palette* palette);
void Palette_Download(PaletteRequest* request);
void Palette_Load(const char* name, Palette* palette);
// The format and the 256 entries (pointing into `data`) of a palette file's
// bytes; 0 when they are no palette file or shorter than its entries.
int Palette_ReadFile(const uint8_t* data, size_t size, uint32_t* format, const uint8_t** entries);
// A new palette record allocated in the current mode from a palette block
// (format at 12, entries from 16; the caller has checked its bounds).
Palette* Palette_AllocFromBlock(const uint8_t* block, uint32_t* format);
