// Camera filters: the HandiCam time code and blinking symbol, the band
// filter's jumps, tint and bands, the line filter's scan lines and noise
// streaks, the letterbox bars, the camera numbers, the computer filter's
// textures, missing fonts and symbols, and the methods claimed at
// registration (pixel probes of headless frames).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/timer.h"
#include "display_test.h"
#include "render/camerafilter.h"
#include "render/dyngeom.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

constexpr int CF_WIDTH = 640;
constexpr int CF_HEIGHT = 480;

uint64_t cf_clock;
int CameraFilterClock(uint64_t* count) {
    *count = cf_clock;
    return 1;
}

class CameraFilterScene : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Viewport viewport{};
    TransContext context{};
    std::vector<QTask*> filters;
    void SetUp() override {
        DisplayTest::SetUp();
        cf_clock = 1000;
        Timer_SetCounterSource(CameraFilterClock, 1000);  // one count per millisecond
        Timer_Init();
        Texture_SetCompression(0);
        // The engine's types, the filters among them, before the mode is
        // selected, as at start-up.
        tv::Engine_Start(kTypes);
        SetDirect3DMode(CF_WIDTH, CF_HEIGHT);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport_Setup(&viewport, 2);
        SetView(0, 0, CF_WIDTH, CF_HEIGHT);
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0, 0, 0};
        TransContext_Setup(&context, &identity, &origin, 1.0f);
        TransContext_SetActive(&context);
        // The sample fonts and symbol, where the game keeps them.
        for (const char* name : {"common/fonts/font3.fnt", "common/sprites/battery.spr"}) {
            std::filesystem::create_directories(std::filesystem::path(name).parent_path());
            std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/" + name, name);
        }
        // No caption, time code or symbol unless a test asks for them.
        CameraFilter_SetCaption("", 0.9f, 0.2f, -50.0f, 0.0f);
        HandiCamFilter_SetTimeCodeFont("", 117, 20);
        HandiCamFilter_SetSymbol("", 4, 2);
    }
    void TearDown() override {
        for (QTask* task : filters) {
            Task_Delete(task);
        }
        RenderMode_Select(Direct3D_GetModeIndex());
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        tv::Engine_Stop(kTypes);
        while (Font_ForEach(nullptr, nullptr) > 0) {
            Font_ReleaseByName("LOCAL:common/fonts/font3.fnt");
        }
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
        DisplayTest::TearDown();
    }
    void SetView(float x, float y, float width, float height) {
        ViewportRect rect{x, y, width, height};
        Viewport_SetRect(&viewport, &rect);
    }
    template <typename T>
    T* Keep(T* filter) {
        filters.push_back(&filter->task);
        return filter;
    }
    // Draws the filters over a cleared frame; the frame as 0xRRGGBB, top row first.
    std::vector<uint32_t> Draw(std::initializer_list<QTask*> tasks, int grey) {
        Display_SetClearColour(grey, grey, grey);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
        for (QTask* task : tasks) {
            Task_SendEvent(task, Screen_GetDrawEvent(), nullptr);
        }
        return PresentAndSnapshot(CF_WIDTH, CF_HEIGHT);
    }
    static void Advance(QTask* task, uint32_t ms) {
        cf_clock += ms;
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
    }
};

uint32_t CFPixel(const std::vector<uint32_t>& p, int x, int y) { return p[y * CF_WIDTH + x]; }
int CFChannel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

void CFExpectColour(uint32_t got, int r, int g, int b, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(CFChannel(got, 16), r, 3);
    EXPECT_NEAR(CFChannel(got, 8), g, 3);
    EXPECT_NEAR(CFChannel(got, 0), b, 3);
}

std::string CFTimeCode(double frames) {
    char text[32];
    CameraFilter_FormatTimeCode(frames, text, sizeof(text));
    return text;
}

