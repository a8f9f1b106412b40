// Picture boxes (the fill, the picture chosen by key, clicks and Enter, the
// bounded list, the crosshair natives) and model view boxes (size from
// their parameters, the world, view and model object they keep).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine_test.h"
#include "menu_test.h"
#include "core/input.h"
#include "menus/config.h"
#include "menus/cursor.h"
#include "menus/modelviewbox.h"
#include "menus/picturebox.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/rigidobj.h"
#include "world/viewportqtask.h"

namespace {

// Counts the click script's runs.
int32_t picture_clicks;
// The key "Get Active Picture" gives.
double picture_active;

const char* const kPictureDeclarations =
    "Task_DeclareParameters(\"PictureBox\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"Collect Items\", "
    "\"VarString\", \"Get Active Picture\", \"VarString\", \"Get RGBA\", \"VarString\", \"On Click Script\", "
    "\"VarString\", \"Click Sound Resource\", \"String32\");\n";

class PictureBoxTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Config_SetDefaults();
        picture_clicks = 0;
        picture_active = 0.0;
        Script_RegisterIntVariable("test_clicks", &picture_clicks);
        Script_RegisterRealVariable("test_active", &picture_active);
    }
    void TearDown() override {
        MenuTest::TearDown();
        Script_RemoveSymbol("test_clicks");
        Script_RemoveSymbol("test_active");
    }
    // Screen 900 with the box alone (the crosshair pictures collected), shown and interactive.
    PictureBox* LoadBox(const std::string& getActive, const std::string& onClick, const std::string& getRGBA = "") {
        std::string body = std::string(kPictureDeclarations) +
                           "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                           "    Task_New(-1, \"PictureBox\", \"\", 200, 100, \"Config_GetCrossHairs()\", \"" +
                           getActive + "\", \"" + getRGBA + "\", \"" + onClick + "\", \"\")));\n";
        MenuManager* m = Load("picture", body);
        EXPECT_NE(m, nullptr);
        if (m == nullptr) {
            return nullptr;
        }
        Settle();
        return m->currentScreen != nullptr
                   ? reinterpret_cast<PictureBox*>(Task_FindChild(m->currentScreen, PictureBox_GetTypeID()))
                   : nullptr;
    }
    void Click(const PictureBox* b) {
        int32_t x = b->window.x + b->window.width / 2, y = b->window.y + b->window.height / 2;
        Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, (MenuWindow_ToScreenY(y) << 16) | MenuWindow_ToScreenX(x));
        Step();
        Mouse_Get()->buttonMask = 1;
        Step();
        Mouse_Get()->buttonMask = 0;
        Step();
    }
};

TEST_F(PictureBoxTest, CreatedCentredWithWhiteColourAndNoPictures) {
    QTask* task = Task_Create(PictureBox_GetTypeID(), parent, nullptr);
    ASSERT_NE(task, nullptr);
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    EXPECT_EQ(b->window.width, 256);
    EXPECT_EQ(b->window.height, 192);
    EXPECT_EQ(b->window.hAlign, ALIGNMODE_CENTRE);
    EXPECT_EQ(b->window.vAlign, 1);
    EXPECT_EQ(b->current, 0);
    EXPECT_EQ(b->count, 0);
    EXPECT_FLOAT_EQ(b->red + b->green + b->blue + b->alpha, 4.0f);
    // Without a box being filled the fill functions do nothing.
    EXPECT_EQ(PictureBox_GetFilling(), nullptr);
    EXPECT_EQ(PictureBox_AddItem("a.spr", 1), 0);
    Task_Delete(task);
}

TEST_F(PictureBoxTest, CollectedOnceWithTheCrosshairsAndTheListIsBounded) {
    PictureBox* b = LoadBox("", "");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.width, 200);
    EXPECT_EQ(b->window.height, 100);
    ASSERT_EQ(b->count, 2);
    EXPECT_STREQ(b->pictures[0].spriteName, "crosshair.spr");
    EXPECT_EQ(b->pictures[0].key, 0);
    EXPECT_STREQ(b->pictures[1].spriteName, "crosshair-t.spr");
    EXPECT_EQ(b->pictures[1].key, 1);
    // The sprites are not in the menu's archive: nothing to draw.
    EXPECT_EQ(b->pictures[0].sprite, nullptr);
    // Shown again: collected again, the keys there already are not added twice.
    Task_SendEventNoArg(&b->window.task, MenuWindow_GetInitDataEvent());
    EXPECT_EQ(b->count, 2);

    PictureBox_SetFilling(b);
    for (int key = 2; key < PICTUREBOX_MAX_ITEMS; key++) {
        EXPECT_EQ(PictureBox_AddItem("p.spr", key), 1) << key;
    }
    tv::CapturedReports() = tv::Reports{};
    EXPECT_EQ(PictureBox_AddItem("p.spr", 100), 0);
    EXPECT_EQ(PictureBox_AddItem("p.spr", 101), 0);
    PictureBox_SetFilling(nullptr);
    EXPECT_EQ(b->count, PICTUREBOX_MAX_ITEMS);
    EXPECT_EQ(tv::CapturedReports().warnings.size(), 1u);
}

