// The map computer's markers and highlights: the drawing record's
// projection, shape sizes and labels, the highlight id lists, the highlight
// list's limit, and what a highlight forwards to the tasks it names.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/computerhilight.h"
#include "game/computermap.h"
#include "game/computerobject.h"
#include "logic_test.h"
#include "script/script_expr.h"

namespace tv {
namespace {

// A task that records the record it was asked to draw with.
struct MarkerProbe {
    // The task must stay the first member: the engine hands handlers a QTask*, and
    // MarkerProbe_Draw casts that pointer straight back to the probe.
    QTask task;
    int32_t calls;
    ComputerObjectDrawInfo seen;
};
// Holds the registered type id across tests. SetUp fills it once and the later tests create their
// probes with the same id.
uint16_t markerprobe_type = QTASK_TYPE_UNDEFINED;

void MarkerProbe_Draw(QTask* task, void* data) {
    MarkerProbe* probe = reinterpret_cast<MarkerProbe*>(task);
    probe->calls++;
    // This is a shallow copy, so the sprite and the two label keys remain the sender's pointers.
    // Read them only while whatever they point into still exists.
    probe->seen = *static_cast<ComputerObjectDrawInfo*>(data);
}

class ComputerObjectTest : public LogicTest {
protected:
    void SetUp() override {
        LogicTest::SetUp();
        // The type is registered once per process, with its draw handler. Without this guard every
        // test would register another MarkerProbe type.
        if (markerprobe_type == QTASK_TYPE_UNDEFINED) {
            markerprobe_type = TaskType_Create(0, sizeof(MarkerProbe), "MarkerProbe", QTask_GetTypeID());
            TaskType_SetHandler(markerprobe_type, DrawComputerObject_Event, MarkerProbe_Draw);
        }
        Computer_GetScreenSize(&W, &H);
        Matrix_SetIdentity(&identity);
        // Camera at the origin, identity orientation and view factor 1: world coordinates equal
        // camera coordinates, so an object's z is its depth. The shape tests below rely on this
        // for their numbers.
        ComputerObject_StartRecord(&info, Vec3d{}, identity, 1.0f);
        // The zoom level lives outside the fixture, so it is put to 0 both before and after each
        // test to keep one case from affecting the next.
        ComputerMap_SetZoomLevel(0);
    }
    void TearDown() override {
        ComputerMap_SetZoomLevel(0);
        LogicTest::TearDown();
    }
    ComputerHilight* Hilight(const char* ids, int id = -1) {
        ComputerHilight* h = New<ComputerHilight>(ComputerHilight_Type, id);
        // Only the text is stored here. The ids are parsed when the task is updated, so a test
        // that needs them must call Update after this.
        std::snprintf(h->taskIds, sizeof(h->taskIds), "%s", ids);
        return h;
    }
    // Screen size as the computer reports it. Expected positions are computed from it, so the
    // tests hold at any resolution.
    float W = 0.0f;
    float H = 0.0f;
    Matrix33 identity{};
    ComputerObjectDrawInfo info{};
};

// --- The drawing record -------------------------------------------------------------------

TEST_F(ComputerObjectTest, RecordStartsWithoutShapeOrColour) {
    const Vec3d camera{1.0, 2.0, 921600.0};
    ComputerObject_StartRecord(&info, camera, identity, 0.25f);
    EXPECT_EQ(info.cameraPosition.z, 921600.0);
    EXPECT_FLOAT_EQ(info.viewFactor, 0.25f);
    EXPECT_EQ(info.shape, MARKER_NONE);
    EXPECT_EQ(info.colour, MARKER_COLOR_NONE);
    EXPECT_EQ(info.sprite, nullptr);
    EXPECT_EQ(info.titleKey, nullptr);
    EXPECT_EQ(info.objectSize, 0.0f);
}

TEST_F(ComputerObjectTest, ScriptConstantsHaveTheirValues) {
    struct Case {
        const char* name;
        int32_t value;
    };
    // The expected values are literals, so renumbering a constant fails here even when the header
    // and the script names change together. Highlights use these same names in their shape and
    // colour texts.
    const Case cases[] = {{"MARKER_NONE", -1},         {"MARKER_BOX", 0},           {"MARKER_COLOR_NONE", -1},
                          {"MARKER_COLOR_RED", 0},     {"MARKER_COLOR_YELLOW", 1},  {"MARKER_COLOR_GREEN", 2},
                          {"MARKER_COLOR_BLUE", 4}};
    for (const Case& c : cases) EXPECT_EQ(Script_EvalIntText(c.name), c.value) << c.name;
}

TEST_F(ComputerObjectTest, MarkerColourTable) {
    struct Case {
        int32_t colour;
        bool known;
        float r, g, b;
    };
    // Channels run from 0 to 255. The valid indices are 0 to 5; -1, which is MARKER_COLOR_NONE,
    // and 6, the first past the end, must return false, and the channels are then not compared.
    const Case cases[] = {{0, true, 255, 0, 0},   {1, true, 255, 255, 0},  {2, true, 0, 200, 0},
                          {3, true, 64, 255, 64}, {4, true, 0, 0, 255},    {5, true, 102, 153, 255},
                          {-1, false, 0, 0, 0},   {6, false, 0, 0, 0}};
    for (const Case& c : cases) {
        float rgb[3] = {0, 0, 0};
        EXPECT_EQ(ComputerObject_GetMarkerColour(c.colour, rgb), c.known) << c.colour;
        if (c.known) {
            EXPECT_EQ(rgb[0], c.r);
            EXPECT_EQ(rgb[1], c.g);
            EXPECT_EQ(rgb[2], c.b);
        }
    }
}

// Screen x = W/2 + k x, y = H/2 + (4H/3W) k y, k = (W/2) / (max(depth, 1) factor).
TEST_F(ComputerObjectTest, ProjectionAndDepthFloor) {
    struct Case {
        float x, y, depth, factor;
        float usedDepth;
    };
    // On a 640 by 480 screen the first row gives k = 320 / 1000 = 0.32, so x = 320 + 32 = 352 and
    // y = 240 + 16 = 256, the aspect term being 1 at 4:3. The last three rows have depths of 0.5,
    // -20 and 0, which all count as 1: there is no division by zero, and a point behind the camera
    // is not mirrored.
    const Case cases[] = {{100.0f, 50.0f, 1000.0f, 1.0f, 1000.0f},
                          {-300.0f, 20.0f, 4096.0f, 0.25f, 4096.0f},
                          {0.5f, 0.25f, 0.5f, 1.0f, 1.0f},
                          {0.5f, 0.25f, -20.0f, 1.0f, 1.0f},
                          {0.5f, 0.25f, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        info.viewFactor = c.factor;
        const ComputerObjectScreenPoint p = ComputerObject_ProjectToScreen(c.x, c.y, c.depth, &info, 0);
        const float k = (W / 2.0f) / (c.usedDepth * c.factor);
        EXPECT_FLOAT_EQ(p.x, W / 2.0f + k * c.x) << c.depth;
        EXPECT_FLOAT_EQ(p.y, H / 2.0f + (4.0f * H / (3.0f * W)) * k * c.y) << c.depth;
        // The returned depth is the floored one, not the depth passed in.
        EXPECT_FLOAT_EQ(p.depth, c.usedDepth);
    }
}

TEST_F(ComputerObjectTest, OffViewMarkersSitOnTheClampedBorder) {
    struct Case {
        float x, y;
        float sx, sy;  // shares of W and H
    };
    // The border spans 0.15 to 0.85 of the width and 0.1 to 0.8 of the height, so the margin is
    // wider at the bottom than at the top. Each axis is clamped on its own: the last two rows
    // leave one coordinate in the middle.
    const Case cases[] = {{1e7f, 1e7f, 0.85f, 0.8f},
                          {-1e7f, -1e7f, 0.15f, 0.1f},
                          {1e7f, 0.0f, 0.85f, 0.5f},
                          {0.0f, -1e7f, 0.5f, 0.1f}};
    for (const Case& c : cases) {
        // The final argument 1 asks for the clamp. At depth 1000 an offset of 1e7 projects to
        // 10000 half-widths from the middle, far outside any screen.
        const ComputerObjectScreenPoint p = ComputerObject_ProjectToScreen(c.x, c.y, 1000.0f, &info, 1);
        EXPECT_FLOAT_EQ(p.x, c.sx * W);
        EXPECT_FLOAT_EQ(p.y, c.sy * H);
    }
}

// A world point goes through the transposed camera orientation: with the
// camera 1000 units above looking down (columns right, down, forward), a
// point north of the camera's foot lies above the screen's middle.
TEST_F(ComputerObjectTest, WorldPointThroughTheMapCamera) {
    Matrix33 down{};
    // Columns: right (1,0,0), down (0,-1,0), forward (0,0,-1); stored by rows.
    const float m[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::memcpy(down.m, m, sizeof(m));
    ComputerObject_StartRecord(&info, Vec3d{0.0, 0.0, 1000.0}, down, 1.0f);
    // The offset from the camera is (0, 100, -1000). Taken along the matrix columns it gives right
    // 0, down -100 and forward 1000, hence a depth of 1000 and a y above the middle. Using the
    // rows as stored would give the same here, since this matrix is diagonal.
    const ComputerObjectScreenPoint north = ComputerObject_ProjectPoint(&info, Vec3d{0.0, 100.0, 0.0});
    EXPECT_FLOAT_EQ(north.depth, 1000.0f);
    EXPECT_FLOAT_EQ(north.x, W / 2.0f);
    EXPECT_LT(north.y, H / 2.0f);
    const ComputerObjectScreenPoint east = ComputerObject_ProjectPoint(&info, Vec3d{100.0, 0.0, 0.0});
    EXPECT_GT(east.x, W / 2.0f);
    EXPECT_FLOAT_EQ(east.y, H / 2.0f);
}

TEST_F(ComputerObjectTest, ShapesNeverSmallerThan3072Units) {
    struct Case {
        float size;
        float used;
    };
    const Case cases[] = {{0.0f, 3072.0f}, {1000.0f, 3072.0f}, {3072.0f, 3072.0f}, {3686.4f, 3686.4f},
                          {10000.0f, 10000.0f}};
    // Depth is 4096, so the smallest size of 3072 scales the factors by 0.75: 200 becomes 150 and
    // 300 becomes 225. Only the size is raised to the minimum; the perspective division still
    // applies afterwards.
    info.objectPosition = Vec3d{0.0, 0.0, 4096.0};
    info.objectOrientation = identity;
    info.shape = MARKER_BOX;
    for (const Case& c : cases) {
        info.objectSize = c.size;
        const ComputerObjectShape s = ComputerObject_ShapeGeometry(&info, 200.0f, 300.0f);
        EXPECT_FLOAT_EQ(s.size, c.used);
        EXPECT_FLOAT_EQ(s.sx, 200.0f * c.used / 4096.0f);
        EXPECT_FLOAT_EQ(s.sy, 300.0f * c.used / 4096.0f);
    }
}

// Triangles and diamonds: (s - 128) 0.9 + 128, shape 2 one and a half times
// larger, the centre a third of the height back along the heading.
TEST_F(ComputerObjectTest, TriangleQuadSizeAndOffset) {
    info.objectPosition = Vec3d{0.0, 0.0, 1000.0};
    info.objectOrientation = identity;  // heading 0
    // Above the 3072 minimum, so the size is used unchanged.
    info.objectSize = 4000.0f;
    // Here sx is 400 and sy is 200, which shrink to w = 272 * 0.9 + 128 = 372.8 and h = 72 * 0.9 +
    // 128 = 192.8. Shape 2 makes them 559.2 and 289.2, and its centre moves up by 96.4 instead of
    // about 64.3.
    const float sx = 100.0f * 4000.0f / 1000.0f;
    const float sy = 50.0f * 4000.0f / 1000.0f;
    struct Case {
        int32_t shape;
        float scale;
        bool moves;
    };
    // The box gets the same shrink towards 128 as the others but stays centred on the object.
    const Case cases[] = {{1, 1.0f, true}, {2, 1.5f, true}, {3, 1.0f, true}, {MARKER_BOX, 1.0f, false}};
    for (const Case& c : cases) {
        info.shape = c.shape;
        const ComputerObjectShape s = ComputerObject_ShapeGeometry(&info, 100.0f, 50.0f);
        const float h = ((sy - 128.0f) * 0.9f + 128.0f) * c.scale;
        EXPECT_FLOAT_EQ(s.w, ((sx - 128.0f) * 0.9f + 128.0f) * c.scale) << c.shape;
        EXPECT_FLOAT_EQ(s.h, h) << c.shape;
        EXPECT_FLOAT_EQ(s.x, W / 2.0f) << c.shape;
        EXPECT_FLOAT_EQ(s.y, H / 2.0f - (c.moves ? h / 3.0f : 0.0f)) << c.shape;
    }
}

TEST_F(ComputerObjectTest, LabelsFromZoomLevelOne) {
    struct Case {
        int32_t zoom;
        const char* title;
        const char* info;
        const char* shown;
    };
    // Level 0 shows no label, level 1 the title, levels 2 and 3 the info text. An empty or null
    // key means no label at all: at level 2 an empty info does not fall back to the title.
    const Case cases[] = {{0, "t", "i", nullptr}, {1, "t", "i", "t"},       {2, "t", "i", "i"},
                          {3, "t", "i", "i"},     {1, "", "i", nullptr},    {2, "t", "", nullptr},
                          {3, nullptr, nullptr, nullptr}};
    for (const Case& c : cases) {
        info.titleKey = c.title;
        info.infoKey = c.info;
        const char* key = ComputerObject_LabelKey(&info, c.zoom);
        if (c.shown == nullptr) {
            EXPECT_EQ(key, nullptr) << c.zoom;
        } else {
            ASSERT_NE(key, nullptr) << c.zoom;
            EXPECT_STREQ(key, c.shown);
        }
    }
}

// --- Highlights ---------------------------------------------------------------------------

TEST_F(ComputerObjectTest, TaskIdLists) {
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    };
    // A dash makes a range only between two rising numbers. "4-1" keeps just its two ends, "-3" is
    // 3 and not a negative id, and in "2-x4" the letter breaks the range, so 3 is missing. Blanks
    // around the dash are allowed, and a number too large to hold is capped at 1000000 instead of
    // overflowing.
    const Case cases[] = {
        {"1-4", {1, 2, 3, 4}},
        {"4-1", {4, 1}},
        {"-3", {3}},
        {"007", {7}},
        {"12 5  9", {12, 5, 9}},
        {"1 - 3", {1, 2, 3}},
        {"2-x4", {2, 4}},
        {"", {}},
        {"abc", {}},
        {"99999999999999999999", {1000000}},
    };
    for (const Case& c : cases) {
        int32_t ids[COMPUTERHILIGHT_MAX_IDS];
        const int32_t n = ComputerHilight_ParseIds(c.text, ids, COMPUTERHILIGHT_MAX_IDS);
        // Only the first n entries are compared, as the rest of the array is never initialised.
        EXPECT_EQ(std::vector<int32_t>(ids, ids + n), c.ids) << '"' << c.text << '"';
    }
}

TEST_F(ComputerObjectTest, LongListsKeepSixtyFour) {
    std::string seventy;
    for (int i = 1; i <= 70; ++i) seventy += std::to_string(i) + " ";
    // Three ways past the limit: single numbers, a range slightly too long and one far too long.
    // Each must stop at 64 entries in order, so the last is 64 when the list starts at 1 and 63
    // when it starts at 0.
    const std::string texts[] = {seventy, "1-70", "0-4095"};
    for (const std::string& text : texts) {
        int32_t ids[COMPUTERHILIGHT_MAX_IDS + 1];
        // The array has one element more than the limit passed to the parser. This marker value
        // occurs in none of the texts, so a write past the limit would change it.
        ids[COMPUTERHILIGHT_MAX_IDS] = -7;
        const int32_t n = ComputerHilight_ParseIds(text.c_str(), ids, COMPUTERHILIGHT_MAX_IDS);
        EXPECT_EQ(n, 64) << text;
        EXPECT_EQ(ids[63], ids[0] + 63) << text;
        EXPECT_EQ(ids[COMPUTERHILIGHT_MAX_IDS], -7) << "nothing written past the list";
    }
    // The same cap through the task itself. The first 64 numbers take about 180 characters, so
    // taskIds has to hold that much text for the count to reach 64.
    ComputerHilight* h = Hilight(seventy.c_str());
    Update(&h->task);
    EXPECT_EQ(h->idCount, 64);
}

TEST_F(ComputerObjectTest, ThirtyThirdHighlightIsFatal) {
    QTaskList* list = ComputerHilight_GetList();
    ASSERT_NE(list, nullptr);
    // Filling starts from the present count, so the test does not assume an empty list. Highlights
    // join the list on creation, without an Update.
    const int32_t before = list->count;
    for (int32_t i = before; i < COMPUTERHILIGHT_CAPACITY; ++i) Hilight("");
    EXPECT_EQ(list->count, 32);
    EXPECT_FATAL(Hilight(""), "QTaskList is full");
    // The refused highlight must leave the count unchanged.
    EXPECT_EQ(list->count, 32);
}

TEST_F(ComputerObjectTest, ShapeAndColourTextsAreExpressions) {
    struct Case {
        const char* shape;
        const char* colour;
        int32_t shapeValue, colourValue;
    };
    const Case cases[] = {{"MARKER_NONE", "MARKER_COLOR_NONE", -1, -1},
                          {"MARKER_BOX", "MARKER_COLOR_BLUE", 0, 4},
                          {"3", "5", 3, 5},
                          {"1+1", "MARKER_COLOR_YELLOW", 2, 1}};
    for (const Case& c : cases) {
        ComputerHilight* h = Hilight("");
        std::snprintf(h->shapeText, sizeof(h->shapeText), "%s", c.shape);
        std::snprintf(h->colourText, sizeof(h->colourText), "%s", c.colour);
        // Update evaluates both texts and stores the results, so a changed text has no effect on
        // shape or colour until the next Update.
        Update(&h->task);
        EXPECT_EQ(h->shape, c.shapeValue) << c.shape;
        EXPECT_EQ(h->colour, c.colourValue) << c.colour;
        Task_Delete(&h->task);
    }
}

TEST_F(ComputerObjectTest, SpriteNamesMatchExactly) {
    struct Case {
        const char* name;
        int32_t index;
    };
    // The result is a table position, with the digits in a row from 6: h_9 is 6 + 9 = 15. Matching
    // is case sensitive and includes the COMPUTER: prefix; -1 means no such sprite.
    const Case cases[] = {{"COMPUTER:h_player.spr", 0}, {"COMPUTER:h_mine.spr", 5},  {"COMPUTER:h_0.spr", 6},
                          {"COMPUTER:h_9.spr", 15},     {"COMPUTER:h_b.spr", 19},    {"COMPUTER:h_B.spr", -1},
                          {"h_guard.spr", -1},          {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(ComputerHilight_FindSprite(c.name), c.index) << c.name;
}

// A highlighted highlight writes its marker into the record and every listed
// task that exists draws with it; an unknown sprite forwards all but the sprite.
TEST_F(ComputerObjectTest, HighlightForwardsToListedTasks) {
    MarkerProbe* a = New<MarkerProbe>(markerprobe_type, 3101);
    MarkerProbe* b = New<MarkerProbe>(markerprobe_type, 3103);
    ComputerHilight* h = Hilight("3101-3103");  // 3102 names no task
    std::snprintf(h->spriteName, sizeof(h->spriteName), "%s", "COMPUTER:h_unknown.spr");
    std::snprintf(h->shapeText, sizeof(h->shapeText), "%s", "MARKER_BOX");
    std::snprintf(h->colourText, sizeof(h->colourText), "%s", "MARKER_COLOR_GREEN");
    std::snprintf(h->titleKey, sizeof(h->titleKey), "%s", "computer/GUARD");
    std::snprintf(h->infoKey, sizeof(h->infoKey), "%s", "computer/GUARD INFO");
    // Update turns the texts set above into ids, shape, colour and sprite index, so it has to come
    // after them and before the first draw event.
    Update(&h->task);
    EXPECT_EQ(h->spriteIndex, -1);

    Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    EXPECT_EQ(a->calls, 0) << "not highlighted: nothing is drawn";

    // Set by hand in place of an expression. The task is not run afterwards, so nothing recomputes
    // the flag before the draw.
    h->highlighted = 1;
    Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    for (MarkerProbe* p : {a, b}) {
        // Exactly one call also proves that the gap at 3102 does not end the walk, since b comes
        // after it.
        EXPECT_EQ(p->calls, 1);
        EXPECT_EQ(p->seen.sprite, nullptr);
        EXPECT_EQ(p->seen.shape, MARKER_BOX);
        EXPECT_EQ(p->seen.colour, MARKER_COLOR_GREEN);
        EXPECT_STREQ(p->seen.titleKey, "computer/GUARD");
        EXPECT_STREQ(p->seen.infoKey, "computer/GUARD INFO");
    }
    // Ids of deleted tasks are skipped.
    Task_Delete(&b->task);
    // No Update follows the deletion, so 3103 is still in the parsed list: ids must be looked up
    // at each draw, not kept as task pointers. From here b is dangling and only a may be read.
    Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    EXPECT_EQ(a->calls, 2);
}

// With an empty expression only SetSprite turns a highlight on; its running does not turn it off.
TEST_F(ComputerObjectTest, EmptyExpressionDrawsAfterSetSprite) {
    MarkerProbe* probe = New<MarkerProbe>(markerprobe_type, 3110);
    ComputerHilight* h = Hilight("3110");
    Update(&h->task);
    Run(&h->task, 2);
    Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    EXPECT_EQ(probe->calls, 0);
    // Takes effect at once, with no Update: the index is already resolved on the next line.
    ComputerHilight_SetSprite(&h->task, "COMPUTER:h_camera.spr");
    EXPECT_EQ(h->spriteIndex, 2);
    Run(&h->task, 2);
    Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(ComputerObjectTest, ExpressionDrivesTheHighlight) {
    ComputerHilight* h = Hilight("");
    SetText(&h->expression.source, "1 + 1");
    Update(&h->task);
    Run(&h->task);
    // The flag stores the expression's value, not just 0 or 1, so test it for non-zero and do not
    // compare it with 1.
    EXPECT_EQ(h->highlighted, 2);
    SetText(&h->expression.source, "0");
    // New source text needs an Update before Run evaluates it. Unlike an empty expression, one
    // that yields 0 does switch the highlight off.
    Update(&h->task);
    Run(&h->task);
    EXPECT_EQ(h->highlighted, 0);
}

}  // namespace
}  // namespace tv
