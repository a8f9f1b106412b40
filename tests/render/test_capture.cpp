// Screen captures through the ScreenGrab task, dirty-rectangle sync, and the
// viewport task drawing a world through a camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/core.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "display_test.h"
#include "engine_start.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/screengrab.h"
#include "world/viewportqtask.h"

namespace {

// Starts the engine on top of the test display for each test and gives it a keyboard with no key
// down and a root task. The tests hang their tasks under root, set fields directly, and then drive
// them with the update, run and draw events.
class Capture : public DisplayTest {
protected:
    // The object layer and the engine's types: screen grabs, syncs,
    // viewports and camera cubes among them.
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        DisplayTest::SetUp();
        tv::Engine_Start(kTypes);
        App_SetGrabKeys(1);
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        std::memset(Keyboard_Get()->previous, 0, sizeof(Keyboard_Get()->previous));
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    }
    void TearDown() override {
        // The tasks go first, while their types are still registered; Engine_Stop comes after
        // them.
        Task_Delete(root);
        Viewport_ResetFrameList();
        tv::Engine_Stop(kTypes);
        // Key bytes, editor state and the grab key switch are globals that outlive the fixture.
        // Without the reset a key held by one test would still be down in the next.
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        *EditorState_Get() = EditorState{0, 0};
        App_SetGrabKeys(1);
        DisplayTest::TearDown();
    }
    ScreenGrab* NewGrab() {
        return reinterpret_cast<ScreenGrab*>(Task_Create(ScreenGrab_Type, root, nullptr));
    }
    // Makes a task take over fields set by hand, such as path and saveSequence. Setting the field
    // alone does not move ScreenGrab_SequenceFlag.
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    // The draw event is the one that writes the captures: one file per draw while a sequence runs.
    static void Draw(QTask* task) { Task_SendEventNoArg(task, Screen_GetDrawEvent()); }
    QTask* root = nullptr;
};

TEST_F(Capture, SequenceTakesTheNextFreeBlock) {
    SetDirect3DMode(64, 48);
    // The first file of blocks 00 and 01 exists, so the sequence must start at block 02. The two
    // digits after the A are the block and the other five count the frames inside it.
    tv::WriteWholeFile("grab/A0000000.tga", "taken");
    tv::WriteWholeFile("grab/A0100000.tga", "taken");
    ScreenGrab* grab = NewGrab();
    grab->saveSequence = 1;
    Update(&grab->task);
    // No path was set, so the update fills in the default folder.
    EXPECT_STREQ(grab->path, "LOCAL:grab");
    EXPECT_EQ(ScreenGrab_SequenceFlag, 1);
    Draw(&grab->task);
    Draw(&grab->task);
    EXPECT_TRUE(std::filesystem::exists("grab/A0200000.tga"));
    EXPECT_TRUE(std::filesystem::exists("grab/A0200001.tga"));
    EXPECT_FALSE(std::filesystem::exists("grab/A0200002.tga"));
    std::string bytes = tv::ReadWholeFile("grab/A0200000.tga");
    // An 18-byte TGA header and three bytes per pixel: 18 + 9216 = 9234 bytes.
    ASSERT_EQ(bytes.size(), 18u + 64 * 48 * 3);
    // Type 2 is uncompressed true colour. Width 64 and height 48 are little-endian 16-bit values
    // at bytes 12 and 14, followed by 24 bits per pixel and descriptor 32, which puts the first
    // row at the top.
    const int header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 48, 0, 24, 32};
    for (int i = 0; i < 18; i++) EXPECT_EQ(static_cast<uint8_t>(bytes[i]), header[i]) << "header byte " << i;
    // The update lowers the flag again, so the third draw must not add frame 00002.
    grab->saveSequence = 0;
    Update(&grab->task);
    EXPECT_EQ(ScreenGrab_SequenceFlag, 0);
    Draw(&grab->task);
    EXPECT_FALSE(std::filesystem::exists("grab/A0200002.tga"));
}

// In the editor (open, not playing) a sequence captures only when allowed.
TEST_F(Capture, EditorSequenceNeedsItsPermission) {
    SetDirect3DMode(32, 32);
    ScreenGrab* grab = NewGrab();
    Update(&grab->task);
    // Raised by hand after the update, because the update sets this flag from saveSequence, which
    // is 0 here.
    ScreenGrab_SequenceFlag = 1;
    *EditorState_Get() = EditorState{1, 0};
    Draw(&grab->task);
    // A refused capture does not even create the folder.
    EXPECT_FALSE(std::filesystem::exists("grab"));
    // Takes effect at the next draw without another update.
    grab->allowEditor = 1;
    Draw(&grab->task);
    EXPECT_TRUE(std::filesystem::exists("grab/A0100000.tga"));
    ScreenGrab_SequenceFlag = 0;
}

