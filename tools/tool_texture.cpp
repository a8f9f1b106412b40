// tessavoor-tool maketex, makesprite and texture: the project's texture
// files made from image files, and any texture file loaded through the
// engine and read back from the device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/image.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/palette.h"
#include "render/qimgwriter.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/tga.h"
#include "tools/tool.h"

namespace {

// A decoded source image: 32-bit pixels, blue in the low byte.
struct ToolImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Holds width * height values with no gap between rows. Tool_Encode and Tool_BuildPalette walk
    // it straight through, so the order of pixels here is the order in the written file.
    std::vector<uint32_t> pixels;
};

bool Tool_HasExtension(const char* name, const char* extension) { return std::strstr(name, extension) != nullptr; }

// Reads PNG, JPEG, BMP or Targa; false with the reason on standard error.
bool Tool_ReadImage(const char* path, ToolImage* image) {
    size_t size = 0;
    uint8_t* data = static_cast<uint8_t*>(File_Load(path, &size));
    if (data == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot read %s\n", path);
        return false;
    }
    // Stays true for a Targa, since TGA_Decode hands no status back here; on that path the size
    // test further down is the one check that can still clear it.
    bool ok = true;
    if (Tool_HasExtension(path, ".tga") || Tool_HasExtension(path, ".TGA")) {
        uint32_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        TGA_Decode(data, size, path, &pixels, &width, &height);
        image->width = static_cast<uint32_t>(width);
        image->height = static_cast<uint32_t>(height);
        // The pixels are copied into the vector so that the decoder's buffer can be released at
        // once. The cast widens the product to size_t before multiplying.
        image->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
        // Each decoder's buffer goes back through its own release call: Mem_Free for the Targa
        // pixels, Plat_ImageFree for the platform decoder's, and File_Free for the file bytes,
        // which both decoders read from and which must therefore outlive them.
        Mem_Free(pixels);
    } else {
        char error[160];
        PlatImageInfo info;
        uint32_t* pixels = Plat_ImageDecode(data, size, &info, error, sizeof(error));
        if (pixels == nullptr) {
            std::fprintf(stderr, "tessavoor-tool: %s: %s\n", path, error);
            ok = false;
        } else {
            image->width = info.width;
            image->height = info.height;
            image->pixels.assign(pixels, pixels + static_cast<size_t>(info.width) * info.height);
            Plat_ImageFree(pixels);
        }
    }
    File_Free(data);
    // Runs after the file bytes are freed, so this failure needs no clean-up of its own. The limit
    // counts pixels, not bytes: a row of 20000 pixels passes here and is still 80000 bytes in
    // format 3.
    if (ok && (image->width > 65535 || image->height > 65535)) {
        std::fprintf(stderr, "tessavoor-tool: %s is larger than 65535 pixels\n", path);
        ok = false;
    }
    return ok;
}

bool Tool_WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", path);
        return false;
    }
    // An empty vector counts as success and leaves an empty file. Callers that get their bytes
    // from a QImgWriter function test for an empty result first, because there it means failure.
    bool ok = bytes.empty() || File_Write(file, bytes.data(), bytes.size()) != 0;
    File_Close(file);
    if (!ok) {
        std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", path);
    }
    return ok;
}

// Overwrites four bytes in place and never grows the vector, so the caller must have sized it to
// at least at + 4.
void Tool_Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) { Byte_WriteU32LE(out.data() + at, value); }

