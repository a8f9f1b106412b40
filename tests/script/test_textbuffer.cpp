// Character-grid text buffers on a small font: row widths on fixed and
// proportional grids, writing across rows and past the last cell,
// scrolling, alignment, tile maps and the text object setters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_test.h"
#include "render/draw2d.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/scrolltext.h"
#include "script/textbuffer.h"

namespace {

// Cell width 8, line height 10, default advance 3; 'A' is glyph 0 with
// advance 5, 'B' glyph 1 with advance 7; blanks and everything else map to
// no glyph.
class TextBuffers : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        frames.assign(3, SpriteFrame{});
        frames[0].advance = 5;
        frames[1].advance = 7;
        frames[2].width = 8;
        frames[2].height = 10;
        frames[2].advance = 3;
        font.frames = frames.data();
        font.frameCount = 2;
        font.table = TextBuffer_New(256, 1, nullptr);
        TextBuffer_SetCell(font.table, 1, 'A', 0);
        TextBuffer_SetCell(font.table, 2, 'B', 0);
    }
    void TearDown() override {
        TextBuffer_Delete(font.table);
        EngineTest::TearDown();
    }
    void SetFixed(bool fixed) { frames[2].flags = fixed ? SPRITE_FIXED_WIDTH : 0; }
    std::string Row(const TextBuffer* buffer, int row) {
        std::string out;
        for (int column = 0; column < buffer->width; column++) {
            out += static_cast<char>('0' + TextBuffer_GetCell(buffer, column, row));
        }
        return out;
    }
    std::vector<SpriteFrame> frames;
    Sprite font{};
};

