// The model screens' script functions: the player's name into a menu text,
// the body and face choice with the model name they make, and the body and
// face pictures the picture boxes are filled with.
#include <memory>
#include <string>
#include <vector>

#include "menus/menutext.h"
#include "menus/picturebox.h"
#include "net/menunatives.h"
#include "script/script_expr.h"
#include "team_test.h"

namespace {

void MenuNativesEval(const char* text) {
    double value = 0.0;
    Script_EvalRealText(text, &value);
}

class MenuNativesTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        Game_SetMode(1);
        box_ = std::make_unique<PictureBox>();
        PictureBox_SetFilling(box_.get());
    }
    void TearDown() override {
        PictureBox_SetFilling(nullptr);
        Game_SetMode(0);
        TeamFixture::TearDown();
    }
    // The pictures of the box (name by key order of addition), then empties it.
    std::vector<std::pair<int32_t, std::string>> TakePictures() {
        std::vector<std::pair<int32_t, std::string>> out;
        for (int i = 0; i < box_->count; i++) out.emplace_back(box_->pictures[i].key, box_->pictures[i].spriteName);
        box_->count = 0;
        return out;
    }
    static int32_t Select() {
        int32_t cycle = 0, face = 0, select = 0;
        NetManager_GetModelMenuState(&cycle, &face, &select);
        return select;
    }
    std::unique_ptr<PictureBox> box_;
};

TEST_F(MenuNativesTest, GetNameGivesTheConfiguredName) {
    struct Collected {
        std::string text;
        int32_t id = -2;
    } got;
    MenuTextCollector collector{[](void* context, const char* text, int32_t id) {
                                    static_cast<Collected*>(context)->text = text;
                                    static_cast<Collected*>(context)->id = id;
                                },
                                &got, nullptr};
    MenuNativesEval("NetManager_SetName(\"Tessa\")");
    MenuText_BeginCollect(&collector);
    MenuNativesEval("NetManager_GetName()");
    MenuText_EndCollect(&collector);
    EXPECT_EQ(got.text, "Tessa");
}

// The body index of the local player (0 to 2) ends the model selection; others are refused.
TEST_F(MenuNativesTest, SetModelTakesBodiesZeroToTwo) {
    NetworkClient* local = Make(3, 0, 1);
    NetManager_SetLocalClientID(3);
    for (int32_t body : {2, 0, 1}) {
        NetManager_SetModelMenuState(0, 0, 1);
        char text[48];
        std::snprintf(text, sizeof(text), "NetManager_SetModel(%d)", body);
        MenuNativesEval(text);
        EXPECT_EQ(local->body, body);
        EXPECT_EQ(MenuNatives_GetLocalBody(), body);
        EXPECT_EQ(Select(), 0);
    }
    for (const char* text : {"NetManager_SetModel(3)", "NetManager_SetModel(-1)"}) {
        NetManager_SetModelMenuState(0, 0, 1);
        teamtest::Lines().clear();
        MenuNativesEval(text);
        EXPECT_EQ(local->body, 1) << text;
        EXPECT_EQ(Select(), 1) << text;
        EXPECT_EQ(teamtest::CountLogged("NetManager_SetModel: No body"), 1) << text;
    }
    // Outside a network game nothing changes.
    Game_SetMode(0);
    MenuNativesEval("NetManager_SetModel(2)");
    EXPECT_EQ(local->body, 1);
}

// The face makes the model name "<body name><skin>_1" of the team's bodies, and the settings go out.
TEST_F(MenuNativesTest, SetFaceMakesTheModelName) {
    NetworkClient* local = Make(3, 0, 1);
    NetManager_SetLocalClientID(3);
    const struct {
        int32_t team, body, skin;
        const char* model;
    } cases[] = {{0, 0, 2, "velko2_1"}, {0, 1, 3, "varnexagent3_1"}, {0, 2, 1, "csf1_1"},
                 {1, 0, 2, "resg2_1"},  {1, 1, 1, "les1_1"},          {1, 2, 4, "chn4_1"}};
    for (const auto& c : cases) {
        local->team = c.team;
        local->body = c.body;
        char text[48];
        std::snprintf(text, sizeof(text), "NetManager_SetFace(%d)", c.skin);
        NetManager_ClearSent();
        MenuNativesEval(text);
        EXPECT_STREQ(local->model, c.model);
        EXPECT_EQ(local->skin, c.skin);
        EXPECT_EQ(MenuNatives_GetLocalSkin(), c.skin);
        NetManager_ApplyLocalSettings();
        EXPECT_EQ(Sent("SETT").size(), 1u) << c.model;
    }
    // Without a team the face is not taken.
    local->team = -1;
    MenuNativesEval("NetManager_SetFace(7)");
    EXPECT_EQ(local->skin, 4);
}

// Body pictures: one body of each team per fill, stepping through the three.
TEST_F(MenuNativesTest, BodyPicturesStepThroughTheBodies) {
    MenuNativesEval("NetManager_CollectBodyPics()");
    EXPECT_TRUE(TakePictures().empty());  // no local player
    NetworkClient* local = Make(3, 0, 1);
    NetManager_SetLocalClientID(3);
    NetManager_SetModelMenuState(0, 5, 1);
    using Pictures = std::vector<std::pair<int32_t, std::string>>;
    const Pictures expected[] = {
        {{0, "velko1_1body.spr"}, {1, "resg1_1body.spr"}},
        {{0, "varnexagent1_1body.spr"}, {1, "les1_1body.spr"}},
        {{0, "csf1_1body.spr"}, {1, "chn1_1body.spr"}},
        {{0, "velko1_1body.spr"}, {1, "resg1_1body.spr"}},
    };
    for (size_t i = 0; i < std::size(expected); i++) {
        MenuNativesEval("NetManager_CollectBodyPics()");
        EXPECT_EQ(TakePictures(), expected[i]) << i;
    }
    int32_t cycle = 0, face = 0, select = 0;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    EXPECT_EQ(cycle, 1);
    EXPECT_EQ(face, 0);  // restarted with the cycle
    // Without a team the first bodies every time.
    local->team = -1;
    for (int i = 0; i < 2; i++) {
        MenuNativesEval("NetManager_CollectBodyPics()");
        EXPECT_EQ(TakePictures(), expected[0]) << i;
    }
}

// Face pictures: the counted face of all six bodies, keys 0 to 5, a key already there kept.
TEST_F(MenuNativesTest, FacePicturesCountTheFace) {
    NetManager_SetModelMenuState(0, 0, 1);
    MenuNativesEval("NetManager_CollectFacePics()");
    const std::vector<std::pair<int32_t, std::string>> first = {
        {0, "velko1_1face01.spr"}, {1, "varnexagent1_1face01.spr"}, {2, "csf1_1face01.spr"},
        {3, "resg1_1face01.spr"},  {4, "les1_1face01.spr"},         {5, "chn1_1face01.spr"}};
    EXPECT_EQ(TakePictures(), first);
    PictureBox_AddItem("kept.spr", 4);
    MenuNativesEval("NetManager_CollectFacePics()");
    const std::vector<std::pair<int32_t, std::string>> second = {
        {4, "kept.spr"},           {0, "velko1_1face02.spr"}, {1, "varnexagent1_1face02.spr"},
        {2, "csf1_1face02.spr"},   {3, "resg1_1face02.spr"},  {5, "chn1_1face02.spr"}};
    EXPECT_EQ(TakePictures(), second);
}

}  // namespace