/*
Tool_BuildPalette: index 0 is kept for transparent pixels (alpha below
128); the opaque colours take the other 255 entries, their low bits
dropped one more at a time until they fit.
*/
void Tool_BuildPalette(const ToolImage& image, std::vector<uint8_t>* indices, std::vector<uint32_t>* entries) {
    // Each round clears one more low bit per channel: 0xFFFFFF, 0xFEFEFE, 0xFCFCFC, 0xF8F8F8 and
    // so on down to 0. The 0xFEFEFE term keeps the shift from carrying the top bit of one channel
    // into the lowest bit of the next.
    for (uint32_t mask = 0xFFFFFF;; mask &= (mask << 1) & 0xFEFEFE) {
        std::map<uint32_t, uint8_t> colours;
        bool fits = true;
        for (uint32_t p : image.pixels) {
            // The mask has no bits in the top byte, so alpha decides between opaque and
            // transparent but never makes two colours differ. Under 0xFEFEFE, 0x123457 and
            // 0x123456 both become 0x123456 and share an entry.
            if ((p >> 24) >= 128 && colours.count(p & mask) == 0) {
                // Tested only when a new colour turns up, so an image with exactly 255 opaque
                // colours still fits; the 256th ends the round.
                if (colours.size() == 255) {
                    fits = false;
                    break;
                }
                // The size is taken before the insertion, so indices run from 1 to 255 in order of
                // first appearance and index 0 is never handed out.
                colours.emplace(p & mask, static_cast<uint8_t>(colours.size() + 1));
            }
        }
        // With mask 0 every opaque pixel has the same colour, so that round must fit. This bounds
        // the loop at nine rounds.
        if (!fits && mask != 0) {
            continue;
        }
        // All 256 entries are set to 0 first, so entry 0 and those past the last colour have a
        // defined value. The stored colours are the masked ones, not the originals.
        entries->assign(256, 0);
        for (const auto& [colour, index] : colours) {
            (*entries)[index] = colour;
        }
        indices->clear();
        for (uint32_t p : image.pixels) {
            indices->push_back((p >> 24) >= 128 ? colours[p & mask] : 0);
        }
        return;
    }
}

// Format 1 stores a one-byte index, format 3 the whole 32-bit pixel, and the others a 16-bit word.
// This must agree with what Tool_Encode emits, because row sizes in the file headers are computed
// from it.
uint32_t Tool_PixelBytes(uint32_t format) { return format == 1 ? 1 : (format == 3 ? 4 : 2); }

// The image in an engine format (not 1): rows top to bottom, no padding.
std::vector<uint8_t> Tool_Encode(const ToolImage& image, uint32_t format) {
    std::vector<uint8_t> out;
    for (uint32_t p : image.pixels) {
        uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        uint32_t word;
        switch (format) {
            // Alpha becomes one bit with the same threshold of 128 as the palette builder. Pixel
            // 0xFFFF8040 gives 0x8000 | 0x7C00 | 0x0200 | 0x0008 = 0xFE08, stored as bytes 08 FE.
            case 2: word = ((a >= 128) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
            case 4: word = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
            // Alpha is dropped and green keeps six bits: 0xFFFF8040 gives 0xF800 | 0x0400 | 0x0008
            // = 0xFC08.
            case 5: word = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
            default:
                for (int i = 0; i < 4; i++) {
                    out.push_back(static_cast<uint8_t>(p >> (8 * i)));
                }
                // Moves on to the next pixel, past the two-byte output below; word has no value on
                // this path.
                continue;
        }
        out.push_back(static_cast<uint8_t>(word));
        out.push_back(static_cast<uint8_t>(word >> 8));
    }
    return out;
}

}  // namespace

// Has external linkage, unlike the helpers above, so other tools can call it. The outputs are
// written only on success, and the pixels are moved out of the local image rather than copied.
bool Tool_LoadImage(const char* path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
    ToolImage image;
    if (!Tool_ReadImage(path, &image)) {
        return false;
    }
    *width = image.width;
    *height = image.height;
    *pixels = std::move(image.pixels);
    return true;
}