TEST_F(CameraFilterScene, TimeCodeShowsAndAdvancesTwentyFourFramesASecond) {
    EXPECT_EQ(CameraFilter_GetTimeCode(), CAMERAFILTER_TIMECODE_START);
    struct Case {
        double frames;
        const char* text;
    };
    const Case cases[] = {{18200.609, "00 : 12 : 38 : 08"}, {0.0, "00 : 00 : 00 : 00"}, {23.99, "00 : 00 : 00 : 23"},
                          {24.0 * 60 * 60, "00 : 00 : 00 : 00"}, {24.0 * 61 + 5, "00 : 01 : 01 : 05"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CFTimeCode(c.frames), c.text) << c.frames;
    }
    HandiCamFilter* filter = Keep(HandiCamFilter_Create(nullptr, 1, 1, 1, 614.4f));
    Advance(&filter->task, 1000);
    EXPECT_DOUBLE_EQ(CameraFilter_GetTimeCode(), 18200.609 + 24.0);
    EXPECT_EQ(CFTimeCode(CameraFilter_GetTimeCode()), "00 : 12 : 39 : 08");
    // After 200 days of running it still advances by the frames of 41 ms.
    const double days = 24.0 * 60 * 60 * 24 * 200;
    CameraFilter_SetTimeCode(days);
    Advance(&filter->task, 41);
    EXPECT_NEAR(CameraFilter_GetTimeCode() - days, 41 * 0.024, 1e-6);
}

TEST_F(CameraFilterScene, SymbolIsHiddenAndShownThreeQuartersOfASecondEach) {
    HandiCamFilter_SetSymbol("LOCAL:common/sprites/battery.spr", 4, 2);
    HandiCamFilter* filter = Keep(HandiCamFilter_Create(nullptr, 0, 0, 0, 614.4f));
    ASSERT_NE(filter->symbol.frames, nullptr);
    // The phase after every 250 ms and whether the symbol shows.
    struct Step {
        float phase;
        bool shown;
    };
    const Step steps[] = {{0.25f, false}, {0.5f, false}, {0.75f, true}, {1.0f, true}, {1.25f, true},
                          {1.5f, true},   {0.0f, false}, {0.25f, false}, {0.5f, false}, {0.75f, true}};
    const std::vector<uint32_t> hidden = Draw({&filter->task}, 0);
    // The symbol's rectangle: from (0.1 x 640 + 4, 0.2 x 480 + 2), 0.07 x 640 wide.
    const int left = 68, top = 98, width = 44;
    const int height = width * Sprite_GetDefaultHeight(&filter->symbol) / Sprite_GetDefaultWidth(&filter->symbol);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.phase);
        Advance(&filter->task, 250);
        EXPECT_NEAR(filter->blinkPhase, s.phase, 1e-5);
        const std::vector<uint32_t> frame = Draw({&filter->task}, 0);
        int inside = 0, outside = 0;
        for (int y = 0; y < CF_HEIGHT; y++) {
            for (int x = 0; x < CF_WIDTH; x++) {
                if (CFPixel(frame, x, y) != CFPixel(hidden, x, y)) {
                    const bool in = x >= left - 1 && x <= left + width + 1 && y >= top - 1 && y <= top + height + 1;
                    (in ? inside : outside)++;
                }
            }
        }
        EXPECT_EQ(outside, 0);
        if (s.shown) {
            EXPECT_GT(inside, width * height / 4);
        } else {
            EXPECT_EQ(inside, 0);
        }
    }
}

TEST_F(CameraFilterScene, BandFilterJumpsOnItsFirstTickThenEvery29To91Ticks) {
    BandFilter* filter = Keep(BandFilter_Create(nullptr, 614.4f, 1, 1, 1, 60, 90, 1.0f));
    EXPECT_EQ(filter->jumpCounter, 90);
    EXPECT_EQ(filter->cameraNumber, 1);
    std::vector<int> jumps;
    int shortest = 1000, longest = 0;
    for (int tick = 1; tick <= 3000; tick++) {
        const int before = filter->jumpCounter;
        const float noise = filter->noise;
        Task_SendEvent(&filter->task, QTASK_EVENT_RUN, nullptr);
        EXPECT_LE(filter->stepCounter, 60);
        if (filter->jumpCounter != before + 1) {
            if (!jumps.empty()) {
                shortest = std::min(shortest, tick - jumps.back());
                longest = std::max(longest, tick - jumps.back());
            }
            jumps.push_back(tick);
            EXPECT_LE(filter->noise, 1.0f);
        } else {
            // Between jumps the noise decays by 4 / period a tick, down to 0.
            EXPECT_NEAR(filter->noise, std::max(0.0f, noise - 4.0f / 60.0f), 1e-6);
        }
    }
    ASSERT_FALSE(jumps.empty());
    EXPECT_EQ(jumps.front(), 1);
    EXPECT_GE(shortest, 29);
    EXPECT_LE(longest, 91);
    // The spread is used: the gaps are not all one length.
    EXPECT_LT(shortest, longest);
}

