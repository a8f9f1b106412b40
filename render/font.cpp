// Fonts: the KZFF FONT loader, the shared font cache and string measurement.
#include "render/font.h"

#include <strings.h>

#include <cstring>

#include "core/byteorder.h"
#include "core/indexedpool.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "script/textbuffer.h"

constexpr uint32_t FONT_FNTH = KZFF_FourCC("FNTH");
constexpr uint32_t FONT_TRAN = KZFF_FourCC("TRAN");
constexpr uint32_t FONT_ANMF = KZFF_FourCC("ANMF");
constexpr uint32_t FONT_FNTH_SIZE = 24;
constexpr uint32_t FONT_TRAN_SIZE = 512;  // 256 u16 entries
constexpr uint32_t FONT_ANMF_RECORD = 40;
constexpr int FONT_POOL_STEP = 16;
// Glyph numbers are stored plus one in a table byte.
constexpr uint32_t FONT_MAX_GLYPHS = 255;

static IndexedPool* font_cache;

// ---------------------------------------------------------------------------------------------
// Loading

[[noreturn]] static void Font_Corrupt(const char* name) { PC_Fatal("KZF file corrupt: %s", name); }

// The data of the first child chunk with the id, and its length; NULL when missing or empty.
static const uint8_t* Font_FindChunk(const void* image, uint32_t id, uint32_t* length) {
    KZFF_ClearError();
    for (const uint8_t* chunk = Chunk_FirstChild(image); chunk != nullptr && !KZFF_GetError();
         chunk = Chunk_Next(image, chunk)) {
        if (KZFF_GetId(chunk) != id) {
            continue;
        }
        uint32_t alignment;
        KZFF_GetChunkInfo(chunk, length, &alignment);
        const uint8_t* data = Chunk_GetData(image, chunk);
        return KZFF_GetError() || *length == 0 ? nullptr : data;
    }
    return nullptr;
}

// The parts of a font image that loading reads, found and checked once.
struct FontImage {
    const uint8_t* head;
    const uint8_t* table;
    const uint8_t* frames;
    uint32_t glyphs;
    int pages;
};

/*
Font_Parse: header, translation table and glyph frames must be there and
large enough for the glyph count; every glyph's page must be one of the
font's pages and every table entry one of its glyphs, so drawing never
indexes outside the frames or the textures. False when any check fails.
*/
static bool Font_Parse(const void* data, size_t size, FontImage* font) {
    KZFF_ClearError();
    if (data == nullptr || !KZFF_CheckImage(data, size) || Chunk_FirstChild(data) == nullptr || KZFF_GetError()) {
        return false;
    }
    uint32_t headLength = 0, tableLength = 0, frameLength = 0;
    font->head = Font_FindChunk(data, FONT_FNTH, &headLength);
    font->table = Font_FindChunk(data, FONT_TRAN, &tableLength);
    font->frames = Font_FindChunk(data, FONT_ANMF, &frameLength);
    if (font->head == nullptr || font->table == nullptr || font->frames == nullptr || headLength < FONT_FNTH_SIZE ||
        tableLength < FONT_TRAN_SIZE) {
        return false;
    }
    font->glyphs = Byte_ReadU32LE(font->head + 4);
    if (font->glyphs > FONT_MAX_GLYPHS || frameLength / FONT_ANMF_RECORD < font->glyphs) {
        return false;
    }
    font->pages = Texture_CountChunks(data);
    if (font->pages <= 0) {
        return false;
    }
    for (uint32_t i = 0; i < font->glyphs; i++) {
        int16_t page = static_cast<int16_t>(Byte_ReadU16LE(font->frames + i * FONT_ANMF_RECORD + 20));
        if (page < 0 || page >= font->pages) {
            return false;
        }
    }
    for (uint32_t c = 0; c < 256; c++) {
        if (font->table[2 * c] > font->glyphs) {
            return false;
        }
    }
    return true;
}

bool Font_CheckImage(const void* data, size_t size) {
    FontImage font{};
    return Font_Parse(data, size, &font);
}

/*
Sprite_LoadFont: a font image that fails Font_Parse is the fatal "KZF file
corrupt". The file data stays registered.
*/
Sprite* Sprite_LoadFont(Sprite* sprite, const void* data, size_t size, const char* name) {
    FontImage font{};
    if (!Font_Parse(data, size, &font)) {
        Font_Corrupt(name);
    }
    const uint8_t* head = font.head;
    const uint8_t* table = font.table;
    const uint8_t* frames = font.frames;
    uint32_t glyphs = font.glyphs;
    int pages = font.pages;
    uint32_t fixed = Byte_ReadU32LE(head) == 0 ? SPRITE_FIXED_WIDTH : 0;
    Sprite_Setup(sprite, static_cast<int32_t>(glyphs), 0, 0, 0, static_cast<uint16_t>(Byte_ReadU32LE(head + 16)),
                 static_cast<uint16_t>(Byte_ReadU32LE(head + 20)), static_cast<int16_t>(Byte_ReadU32LE(head + 12)),
                 fixed, nullptr, pages);
    Texture_LoadChunks(data, sprite->textures, pages, nullptr);
    sprite->table = TextBuffer_New(256, 1, sprite);
    for (int32_t c = 0; c < 256; c++) {
        TextBuffer_SetCell(sprite->table, table[2 * c], c, 0);
    }
    for (uint32_t i = 0; i < glyphs; i++) {
        const uint8_t* r = frames + i * FONT_ANMF_RECORD;
        Sprite_SetFrame(sprite, static_cast<int32_t>(i), static_cast<int16_t>(Byte_ReadU16LE(r + 20)),
                        Byte_ReadU16LE(r + 22), Byte_ReadU16LE(r + 24), static_cast<int16_t>(Byte_ReadU16LE(r + 34)),
                        static_cast<int16_t>(Byte_ReadU16LE(r + 36)), static_cast<int16_t>(Byte_ReadU16LE(r + 26)),
                        Byte_ReadU32LE(r), Byte_ReadF32LE(r + 4), Byte_ReadF32LE(r + 8), Byte_ReadF32LE(r + 12),
                        Byte_ReadF32LE(r + 16));
    }
    return sprite;
}

