// Fonts: sprites loaded from KZFF files of form FONT (glyph frames, glyph
// pages and a 256-cell character translation table), shared through a
// cache keyed by name with reference counts.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sprite;

constexpr int FONT_NAME_SIZE = 260;

// The entry's sprite record is its handle for the entry's whole life: a
// mode change frees the font's contents and the next Font_Get loads it again
// into the same record, so a handle taken before the change still names its
// entry and no other font can be given its address meanwhile.
struct FontEntry {
    Sprite* font;  // the record, NULL before the first load
    char name[FONT_NAME_SIZE];
    int32_t count;
    int32_t loaded;  // 1 while `font` holds a loaded font
};

// What Font_ForEach hands its function for every entry.
struct FontInfo {
    const char* name;
    Sprite* font;
};
using FontForEachFn = void (*)(const FontInfo* info, void* user);

void Font_Init();
void Font_Quit();
Sprite* Font_Get(const char* name);
int32_t Font_Release(Sprite* font);
void Font_ReleaseByName(const char* name);
FontEntry* Font_Find(const char* name);
FontEntry* Font_FindByHandle(const Sprite* font);
FontEntry* Font_New(const char* name);
int32_t Font_ForEach(FontForEachFn function, void* user);
Sprite* Font_Load(const char* name);
void Font_Free(Sprite* font);
int32_t Font_GetStringWidth(const Sprite* font, const char* text);
int32_t Font_GetHeight(const Sprite* font);
void Font_DisplayModeChange();

// True when the image holds everything a font load reads, within bounds:
// the checks after which Sprite_LoadFont does not fail.
bool Font_CheckImage(const void* data, size_t size);
// The font branch of the sprite loader: a KZFF image of form FONT; one that
// fails Font_CheckImage is the fatal "KZF file corrupt".
Sprite* Sprite_LoadFont(Sprite* sprite, const void* data, size_t size, const char* name);
