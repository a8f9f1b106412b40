// Lens flares: registration and parameter lists, the sprite index and the
// flare textures, following a directional light, the fade of the visibility
// through a line of sight, the item positions on the mirrored line and the
// additive quads (pixel probes of a headless frame).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/param.h"
#include "display_test.h"
#include "game/game.h"
#include "render/dyngeom.h"
#include "render/lensflare.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "texture_test.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/worldquery.h"
#include "environment/dirlight.h"

namespace {

constexpr int LF_SIZE = 64;

class LensflareScene : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Viewport viewport{};
    CubeWorld* world = nullptr;
    TransContext context{};
    uint16_t blockerType = QTASK_TYPE_UNDEFINED;
    DynCubeObj* blocker = nullptr;
    void SetUp() override {
        DisplayTest::SetUp();
        // The object layer and the engine's types (directional lights and
        // lens flares among them) before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        Texture_SetCompression(0);
        SetDirect3DMode(LF_SIZE, LF_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        world = CubeWorld_Create(64);
        Game_SetCurrentWorld(world);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, LF_SIZE, LF_SIZE};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0, 0, 0};
        TransContext_Setup(&context, &identity, &origin, 1.0f);
        TransContext_SetActive(&context);
        // White flare textures in slots 0 and 3; the other slots have no file.
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        for (const char* name : {"lens00.tex", "lens03.tex"}) {
            tv::WriteWholeFile(name, tv::Kind2(2, 2, TEXFMT_A8R8G8B8, 8, tv::Bytes(white, sizeof(white))));
        }
        Lensflare_LoadTextures("lens0");
    }
    void TearDown() override {
        if (blocker != nullptr) {
            CubeWorld_Remove(world, blocker);
            Task_Delete(&blocker->obj.task);
            TaskType_Delete(blockerType);
        }
        for (QTask* task : roots) {
            Task_Delete(task);
        }
        Lensflare_FreeTextures();
        Lensflare_SetEnabled(1);
        RenderMode_Select(Direct3D_GetModeIndex());
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
        tv::Engine_Stop(kTypes);
        DisplayTest::TearDown();
    }
    std::vector<QTask*> roots;
    Lensflare* Flare(float dx, float dy, float dz, QTask* parent = nullptr) {
        Lensflare* flare = reinterpret_cast<Lensflare*>(Task_Create(Lensflare_GetTypeID(), parent, nullptr));
        if (parent == nullptr) {
            roots.push_back(&flare->task);
        }
        flare->direction[0] = dx;
        flare->direction[1] = dy;
        flare->direction[2] = dz;
        return flare;
    }
    static LensflareItem* Item(Lensflare* flare, float position, float size, int32_t index, int32_t mirror,
                               float grey = 1.0f) {
        LensflareItem* item =
            reinterpret_cast<LensflareItem*>(Task_Create(LensflareItem_GetTypeID(), &flare->task, nullptr));
        item->position = position;
        item->size = size;
        item->spriteIndex = index;
        item->mirror = mirror;
        item->colour[0] = item->colour[1] = item->colour[2] = grey;
        Task_SendEvent(&item->task, Param_GetUpdateInternalDataEvent(), nullptr);
        return item;
    }
    // Draws the flare alone in a frame over a grey background; the frame as
    // 0xRRGGBB, top row first.
    std::vector<uint32_t> Draw(Lensflare* flare, int grey = 0) {
        Display_SetClearColour(grey, grey, grey);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
        Task_SendEvent(&flare->task, QTASK_EVENT_ENTER, nullptr);
        return PresentAndSnapshot(LF_SIZE, LF_SIZE);
    }
    // Frames drawn without looking at them, to let the visibility settle.
    void Settle(Lensflare* flare, int frames) {
        for (int i = 0; i < frames; i++) {
            Viewport_Submit(&viewport, 1);
            Task_SendEvent(&flare->task, QTASK_EVENT_ENTER, nullptr);
        }
    }
    // A flare whose sun projects to the screen point (x, y).
    Lensflare* FlareAt(float x, float y) {
        const TransContext* active = TransContext_GetActive();
        return Flare((x - active->centreX) / active->scaleX, (y - active->centreY) / active->scaleY, 1.0f);
    }
    // Files an object around the camera that blocks every line of sight.
    void Block() {
        blockerType = TaskType_Create(0, sizeof(DynCubeObj), "LensflareBlocker", DynCubeObj_GetTypeID());
        TaskType_SetHandler(blockerType, QTASK_EVENT_LINEOFSIGHT, [](QTask*, void* data) {
            SightQuery* query = static_cast<SightQuery*>(data);
            query->visibility = 0.0f;
            query->blocked = 1;
        });
        blocker = reinterpret_cast<DynCubeObj*>(Task_Create(blockerType, nullptr, nullptr));
        blocker->obj.position = {0, 0, 0};
        blocker->obj.radius = 100000.0f;
        CubeWorld_Insert(blocker, &blocker->obj.position, world, blocker->obj.radius);
    }
};

