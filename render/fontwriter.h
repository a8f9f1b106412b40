// Writer of font files (KZFF form FONT), chunk for chunk what the font
// loader reads: the header, the glyph frames, the character table and one
// texture chunk pair a page. The tool writes its fonts through it, and the
// font fuzz entry writes the fonts it loaded and reads them again.
#pragma once

#include <cstdint>

// One glyph's frame record.
struct FontWriterGlyph {
    uint32_t flags;
    int16_t page;  // the page texture it is drawn from
    uint16_t width;
    uint16_t height;
    int16_t advance;
    int16_t xOffset;
    int16_t yOffset;
    float u0, v0;  // top-left of its part of the page
    float u1, v1;  // bottom-right
};

// One page: rowBytes x height bytes of pixels in an engine format.
struct FontWriterPage {
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    const uint8_t* pixels;
};

struct FontWriterFont {
    int fixed;        // every glyph advances by the default advance
    int16_t advance;  // the default frame's advance, width and height
    uint16_t width;
    uint16_t height;
    const FontWriterGlyph* glyphs;
    uint32_t glyphCount;
    uint8_t table[256];  // per character code its glyph number + 1, 0 for none
    const FontWriterPage* pages;
    uint32_t pageCount;
};

/*
FontWriter_Write: chunks FNTH, ANMF and TRAN, then TEXH and BODY for each
page, every chunk aligned to 4 (a font without glyphs gets one zeroed frame
past its count, as the loader takes no empty frame chunk). 1 when the file
was written; 0 when a page's sizes or row bytes pass 16 bits or the file
could not be written.
*/
int FontWriter_Write(const FontWriterFont* font, const char* path);