TEST_F(Capture, KeysRequestCapturesUnlessTheWindowSwitchIsGiven) {
    ScreenGrab* grab = NewGrab();
    KeyboardState* keys = Keyboard_Get();
    App_SetGrabKeys(0);
    // A key byte holds 0x80 while the key is down. The previous state stays clear, so the key
    // counts as newly pressed.
    keys->current[0xB7] = 0x80;
    Task_SendEventNoArg(&grab->task, QTASK_EVENT_RUN);
    EXPECT_EQ(ScreenGrab_SingleFlag, 0) << "with Window the keys do nothing";
    App_SetGrabKeys(1);
    Task_SendEventNoArg(&grab->task, QTASK_EVENT_RUN);
    EXPECT_EQ(ScreenGrab_SingleFlag, 1);
    // Released so that the next run event sees only the sequence keys.
    keys->current[0xB7] = 0;
    keys->current[0x38] = 0x80;  // left Alt with the pad's divide starts a sequence
    keys->current[0xB5] = 0x80;
    Task_SendEventNoArg(&grab->task, QTASK_EVENT_RUN);
    EXPECT_EQ(ScreenGrab_SequenceFlag, 1);
    // Alt and divide are still held, so Shift alone turns the start combination into the stop one.
    keys->current[0x2A] = 0x80;  // and with left Shift stops it
    Task_SendEventNoArg(&grab->task, QTASK_EVENT_RUN);
    EXPECT_EQ(ScreenGrab_SequenceFlag, 0);
    // The request is a global and no draw has used it up, so it is cleared by hand.
    ScreenGrab_SingleFlag = 0;
}

// The destination comes from level data: outside LOCAL: it is refused and the default is used.
TEST_F(Capture, UnsafeDestinationIsRefused) {
    // Each path fails in its own way: climbing without a prefix, climbing out from inside LOCAL:
    // (a/../../out ends at ../out), an absolute path, and two other prefixes.
    for (const char* path : {"../out", "LOCAL:a/../../out", "/tmp/out", "REMOTE:out", "MISSION:out"}) {
        ScreenGrab* grab = NewGrab();
        size_t n = std::strlen(path);
        grab->path = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(grab->path, path, n + 1);
        // Emptied for each path, so that the count below is exactly the one warning of this
        // update.
        reports().warnings.clear();
        Update(&grab->task);
        EXPECT_STREQ(grab->path, "LOCAL:grab") << path;
        EXPECT_EQ(reports().warnings.size(), 1u) << path;
        Task_Delete(&grab->task);
    }
    ScreenGrab* ok = NewGrab();
    ok->path = static_cast<char*>(Mem_Alloc(1, 14));
    // Twelve characters and the ending zero. An accepted path is kept as written, with its
    // trailing slash.
    std::memcpy(ok->path, "LOCAL:shots/", 13);
    Update(&ok->task);
    EXPECT_STREQ(ok->path, "LOCAL:shots/");
}

// --- Sync ---------------------------------------------------------------------------

struct Blit {
    int32_t x, y, w, h;
    // The pixel the source pointer starts at, which shows where in the surface the copy began.
    uint16_t first;
};
// Globals, because the blit function and the event handler are plain functions with no room for
// test data. The test clears them before use.
std::vector<Blit> g_blits;
int g_redraws;
void RecordBlit(Sync*, const uint16_t* source, int32_t, int32_t x, int32_t y, int32_t w, int32_t h) {
    g_blits.push_back({x, y, w, h, source[0]});
}
void CountRedraw(QTask*, void*) { g_redraws++; }

TEST_F(Capture, SyncCopiesRectanglesOnTwoFrames) {
    g_blits.clear();
    g_redraws = 0;
    Sync_SetBlitFunction(RecordBlit);
    std::vector<uint16_t> pixels(16 * 8);
    // Each pixel holds its own index, so a copy starting at (x, y) reports 16 * y + x.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint16_t>(i);
    SyncSurface surface{16, 0, pixels.data()};
    QTask* sync = Sync_New(root, &surface);
    // A child of root that does nothing but count the redraw events reaching it.
    uint16_t childType = TaskType_Create(0, sizeof(QTask), "TestDirtyChild", QTask_GetTypeID());
    TaskType_SetHandler(childType, Sync_GetRedrawEvent(), CountRedraw);
    Task_Create(childType, root, nullptr);

    Sync_AddDirtyRect(2, 3, 4, 2, 1);  // blit only
    Sync_RedrawDirtyRects(root);
    EXPECT_EQ(g_redraws, 0) << "never sent as a redraw request";
    // Three draws but two copies: the rectangle must have left the lists by the third.
    for (int frame = 0; frame < 3; frame++) Draw(sync);
    ASSERT_EQ(g_blits.size(), 2u) << "copied on the next two frames only";
    // 16 * 3 + 2 = 50: the source pointer is already moved to the rectangle's corner.
    EXPECT_EQ(g_blits[0].first, 16 * 3 + 2);
    EXPECT_EQ(g_blits[1].x, 2);

    // With 0 as the last argument the rectangle also asks the tasks for a redraw. The second call
    // below must find nothing left to send.
    Sync_AddDirtyRect(0, 0, 1, 1, 0);
    Sync_RedrawDirtyRects(root);
    Sync_RedrawDirtyRects(root);
    EXPECT_EQ(g_redraws, 1) << "the redraw list is emptied";

    reports().warnings.clear();
    // One more than the list holds. The remainder keeps x inside the 16-pixel-wide surface.
    for (int i = 0; i < SYNC_RECTS + 1; i++) Sync_AddDirtyRect(i % 16, 0, 1, 1, 1);
    EXPECT_EQ(Sync_Get()->blit[0].count, SYNC_RECTS) << "a 51st rectangle is ignored";
    EXPECT_FALSE(reports().warnings.empty());
    Task_Delete(sync);
    TaskType_DeleteAndClear(&childType);
}

