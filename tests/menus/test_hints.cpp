// Level tips and screen fades: the tips block's layout from the language
// texts, its drawing, and fades drawn over a grey or dark view on the
// 1024 by 768 offscreen display, read back.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "core/resource.h"
#include "engine_test.h"
#include "menu_test.h"
#include "menus/hints.h"
#include "menus/language.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "render/viewport.h"

namespace {

constexpr int kHintsWidth = 1024;
constexpr int kHintsHeight = 768;

class HintsTest : public ::testing::Test {
protected:
    void SetUp() override { tv::CapturedReports() = tv::Reports{}; }
    void TearDown() override {
        for (const std::string& name : names) {
            Resource_FreeAny(name.c_str());
        }
    }
    // "LOCAL:<LANGUAGE>/<key>" = text for the current language (texts kept alive by the fixture).
    void AddText(const std::string& key, const std::string& text) {
        names.push_back(std::string("LOCAL:") + Language_GetName(Language_GetCurrent()) + "/" + key);
        values.push_back(text);
        ASSERT_NE(Resource_AddStatic(names.back().c_str(), values.back().c_str(), values.back().size() + 1), nullptr);
    }
    std::vector<std::string> names;
    std::list<std::string> values;  // a list: the texts stay where the resources point
};

// Frame helpers: a cleared frame of one colour with a full-screen viewport current, and its read-back.
struct HintsFrame {
    Viewport viewport{};
    HintsFrame(int red, int green, int blue) {
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0.0f, 0.0f, static_cast<float>(kHintsWidth), static_cast<float>(kHintsHeight)};
        Viewport_SetRect(&viewport, &rect);
        int r, g, b;
        Display_GetClearColour(&r, &g, &b);
        Display_SetClearColour(red, green, blue);
        Display_SwapBuffers();
        Display_SetClearColour(r, g, b);
        Viewport_Submit(&viewport, 1);
    }
    ~HintsFrame() { Viewport_Free(&viewport); }
    std::vector<uint8_t> Finish() {
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(static_cast<size_t>(kHintsWidth) * kHintsHeight * 3);
        Display_Snapshot(bgr.data());
        return bgr;
    }
};

std::vector<int> HintsPixel(const std::vector<uint8_t>& bgr, int x, int y) {
    const uint8_t* p = &bgr[3 * (static_cast<size_t>(y) * kHintsWidth + x)];
    return {p[2], p[1], p[0]};
}

// The block: the heading in capitals, the tips that exist under it, tip 3
// straight under tip 1 when tip 2 is missing; moving keeps the layout.
TEST_F(HintsTest, TipsBlockLaysOutTheTipsThatExist) {
    AddText("level7tips/heading", "Before you go");
    AddText("level7tips/tip1", "Stay low.");
    AddText("level7tips/tip3", "Count the guards at the gate.");
    QTask* task = HintsScreen_New(DEBUGFONT_NAME, nullptr, 40.7f, 300.9f, 7);
    ASSERT_NE(task, nullptr);
    HintsScreen* h = HintsScreen_GetCurrent();
    ASSERT_EQ(&h->task, task);
    Sprite* font = h->font;
    ASSERT_NE(font, nullptr);
    const int line = Font_GetHeight(font);
    ASSERT_GT(line, 0);
    EXPECT_EQ(TextObj_GetWidth(h->heading), Font_GetStringWidth(font, "BEFORE YOU GO"));
    ASSERT_NE(h->tips[0], nullptr);
    EXPECT_EQ(h->tips[1], nullptr);
    ASSERT_NE(h->tips[2], nullptr);
    EXPECT_EQ(h->width, Font_GetStringWidth(font, "- Count the guards at the gate."));
    struct Case {
        float x, y;
    } const places[] = {{40.7f, 300.9f}, {100.2f, 50.5f}};
    bool moved = false;
    for (const Case& at : places) {
        SCOPED_TRACE(at.x);
        if (moved) {
            HintsScreen_SetPosition(at.x, at.y);
        }
        moved = true;
        EXPECT_EQ(h->heading->x, static_cast<float>(static_cast<int>(at.x)));
        EXPECT_EQ(h->heading->y, static_cast<float>(static_cast<int>(at.y)));
        EXPECT_EQ(h->tips[0]->y, static_cast<float>(static_cast<int>(at.y + 2.0f * line)));
        EXPECT_EQ(h->tips[2]->y, static_cast<float>(static_cast<int>(at.y + 3.0f * line)));
        float x = 0, y = 0, width = 0, height = 0;
        ASSERT_EQ(HintsScreen_GetPosition(&x, &y), 1);
        EXPECT_EQ(x, at.x);
        EXPECT_EQ(y, at.y);
        ASSERT_EQ(HintsScreen_GetSize(&width, &height), 1);
        EXPECT_EQ(width, static_cast<float>(h->width));
        EXPECT_EQ(height, 4.0f * line);
    }
    Task_Delete(task);
    EXPECT_EQ(HintsScreen_GetCurrent(), nullptr);
    float x = 0, y = 0;
    EXPECT_EQ(HintsScreen_GetPosition(&x, &y), 0);
    HintsScreen_SetPosition(1.0f, 1.0f);  // nothing to move
}

// No block for a level without a heading, whatever tips it has; the font's
// reference is given back.
TEST_F(HintsTest, NoBlockWithoutHeading) {
    AddText("level8tips/tip1", "A tip without a heading.");
    FontEntry* entry = Font_Find(DEBUGFONT_NAME);
    const int32_t references = entry != nullptr ? entry->count : 0;
    EXPECT_EQ(HintsScreen_New(DEBUGFONT_NAME, nullptr, 0.0f, 0.0f, 8), nullptr);
    entry = Font_Find(DEBUGFONT_NAME);
    EXPECT_EQ(entry != nullptr ? entry->count : 0, references);
    EXPECT_EQ(HintsScreen_GetCurrent(), nullptr);
}

