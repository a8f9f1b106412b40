// tessavoor-tool makefont: a font (KZFF form FONT) from one glyph page image
// and a metrics text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "render/fontwriter.h"
#include "tools/tool.h"

namespace {

// Turns a picture of a glyph page and a text of glyph metrics into one font file.
// FontTool_ReadMetrics checks each glyph rectangle against the page size, so the image has to be
// loaded before the text is read. Tool_MakeFont then copies the accepted numbers into the writer's
// records, packs the pixels into 16-bit words and passes both to FontWriter_Write by pointer. The
// range tests on advances and offsets made while reading let the later casts to 16 bits keep their
// values.
constexpr int FONTTOOL_MAX_GLYPHS = 255;

struct FontToolGlyph {
    int code, x, y, width, height, xOffset, yOffset, advance;
};

struct FontToolMetrics {
    int fixed = -1;  // -1: no font line yet
    int advance = 0, width = 0, height = 0;
    std::vector<FontToolGlyph> glyphs;
};

/*
FontTool_ReadMetrics: one statement a line, '#' starts a comment:
  font fixed|proportional ADVANCE WIDTH HEIGHT
  glyph CODE X Y WIDTH HEIGHT XOFFSET YOFFSET ADVANCE
Glyphs are numbered in the order of their lines; each lies inside the page.
*/
bool FontTool_ReadMetrics(const char* path, uint32_t pageWidth, uint32_t pageHeight, FontToolMetrics* out) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot read %s\n", path);
        return false;
    }
    char line[512];
    int number = 0;
    bool ok = true;
    std::vector<bool> mapped(256, false);
    while (ok && std::fgets(line, sizeof(line), file) != nullptr) {
        // Blank and comment lines count too, so the number in an error message matches the line in
        // the text.
        number++;
        char* hash = std::strchr(line, '#');
        if (hash != nullptr) {
            *hash = 0;
        }
        char word[32] = "";
        char kind[32] = "";
        FontToolGlyph g{};
        // Catches leftover text: the closing %c of both formats skips spaces and stores one more
        // character if there is one, which raises sscanf's count above the 4 or 8 that is
        // accepted.
        char extra = 0;
        // A line that is blank, or empty once cut at '#', yields no word and is passed over.
        if (std::sscanf(line, " %31s", word) != 1) {
            continue;
        }
        // sscanf stores straight into out before the ranges are tested, so after a false return
        // out may hold rejected values and must not be used.
        if (std::strcmp(word, "font") == 0 &&
            std::sscanf(line, " font %31s %d %d %d %c", kind, &out->advance, &out->width, &out->height, &extra) == 4 &&
            (std::strcmp(kind, "fixed") == 0 || std::strcmp(kind, "proportional") == 0) && out->advance >= 0 &&
            out->advance < 32768 && out->width >= 0 && out->width < 65536 && out->height >= 0 &&
            out->height < 65536 && out->fixed < 0) {
            // Now 0 or 1, so a second font line fails the out->fixed < 0 test and ends the read as
            // a bad line.
            out->fixed = std::strcmp(kind, "fixed") == 0;
        } else if (std::strcmp(word, "glyph") == 0 &&
                   std::sscanf(line, " glyph %d %d %d %d %d %d %d %d %c", &g.code, &g.x, &g.y, &g.width, &g.height,
                               &g.xOffset, &g.yOffset, &g.advance, &extra) == 8 &&
                   g.code >= 0 && g.code < 256 && !mapped[g.code] && g.x >= 0 && g.y >= 0 && g.width >= 0 &&
                   g.height >= 0 && static_cast<uint32_t>(g.x + g.width) <= pageWidth &&
                   static_cast<uint32_t>(g.y + g.height) <= pageHeight && g.xOffset > -32768 &&
                   g.xOffset < 32768 && g.yOffset > -32768 && g.yOffset < 32768 && g.advance > -32768 &&
                   g.advance < 32768 && out->glyphs.size() < FONTTOOL_MAX_GLYPHS) {
            mapped[g.code] = true;
            out->glyphs.push_back(g);
        } else {
            std::fprintf(stderr, "%s:%d: bad metrics line\n", path, number);
            ok = false;
        }
    }
    std::fclose(file);
    // Tested only when ok still holds, so a bad line gives one message and not two.
    if (ok && (out->fixed < 0 || out->glyphs.empty())) {
        std::fprintf(stderr, "%s: needs one font line and at least one glyph\n", path);
        ok = false;
    }
    return ok;
}

}  // namespace

