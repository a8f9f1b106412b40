// ASCII boxes: a text file shown word-wrapped in a box, with a vertical
// slide bar to scroll it. The file is read and wrapped once per load (and
// again when the language changes); drawing allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

constexpr int ASCIIBOX_NAME_SIZE = 64;
// The most of a file that a box reads: longer files are shown up to here.
constexpr int64_t ASCIIBOX_MAX_FILE = 16 * 1024 * 1024;

struct AsciiBox {
    MenuWindow window;
    char fontName[ASCIIBOX_NAME_SIZE];
    char fileName[ASCIIBOX_NAME_SIZE];
    Sprite* font;
    TextObj* measure;  // the measuring text, also drawn line by line
    char* block;       // a 0, the file's text broken into 0-ended lines, a 0; NULL when not loaded
    const char* firstShown;
    int32_t lineCount;
    int32_t firstIndex;
    int32_t lineHeight;
    int32_t symbolsRegistered;
    QTask* slideBar;
};

void AsciiBox_Register();
void AsciiBox_Unregister();
uint16_t AsciiBox_GetTypeID();

// Breaks the text in place into lines no wider than `width` (a word wider
// than that stays whole, alone on its line): the blank, tab or carriage
// return before a word that does not fit and every newline become 0. Gives
// the line count, the last line included. Without a measuring text only
// newlines break.
int32_t AsciiBox_WrapText(TextObj* measure, const Sprite* font, char* text, int32_t width);
// Lines drawn now: as many as fit, no more than remain from the first shown.
int32_t AsciiBox_ShownLines(const AsciiBox* box);
// Reads the box's file again and wraps it (the load step; tests).
void AsciiBox_Load(AsciiBox* box);
