// Viewports and their queues, the offscreen-buffer mode and the Screen
// task's manual redraw list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qtask.h"
#include "display_test.h"
#include "render/offscreen.h"
#include "render/screen.h"
#include "render/viewport.h"

namespace {

// Shared by the viewport and screen fixtures, whose SetUp clears it. Handlers are plain functions
// without captures, so they need a global to write to.
std::vector<std::string> g_viewportLog;

// The header comes first because queues handle only RenderPrimitive pointers, and LogRecord casts
// the pointer it receives back to the whole record.
struct NamedRecord {
    RenderPrimitive header;
    const char* name;
};

int LogRecord(void* argument) {
    NamedRecord* record = static_cast<NamedRecord*>(argument);
    // A flush that ran records makes one more call with a null argument after the last of them,
    // which is logged as "end".
    g_viewportLog.push_back(record != nullptr ? record->name : "end");
    return 0;
}
int LogModeOne(void* argument) {
    g_viewportLog.push_back("mode one");
    return 0;
}

// Two modes share one "Log" method, so a record runs the same way in either. Mode zero is current
// at the start of each test.
class Viewports : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_viewportLog.clear();
        modeZero = RenderMode_Create("zero");
        modeOne = RenderMode_Create("one");
        method = RenderMode_CreatePrimitive("Log");
        RenderMode_SetMethod(modeZero, method, LogRecord);
        RenderMode_SetMethod(modeOne, method, LogRecord);
        // Only mode one logs its clip window. The entry therefore proves that mode one was current
        // when a viewport's rectangle was applied, and logs from mode zero hold no such line.
        RenderMode_SetMethod(modeOne, Display_Methods.clipWindow, LogModeOne);
        RenderMode_Select(modeZero);
    }
    void TearDown() override {
        // Tests may end with viewports still submitted, so the frame list lets go of them before
        // they are freed.
        Viewport_ResetFrameList();
        for (Viewport* viewport : {&first, &second}) {
            Viewport_Free(viewport);
        }
        DisplayTest::TearDown();
    }
    int32_t modeZero = -1, modeOne = -1, method = -1;
    Viewport first{}, second{};
};

TEST_F(Viewports, QueuesFlushHighestFirstNewestFirst) {
    Viewport_Setup(&first, 3);
    ViewportRect rect{0, 0, 64, 48};
    Viewport_SetRect(&first, &rect);
    uint32_t changes = Viewport_GetChangeCount();
    Viewport_Submit(&first, 1);
    Viewport_Submit(&first, 1);  // a second submit does not link it twice
    // Both submits count as a change although the viewport is linked once. Linking it twice would
    // risk flushing its queues twice.
    EXPECT_EQ(Viewport_GetChangeCount(), changes + 2);
    // Records are queued by address, so these locals must live until the flush is over.
    NamedRecord a{{nullptr, method}, "A"}, b{{nullptr, method}, "B"}, c{{nullptr, method}, "C"};
    Viewport_PushRecord(0, &a.header);
    Viewport_PushRecord(0, &b.header);
    Viewport_PushRecord(2, &c.header);
    Viewport_PushRecord(3, &c.header);  // no queue 3: dropped
    Viewport_FlushAll();
    // Queue 2 runs before queue 0, giving C first. Within queue 0 the later push runs first,
    // giving B and then A.
    EXPECT_EQ(g_viewportLog, (std::vector<std::string>{"C", "B", "A", "end"}));
    // The queues and the frame's list are empty afterwards.
    g_viewportLog.clear();
    Viewport_FlushAll();
    EXPECT_TRUE(g_viewportLog.empty());
}

TEST_F(Viewports, AFreedViewportLeavesTheFrameAndTheCurrentViewportKeepsNoQueues) {
    Viewport_Setup(&first, 2);
    Viewport_Setup(&second, 1);
    Viewport_Submit(&second, 1);
    // Submitted last, so that the viewport freed next is the current one.
    Viewport_Submit(&first, 1);
    Viewport_Free(&first);
    // Records pushed after the owner freed its viewport are dropped.
    NamedRecord a{{nullptr, method}, "A"};
    // Freeing the current viewport doesn't make the second one current again, although that one is
    // still in the frame.
    EXPECT_EQ(Viewport_GetQueue(0), nullptr);
    Viewport_PushRecord(0, &a.header);
    Viewport_FlushAll();
    // The second viewport was flushed here with empty queues, and without records there is no
    // closing "end" call either.
    EXPECT_TRUE(g_viewportLog.empty());
    // The other viewport still flushes, once, in the next frame as well.
    g_viewportLog.clear();
    // The flush emptied the frame's list, so a viewport has to be submitted anew for each frame.
    Viewport_Submit(&second, 1);
    Viewport_PushRecord(0, &a.header);
    Viewport_FlushAll();
    EXPECT_EQ(g_viewportLog, (std::vector<std::string>{"A", "end"}));
}