uint32_t LFPixel(const std::vector<uint32_t>& p, int x, int y) { return p[y * LF_SIZE + x]; }
int LFRed(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

TEST_F(LensflareScene, RegistrationDefaultsAndParameterLists) {
    int range = ParamType_Find("RangeReal32");
    EXPECT_GE(range, 0);
    Lensflare* flare = Flare(0, 0, 1);
    EXPECT_EQ(flare->owner, world);
    EXPECT_EQ(flare->colour[0], 1.0f);
    EXPECT_EQ(flare->dirlightId, -1);
    EXPECT_EQ(flare->visibility, 0.0f);
    LensflareItem* item =
        reinterpret_cast<LensflareItem*>(Task_Create(LensflareItem_GetTypeID(), &flare->task, nullptr));
    EXPECT_EQ(item->size, 64.0f);
    EXPECT_EQ(item->position, 0.0f);
    EXPECT_EQ(item->mirror, 1);
    EXPECT_EQ(item->texture, nullptr);

    struct Expected {
        QTask* task;
        std::vector<std::string> names;
    };
    for (const Expected& e : {Expected{&flare->task, {"Direction", "Color", "Dirlight QTask ID"}},
                              Expected{&item->task, {"Color", "Position", "Size", "SpriteIndex", "Mirror?"}}}) {
        ParamList* list = nullptr;
        Task_SendEvent(e.task, Param_GetParameterListEvent(), &list);
        ASSERT_NE(list, nullptr);
        for (const std::string& name : e.names) {
            const ParamListEntry* entry = ParamList_FindEntry(list, name.c_str());
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->flags, 7) << name;
            if (name == "Position") {
                EXPECT_EQ(entry->type, range);
            }
        }
    }
}