TEST_F(PictureBoxTest, TheActivePictureFollowsItsKeyTruncated) {
    PictureBox* b = LoadBox("test_active", "test_clicks = test_clicks + 1");
    ASSERT_NE(b, nullptr);
    struct Case {
        double value;
        int32_t current;  // index of the picture shown
    } cases[] = {{1.0, 1}, {0.0, 0}, {1.9, 1}, {2.0, -1}, {-1.0, -1}, {0.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        picture_active = c.value;
        Step();
        EXPECT_EQ(b->current, c.current);
    }
    // Keys 2 and 3 with 2.9 asked for: the picture keyed 2.
    PictureBox_SetFilling(b);
    PictureBox_AddItem("two.spr", 2);
    PictureBox_AddItem("three.spr", 3);
    PictureBox_SetFilling(nullptr);
    picture_active = 2.9;
    Step();
    ASSERT_GE(b->current, 0);
    EXPECT_EQ(b->pictures[b->current].key, 2);
}

TEST_F(PictureBoxTest, ClicksAndEnterRunTheScriptOnlyWhileAPictureIsShown) {
    PictureBox* b = LoadBox("test_active", "test_clicks = test_clicks + 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.selectable, 1);
    Click(b);
    EXPECT_EQ(picture_clicks, 1);
    b->window.inputCode = -7;  // Enter handed over by the menu
    Step();
    EXPECT_EQ(picture_clicks, 2);
    EXPECT_EQ(b->window.inputCode, 0);
    // A key no picture has: nothing shown, and neither a click nor Enter reacts.
    picture_active = 7.0;
    Step();
    EXPECT_EQ(b->current, -1);
    Click(b);
    b->window.inputCode = -7;
    Step();
    EXPECT_EQ(picture_clicks, 2);
    // The key comes back: clickable again.
    picture_active = 1.0;
    Step();
    Click(b);
    EXPECT_EQ(picture_clicks, 3);
}

TEST_F(PictureBoxTest, WithoutAClickScriptNeverSelectableNorHighlighted) {
    PictureBox* b = LoadBox("", "");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.selectable, 0);
    Click(b);
    EXPECT_EQ(b->window.highlighted, 0);
    EXPECT_EQ(b->current, 0);  // no "Get Active Picture": the first after a fill
}

TEST_F(PictureBoxTest, GetRGBAPreviewsTheActiveProfilesCrosshairColour) {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    ASSERT_NE(p, nullptr);
    p->crosshairColour[0] = 0.25f;
    p->crosshairColour[1] = 0.5f;
    p->crosshairColour[2] = 0.75f;
    p->crosshairAlpha = 0.6f;
    PictureBox* b = LoadBox("", "", "Config_GetRGBA()");
    ASSERT_NE(b, nullptr);
    Step();
    EXPECT_FLOAT_EQ(b->red, 0.25f);
    EXPECT_FLOAT_EQ(b->green, 0.5f);
    EXPECT_FLOAT_EQ(b->blue, 0.75f);
    EXPECT_FLOAT_EQ(b->alpha, 0.6f);
    EXPECT_EQ(PictureBox_GetFilling(), nullptr);
}

// ---------------------------------------------------------------------------
// ModelViewBox

/*
The camera sees the whole model: the model's origin lies on the view axis
(the orientation's third column) in front of the camera, and the model's
sphere fits the narrower of the box's two fields (horizontal tangent 1, the
vertical one scaled by the box's height over its width).
*/
void ModelViewBoxExpectModelInView(const ModelViewBox* b, float radius) {
    ASSERT_GT(radius, 0.0f);
    const Vec3d& p = b->camera.position;
    double distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    ASSERT_GT(distance, 0.0);
    const float* m = b->camera.orientation.m;
    double along = -(m[2] * p.x + m[5] * p.y + m[8] * p.z) / distance;
    EXPECT_NEAR(along, 1.0, 1e-5);
    double tangent = std::min(1.0, static_cast<double>(b->window.height) / b->window.width);
    double sine = tangent / std::sqrt(1.0 + tangent * tangent);
    EXPECT_LE(radius / distance, sine * 1.0001);
    // Seen from above, not from inside the ground.
    EXPECT_GT(p.z, 0.0);
}

TEST_F(MenuTest, ModelViewBoxTakesItsSizeFromXPosAndYPosAndKeepsAWorldOfItsOwn) {
    std::string body =
        "Task_DeclareParameters(\"ModelViewBox\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\");\n"
        "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
        "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
        "    Task_New(-1, \"ModelViewBox\", \"\", 200, 150)));\n";
    MenuManager* m = Load("modelview", body);
    ASSERT_NE(m, nullptr);
    Settle();
    ASSERT_NE(m->currentScreen, nullptr);
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(Task_FindChild(m->currentScreen, ModelViewBox_GetTypeID()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.width, 200);
    EXPECT_EQ(b->window.height, 150);
    // Centred on the page: the size is not its position.
    EXPECT_EQ(b->window.x, (640 - 200) / 2);
    EXPECT_EQ(b->window.y, (480 - 150) / 2);
    ASSERT_NE(b->world, nullptr);
    QTask* view = ModelViewBox_GetView(b);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent, m->task.parent);
    const ViewportQTask* v = reinterpret_cast<const ViewportQTask*>(view);
    EXPECT_EQ(v->world, b->world);
    EXPECT_EQ(v->camera, &b->camera);
    // The world's passes run: with the switch cleared nothing would be drawn.
    EXPECT_EQ(v->drawWorld, 1);
    EXPECT_FLOAT_EQ(b->camera.priority, 300.0f);
    // The view covers the box's own rectangle on the screen (menu space
    // centred on the display), not the whole screen.
    if (tv::MenuDisplayReady()) {
        const DisplayMode* mode = Display_GetMode();
        float rect[4];
        ViewportQTask_ComputeRect(v, mode->width, mode->height, rect);
        EXPECT_FLOAT_EQ(rect[0], static_cast<float>(mode->width / 2 - 320 + (640 - 200) / 2));
        EXPECT_FLOAT_EQ(rect[1], static_cast<float>(mode->height / 2 - 240 + (480 - 150) / 2));
        EXPECT_FLOAT_EQ(rect[2], 200.0f);
        EXPECT_FLOAT_EQ(rect[3], 150.0f);
    }
    EXPECT_FLOAT_EQ(b->camera.fieldOfView, 1.0f);
    // The suite's folder has no common package: the object holds no model.
    QTask* object = ModelViewBox_GetObject(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->parent, &b->window.task);
    EXPECT_EQ(RigidDynCubeObj_GetModelName(object), nullptr);
    for (int i = 0; i < 3; i++) {
        Step();
    }
    // Deleting the menu takes the view (beside the menu) with the box.
    int live = ViewportQTask_GetLiveCount();
    Task_Delete(&m->task);
    EXPECT_EQ(ViewportQTask_GetLiveCount(), live - 1);
}

// The box shows the common package's "minefield" when the package is loaded.
TEST_F(MenuTest, ModelViewBoxHoldsTheCommonPackagesMinefield) {
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "common", "common",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    MTP_SetPathPrefix("LOCAL:common/");
    MTPFile* common = MTP_Load("common");
    ASSERT_NE(common, nullptr);
    std::string body =
        "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
        "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
        "    Task_New(-1, \"ModelViewBox\", \"\")));\n";
    MenuManager* m = Load("minefield", body);
    ASSERT_NE(m, nullptr);
    Settle();
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(Task_FindChild(m->currentScreen, ModelViewBox_GetTypeID()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.width, 300);
    EXPECT_EQ(b->window.height, 200);
    EXPECT_EQ(b->model, MTP_GetVirModel("minefield"));
    QTask* object = ModelViewBox_GetObject(b);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(RigidDynCubeObj_GetModelName(object), nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(object), "minefield");
    // A level holds the package: the box loads none of its own.
    Step();
    EXPECT_EQ(b->common, nullptr);
    ModelViewBoxExpectModelInView(b, RigidObj_GetRadius(reinterpret_cast<RigidDynCubeObj*>(object)));
    Task_Delete(&m->task);
    MTP_Free(common);
}

// Outside a level the box loads the common package itself when it first
// runs, shows the model from it, and frees the package with the box.
TEST_F(MenuTest, ModelViewBoxLoadsTheCommonPackageWhenNoLevelHoldsIt) {
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "common", "common",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    ASSERT_EQ(MTP_GetVirModel("minefield"), nullptr);
    std::string body =
        "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
        "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
        "    Task_New(-1, \"ModelViewBox\", \"\")));\n";
    MenuManager* m = Load("ownpackage", body);
    ASSERT_NE(m, nullptr);
    Settle();
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(Task_FindChild(m->currentScreen, ModelViewBox_GetTypeID()));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->common, nullptr);
    EXPECT_EQ(b->model, MTP_GetVirModel("minefield"));
    QTask* object = ModelViewBox_GetObject(b);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(RigidDynCubeObj_GetModelName(object), nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(object), "minefield");
    ModelViewBoxExpectModelInView(b, RigidObj_GetRadius(reinterpret_cast<RigidDynCubeObj*>(object)));
    Task_Delete(&m->task);
    EXPECT_EQ(MTP_GetVirModel("minefield"), nullptr);
}

}  // namespace
