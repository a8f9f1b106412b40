// Polygon lists: the type and its render method, batches per texture, the
// flat colour of the global light, the first-person projection, the sorted
// queueing, the owner's effect list, the filing after a position update and
// the pixels of a drawn list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display_test.h"
#include "core/mem.h"
#include "render/meshrender.h"
#include "render/palette.h"
#include "render/polylist.h"
#include "render/rigidobjrender.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "environment/globallight.h"

namespace {

constexpr int PL_SIZE = 64;

// Triangles of the test lists: one big triangle over the view's centre
// 20000 units ahead, as many times as a case asks.
struct PolyListFixtureData {
    // The corners are relative to the list's position, which Make puts 20000 ahead. The triangle
    // covers the middle of the view, so the centre pixel shows its colour.
    float corners[3][3] = {{-20000.0f, -20000.0f, 0.0f}, {20000.0f, -20000.0f, 0.0f}, {0.0f, 20000.0f, 0.0f}};
    float colour[3] = {1.0f, 0.5f, 0.25f};
    std::vector<PolyListPolygon> polygons;

    void Build(int count, Texture* texture) {
        // Assigning clears every polygon before it is filled, and may move the storage. A list
        // made from the earlier contents should be deleted before this is called again.
        polygons.assign(static_cast<size_t>(count), PolyListPolygon{});
        for (PolyListPolygon& p : polygons) {
            for (int v = 0; v < 3; v++) {
                // The polygons point at the fixture's arrays, and all vertices share one colour
                // array. The fixture must therefore outlive any list that is drawn from them.
                p.positions[v] = corners[v];
                p.colours[v] = colour;
                p.alpha[v] = 1.0f;
            }
            p.texture = texture;
        }
    }
};

// Creates polygon lists in front of a fixed camera and draws them into a 64 x 64 frame. Most tests
// call the draw function directly and then read the statistics it leaves. The queueing tests go
// through the enter event and the sorted list instead.
class PolyListTest : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Viewport viewport{};
    CubeWorld* world = nullptr;
    PolyListFixtureData data;
    float savedLight[3] = {0, 0, 0};

    void SetUp() override {
        DisplayTest::SetUp();
        // The object layer and the engine's types before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        SetDirect3DMode(PL_SIZE, PL_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, PL_SIZE, PL_SIZE};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Camera(1.0f);
        world = CubeWorld_Create(64);
        // The light colour is a global that a test overwrites. It is saved here and put back in
        // TearDown so that later tests start from the same value.
        std::memcpy(savedLight, GlobalLight_Colour, sizeof(savedLight));
    }
    void TearDown() override {
        std::memcpy(GlobalLight_Colour, savedLight, sizeof(savedLight));
        // Undoes the factor of 0.5 that the first-person test sets.
        MeshRender_SetFirstPersonFactor(1.0f);
        CubeWorld_Free(world);
        RenderMode_Select(Direct3D_GetModeIndex());
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        tv::Engine_Stop(kTypes);
        DisplayTest::TearDown();
    }
    // The camera at the origin looking along +z (right +x, down +y).
    static void Camera(float tangent) {
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0, 0, 0};
        TransContext context{};
        TransContext_Setup(&context, &identity, &origin, tangent);
        TransContext_SetActive(&context);
    }
    // The list starts outside the world's cubes: it is filed when it gets a position update. It
    // draws with the world's projection until a test clears drawWorld.
    PolyListDynCubeObj* Make(int count, Texture* texture, int32_t flat = 0, QTask* creator = nullptr) {
        data.Build(count, texture);
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d position{0, 0, 20000};
        return PolyListDynCubeObj_Create(creator, &position, &identity, data.polygons.data(), count, flat, 0, 0, world,
                                         nullptr);
    }
    // Opens a black frame and submits the viewport before anything is drawn. EndFrame presents it
    // and returns the pixels.
    void BeginFrame() {
        Display_SetClearColour(0, 0, 0);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
    }
    std::vector<uint32_t> EndFrame() { return PresentAndSnapshot(PL_SIZE, PL_SIZE); }
    // Draws the list alone in a frame and returns the centre pixel.
    uint32_t DrawCentre(PolyListDynCubeObj* list) {
        BeginFrame();
        // Calls the draw function itself, so the list needs neither a place in the world nor a
        // queue.
        PolyListDynCubeObj_DrawD3D(list);
        std::vector<uint32_t> pixels = EndFrame();
        return pixels[(PL_SIZE / 2) * PL_SIZE + PL_SIZE / 2];
    }
};