TEST_F(LensflareScene, SpriteIndexIsLimitedAndMissingTexturesAreNull) {
    Lensflare* flare = Flare(0, 0, 1);
    struct Case {
        int32_t index, read;
        bool textured;
    };
    const Case cases[] = {{0, 0, true}, {3, 3, true}, {5, 5, false}, {12, 9, false}, {-4, 0, true}, {9, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LensflareItem* item = Item(flare, 0, 8, c.index, 1);
        EXPECT_EQ(item->spriteIndex, c.read);
        EXPECT_EQ(item->texture != nullptr, c.textured);
        EXPECT_EQ(item->texture, Lensflare_GetTexture(c.read));
    }
    EXPECT_EQ(Lensflare_GetTexture(-1), nullptr);
    EXPECT_EQ(Lensflare_GetTexture(10), nullptr);
    Lensflare_FreeTextures();
    EXPECT_EQ(Lensflare_GetTexture(0), nullptr);
    // A prefix too long for a file name, and no prefix at all, load nothing.
    Lensflare_LoadTextures(std::string(600, 'x').c_str());
    Lensflare_LoadTextures(nullptr);
    EXPECT_EQ(Lensflare_GetTexture(0), nullptr);
    // A damaged file leaves its slot empty.
    tv::WriteWholeFile("lens01.tex", "QIMG");
    Lensflare_LoadTextures("lens0");
    EXPECT_NE(Lensflare_GetTexture(0), nullptr);
    EXPECT_EQ(Lensflare_GetTexture(1), nullptr);
}

// The game's call at level start reads the sample elements from the game folder.
TEST_F(LensflareScene, SampleTexturesLoadAtLevelStart) {
    std::filesystem::create_directories("common/textures");
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        const std::string name = "common/textures/lens0" + std::to_string(n) + ".tex";
        std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/" + name, name);
    }
    Lensflare_FreeTextures();
    Lensflare_LoadTextures("LOCAL:common/textures/lens0");
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        const Texture* texture = Lensflare_GetTexture(n);
        ASSERT_NE(texture, nullptr) << n;
        EXPECT_EQ(texture->width, 64) << n;
        EXPECT_EQ(texture->height, 64) << n;
    }
    // An item of any index now has its element, and a flare draws it.
    Lensflare* flare = Flare(0, 0, 1);
    Item(flare, 0.0f, 8, 7, 1);
    Settle(flare, 30);
    std::vector<uint32_t> frame = Draw(flare);
    int lit = 0;
    for (uint32_t pixel : frame) {
        lit += pixel != 0u ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
    Lensflare_FreeTextures();
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        EXPECT_EQ(Lensflare_GetTexture(n), nullptr) << n;
    }
}

