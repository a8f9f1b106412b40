// Writer of font files (KZFF form FONT) as the font loader reads them.
#include "render/fontwriter.h"

#include <utility>
#include <vector>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "render/texture.h"

namespace {

constexpr uint32_t FONTWRITER_HEAD = 24;
constexpr uint32_t FONTWRITER_FRAME = 40;
constexpr uint32_t FONTWRITER_TABLE = 512;
constexpr uint32_t FONTWRITER_TEXH = 24;
constexpr uint32_t FONTWRITER_ALIGNMENT = 4;

// The chunk keeps a pointer to `data`, which must live until the file is written.
void FontWriter_AddChunk(KZFFNode* root, uint32_t id, const std::vector<uint8_t>& data) {
    KZFFNode* chunk = KZFF_CreateChunk(id);
    KZFF_SetChunkData(chunk, data.data(), static_cast<uint32_t>(data.size()), FONTWRITER_ALIGNMENT);
    KZFF_AddChild(root, chunk);
}

bool FontWriter_Fits16(uint32_t value) { return value <= 0xFFFF; }

}  // namespace

/*
FontWriter_Write: the header keeps the fixed flag (0 fixed, 1 proportional),
the glyph count and the default advance, width and height in 32-bit words;
a frame keeps its flags and texture coordinates in 32-bit words from 0, its
page, sizes and advance in 16-bit words from 20 and its offsets at 34 and
36; the table one 16-bit entry a character code. A page's texture header
keeps format and flags (0) in 32-bit words, then user value (0), width,
height, and its row bytes as row pixels (18) times bits a pixel (22): the
format's pixel size where the row bytes are whole pixels of it, else the
row bytes times 8 bits.
*/
int FontWriter_Write(const FontWriterFont* font, const char* path) {
    for (uint32_t i = 0; i < font->pageCount; i++) {
        const FontWriterPage& page = font->pages[i];
        if (!FontWriter_Fits16(page.width) || !FontWriter_Fits16(page.height) || !FontWriter_Fits16(page.rowBytes)) {
            return 0;
        }
    }
    std::vector<uint8_t> head(FONTWRITER_HEAD, 0);
    Byte_WriteU32LE(head.data(), font->fixed ? 0 : 1);
    Byte_WriteU32LE(head.data() + 4, font->glyphCount);
    Byte_WriteU32LE(head.data() + 12, static_cast<uint32_t>(static_cast<int32_t>(font->advance)));
    Byte_WriteU32LE(head.data() + 16, font->width);
    Byte_WriteU32LE(head.data() + 20, font->height);
    // The loader takes no empty frame chunk: a font without glyphs keeps one zeroed frame past its count.
    std::vector<uint8_t> frames(static_cast<size_t>(font->glyphCount > 0 ? font->glyphCount : 1) * FONTWRITER_FRAME, 0);
    for (uint32_t i = 0; i < font->glyphCount; i++) {
        const FontWriterGlyph& g = font->glyphs[i];
        uint8_t* r = frames.data() + static_cast<size_t>(i) * FONTWRITER_FRAME;
        Byte_WriteU32LE(r, g.flags);
        Byte_WriteF32LE(r + 4, g.u0);
        Byte_WriteF32LE(r + 8, g.v0);
        Byte_WriteF32LE(r + 12, g.u1);
        Byte_WriteF32LE(r + 16, g.v1);
        Byte_WriteU16LE(r + 20, static_cast<uint16_t>(g.page));
        Byte_WriteU16LE(r + 22, g.width);
        Byte_WriteU16LE(r + 24, g.height);
        Byte_WriteU16LE(r + 26, static_cast<uint16_t>(g.advance));
        Byte_WriteU16LE(r + 34, static_cast<uint16_t>(g.xOffset));
        Byte_WriteU16LE(r + 36, static_cast<uint16_t>(g.yOffset));
    }
    std::vector<uint8_t> table(FONTWRITER_TABLE, 0);
    for (int c = 0; c < 256; c++) {
        table[2 * static_cast<size_t>(c)] = font->table[c];
    }
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("FONT"));
    FontWriter_AddChunk(root, KZFF_FourCC("FNTH"), head);
    FontWriter_AddChunk(root, KZFF_FourCC("ANMF"), frames);
    FontWriter_AddChunk(root, KZFF_FourCC("TRAN"), table);
    std::vector<std::vector<uint8_t>> pageChunks;
    pageChunks.reserve(static_cast<size_t>(font->pageCount) * 2);
    for (uint32_t i = 0; i < font->pageCount; i++) {
        const FontWriterPage& page = font->pages[i];
        uint32_t pixelBytes = Texture_PixelBytes(page.format);
        uint32_t rowPixels = page.rowBytes;
        uint32_t bits = 8;
        if (pixelBytes != 0 && page.rowBytes % pixelBytes == 0) {
            rowPixels = page.rowBytes / pixelBytes;
            bits = pixelBytes * 8;
        }
        std::vector<uint8_t> texh(FONTWRITER_TEXH, 0);
        Byte_WriteU32LE(texh.data(), page.format);
        Byte_WriteU16LE(texh.data() + 14, static_cast<uint16_t>(page.width));
        Byte_WriteU16LE(texh.data() + 16, static_cast<uint16_t>(page.height));
        Byte_WriteU16LE(texh.data() + 18, static_cast<uint16_t>(rowPixels));
        Byte_WriteU16LE(texh.data() + 22, static_cast<uint16_t>(bits));
        size_t bytes = static_cast<size_t>(page.rowBytes) * page.height;
        std::vector<uint8_t> body(page.pixels, page.pixels + bytes);
        if (body.empty()) {
            body.push_back(0);  // the loader takes no empty body, even for a page without rows
        }
        pageChunks.push_back(std::move(texh));
        FontWriter_AddChunk(root, KZFF_FourCC("TEXH"), pageChunks.back());
        pageChunks.push_back(std::move(body));
        FontWriter_AddChunk(root, KZFF_FourCC("BODY"), pageChunks.back());
    }
    int written = KZFF_WriteFile(root, path);
    KZFF_Free(root);
    return written;
}