TEST_F(CameraFilterScene, BandFilterWithoutNoiseMultipliesTheViewByItsColour) {
    BandFilter* filter = Keep(BandFilter_Create(nullptr, 614.4f, 0.5f, 1.0f, 0.25f, 60, 90, 0.0f));
    const std::vector<uint32_t> frame = Draw({&filter->task}, 200);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{320, 240}, std::pair{639, 479}, std::pair{5, 2}}) {
        CFExpectColour(CFPixel(frame, x, y), 100, 200, 50, std::to_string(x) + "," + std::to_string(y));
    }
    // Colours are limited to 0..1.
    CameraFilter_SetColour(filter, -1.0f, 2.0f, 0.5f);
    EXPECT_EQ(filter->colour[0], 0.0f);
    EXPECT_EQ(filter->colour[1], 1.0f);
    EXPECT_EQ(filter->colour[2], 0.5f);
}

TEST_F(CameraFilterScene, BandFilterTintsStripedAndFlatBands) {
    BandFilter* filter = Keep(BandFilter_Create(nullptr, 614.4f, 1.0f, 0.5f, 0.25f, 60, 90, 1.0f));
    ASSERT_EQ(filter->noise, 0.0f);  // no specks before the first tick
    // Bands are 24 rows; band 0 is empty, band 1 (rows 0-23) striped: two
    // rows of the half colour, two of the full; band 2 (rows 24-47) flat.
    struct Probe {
        int y;
        bool half;
    };
    // (Rows on a band's first row are left out: the edge may fall to either band.)
    const Probe unshifted[] = {{1, true}, {3, false}, {5, true}, {7, false}, {30, false}, {33, false},
                               {49, true}, {51, false}};
    std::vector<uint32_t> frame = Draw({&filter->task}, 255);
    for (const Probe& p : unshifted) {
        const uint32_t got = CFPixel(frame, 320, p.y);
        if (p.half) {
            CFExpectColour(got, 128, 64, 32, "half at row " + std::to_string(p.y));
        } else {
            CFExpectColour(got, 255, 127, 63, "full at row " + std::to_string(p.y));
        }
    }
    // Past step 45 the bands move down half a band: rows 0-11 are band 0, flat.
    filter->stepCounter = 46;
    frame = Draw({&filter->task}, 255);
    CFExpectColour(CFPixel(frame, 320, 1), 255, 127, 63, "flat band 0");
    CFExpectColour(CFPixel(frame, 320, 13), 128, 64, 32, "striped band 1");
    CFExpectColour(CFPixel(frame, 320, 15), 255, 127, 63, "striped band 1");
}