/*
Tool_MakeTex: one image as a single texture of kind 2 or 11 in engine
format 1 to 5; format 1 writes its palette file beside it.
*/
int Tool_MakeTex(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    const char* paletteOut = nullptr;
    int kind = 2;
    int format = 3;
    bool bad = false;
    // Counting starts at 0, so argv must hold the arguments alone, without the command name.
    for (int i = 0; i < argc && !bad; i++) {
        if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            bad = !Tool_ParseInt(argv[++i], 2, 11, &kind) || (kind != 2 && kind != 11);
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            bad = !Tool_ParseInt(argv[++i], 1, 5, &format);
        } else if (std::strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
            paletteOut = argv[++i];
        } else if (in == nullptr) {
            in = argv[i];
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            bad = true;
        }
    }
    // The inequality rejects both mismatches: format 1 without a palette path, and a palette path
    // with any other format.
    if (bad || in == nullptr || out == nullptr || (format == 1) != (paletteOut != nullptr)) {
        return Tool_UsageError("maketex", "--palette goes with format 1 only, and format 1 needs it");
    }
    ToolImage image;
    if (!Tool_ReadImage(in, &image)) {
        return 1;
    }
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> entries;
    if (format == 1) {
        Tool_BuildPalette(image, &pixels, &entries);
        // The loop below fills 256 * 4 = 1024 bytes, so PALETTE_BLOCK_SIZE must be at least 1040.
        std::vector<uint8_t> block(PALETTE_BLOCK_SIZE - 16);
        for (size_t i = 0; i < 256; i++) {
            Byte_WriteU32LE(block.data() + i * 4, entries[i] & 0xFFFFFF);
        }
        // The palette is written before the texture, so a later failure leaves the palette file on
        // disk without its texture.
        if (!Tool_WriteFile(paletteOut, QImgWriter_Palette(1, block.data()))) {
            return 1;
        }
    } else {
        pixels = Tool_Encode(image, static_cast<uint32_t>(format));
    }
    uint32_t bytes = Tool_PixelBytes(static_cast<uint32_t>(format));
    QImgTextureFields fields{static_cast<uint32_t>(kind), static_cast<uint32_t>(format), 0, 0, image.width,
                             image.height, image.width * bytes};
    std::vector<uint8_t> file = QImgWriter_Texture(&fields, pixels.data());
    // An empty result is the writer's refusal. The row size is reported because it depends on the
    // format as well as the width.
    if (file.empty()) {
        std::fprintf(stderr, "tessavoor-tool: %s: rows of %u bytes do not fit a texture file\n", in, fields.rowBytes);
        return 1;
    }
    if (!Tool_WriteFile(out, file)) {
        return 1;
    }
    std::printf("texture %u %u %d %d\n", image.width, image.height, format, kind);
    return 0;
}

namespace {

// The format a kind-9 entry takes: 32-bit for partial alpha, 1-bit alpha
// for cut-outs, 5-6-5 for opaque images.
uint32_t Tool_EntryFormat(const ToolImage& image) {
    // One partly transparent pixel settles the answer at once, while a fully transparent one is
    // just remembered. Alphas 255 and 0 give format 2; 255, 0 and 128 give format 3. Format 2 is
    // thus chosen only where its single alpha bit loses nothing.
    bool cut = false;
    for (uint32_t p : image.pixels) {
        uint32_t a = p >> 24;
        if (a != 0 && a != 255) {
            return 3;
        }
        cut = cut || a == 0;
    }
    return cut ? 2 : 5;
}

bool Tool_ParseMap(const char* text, size_t cells, std::vector<uint8_t>* out) {
    out->clear();
    const char* at = text;
    while (*at != 0) {
        char* end = nullptr;
        long value = std::strtol(at, &end, 10);
        // Catches an empty item, as in "1,,2", where strtol consumes nothing. A number too large
        // for long is clamped by strtol and so fails the upper bound.
        if (end == at || value < 0 || value > 255) {
            return false;
        }
        out->push_back(static_cast<uint8_t>(value));
        // Steps over one comma, so a trailing comma as in "0,1," ends the loop with two values.
        // Any other character after a number is rejected just below.
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != 0) {
            return false;
        }
    }
    // The count must match columns * rows exactly. Empty text gives no values and fails, since
    // both dimensions are at least 1. On failure the output may hold the values read so far.
    return out->size() == cells;
}

}  // namespace