TEST_F(Viewports, AViewportFlushesInItsOwnMode) {
    Viewport_Setup(&first, 1);
    Viewport_Setup(&second, 1);
    second.renderMode = modeOne;
    Viewport_Submit(&first, 1);
    // The last submit makes this viewport current, so the record pushed below goes into its queue.
    Viewport_Submit(&second, 1);
    NamedRecord a{{nullptr, method}, "A"};
    Viewport_PushRecord(0, &a.header);
    Viewport_FlushAll();
    EXPECT_EQ(g_viewportLog, (std::vector<std::string>{"mode one", "A", "end"}));
    // The flush puts back the mode that was current before it.
    EXPECT_EQ(RenderMode_GetCurrent(), modeZero);
}

TEST_F(Viewports, FullScratchDropsQueuedRecords) {
    Viewport_Setup(&first, 1);
    Viewport_Submit(&first, 1);
    // Logs any blit that still reaches the flush, so an empty log means the record was dropped.
    RenderMode_SetMethod(modeZero, Display_Methods.blit, LogRecord);
    // Mode zero is left and selected again, so that it is chosen with its new blit method in
    // place, as SetUp does by installing methods before selecting.
    RenderMode_Select(modeOne);
    RenderMode_Select(modeZero);
    // Queued blits and clip windows are copied into the scratch memory. Using it up first leaves
    // no room for those copies.
    while (RenderScratch_Alloc(64) != nullptr) {
    }
    BlitPrimitive blit{};
    Viewport_QueueBlit(0, &blit);
    ClipWindowPrimitive clip{};
    Viewport_QueueClipWindow(0, &clip);
    Viewport_FlushAll();
    EXPECT_TRUE(g_viewportLog.empty());
    // Gives back the memory taken by the loop, which later users of the scratch need.
    RenderScratch_Reset();
}

// Draws through the selected offscreen mode into an 8x6 image and reads the pixels straight from
// memory, so no device readback is involved.
class Offscreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        OffscreenBuffer_AllocImage(&target, 8, 6);
        OffscreenBuffer_SetTarget(&target);
        RenderMode_Select(OffscreenBuffer_GetMode());
    }
    void TearDown() override {
        OffscreenBuffer_FreeImage(&target);
        DisplayTest::TearDown();
    }
    // Rows are stored top to bottom without padding. The caller must keep x and y inside the
    // image.
    uint32_t At(int x, int y) const { return target.pixels[y * target.width + x]; }
    OffscreenImage target{};
};

TEST_F(Offscreen, BlitsAreClippedOnAllSides) {
    uint32_t source[4 * 4];
    for (int i = 0; i < 16; i++) {
        // Each value encodes its place as 0x100 + y * 4 + x, so a wrong offset shows in the pixel.
        // A blit to (-2, -1) puts source cell (2, 1), value 0x106, at the target's corner.
        source[i] = 0x100u + static_cast<uint32_t>(i);
    }
    struct Case {
        int x, y, width, height;
        int probeX, probeY;
        uint32_t want;
    };
    const Case cases[] = {
        {-2, -1, 4, 4, 0, 0, 0x100u + 1 * 4 + 2},  // left and top cut off
        {6, 4, 4, 4, 7, 5, 0x100u + 1 * 4 + 1},    // right and bottom cut off
        {-8, 0, 4, 4, 0, 0, 0xFF000000u},         // wholly left: nothing copied
        {2, 2, -3, 4, 2, 2, 0xFF000000u},         // negative width: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Wipes the previous case to opaque black. Otherwise 0x106 from the first case would still
        // be at (0, 0) when the third one probes it.
        RenderMode_Call(Display_Methods.clear, nullptr);
        BlitPrimitive blit{{nullptr, Display_Methods.blit}, 0, 16, c.x, c.y, c.width, c.height, source, 0};
        RenderMode_RunPrimitive(&blit.header);
        EXPECT_EQ(At(c.probeX, c.probeY), c.want);
    }
}

TEST_F(Offscreen, ClipWindowAndPutPixelEdges) {
    ClipWindowPrimitive clip{{nullptr, Display_Methods.clipWindow}, 0, 2, 1, 100, 3, 50, 1.5f};
    RenderMode_RunPrimitive(&clip.header);
    // Receives x, y, width and height. The width is cut from 100 to 8 - 2 = 6, while the height of
    // 3 fits below row 1 and stays, so columns 2 to 7 and rows 1 to 3 are open.
    float box[4];
    OffscreenBuffer_GetClip(box);
    EXPECT_EQ(box[0], 2.0f);
    EXPECT_EQ(box[1], 1.0f);
    EXPECT_EQ(box[2], 6.0f);  // the target's width less x
    EXPECT_EQ(box[3], 3.0f);
    OffscreenBuffer_PutPixel(2, 1, 0x12, 0x34, 0x56);  // the left column and top row belong
    OffscreenBuffer_PutPixel(7, 3, 1, 1, 1);
    OffscreenBuffer_PutPixel(1, 1, 9, 9, 9);           // left of the rectangle
    OffscreenBuffer_PutPixel(2, 4, 9, 9, 9);           // the bottom edge is outside
    // Red, green and blue are packed from the high byte down, with the top byte left at zero.
    EXPECT_EQ(At(2, 1), 0x123456u);
    EXPECT_EQ(At(7, 3), 0x010101u);
    // A fresh image starts at zero, unlike one wiped by the clear method, which holds 0xFF000000.
    EXPECT_EQ(At(1, 1), 0u);
    EXPECT_EQ(At(2, 4), 0u);
    // Freeing the target leaves an empty one.
    OffscreenImage other{};
    OffscreenBuffer_AllocImage(&other, 2, 2);
    OffscreenBuffer_SetTarget(&other);
    OffscreenBuffer_FreeImage(&other);
    EXPECT_EQ(OffscreenBuffer_GetTarget()->width, 0);
    EXPECT_EQ(OffscreenBuffer_GetTarget()->pixels, nullptr);
    // With no pixels behind the target this must return without writing anything.
    OffscreenBuffer_PutPixel(0, 0, 1, 1, 1);
}