int PolyListChannel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST_F(PolyListTest, RegistrationClaimsTheMethodAndGivesItBack) {
    // The number is kept because the name has to be looked up under it after the method has been
    // given back.
    const int32_t method = PolyListDynCubeObj_GetMethod();
    EXPECT_STREQ(RenderMode_GetMethodName(method), "PolyListDynCubeObjPrimitive");
    EXPECT_EQ(RenderMode_GetHandler(Direct3D_GetModeIndex(), method), PolyListDynCubeObj_DrawD3D);
    EXPECT_TRUE(TaskType_IsA(PolyListDynCubeObj_GetTypeID(), DynCubeObj_GetTypeID()));
    PolyListDynCubeObj_Unregister();
    EXPECT_EQ(RenderMode_GetMethodName(method), nullptr);
    EXPECT_EQ(PolyListDynCubeObj_GetTypeID(), QTASK_TYPE_UNDEFINED);
    // Registers again so that the fixture's engine stop finds the type in place, as it was after
    // the start.
    PolyListDynCubeObj_Register();
}

TEST_F(PolyListTest, NoFreeMethodSlotIsFatal) {
    // Gives back the list's own slot first. The loop then claims every slot without a name, so the
    // registration below finds none free.
    PolyListDynCubeObj_Unregister();
    std::vector<int32_t> claimed;
    for (int i = 0; i < RENDERMODE_MAX_METHODS; i++) {
        if (RenderMode_GetMethodName(i) == nullptr) {
            claimed.push_back(RenderMode_CreateMethod("Filler"));
        }
    }
    EXPECT_FATAL(PolyListDynCubeObj_Register(), "RenderMode: Failed to create new method 'PolyListDynCubeObjPrimitive'");
    // The failed registration leaves its task type behind. It is deleted before the fillers are
    // freed and the registration is repeated, so that the second attempt starts from nothing.
    TaskType_DeleteAndClear(&PolyListDynCubeObj_Type);
    for (int32_t id : claimed) {
        RenderMode_FreeMethod(id);
    }
    PolyListDynCubeObj_Register();
}