/*
Tool_MakeSprite: a single-frame sprite (kind 1) or a list of frames
(kind 7 in one format, kind 9 with each entry's own), with a tile map.
*/
int Tool_MakeSprite(int argc, char** argv) {
    const char* out = nullptr;
    std::vector<const char*> inputs;
    int kind = 7;
    int format = 2;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> map;
    bool bad = false;
    const char* mapText = nullptr;
    for (int i = 0; i < argc && !bad; i++) {
        if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            bad = !Tool_ParseInt(argv[++i], 1, 9, &kind) || (kind != 1 && kind != 7 && kind != 9);
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            // Format 1 is out of range because Tool_Encode cannot produce palette indices; format
            // 4 is turned down separately.
            bad = !Tool_ParseInt(argv[++i], 2, 5, &format) || format == 4;
        } else if (std::strcmp(argv[i], "--tilemap") == 0 && i + 3 < argc) {
            bad = !Tool_ParseInt(argv[i + 1], 1, 1024, &columns) || !Tool_ParseInt(argv[i + 2], 1, 1024, &rows);
            // The text is kept and parsed after the loop, since a --kind that follows may still
            // rule a tile map out.
            mapText = argv[i + 3];
            i += 3;
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (!bad && mapText != nullptr) {
        // Testing bad first ensures that columns and rows were parsed before they are multiplied.
        bad = kind == 1 || !Tool_ParseMap(mapText, static_cast<size_t>(columns) * rows, &map);
    }
    if (bad || out == nullptr || inputs.empty() || (kind == 1 && inputs.size() != 1)) {
        return Tool_UsageError("makesprite", "kind 1 takes one image and no tile map");
    }
    std::vector<ToolImage> images(inputs.size());
    // Every input is read before anything is encoded or written, so an unreadable image leaves no
    // output file behind.
    for (size_t i = 0; i < inputs.size(); i++) {
        if (!Tool_ReadImage(inputs[i], &images[i])) {
            return 1;
        }
    }
    std::vector<uint8_t> file;
    if (kind == 1) {
        // Kind 1 is encoded in format 2 whatever --format says, which is why the row size below is
        // width * 2.
        std::vector<uint8_t> pixels = Tool_Encode(images[0], 2);
        file = QImgWriter_Sprite(images[0].width * 2, images[0].width, images[0].height, pixels.data(), nullptr);
    } else {
        size_t count = images.size();
        // Sized up front and never resized, because entries keeps raw pointers into these buffers
        // until QImgWriter_List has run.
        std::vector<std::vector<uint8_t>> pixels(count);
        std::vector<QImgListImage> entries(count);
        QImgListFields fields{static_cast<uint32_t>(kind), static_cast<uint32_t>(format), 0, 0, 0};
        for (size_t i = 0; i < count; i++) {
            const ToolImage& image = images[i];
            // For kind 9 the --format value still goes into the list header, but the pixels follow
            // the format chosen from each image's alpha.
            uint32_t entryFormat = kind == 7 ? static_cast<uint32_t>(format) : Tool_EntryFormat(image);
            pixels[i] = Tool_Encode(image, entryFormat);
            QIMGListEntry& entry = entries[i].entry;
            entry = QIMGListEntry{};
            entry.source = TextureSource{0, entryFormat, image.width * Tool_PixelBytes(entryFormat), image.width,
                                         image.height};
            entry.advance = static_cast<int16_t>(image.width);
            entries[i].pixels = pixels[i].data();
            // Width and height maxima are taken separately: images of 16 x 32 and 24 x 8 give a
            // default of 24 x 32, a size neither has.
            fields.defaultWidth = image.width > fields.defaultWidth ? image.width : fields.defaultWidth;
            fields.defaultHeight = image.height > fields.defaultHeight ? image.height : fields.defaultHeight;
        }
        std::vector<uint8_t> tiles;
        if (!map.empty()) {
            // Zero-filled, so that only the two dimensions and the first byte of each cell need
            // setting. The header must be at least 24 bytes to hold the rows value at offset 20.
            tiles.assign(SPRITE_TILEMAP_HEADER + map.size() * SPRITE_TILEMAP_CELL, 0);
            Tool_Put32(tiles, 16, static_cast<uint32_t>(columns));
            Tool_Put32(tiles, 20, static_cast<uint32_t>(rows));
            for (size_t i = 0; i < map.size(); i++) {
                tiles[SPRITE_TILEMAP_HEADER + i * SPRITE_TILEMAP_CELL] = map[i];
            }
        }
        file = QImgWriter_List(&fields, entries.data(), static_cast<uint32_t>(count), nullptr,
                               tiles.empty() ? nullptr : tiles.data(), tiles.size());
    }
    if (file.empty()) {
        std::fprintf(stderr, "tessavoor-tool: %s: the images do not fit a sprite file\n", out);
        return 1;
    }
    if (!Tool_WriteFile(out, file)) {
        return 1;
    }
    std::printf("sprite %d %zu\n", kind, inputs.size());
    return 0;
}

/*
Tool_Texture: loads FILE as the engine would (a .tex, a texture list named
.tex, a sprite or an image file), reads the chosen level of the chosen texture back
from the device and writes it as a Targa file. Prints
  texture WIDTH HEIGHT FORMAT LEVELS
  level N WIDTH HEIGHT
*/
int Tool_Texture(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    int level = 0;
    int entry = 0;
    bool bad = false;
    for (int i = 0; i < argc && !bad; i++) {
        if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
            bad = !Tool_ParseInt(argv[++i], 0, 31, &level);
        } else if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
            bad = !Tool_ParseInt(argv[++i], 0, 65535, &entry);
        } else if (in == nullptr) {
            in = argv[i];
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            bad = true;
        }
    }
    if (bad || in == nullptr || out == nullptr) {
        return Tool_UsageError("texture");
    }
    // The textures are created on the device, so a display must exist before any of the loaders
    // below run.
    if (!Tool_OpenDisplay(64, 64) || Direct3D.device == nullptr) {
        return 1;
    }
    // Zeroed because Texture_DeAlloc at the end runs on it even when a list or sprite was loaded
    // instead.
    Texture single{};
    Palette palette{};
    Sprite sprite{};
    TextureList* list = nullptr;
    Texture* texture = nullptr;
    int result = 0;
    size_t size = 0;
    // Loaded just to learn the kind, then freed; the loaders below open the file again by name. A
    // missing file gives kind 0.
    void* head = File_Exists(in) ? File_Load(in, &size) : nullptr;
    uint32_t kind = head != nullptr ? QIMG_GetKind(head, size) : 0;
    if (head != nullptr) {
        File_Free(head);
    }
    std::string paletteName = in;
    // Turns "wall.tex" into "wall.pal". A name that does not end in ".tex" is left as it is, and
    // the comparison with in below then keeps the file from being taken as its own palette.
    if (paletteName.size() > 4 && paletteName.compare(paletteName.size() - 4, 4, ".tex") == 0) {
        paletteName.replace(paletteName.size() - 4, 4, ".pal");
    }
    // A list of kind 7 or 9 is a texture list when it is named as one
    // (".tex", as the terrain loads them); any other name is a sprite, whose
    // frames need not be powers of two and whose kind-7 entries take the
    // header's format.
    if ((kind == QIMG_LIST || kind == QIMG_LIST_FORMATS) && std::strstr(in, ".tex") != nullptr) {
        list = TextureList_Load(in);
        // The index is checked against the count before the list is asked for it; out of range
        // leaves texture null, which is reported below. A lone texture ignores --entry.
        texture = static_cast<uint32_t>(entry) < list->count ? TextureList_GetTexture(list, entry) : nullptr;
    } else if (std::strstr(in, ".tex") != nullptr) {
        bool hasPalette = File_Exists(paletteName.c_str()) && paletteName != in;
        if (hasPalette) {
            Palette_Load(paletteName.c_str(), &palette);
        }
        Texture_Load(in, hasPalette ? &palette : nullptr, &single);
        if (hasPalette) {
            // Released before the level is read back, so the palette matters only while
            // Texture_Load runs.
            Palette_DeAlloc(&palette);
        }
        texture = &single;
    } else if (Sprite_Load(&sprite, in) != nullptr) {
        texture = entry < sprite.textureCount ? &sprite.textures[entry] : nullptr;
    }
    PlatGfxTexture* device = texture != nullptr ? static_cast<PlatGfxTexture*>(texture->deviceTexture) : nullptr;
    GfxSurfaceDesc desc{};
    if (device == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: no texture %d in %s\n", entry, in);
        // The level count is tested first, so a description is never requested for a level that
        // does not exist.
        result = 1;
    } else if (static_cast<uint32_t>(level) >= Plat_GfxTextureGetLevelCount(device) ||
               Plat_GfxTextureGetLevelDesc(device, static_cast<uint32_t>(level), &desc) != GFX_OK) {
        std::fprintf(stderr, "tessavoor-tool: %s has no level %d\n", in, level);
        result = 1;
    } else {
        // Sized from the level's own description, not from the texture's: level 1 of a 64 x 64
        // texture would normally be 32 x 32.
        std::vector<uint32_t> pixels(static_cast<size_t>(desc.width) * desc.height);
        Plat_GfxTextureReadLevel(device, static_cast<uint32_t>(level), pixels.data());
        TGA_Write(out, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height), pixels.data());
        std::printf("texture %d %d %d %u\n", texture->width, texture->height, texture->format,
                    Plat_GfxTextureGetLevelCount(device));
        std::printf("level %d %u %u\n", level, desc.width, desc.height);
    }
    // Texture may point into the list or the sprite, so both are freed only after its last use
    // above. The display goes last, after the textures made on its device.
    if (list != nullptr) {
        TextureList_Free(list);
    }
    if (sprite.frames != nullptr) {
        Sprite_Free(&sprite);
    }
    Texture_DeAlloc(&single);
    Display_UnsetMode(nullptr);
    return result;
}