TEST_F(CameraFilterScene, BandFilterCaptionNamesTheCamera) {
    BandFilter* bare = Keep(BandFilter_Create(nullptr, 614.4f, 1, 1, 1, 60, 90, 1.0f));
    // A missing font draws no caption.
    CameraFilter_SetCaption("LOCAL:common/fonts/none.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    BandFilter* missing = Keep(BandFilter_Create(nullptr, 614.4f, 1, 1, 1, 60, 90, 1.0f));
    EXPECT_EQ(missing->font, nullptr);
    CameraFilter_SetCaption("LOCAL:common/fonts/font3.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    BandFilter* captioned = Keep(BandFilter_Create(nullptr, 614.4f, 1, 1, 1, 60, 90, 1.0f));
    ASSERT_NE(captioned->font, nullptr);
    const std::vector<uint32_t> plain = Draw({&bare->task}, 0);
    EXPECT_EQ(Draw({&missing->task}, 0), plain);
    const std::vector<uint32_t> text = Draw({&captioned->task}, 0);
    // "CAMERA 1" from (0.9 x 640 - 50, 0.2 x 480) = (526, 96); nothing elsewhere.
    int inside = 0, outside = 0;
    for (int y = 0; y < CF_HEIGHT; y++) {
        for (int x = 0; x < CF_WIDTH; x++) {
            if (CFPixel(text, x, y) != CFPixel(plain, x, y)) {
                (x >= 526 && y >= 96 && y < 96 + Font_GetHeight(captioned->font) + 2 ? inside : outside)++;
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(CameraFilterScene, LineFilterDraws120LinePairsOn640By480) {
    LineFilter* filter = Keep(LineFilter_Create(nullptr, 1, 1, 1, 614.4f));
    const std::vector<uint32_t> frame = Draw({&filter->task}, 0);
    int pairs = 0;
    for (int y = 0; y < CF_HEIGHT; y += 4) {
        const bool first = CFChannel(CFPixel(frame, 600, y), 16) > 60;
        const bool second = CFChannel(CFPixel(frame, 600, y + 1), 16) > 60;
        EXPECT_EQ(CFPixel(frame, 600, y + 2), 0u) << y;
        EXPECT_EQ(CFPixel(frame, 600, y + 3), 0u) << y;
        pairs += first && second ? 1 : 0;
    }
    EXPECT_EQ(pairs, 120);
    // The alpha ramps from 25 at the left edge to 127 at the right.
    EXPECT_NEAR(CFChannel(CFPixel(frame, 0, 0), 16), 25, 4);
    EXPECT_NEAR(CFChannel(CFPixel(frame, 639, 0), 16), 127, 4);
}

TEST_F(CameraFilterScene, LineFilterNoiseStreaksPerRow) {
    // A black filter over black shows only the streaks; the view is 64 x 40.
    SetView(0, 0, 64, 40);
    LineFilter* filter = Keep(LineFilter_Create(nullptr, 0, 0, 0, 614.4f));
    struct Case {
        float noise;
        int rows;           // rows that get a streak
        int lowestPercent;  // of those rows, at least this many show one
        bool adjacent;      // two neighbouring rows may both have streaks
    };
    const Case cases[] = {{0.05f, 20, 75, false}, {1.0f, 40, 95, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noise);
        LineFilter_SetNoise(filter, c.noise);
        const std::vector<uint32_t> frame = Draw({&filter->task}, 0);
        int streaked = 0, stray = 0, lit = 0, neighbours = 0;
        bool previous = false;
        for (int y = 0; y < CF_HEIGHT; y++) {
            int row = 0;
            for (int x = 0; x < CF_WIDTH; x++) {
                if (CFPixel(frame, x, y) != 0u) {
                    row++;
                    stray += x >= 64 || y >= 40 ? 1 : 0;
                }
            }
            streaked += row > 0 ? 1 : 0;
            neighbours += row > 0 && previous ? 1 : 0;
            previous = row > 0;
            lit += row;
        }
        EXPECT_EQ(stray, 0);
        EXPECT_LE(streaked, c.rows);
        EXPECT_GE(streaked * 100, c.rows * c.lowestPercent);
        if (!c.adjacent) {
            EXPECT_EQ(neighbours, 0);
        } else {
            // Ten streaks a row of up to 50 pixels cover most of a 64-pixel row.
            EXPECT_GT(lit, 40 * 64 / 2);
        }
    }
    LineFilter_SetNoise(filter, 0.0f);
    for (uint32_t pixel : Draw({&filter->task}, 0)) {
        ASSERT_EQ(pixel, 0u);
    }
}

TEST_F(CameraFilterScene, WideScreenBarsAndClipWindow) {
    WideScreenFilter* filter =
        Keep(WideScreenFilter_Create(nullptr, 0, 0, 128, 409.6f, CF_WIDTH, 400, 0, 40, 61));
    const std::vector<uint32_t> frame = Draw({&filter->task}, 100);
    struct Probe {
        int y;
        bool bar;
    };
    // The picture is rows 40-439; bars of 61 rows at its top and bottom.
    for (const Probe& p : {Probe{0, false}, Probe{39, false}, Probe{40, true}, Probe{100, true}, Probe{101, false},
                           Probe{378, false}, Probe{379, true}, Probe{439, true}, Probe{440, false}}) {
        const uint32_t got = CFPixel(frame, 320, p.y);
        if (p.bar) {
            CFExpectColour(got, 0, 0, 255, "bar at row " + std::to_string(p.y));
        } else {
            CFExpectColour(got, 100, 100, 100, "picture at row " + std::to_string(p.y));
        }
    }
    WideScreenFilter_SetBarHeight(filter, 5);
    EXPECT_EQ(filter->barHeight, 5.0f);
}

TEST_F(CameraFilterScene, TenthCameraIsNumberedOne) {
    std::vector<int32_t> numbers;
    for (int camera = 0; camera < 10; camera++) {
        numbers.push_back(CameraFilter_GetCameraNumber());
        CameraFilter_NextCameraNumber();
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
    BandFilter* filter = Keep(BandFilter_Create(nullptr, 614.4f, 1, 1, 1, 60, 90, 1.0f));
    EXPECT_EQ(filter->cameraNumber, 2);
}

TEST_F(CameraFilterScene, ComputerFilterAlternatesTexturesAndGlitches) {
    int32_t allowed = 0;
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 4; frame++) {
        seen.push_back(ComputerFilter_GetNextTexture());
        ComputerFilter_Draw(&allowed);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 0, 1}));
    // Allowed, a glitch comes (2 in 100 frames) and shows textures 2 and 3 for five frames.
    allowed = 1;
    int frames = 0;
    while (allowed && frames < 10000) {
        ComputerFilter_Draw(&allowed);
        frames++;
    }
    ASSERT_EQ(allowed, 0);
    seen.clear();
    for (int frame = 0; frame < 6; frame++) {
        seen.push_back(ComputerFilter_GetNextTexture());
        ComputerFilter_Draw(&allowed);
    }
    const int32_t p = seen[0] & 1;
    EXPECT_EQ(seen, (std::vector<int32_t>{2 + p, 3 - p, 2 + p, 3 - p, p, 1 - p}));
}

TEST_F(CameraFilterScene, HandiCamDrawsScanLinesMarksTimeCodeAndSymbol) {
    HandiCamFilter_SetTimeCodeFont("LOCAL:common/fonts/font3.fnt", 117, 20);
    HandiCamFilter_SetSymbol("LOCAL:common/sprites/none.spr", 4, 2);
    HandiCamFilter* filter = Keep(HandiCamFilter_Create(nullptr, 1, 1, 1, 614.4f));
    EXPECT_EQ(filter->symbol.frames, nullptr);  // a missing symbol is not drawn
    ASSERT_NE(filter->font, nullptr);
    const std::vector<uint32_t> frame = Draw({&filter->task}, 0);
    // Scan lines of alpha 76 on rows 0, 1, 4, 5, ...
    EXPECT_NEAR(CFChannel(CFPixel(frame, 300, 0), 16), 76, 3);
    EXPECT_NEAR(CFChannel(CFPixel(frame, 300, 5), 16), 76, 3);
    EXPECT_EQ(CFPixel(frame, 300, 2), 0u);
    // The top-left corner mark at (64, 96): strokes right and down, two pixels thick.
    for (auto [x, y] : {std::pair{64, 98}, std::pair{65, 98}, std::pair{66, 96}, std::pair{66, 97},
                        std::pair{110, 97}, std::pair{64, 140}}) {
        CFExpectColour(CFPixel(frame, x, y), 255, 255, 255, std::to_string(x) + "," + std::to_string(y));
    }
    // The bottom-right mark at (576, 384) points up and left.
    CFExpectColour(CFPixel(frame, 576, 382), 255, 255, 255, "bottom-right vertical");
    CFExpectColour(CFPixel(frame, 570, 383), 255, 255, 255, "bottom-right horizontal");
    // The time code from (0.9 x 640 - 117, 0.8 x 480 - 20) = (459, 364).
    int text = 0;
    for (int y = 364; y < 364 + Font_GetHeight(filter->font); y++) {
        for (int x = 459; x < 570; x++) {
            text += CFChannel(CFPixel(frame, x, y), 16) > 150 && (y % 4) >= 2 ? 1 : 0;
        }
    }
    EXPECT_GT(text, 10);
}

TEST_F(CameraFilterScene, RegistrationClaimsTheNineMethodsInOrder) {
    const char* const names[] = {"DrawLineFilter", "DrawBandFilter", "DrawHandiCamFilter", "DrawComputerFilter",
                                 "LineFilter",     "WideScreenFilter", "BandFilter",       "HandiCamFilter",
                                 "ComputerFilter"};
    std::vector<std::string> claimed;
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
        const char* name = RenderMode_GetMethodName(id);
        if (name != nullptr && std::find_if(std::begin(names), std::end(names), [&](const char* n) {
                                   return std::strcmp(n, name) == 0;
                               }) != std::end(names)) {
            claimed.push_back(name);
        }
    }
    EXPECT_EQ(claimed, std::vector<std::string>(std::begin(names), std::end(names)));
    for (uint16_t type : {LineFilter_GetTypeID(), WideScreenFilter_GetTypeID(), BandFilter_GetTypeID(),
                          HandiCamFilter_GetTypeID()}) {
        EXPECT_NE(type, QTASK_TYPE_UNDEFINED);
    }
    CameraFilter_Unregister();
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
        const char* name = RenderMode_GetMethodName(id);
        EXPECT_TRUE(name == nullptr || std::strstr(name, "Filter") == nullptr) << name;
    }
    CameraFilter_Register();
}

}  // namespace