// The task header comes first, so a QTask pointer from the task system can be cast to the whole
// structure. The type is registered with this size to make room for the number.
struct DrawerTask {
    QTask header;
    int number;
};

class ScreenTask : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_viewportLog.clear();
        // The screen type comes with the engine's types.
        tv::Engine_Start(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        drawer = TaskType_Create(0, sizeof(DrawerTask), "Drawer", QTask_GetTypeID());
        // The handler logs the task's number, so the log shows the order in which tasks were
        // drawn.
        TaskType_SetHandlerNoArg(drawer, Screen_GetDrawEvent(), [](QTask* task, void*) {
            g_viewportLog.push_back(std::to_string(reinterpret_cast<DrawerTask*>(task)->number));
        });
        screen = Screen_Create(nullptr);
    }
    void TearDown() override {
        // Tasks go before their type, and the type before the object layer is stopped.
        for (QTask* task : tasks) {
            Task_Delete(task);
        }
        Task_Delete(screen);
        TaskType_Delete(drawer);
        tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        DisplayTest::TearDown();
    }
    QTask* Drawer(int number, QTask* parent = nullptr) {
        QTask* task = Task_Create(drawer, parent, nullptr);
        reinterpret_cast<DrawerTask*>(task)->number = number;
        // Only tasks without a parent are kept for deletion here. A child belongs to its parent
        // and goes with it, and deleting it again would free it twice.
        if (parent == nullptr) {
            tasks.push_back(task);
        }
        return task;
    }
    uint16_t drawer = 0;
    QTask* screen = nullptr;
    std::vector<QTask*> tasks;
};

TEST_F(ScreenTask, ChildrenThenManualRedrawsByPriority) {
    QTask* a = Drawer(1);
    QTask* b = Drawer(2);
    QTask* c = Drawer(3);
    Drawer(9, screen);
    Screen_AddManualRedraw(a, 5);
    Screen_AddManualRedraw(b, -1);
    Screen_AddManualRedraw(c, 5);
    uint32_t frames = Screen_GetFrameCount();
    Task_SendEvent(screen, Screen_GetDrawEvent(), nullptr);
    // The screen's child 9 is drawn first, then the manual list from the lowest priority up: 2 at
    // -1, then 1 and 3. Those two share priority 5 and keep the order in which they were added.
    EXPECT_EQ(g_viewportLog, (std::vector<std::string>{"9", "2", "1", "3"}));
    EXPECT_EQ(Screen_GetFrameCount(), frames + 1);
    // Without graphics nothing is drawn, the frame still counts.
    g_viewportLog.clear();
    App_SetGraphicsEnabled(0);
    Task_SendEvent(screen, Screen_GetDrawEvent(), nullptr);
    App_SetGraphicsEnabled(1);
    EXPECT_TRUE(g_viewportLog.empty());
    EXPECT_EQ(Screen_GetFrameCount(), frames + 2);

    Screen_RemoveManualRedraw(b);
    EXPECT_FATAL(Screen_RemoveManualRedraw(b), "Trying to remove unregisted task from screen manual redraw list");
    // Two entries are left after b is removed, so counting from 2 fills the list exactly. The same
    // task may be registered more than once.
    for (int i = 2; i < SCREEN_MANUAL_REDRAWS; i++) {
        Screen_AddManualRedraw(a, i);
    }
    EXPECT_FATAL(Screen_AddManualRedraw(a, 0), "limit 64");
}

TEST_F(ScreenTask, AModeRequestIsAppliedByTheNextDraw) {
    DisplayMode mode = Mode(64, 48, 32, Direct3D_GetModeIndex());
    EXPECT_EQ(Screen_RequestDisplayMode(&mode, 0), 1);
    DisplayMode other = Mode(32, 32, 32, Direct3D_GetModeIndex());
    // One request can wait at a time. The second is refused and leaves the first in place, which
    // is why the width below is 64 and not 32.
    EXPECT_EQ(Screen_RequestDisplayMode(&other, 0), 0);
    EXPECT_EQ(Display_IsModeSet(), 0);
    Task_SendEvent(screen, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(Display_IsModeSet(), 1);
    EXPECT_EQ(Display_GetMode()->width, 64);
    EXPECT_EQ(Screen_GetCurrentMode()->width, 64);
}

}  // namespace