/*
Tool_MakeFont: chunks FNTH, ANMF, TRAN, TEXH and BODY in this order; the
page in A1R5G5B5 (pixels with alpha 128 or more are set). Prints
  font GLYPHS WIDTH HEIGHT BYTES
*/
int Tool_MakeFont(int argc, char** argv) {
    if (argc != 3) {
        return Tool_UsageError("makefont");
    }
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!Tool_LoadImage(argv[0], &width, &height, &pixels)) {
        return 1;
    }
    // Both sizes are divisors for the texture coordinates below, so neither may be 0. The upper
    // limit keeps the row length, width * 2, at 65534 or less.
    if (width == 0 || height == 0 || width > 32767) {
        std::fprintf(stderr, "tessavoor-tool: %s: a glyph page must be 1 to 32767 pixels wide\n", argv[0]);
        return 1;
    }
    FontToolMetrics metrics;
    if (!FontTool_ReadMetrics(argv[1], width, height, &metrics)) {
        return 1;
    }
    size_t count = metrics.glyphs.size();
    std::vector<FontWriterGlyph> glyphs(count);
    FontWriterFont font{};
    font.fixed = metrics.fixed;
    font.advance = static_cast<int16_t>(metrics.advance);
    font.width = static_cast<uint16_t>(metrics.width);
    font.height = static_cast<uint16_t>(metrics.height);
    for (size_t i = 0; i < count; i++) {
        const FontToolGlyph& g = metrics.glyphs[i];
        // The last four values are the left, top, right and bottom edges as fractions of the page:
        // x 16 and width 8 on a page 256 wide give 0.0625 and 0.09375.
        glyphs[i] = FontWriterGlyph{0,
                                    0,
                                    static_cast<uint16_t>(g.width),
                                    static_cast<uint16_t>(g.height),
                                    static_cast<int16_t>(g.advance),
                                    static_cast<int16_t>(g.xOffset),
                                    static_cast<int16_t>(g.yOffset),
                                    static_cast<float>(g.x) / static_cast<float>(width),
                                    static_cast<float>(g.y) / static_cast<float>(height),
                                    static_cast<float>(g.x + g.width) / static_cast<float>(width),
                                    static_cast<float>(g.y + g.height) / static_cast<float>(height)};
        // The table holds the glyph's number counted from 1, and 0 stays for codes without a glyph
        // line. If the third glyph line has code 65, table[65] is 3. The limit of 255 glyphs makes
        // the highest number just fit the byte.
        font.table[g.code] = static_cast<uint8_t>(i + 1);
    }
    std::vector<uint8_t> body;
    // Keeps the top five bits of each colour and stores the low byte first. 0xFFFF8000 becomes
    // 0x8000 | 0x7C00 | 0x0200 = 0xFE00, stored as 00 FE.
    for (uint32_t p : pixels) {
        uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        uint32_t word = ((a >= 128) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        body.push_back(static_cast<uint8_t>(word));
        body.push_back(static_cast<uint8_t>(word >> 8));
    }
    // Takes body's address only after the loop, since push_back may move the storage. body, glyphs
    // and page must all live until the write is done.
    FontWriterPage page{2, width, height, width * 2, body.data()};
    font.glyphs = glyphs.data();
    font.glyphCount = static_cast<uint32_t>(count);
    font.pages = &page;
    font.pageCount = 1;
    // The file is read back to learn its size for the printed line; a failed write and a failed
    // read end in the same error.
    int written = FontWriter_Write(&font, argv[2]);
    size_t size = 0;
    void* check = written ? File_Load(argv[2], &size) : nullptr;
    if (check == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", argv[2]);
        return 1;
    }
    File_Free(check);
    std::printf("font %zu %u %u %zu\n", count, width, height, size);
    return 0;
}