TEST_F(PolyListTest, BatchesEndAfter63TrianglesAndAtTextureChanges) {
    // Empty textures are enough, because a batch ends where the texture pointer changes.
    Texture a{}, b{};
    struct Case {
        const char* name;
        std::vector<Texture*> textures;  // one per triangle
        std::vector<int32_t> batches;
    };
    // A batch holds up to 63 triangles, so 130 split into 63, 63 and 4. Triangles are taken in
    // order and not grouped by texture: untextured, textured, untextured makes three batches,
    // though the first and last could share one.
    std::vector<Case> cases = {
        {"64 with one texture", std::vector<Texture*>(64, &a), {63, 1}},
        {"130 with one texture", std::vector<Texture*>(130, &a), {63, 63, 4}},
        {"a texture change", {&a, &a, &b, &b, &b}, {2, 3}},
        {"untextured and back", {nullptr, &a, nullptr}, {1, 1, 1}},
        {"63 exactly", std::vector<Texture*>(63, nullptr), {63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyListDynCubeObj* list = Make(static_cast<int>(c.textures.size()), nullptr);
        for (size_t i = 0; i < c.textures.size(); i++) {
            // The textures are set after the list was created, and the draw still sees them. The
            // list reads the fixture's polygon array, which must stay in place as long as the list
            // is drawn.
            data.polygons[i].texture = c.textures[i];
        }
        BeginFrame();
        PolyListDynCubeObj_DrawD3D(list);
        EndFrame();
        const PolyListDrawStats* stats = PolyListDynCubeObj_GetStats();
        // Fatal on failure, because the loop below indexes the batches by the expected count.
        ASSERT_EQ(stats->batches, static_cast<int32_t>(c.batches.size()));
        for (size_t i = 0; i < c.batches.size(); i++) {
            EXPECT_EQ(stats->batchTriangles[i], c.batches[i]) << "batch " << i;
        }
        Task_Delete(&list->base.obj.task);
    }
}

TEST_F(PolyListTest, FlatColourTakesTheGlobalLightColour) {
    // The three channels cover a low value, a middle one and one above 1, where the flat colour is
    // worked out differently.
    GlobalLight_Colour[0] = 0.25f;
    GlobalLight_Colour[1] = 0.5f;
    GlobalLight_Colour[2] = 1.5f;
    PolyListDynCubeObj* own = Make(1, nullptr, 0);
    const uint32_t ownPixel = DrawCentre(own);
    const PolyListDrawStats* stats = PolyListDynCubeObj_GetStats();
    // Each vertex colour becomes offset + scale x colour. An offset of 0 and a scale of 1 leave it
    // as it is, so blue is 0.25 x 255, about 63.
    EXPECT_EQ(stats->colourOffset[0], 0.0f);
    EXPECT_EQ(stats->colourScale[0], 1.0f);
    // The vertex colour (1, 0.5, 0.25).
    EXPECT_NEAR(PolyListChannel(ownPixel, 16), 255, 2);
    EXPECT_NEAR(PolyListChannel(ownPixel, 8), 127, 2);
    EXPECT_NEAR(PolyListChannel(ownPixel, 0), 63, 2);

    // Deleted before the next Make, which rebuilds the polygon array that this list draws from.
    Task_Delete(&own->base.obj.task);
    PolyListDynCubeObj* flat = Make(1, nullptr, 1);
    const uint32_t flatPixel = DrawCentre(flat);
    // The statistics pointer fetched earlier is still good: each draw fills the same record again.
    EXPECT_EQ(stats->colourOffset[0], 0.25f);
    EXPECT_EQ(stats->colourOffset[2], 1.5f);
    EXPECT_EQ(stats->colourScale[0], 0.0f);
    EXPECT_EQ(stats->colourScale[1], 0.0f);
    // For blue the offset is 1.5 and the scale 1 - 1.5 = -0.5, so a vertex value of 0.25 gives 1.5
    // - 0.125 = 1.375. Offsets up to 1 have a scale of 0, which removes the vertex colour
    // entirely.
    EXPECT_EQ(stats->colourScale[2], -0.5f);  // 1 - offset above 1
    // Every vertex takes the light colour whatever its own; the blue
    // channel, 1.375 x 255, is held to 255 instead of spilling over.
    EXPECT_NEAR(PolyListChannel(flatPixel, 16), 63, 2);
    EXPECT_NEAR(PolyListChannel(flatPixel, 8), 127, 2);
    EXPECT_EQ(PolyListChannel(flatPixel, 0), 255);
    Task_Delete(&flat->base.obj.task);
}

TEST_F(PolyListTest, FirstPersonListsDrawWithTheFirstPersonProjection) {
    // The mode fits the tangent to the display; the first-person factor
    // replaces the camera's tangent of 1 before that fitting.
    MeshRender_SetFirstPersonFactor(0.5f);
    // Read from the active context instead of assumed to be 1, because the mode has already fitted
    // it to the display.
    const float world = TransContext_GetActive()->horizontalTangent;
    PolyListDynCubeObj* list = Make(1, nullptr);
    DrawCentre(list);
    EXPECT_EQ(PolyListDynCubeObj_GetStats()->firstPerson, 0);
    EXPECT_EQ(PolyListDynCubeObj_GetStats()->horizontalTangent, world);

    // Clearing this field moves the list to the first-person projection at its next draw, without
    // creating it again.
    list->drawWorld = 0;
    DrawCentre(list);
    EXPECT_EQ(PolyListDynCubeObj_GetStats()->firstPerson, 1);
    EXPECT_FLOAT_EQ(PolyListDynCubeObj_GetStats()->horizontalTangent, world * 0.5f);
    // The world's context is active again afterwards.
    EXPECT_EQ(TransContext_GetActive()->horizontalTangent, world);
    EXPECT_EQ(TransContext_GetActive()->layer, 1);
    Task_Delete(&list->base.obj.task);
}

TEST_F(PolyListTest, NearPlaneMovesOutForTheDrawAndBack) {
    PolyListDynCubeObj* list = Make(1, nullptr);
    // The near distance is shared by everything drawn, so the draw has to leave it exactly as it
    // was.
    const float before = TransContext_GetNearDistance();
    DrawCentre(list);
    EXPECT_EQ(TransContext_GetNearDistance(), before);
    Task_Delete(&list->base.obj.task);
}

TEST_F(PolyListTest, EnterQueuesListsWithPolygonsByDepth) {
    SortRenderList* sorted = SortRender_CreateList(16);
    PolyListDynCubeObj* list = Make(2, nullptr);
    // Opening makes this the list that the enter events below put their items in.
    SortRender_Open(sorted);
    Task_SendEvent(&list->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    // With no polygons, the second enter event adds nothing, so the count below stays at 1.
    list->count = 0;
    Task_SendEvent(&list->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(sorted->count, 1);
    float key;
    // The key is copied bytewise to read its bits as a float. The camera is at the origin and
    // looks along +z, so the depth is the list's z of 20000.
    std::memcpy(&key, &sorted->items[0].key, sizeof(key));
    EXPECT_EQ(key, 20000.0f);
    // The queued item refers to the list itself, so the count is restored before the sorted draw
    // reads it.
    list->count = 2;
    PolyListDynCubeObj_ResetStats();
    BeginFrame();
    SortRender_Submit(sorted);
    EndFrame();
    // Two triangles with the same texture make one batch, and the reset above means that just this
    // draw is counted.
    EXPECT_EQ(PolyListDynCubeObj_GetStats()->totalBatches, 1);
    Task_Delete(&list->base.obj.task);
    Mem_Free(sorted);
}

// A list deleted between being queued and the sorted draw is neither drawn
// nor read (its item forgets it); a list queued after it still draws.
TEST_F(PolyListTest, AListDeletedAfterItWasQueuedIsNotDrawn) {
    SortRenderList* sorted = SortRender_CreateList(16);
    PolyListDynCubeObj* gone = Make(2, nullptr);
    SortRender_Open(sorted);
    Task_SendEvent(&gone->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(sorted->count, 1);
    Task_Delete(&gone->base.obj.task);
    // Made after the deletion, since Make rebuilds the shared polygon array. The new list may even
    // get the memory of the old one.
    PolyListDynCubeObj* kept = Make(2, nullptr);
    Task_SendEvent(&kept->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    PolyListDynCubeObj_ResetStats();
    BeginFrame();
    SortRender_Submit(sorted);
    EndFrame();
    // One batch is the kept list's. A second would mean that the first item was drawn too, even if
    // its pointer happened to lead to the new list.
    EXPECT_EQ(PolyListDynCubeObj_GetStats()->totalBatches, 1);
    Task_Delete(&kept->base.obj.task);
    Mem_Free(sorted);
}

namespace {
int g_sphereAsks;
// Answers the bounding sphere event for the creator and counts the calls. Only the radius is
// filled in.
void PolyListTestSphere(QTask*, void* data) {
    g_sphereAsks++;
    static_cast<BoundingSphereAnswer*>(data)->radius = 100.0f;
}
}  // namespace

TEST_F(PolyListTest, OwnerListCreatorAndFiling) {
    // The effect list: the owner's always-drawn list, newest first.
    data.Build(1, nullptr);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const Vec3d position{1000, 0, 0};
    // Optional values for the list: draw flags and two words. The second list below passes null
    // instead.
    const PolyListCreateValues values{POLYLIST_DOUBLE_TEXTURE, {3, 4}};
    const uint16_t creatorType = TaskType_Create(0, sizeof(QTask), "PolyListTestCreator", QTask_GetTypeID());
    // The creator is a bare task that can do nothing but answer for its sphere, which is enough to
    // be the lists' parent.
    TaskType_SetHandler(creatorType, QObj_GetBoundingSphereEvent(), PolyListTestSphere);
    QTask* creator = Task_Create(creatorType, nullptr, nullptr);
    PolyListDynCubeObj* first =
        PolyListDynCubeObj_Create(creator, &position, &identity, data.polygons.data(), 1, 0, 1, 1, world, &values);
    PolyListDynCubeObj* second =
        PolyListDynCubeObj_Create(creator, &position, &identity, data.polygons.data(), 1, 0, 1, 1, world, nullptr);
    EXPECT_EQ(first->base.obj.task.parent, creator);
    EXPECT_EQ(first->drawFlags, POLYLIST_DOUBLE_TEXTURE);
    EXPECT_EQ(first->words[1], 4);
    EXPECT_EQ(first->drawWorld, 1);
    // New lists go in at the head, so the second comes before the first.
    EXPECT_EQ(world->alwaysDrawn, &second->base);
    EXPECT_EQ(second->base.next, &first->base);
    PolyListDynCubeObj_SetValue(first, 9);
    EXPECT_EQ(first->value, 9);

    // Set to zero after both creations, so that only the draw is counted. The draw asks the
    // creator for its sphere once.
    g_sphereAsks = 0;
    DrawCentre(first);
    EXPECT_EQ(g_sphereAsks, 1);

    // The second list is not the last to be deleted, so this checks that the head passes to its
    // successor. Deleting the creator then empties the chain.
    Task_Delete(&second->base.obj.task);
    EXPECT_EQ(world->alwaysDrawn, &first->base);
    Task_Delete(creator);  // deletes the first list with it
    EXPECT_EQ(world->alwaysDrawn, nullptr);

    // An unlinked list is filed by its position updates.
    PolyListDynCubeObj* filed = Make(1, nullptr);
    EXPECT_EQ(filed->base.cube, nullptr);
    Task_SendEvent(&filed->base.obj.task, QTASK_EVENT_SETPOSITION, nullptr);
    ASSERT_NE(filed->base.cube, nullptr);
    // Moves the object by hand and calls the update handler directly. The list must be filed again
    // for the far position and must keep that position unchanged.
    filed->base.obj.position = Vec3d{5.0e6, 0, 0};
    PolyListDynCubeObj_UpdatePosition(&filed->base.obj.task, nullptr);
    ASSERT_NE(filed->base.cube, nullptr);
    EXPECT_EQ(filed->base.obj.position.x, 5.0e6);
    Task_Delete(&filed->base.obj.task);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);  // deleting took it out of the world
    // The type goes last, after the creator task that was made from it.
    TaskType_Delete(creatorType);
}

}  // namespace