Sprite* Font_Load(const char* name) {
    Sprite* sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    std::memset(sprite, 0, sizeof(*sprite));
    if (Sprite_Load(sprite, name) == nullptr) {
        Mem_Free(sprite);
        return nullptr;
    }
    return sprite;
}

void Font_Free(Sprite* font) {
    if (font == nullptr) {
        return;
    }
    Sprite_Free(font);
    Mem_Free(font);
}

// ---------------------------------------------------------------------------------------------
// The cache

void Font_Init() {
    font_cache = IndexedPool_Create(FONT_POOL_STEP, sizeof(FontEntry), alignof(FontEntry), 0, 1);
    Display_RegisterModeChangeCallback(Font_DisplayModeChange);
}

// Fonts still loaded are not freed: their users may still hold them.
void Font_Quit() {
    Display_UnregisterModeChangeCallback(Font_DisplayModeChange);
    if (font_cache != nullptr) {
        IndexedPool_Destroy(font_cache);
    }
    font_cache = nullptr;
}

static int Font_Count() { return font_cache != nullptr ? IndexedPool_Count(font_cache) : 0; }

static FontEntry* Font_At(int position) { return static_cast<FontEntry*>(IndexedPool_Get(font_cache, position)); }

FontEntry* Font_Find(const char* name) {
    FontEntry* found = nullptr;
    for (int i = 0; i < Font_Count(); i++) {
        if (strcasecmp(Font_At(i)->name, name) == 0) {
            found = Font_At(i);
        }
    }
    return found;
}

FontEntry* Font_FindByHandle(const Sprite* font) {
    FontEntry* found = nullptr;
    for (int i = 0; i < Font_Count(); i++) {
        if (Font_At(i)->font == font) {
            found = Font_At(i);
        }
    }
    return found;
}

// Names of 260 characters or more keep their first 259.
FontEntry* Font_New(const char* name) {
    FontEntry* entry = static_cast<FontEntry*>(IndexedPool_Alloc(font_cache));
    std::memset(entry, 0, sizeof(*entry));
    std::strncpy(entry->name, name, FONT_NAME_SIZE - 1);
    return entry;
}

/*
Font_Get: the reference is counted even when no font can be had (no render
mode current, or a load that failed); the caller then draws nothing.
*/
Sprite* Font_Get(const char* name) {
    if (font_cache == nullptr || name == nullptr) {
        return nullptr;
    }
    FontEntry* entry = Font_Find(name);
    if (entry == nullptr) {
        entry = Font_New(name);
    }
    entry->count++;
    if (!entry->loaded && RenderMode_GetCurrent() >= 0) {
        if (entry->font == nullptr) {
            entry->font = Font_Load(name);
            entry->loaded = entry->font != nullptr ? 1 : 0;
        } else {
            // Again into the record the entry's users hold (emptied by a mode change).
            std::memset(entry->font, 0, sizeof(*entry->font));
            entry->loaded = Sprite_Load(entry->font, name) != nullptr ? 1 : 0;
        }
    }
    return entry->loaded ? entry->font : nullptr;
}

static int32_t Font_Drop(FontEntry* entry) {
    if (entry == nullptr) {
        return 0;
    }
    entry->count--;
    if (entry->count > 0) {
        return entry->count;
    }
    if (entry->loaded) {
        Font_Free(entry->font);
    } else if (entry->font != nullptr) {
        Mem_Free(entry->font);
    }
    IndexedPool_FreeElement(font_cache, entry);
    return 0;
}

int32_t Font_Release(Sprite* font) {
    if (font == nullptr) {
        return 0;
    }
    return Font_Drop(Font_FindByHandle(font));
}

void Font_ReleaseByName(const char* name) { Font_Drop(Font_Find(name)); }

int32_t Font_ForEach(FontForEachFn function, void* user) {
    int count = Font_Count();
    for (int i = 0; function != nullptr && i < count; i++) {
        FontInfo info{Font_At(i)->name, Font_At(i)->loaded ? Font_At(i)->font : nullptr};
        function(&info, user);
    }
    return count;
}

int32_t Font_GetStringWidth(const Sprite* font, const char* text) {
    int32_t width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; c++) {
        int32_t cell = font->table != nullptr && font->table->height > 0 && font->table->width > *c
                           ? TextBuffer_GetCell(font->table, *c, 0)
                           : 0;
        width += cell != 0 && cell <= font->frameCount ? font->frames[cell - 1].advance : Sprite_GetDefaultAdvance(font);
    }
    return width;
}

int32_t Font_GetHeight(const Sprite* font) { return Sprite_GetDefaultHeight(font); }

/*
Font_DisplayModeChange: before a mode change every loaded font's contents
go (its textures belong to the old mode); names, counts and the records
stay, and the next Font_Get loads the font again into its record. Freeing
the records would let a new font take a freed one's address, and a handle
from before the change would then release or draw that other font.
*/
void Font_DisplayModeChange() {
    for (int i = 0; i < Font_Count(); i++) {
        FontEntry* entry = Font_At(i);
        if (entry->loaded) {
            Sprite_Free(entry->font);
            std::memset(entry->font, 0, sizeof(*entry->font));
            entry->loaded = 0;
        }
    }
}