TEST_F(Capture, RectanglesOverlapWhenACornerIsInside) {
    // Covers 10 to 20 on both axes, given as a corner and a size.
    SyncRect r{10, 10, 10, 10};
    EXPECT_TRUE(Rect_Overlaps(15, 15, 20, 20, &r));
    EXPECT_TRUE(Rect_Overlaps(0, 0, 11, 11, &r));
    // Starts exactly on the right edge at x = 20, and touching is not overlapping.
    EXPECT_FALSE(Rect_Overlaps(20, 10, 5, 5, &r));
    EXPECT_TRUE(Rect_Overlaps(12, 12, 2, 2, &r)) << "wholly inside";
}

// --- ViewportQTask --------------------------------------------------------------------

TEST_F(Capture, ViewportRectangleFollowsTheCamerasAspect) {
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    camera.aspect = 0.5f;
    QTask* task = ViewportQTask_Create(root, 0.25f, 0.25f, 0.75f, 0.75f, nullptr, &camera, 0, 0, 0, 1.0f);
    float rect[4];
    ViewportQTask_ComputeRect(reinterpret_cast<ViewportQTask*>(task), 640, 480, rect);
    // The fractions give a 320 x 240 area at (160, 120). Aspect 0.5 cuts the height to 120, and
    // centring moves the top down by 60 to 180.
    EXPECT_FLOAT_EQ(rect[0], 160);
    EXPECT_FLOAT_EQ(rect[1], 180);
    EXPECT_FLOAT_EQ(rect[2], 320);
    EXPECT_FLOAT_EQ(rect[3], 120);
}

int g_routineCalls;
FirstPersonView* g_routineCamera;
void Routine(FirstPersonView* camera) {
    g_routineCalls++;
    g_routineCamera = camera;
}
void OtherRoutine(FirstPersonView*) {}

TEST_F(Capture, ViewportDrawsTheWorldThroughItsCamera) {
    SetDirect3DMode(64, 48);
    // The lights' routines hold slots from the start-up; the rest are filled.
    int added = 0;
    while (added <= VIEWPORTQTASK_ROUTINES && ViewportQTask_AddDrawRoutine(OtherRoutine) == 1) added++;
    // The loop ends at the first refusal, and its bound ends it even if none comes.
    EXPECT_GT(added, 0);
    EXPECT_LT(added, VIEWPORTQTASK_ROUTINES);
    EXPECT_EQ(ViewportQTask_AddDrawRoutine(Routine), 0) << "a routine past the 16 slots is ignored";
    // Frees room for the routine under test, which was refused while the table was full.
    ViewportQTask_RemoveDrawRoutine(OtherRoutine);
    EXPECT_EQ(ViewportQTask_AddDrawRoutine(Routine), 1);
    g_routineCalls = 0;

    CubeWorld* world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    DynCubeObj* object = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, nullptr, nullptr));
    Vec3d at{0, 20000, 0};
    CubeWorld_Insert(object, &at, world, 500.0f);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    camera.fieldOfView = 1.0f;
    camera.aspect = 1.0f;
    QTask* screen = Screen_Create(root);
    QTask* viewport = ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, world, &camera, 1, 2, 3, 1.0f);
    EXPECT_EQ(ViewportQTask_GetId(viewport), 0);
    EXPECT_EQ(ViewportQTask_GetLiveCount(), 1);
    // Sent to the screen task, which passes the draw on to the viewport below it.
    Draw(screen);
    EXPECT_EQ(g_routineCalls, 1);
    EXPECT_EQ(g_routineCamera, &camera);
    ASSERT_EQ(ViewportQTask_GetDrawnCount(), 1);
    EXPECT_FLOAT_EQ(ViewportQTask_GetDrawnRect(0)[2], 64);
    EXPECT_FLOAT_EQ(ViewportQTask_GetDrawnRect(0)[3], 48);
    EXPECT_EQ(ViewportQTask_GetDrawnCamera(0), &camera);
    EXPECT_EQ(ViewportQTask_GetCurrent(), nullptr) << "only while it draws";
    // Takes the viewport with it while the world and the camera it points to still exist. The
    // object then leaves the world before either is freed.
    Task_Delete(screen);
    EXPECT_EQ(ViewportQTask_GetLiveCount(), 0);
    CubeWorld_Remove(world, object);
    Task_Delete(&object->obj.task);
    CubeWorld_Free(world);
}

}  // namespace