TEST_F(TextBuffers, RowWidthsCountInnerButNotTrailingEmptyCells) {
    struct Case {
        bool fixed;
        const char* text;
        int column;
        int width;
    };
    const Case cases[] = {
        {true, "AB", 2, 32},     // two empty cells before the text count
        {true, "A  ", 0, 8},     // trailing blanks do not
        {false, "AB", 2, 18},    // 3 + 3 + 5 + 7
        {false, "A B", 0, 15},   // an inner blank adds the default advance
        {false, "   ", 0, 0},    // a row of blanks has no width
        {false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SetFixed(c.fixed);
        TextBuffer* buffer = TextBuffer_New(8, 1, &font);
        EXPECT_EQ(buffer->proportional, c.fixed ? 0 : 1);
        TextBuffer_WriteText(c.text, c.column, buffer, 0);
        EXPECT_EQ(buffer->rowWidths[0], c.width) << '"' << c.text << "\" at " << c.column;
        EXPECT_EQ(TextBuffer_GetWidth(buffer), c.width);
        TextBuffer_Delete(buffer);
    }
}

TEST_F(TextBuffers, TextRunsOnIntoTheNextRowAndStopsAtTheLastCell) {
    SetFixed(true);
    TextBuffer* buffer = TextBuffer_New(4, 2, &font);
    TextBuffer_WriteText("ABAB", 2, buffer, 0);
    EXPECT_EQ(Row(buffer, 0), "0012");
    EXPECT_EQ(Row(buffer, 1), "1200");
    EXPECT_EQ(buffer->rowWidths[0], 32);
    EXPECT_EQ(buffer->rowWidths[1], 0);  // not recomputed until written itself

    // A text longer than the rest of the grid is cut at its last cell.
    TextBuffer_WriteText("BBBBBBBBBBBBBBBB", 1, buffer, 1);
    EXPECT_EQ(Row(buffer, 1), "1222");
    TextBuffer_Delete(buffer);

    // The 256 x 1 grid of a text object with a 300-character text.
    TextObj* object = TextObj_New(&font, 256, 1);
    std::string text(300, 'A');
    TextBuffer_WriteText(text.c_str(), 0, object->buffer, 0);
    EXPECT_EQ(TextBuffer_GetCell(object->buffer, 255, 0), 1);
    EXPECT_EQ(object->buffer->rowWidths[0], 256 * 8);
    TextObj_Free(object);
}

TEST_F(TextBuffers, ScrollingMovesRowsAndWidthsUpAndClearsTheRest) {
    SetFixed(true);
    auto fill = [&](TextBuffer* buffer) {
        TextBuffer_Clear(buffer);
        const char* rows[] = {"A", "AA", "AAA", "B", "BB"};
        for (int row = 0; row < 5; row++) {
            TextBuffer_WriteText(rows[row], 0, buffer, row);
        }
    };
    TextBuffer* buffer = TextBuffer_New(3, 5, &font);
    fill(buffer);
    TextBuffer_ScrollUp(buffer, 2);
    const char* expected[] = {"111", "200", "220", "000", "000"};
    const int widths[] = {24, 8, 16, 0, 0};
    for (int row = 0; row < 5; row++) {
        EXPECT_EQ(Row(buffer, row), expected[row]) << "row " << row;
        EXPECT_EQ(buffer->rowWidths[row], widths[row]) << "row " << row;
    }

    for (int n : {0, -3}) {
        fill(buffer);
        TextBuffer_ScrollUp(buffer, n);
        EXPECT_EQ(Row(buffer, 0), "100") << n;
    }
    for (int n : {5, 7}) {
        fill(buffer);
        TextBuffer_ScrollUp(buffer, n);
        for (int row = 0; row < 5; row++) {
            EXPECT_EQ(Row(buffer, row), "000") << n;
            EXPECT_EQ(buffer->rowWidths[row], 0) << n;
        }
    }
    EXPECT_EQ(TextBuffer_GetHeight(buffer), 50);
    TextBuffer_Delete(buffer);
}

TEST_F(TextBuffers, AlignmentPlacesRowsByTheirCachedWidth) {
    TextBuffer* buffer = TextBuffer_New(8, 1, &font);
    buffer->rowWidths[0] = 33;
    struct Case {
        uint32_t flags;
        float start;
    };
    const Case cases[] = {{0, 100.0f}, {0x80, 84.0f}, {0x100, 67.0f}, {0x180, 84.0f}, {0x40000, 100.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(TextBuffer_GetRowStart(buffer, 0, 100.0f, c.flags), c.start) << std::hex << c.flags;
    }
    TextBuffer_Delete(buffer);
}

TEST_F(TextBuffers, TileMapBecomesAFixedWidthGrid) {
    SetFixed(false);
    std::vector<uint8_t> map(36 + 6 * 16, 0xEE);
    const uint32_t width = 3;
    const uint32_t height = 2;
    std::memcpy(&map[16], &width, 4);
    std::memcpy(&map[20], &height, 4);
    for (int i = 0; i < 6; i++) {
        map[36 + i * 16] = static_cast<uint8_t>(i % 3);
    }
    Sprite sprite = font;
    sprite.table = nullptr;
    TextBuffer* grid = TextBuffer_FromSpriteMap(&sprite, map.data());
    EXPECT_EQ(sprite.table, grid);
    EXPECT_TRUE(Sprite_IsFixedWidth(&sprite));
    EXPECT_EQ(grid->proportional, 0);
    EXPECT_EQ(Row(grid, 0), "012");
    EXPECT_EQ(Row(grid, 1), "012");
    // On a proportional grid a cell beyond the font's frames advances like
    // an empty one, and it draws nothing.
    grid->proportional = 1;
    TextBuffer_SetCell(grid, 200, 0, 1);
    TextBuffer_UpdateRowWidth(grid, 1);
    EXPECT_EQ(grid->rowWidths[1], 15);
    TextBuffer_Draw(grid, 0, 0, 128, 128, 128, 1, 0, 0, -1);
    TextBuffer_Delete(grid);
}

TEST_F(TextBuffers, TextObjectSettersAndDefaults) {
    TextObj* object = TextObj_New(&font, 4, 3);
    EXPECT_EQ(object->red, 128.0f);
    EXPECT_EQ(object->green, 128.0f);
    EXPECT_EQ(object->blue, 128.0f);
    EXPECT_EQ(object->alpha, 0.0f);
    EXPECT_EQ(object->flags, 0u);
    EXPECT_EQ(object->buffer->width, 4);
    EXPECT_EQ(TextObj_GetHeight(object), 30);

    TextObj_SetFlags(object, 0, 0x181);
    TextObj_SetFlags(object, 0x101, 0x8);
    EXPECT_EQ(object->flags, 0x88u);
    TextObj_SetDepth(object, 2.5f);
    EXPECT_EQ(object->depth, 2.5f);
    EXPECT_EQ(object->flags, 0x40088u);
    TextObj_SetAlpha(object, 0.5f);
    EXPECT_EQ(object->alpha, 0.5f);
    EXPECT_EQ(object->flags, 0xC0088u);
    TextObj_SetPosition(object, 3.5f, 4.5f);
    TextObj_SetRGB(object, 1, 2, 3);
    TextObj_SetQueue(object, 2);
    EXPECT_EQ(object->x, 3.5f);
    EXPECT_EQ(object->y, 4.5f);
    EXPECT_EQ(object->blue, 3.0f);
    EXPECT_EQ(object->queue, 2);
    TextObj_Free(object);
}

}  // namespace

namespace {

class TextObjects : public TextBuffers {};

TEST_F(TextObjects, CreateTruncatesThePositionAndSetColourScales) {
    TextObj* object = TextObj_Create(&font, 10.7f, 3.2f, "AB");
    EXPECT_EQ(object->x, 10.0f);
    EXPECT_EQ(object->y, 3.0f);
    EXPECT_EQ(object->alpha, 1.0f);
    EXPECT_EQ(object->depth, 0.0f);
    EXPECT_EQ(object->red, 128.0f);
    EXPECT_EQ(TextBuffer_GetCell(object->buffer, 1, 0), 2);
    TextObj_SetColour(object, 1, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(object->red, 64.0f);
    EXPECT_EQ(object->green, 64.0f);
    EXPECT_EQ(object->blue, 64.0f);
    EXPECT_EQ(object->alpha, 1.0f);
    // Setting new text clears the old; a text longer than the grid stops at its last cell.
    TextObj_SetText(object, "B");
    EXPECT_EQ(TextBuffer_GetCell(object->buffer, 1, 0), 0);
    std::string longText(300, 'A');
    TextObj_SetText(object, longText.c_str());
    EXPECT_EQ(TextBuffer_GetCell(object->buffer, 255, 0), 1);
    float rect[4];
    TextObj_GetRect(object, rect);
    EXPECT_EQ(rect[0], 10.0f);
    EXPECT_EQ(rect[2], static_cast<float>(TextObj_GetWidth(object)));
    EXPECT_EQ(rect[3], 10.0f);
    TextObj_Free(object);
}

// The scrolling text window on a 4 x 3 grid: line feeds, wrapping, scrolling
// when the cursor passes the last row, and texts longer than the grid.
TEST_F(TextBuffers, ScrollTextWrapsScrollsAndStaysInsideItsBuffer) {
    SetFixed(true);
    ScrollText* text = ScrollText_New(&font, 4, 3);
    ASSERT_NE(text->buffer, nullptr);
    ScrollText_Write(text, "AB\nB");
    EXPECT_EQ(Row(text->buffer, 0), "1200");
    EXPECT_EQ(Row(text->buffer, 1), "2000");
    EXPECT_EQ(text->column, 1);
    EXPECT_EQ(text->row, 1);

    // A part that fills its row exactly ends at the next row's start; its
    // line feed does not add a blank row.
    ScrollText_Write(text, "AAA\nB");
    EXPECT_EQ(Row(text->buffer, 1), "2111");
    EXPECT_EQ(Row(text->buffer, 2), "2000");
    EXPECT_EQ(text->row, 2);

    // Writing past the last row scrolls the buffer up one row.
    ScrollText_Write(text, "\nA");
    EXPECT_EQ(Row(text->buffer, 0), "2111");
    EXPECT_EQ(Row(text->buffer, 1), "2000");
    EXPECT_EQ(Row(text->buffer, 2), "1000");
    EXPECT_EQ(text->column, 1);
    EXPECT_EQ(text->row, 2);

    // A text longer than the rest of the buffer stops at its last cell; the
    // cursor wraps on, scrolling, and stays inside.
    ScrollText_Printf(text, "%s", std::string(30, 'B').c_str());
    EXPECT_EQ(text->row, 2);
    EXPECT_GE(text->column, 0);
    EXPECT_LT(text->column, 4);

    ScrollText_Clear(text);
    EXPECT_EQ(Row(text->buffer, 0), "0000");
    EXPECT_EQ(text->column, 0);
    EXPECT_EQ(text->row, 0);
    ScrollText_Delete(text);

    // Without a font there is no buffer, but the cursor still moves.
    ScrollText* bare = ScrollText_New(nullptr, 4, 3);
    EXPECT_EQ(bare->buffer, nullptr);
    ScrollText_Write(bare, "AB\nABCDE");
    EXPECT_EQ(bare->column, 1);
    EXPECT_EQ(bare->row, 2);
    ScrollText_Delete(bare);
}

}  // namespace