// The drawn block: the heading's and the tips' rows show, the empty row between them does not.
TEST_F(HintsTest, DrawnBlockShowsHeadingAndTips) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    AddText("level7tips/heading", "HHHH");
    AddText("level7tips/tip1", "HHHH");
    QTask* task = HintsScreen_New(DEBUGFONT_NAME, nullptr, 100.0f, 200.0f, 7);
    ASSERT_NE(task, nullptr);
    const int line = Font_GetHeight(HintsScreen_GetCurrent()->font);
    HintsFrame frame(0, 0, 0);
    Task_SendEventNoArg(task, Screen_GetDrawEvent());
    std::vector<uint8_t> bgr = frame.Finish();
    Task_Delete(task);
    auto litInRow = [&](int y) {
        for (int x = 100; x < 100 + 8 * line; x++) {
            if (HintsPixel(bgr, x, y)[0] > 128) {
                return true;
            }
        }
        return false;
    };
    auto litInBand = [&](int top) {
        for (int y = top; y < top + line; y++) {
            if (litInRow(y)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(litInBand(200));             // the heading
    EXPECT_FALSE(litInBand(200 + line));     // the empty row under it
    EXPECT_TRUE(litInBand(200 + 2 * line));  // tip 1
    EXPECT_FALSE(litInBand(200 + 3 * line));
}

// Fades read back over a view of grey 200 or dark 20 (the clear colour):
// level 200 darkens by colour 27 of 128, level 255 without tint draws
// nothing, a level made by a tint factor, and two tints of (200, 0, 0) in
// one frame add full red.
TEST_F(HintsTest, FadePassDarkensAndTintsTheView) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    struct Tint {
        int r, g, b, factor;
    };
    struct Case {
        const char* name;
        int background;
        std::vector<Tint> tints;
        int directLevel;  // >= 0: FadeOut_Draw with this level instead of a pass
        std::vector<int> want;
    } const cases[] = {
        // 27 of 128 is 53 of 255: 200 x (1 - 53 / 255) = 158.4.
        {"level 200", 200, {}, 200, {158, 158, 158}},
        {"level 255, no tint", 200, {}, 255, {200, 200, 200}},
        // 255 x 128 / 256 = 127: colour 64 of 128, 127 of 255: 200 x 128 / 255 = 100.4.
        {"pass with a factor of one half", 200, {{0, 0, 0, 128}}, -1, {100, 100, 100}},
        {"pass with two red tints", 20, {{200, 0, 0, 256}, {200, 0, 0, 256}}, -1, {255, 20, 20}},
        {"pass without tints", 20, {}, -1, {20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTask* start = FadeOutStart_New(nullptr);
        QTask* end = FadeOutEnd_New(nullptr);
        FadeOutTask* fade = reinterpret_cast<FadeOutTask*>(start);
        EXPECT_EQ(fade->level, 255);
        HintsFrame frame(c.background, c.background, c.background);
        if (c.directLevel >= 0) {
            ViewportRect rect{0.0f, 0.0f, static_cast<float>(kHintsWidth), static_cast<float>(kHintsHeight)};
            Viewport_SetRect(&fade->viewport, &rect);
            FadeOut_Draw(c.directLevel, fade, 0, 0, 0);
        } else {
            Task_SendEventNoArg(start, Screen_GetDrawEvent());
            ASSERT_EQ(FadeOut_GetOpenPass(), fade);
            for (const Tint& t : c.tints) {
                FadeOut_AddTint(t.r, t.g, t.b, t.factor);
            }
            Task_SendEventNoArg(end, Screen_GetDrawEvent());
            EXPECT_EQ(FadeOut_GetOpenPass(), nullptr);
        }
        std::vector<uint8_t> bgr = frame.Finish();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{512, 384}, std::pair{1023, 767}}) {
            std::vector<int> got = HintsPixel(bgr, x, y);
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(got[i], c.want[i], 1) << "at " << x << "," << y << " channel " << i;
            }
        }
        Task_Delete(end);
        Task_Delete(start);
    }
}

// The pass's bookkeeping: tints sum and the level scales by factor / 256;
// nothing happens without an open pass, and an end without a start draws nothing.
TEST_F(HintsTest, FadeTintsNeedAnOpenPass) {
    QTask* start = FadeOutStart_New(nullptr);
    QTask* end = FadeOutEnd_New(nullptr);
    FadeOutTask* fade = reinterpret_cast<FadeOutTask*>(start);
    FadeOut_AddTint(50, 60, 70, 0);
    EXPECT_EQ(FadeOut_GetOpenPass(), nullptr);
    EXPECT_EQ(fade->level, 255);
    EXPECT_EQ(fade->red, 0);
    Task_SendEventNoArg(end, Screen_GetDrawEvent());  // no pass open: nothing
    Task_SendEventNoArg(start, Screen_GetDrawEvent());
    FadeOut_AddTint(200, 0, 10, 200);
    FadeOut_AddTint(200, 5, 0, 256);
    EXPECT_EQ(fade->level, 255 * 200 / 256);
    EXPECT_EQ(fade->red, 400);
    EXPECT_EQ(fade->green, 5);
    EXPECT_EQ(fade->blue, 10);
    // A start task deleted with its pass open closes it.
    Task_Delete(start);
    EXPECT_EQ(FadeOut_GetOpenPass(), nullptr);
    Task_Delete(end);
    Viewport_ResetFrameList();
}

}  // namespace