TEST_F(LensflareScene, FollowsTheDirectionalLight) {
    Dirlight* light = reinterpret_cast<Dirlight*>(Task_Create(Dirlight_GetTypeID(), nullptr, nullptr));
    roots.push_back(&light->obj.obj.task);
    light->direction[0] = 0.6f, light->direction[1] = 0.0f, light->direction[2] = 0.8f;
    light->frontColour[0] = 0.5f, light->frontColour[1] = 0.25f, light->frontColour[2] = 0.125f;
    // Under the light with id -1: the parent.
    Lensflare* child = Flare(0, 0, 1, &light->obj.obj.task);
    Task_SendEvent(&child->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(child->direction[0], 0.6f);
    EXPECT_EQ(child->colour[1], 0.25f);
    // Elsewhere through a level task id; ids without a task or out of range change nothing.
    ASSERT_EQ(LevelQTaskID_Define(&light->obj.obj.task, 77), 1);
    Lensflare* byId = Flare(0, 0, 1);
    for (int32_t id : {76, 4096, -2}) {
        byId->dirlightId = id;
        Task_SendEvent(&byId->task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(byId->direction[2], 1.0f) << id;
    }
    byId->dirlightId = 77;
    Task_SendEvent(&byId->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(byId->direction[2], 0.8f);
    // A later change of the light reaches every flare of the world.
    light->direction[2] = 0.7f;
    Lensflare_UpdateAll(world);
    EXPECT_EQ(child->direction[2], 0.7f);
    EXPECT_EQ(byId->direction[2], 0.7f);
    // A parent that is not a directional light is not followed.
    Lensflare* root = Flare(0, 0, 1);
    Lensflare* under = Flare(0, 0, 1, &root->task);
    Task_SendEvent(&under->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(under->direction[2], 1.0f);
}

TEST_F(LensflareScene, VisibilityFadesThroughTheLineOfSight) {
    struct Case {
        const char* what;
        float x, y;
        bool behind;
        float amount;
    };
    const Case cases[] = {
        {"in view and free", 32, 32, false, 1.0f},     {"behind the camera", 32, 32, true, 0.0f},
        {"off the viewport", 200, 32, false, 0.0f},    {"right edge is outside", 64, 10, false, 0.0f},
        {"bottom edge is outside", 10, 64, false, 0.0f}, {"left and top edges are inside", 0, 0, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lensflare* flare = FlareAt(c.x, c.y);
        if (c.behind) {
            flare->direction[2] = -1.0f;
        }
        Item(flare, 0, 4, 0, 0);
        flare->visibility = 0.5f;
        Settle(flare, 1);
        EXPECT_FLOAT_EQ(flare->visibility, 0.5f * 0.8f + c.amount * 0.2f);
        Settle(flare, 1);
        EXPECT_FLOAT_EQ(flare->visibility, (0.5f * 0.8f + c.amount * 0.2f) * 0.8f + c.amount * 0.2f);
    }
    // Without items, or with flares switched off, nothing is updated.
    Lensflare* bare = Flare(0, 0, 1);
    Settle(bare, 1);
    EXPECT_EQ(bare->visibility, 0.0f);
    Lensflare* off = Flare(0, 0, 1);
    Item(off, 0, 4, 0, 0);
    Lensflare_SetEnabled(0);
    EXPECT_EQ(Lensflare_IsEnabled(), 0);
    Settle(off, 1);
    EXPECT_EQ(off->visibility, 0.0f);
}

TEST_F(LensflareScene, BlockedSunIsNotDrawn) {
    Lensflare* flare = Flare(0, 0, 1);
    Item(flare, 0, 8, 0, 1);
    Settle(flare, 20);
    EXPECT_GT(LFRed(LFPixel(Draw(flare), 33, 33)), 200);
    Block();
    Settle(flare, 40);  // fades out
    EXPECT_LT(flare->visibility, LENSFLARE_MIN_VISIBILITY);
    std::vector<uint32_t> frame = Draw(flare);
    for (uint32_t pixel : frame) {
        ASSERT_EQ(pixel, 0u);
    }
}

// The sun at (48, 40) on a 64 x 64 view; the mirrored point is (16, 24).
TEST_F(LensflareScene, ItemsSitOnTheMirroredLine) {
    struct Case {
        float position;
        int x, y;
    };
    const Case cases[] = {{0.0f, 48, 40}, {0.5f, 32, 32}, {1.0f, 16, 24}, {0.25f, 40, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Lensflare* flare = FlareAt(48, 40);
        Item(flare, c.position, 4, 0, 0);
        Settle(flare, 30);
        std::vector<uint32_t> frame = Draw(flare);
        // Unmirrored, the quad lies right of and below the item point only.
        EXPECT_GT(LFRed(LFPixel(frame, c.x + 1, c.y + 1)), 200);
        EXPECT_EQ(LFPixel(frame, c.x - 2, c.y - 2), 0u);
        EXPECT_EQ(LFPixel(frame, c.x + 6, c.y + 1), 0u);
        Task_Delete(&flare->task);
        roots.pop_back();
    }
    // Mirrored, the four quarters surround the point.
    Lensflare* flare = FlareAt(48, 40);
    Item(flare, 0.5f, 4, 0, 1);
    Settle(flare, 30);
    std::vector<uint32_t> frame = Draw(flare);
    for (int dx : {-2, 1}) {
        for (int dy : {-2, 1}) {
            EXPECT_GT(LFRed(LFPixel(frame, 32 + dx, 32 + dy)), 200) << dx << "," << dy;
        }
    }
    EXPECT_EQ(LFPixel(frame, 32 - 6, 32), 0u);
    // An item whose texture is missing draws nothing.
    Lensflare* missing = FlareAt(48, 40);
    Item(missing, 0.5f, 8, 12, 1);
    Settle(missing, 30);
    for (uint32_t pixel : Draw(missing)) {
        ASSERT_EQ(pixel, 0u);
    }
}

TEST_F(LensflareScene, QuadsAddToTheScene) {
    Lensflare* flare = Flare(0, 0, 1);
    Item(flare, 0, 4, 0, 0, 0.25f);
    Settle(flare, 60);
    const int background = 64;
    const int one = LFRed(LFPixel(Draw(flare, background), 33, 33));
    EXPECT_NEAR(one, background + 64, 4);
    Item(flare, 0, 4, 3, 0, 0.25f);  // the same place again
    const int two = LFRed(LFPixel(Draw(flare, background), 33, 33));
    EXPECT_NEAR(two, background + 128, 4);
    EXPECT_EQ(LFRed(LFPixel(Draw(flare, background), 10, 10)), background);
}

}  // namespace
