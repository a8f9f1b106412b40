// Time-of-day lighting: the global light's keyframes, links and what it
// publishes; the directional lights' keyframes, turns, records and sprite;
// the flat sky's keyframes, fog fade, fog colour and layer textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../world/anim_test.h"
#include "core/app.h"
#include "core/mathlib.h"
#include "environment/dirlight.h"
#include "environment/flatsky.h"
#include "environment/globallight.h"
#include "environment/skydome.h"
#include "render/light.h"
#include "render/renderobjects.h"
#include "world/cubeworld.h"

namespace {

// Builds lights and skies under the level task of AnimTest. Setting a field on a task has no
// effect on derived values by itself; the tests send the update event through Update, or set a
// time, and then read the result.
class TimeOfDayTest : public AnimTest {
protected:
    // Set in the constructor because GoogleTest calls SetUp only afterwards, so the extra engine
    // parts are already chosen when AnimTest::SetUp runs.
    TimeOfDayTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
        Light_Init();
    }
    void TearDown() override {
        // The tasks go first: deleting a directional light also changes the scene's light state,
        // so it has to happen before the light methods are freed and the engine is shut down.
        Task_DeleteChildren(level);
        Light_FreeMethods();
        AnimTest::TearDown();
    }
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    template <typename T>
    T* Make(uint16_t type, QTask* parent) {
        // The cast holds only for types that begin with their QTask, and the caller has to pass
        // the type ID that belongs to T; nothing checks the pair.
        return reinterpret_cast<T*>(Task_Create(type, parent, nullptr));
    }
    GlobalLight* Light() { return Make<GlobalLight>(GlobalLight_GetTypeID(), level); }
    // Adds a keyframe whose fields are different multiples of one value, so that a blend which
    // mixes up channels or fields shows. A value of 1 gives ambient 1 and 0.5 and fog density 4.
    // The update comes last, once all the fields are set.
    GlobalLightKeyframe* LightKey(GlobalLight* light, float time, float value) {
        GlobalLightKeyframe* k = Make<GlobalLightKeyframe>(GlobalLightKeyframe_GetTypeID(), &light->task);
        k->time = time;
        for (GlobalLightKeyframeCategory& c : k->categories) {
            c.light.ambient[0] = value;
            c.light.ambient[1] = value * 0.5f;
            c.light.fogColour[2] = value;
            c.light.fogDensity = value * 4.0f;
        }
        k->skyColour[0] = value;
        k->waterColour[1] = value;
        Update(&k->task);
        return k;
    }
};

// --- Global light -------------------------------------------------------------------

TEST_F(TimeOfDayTest, GlobalLightBlendsItsKeyframesAndTakesTheNearestOutsideThem) {
    GlobalLight* light = Light();
    EXPECT_EQ(GlobalLight_GetCurrent(), light);
    LightKey(light, 0.0f, 0.0f);
    LightKey(light, 10.0f, 1.0f);
    struct Case {
        float time, expected;
    };
    // Between the keys at 0 and 10 the blend is linear, so 2.5 gives 0.25. Times 25 and -3 lie
    // outside and take the nearer key unchanged. The times jump back and forth, so a result that
    // depended on the previous time would fail.
    for (const Case& c : {Case{2.5f, 0.25f}, Case{10.0f, 1.0f}, Case{25.0f, 1.0f}, Case{-3.0f, 0.0f},
                          Case{5.0f, 0.5f}}) {
        GlobalLight_SetTime(c.time);
        for (int category = 0; category < GLOBALLIGHT_CATEGORIES; category++) {
            EXPECT_FLOAT_EQ(light->categories[category].ambient[0], c.expected) << c.time;
            EXPECT_FLOAT_EQ(light->categories[category].ambient[1], c.expected * 0.5f) << c.time;
            EXPECT_FLOAT_EQ(light->categories[category].fogDensity, c.expected * 4.0f) << c.time;
        }
        EXPECT_FLOAT_EQ(light->skyColour[0], c.expected) << c.time;
        EXPECT_FLOAT_EQ(light->waterColour[1], c.expected) << c.time;
    }
}

TEST_F(TimeOfDayTest, GlobalLightPublishesTheCamerasTimeToTheRenderers) {
    GlobalLight* light = Light();
    LightKey(light, 0.0f, 0.0f);
    LightKey(light, 10.0f, 1.0f);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    camera.timeOfDay = 2.5f;
    // The routine takes the time from the camera and evaluates the light itself; no
    // GlobalLight_SetTime comes before it.
    GlobalLight_ViewportRoutine(&camera);
    EXPECT_EQ(light->currentTime, 2.5f);
    EXPECT_FLOAT_EQ(Environment_Light.terrain.ambient[0], 0.25f);
    EXPECT_FLOAT_EQ(Environment_Light.terrain.fogColour[2], 0.25f);
    // The keys hold densities 0 and 4, so a quarter of the way gives 1.0, which is published
    // multiplied by the fog scale. The light's own categories keep the unscaled value, as the
    // blend test above shows.
    EXPECT_FLOAT_EQ(Environment_Light.terrain.fogDensity, 1.0f * GLOBALLIGHT_FOG_SCALE);
    EXPECT_FLOAT_EQ(Environment_Light.categories[3].fogDensity, 1.0f * GLOBALLIGHT_FOG_SCALE);
    EXPECT_FLOAT_EQ(Environment_Light.skyColour[0], 0.25f);
    EXPECT_EQ(Environment_Light.published, 1);
    EXPECT_FLOAT_EQ(Environment_Fog.density, 1.0f * GLOBALLIGHT_FOG_SCALE);
    EXPECT_EQ(Environment_Fog.enabled, 1);
    EXPECT_FLOAT_EQ(GlobalLight_Colour[0], 0.25f);
}

TEST_F(TimeOfDayTest, GlobalLightWithoutKeyframesIsBlackAndADeletedLightIsNoLongerCurrent) {
    GlobalLight* light = Light();
    Update(&light->task);
    GlobalLight_SetTime(3.0f);
    EXPECT_EQ(light->categories[0].fogColour[0], 0.0f);
    EXPECT_EQ(light->skyColour[2], 0.0f);
    Task_Delete(&light->task);
    // Deleting the light has to clear the current pointer, or the two calls below would work on a
    // freed task.
    EXPECT_EQ(GlobalLight_GetCurrent(), nullptr);
    GlobalLight_SetTime(4.0f);   // nothing to set
    // With no current light the routine has to return before it reads the camera, which is null
    // here.
    GlobalLight_ViewportRoutine(nullptr);
}

TEST_F(TimeOfDayTest, KeyframesWhoseTimesDoNotCompareStandInByTheFirst) {
    GlobalLight* light = Light();
    // NaN compares false with every number, so a search by time finds neither a key before nor a
    // key after. The first key created must stand in whole: 0.5, not 1.0 and not a mixture.
    LightKey(light, NAN, 0.5f);
    LightKey(light, NAN, 1.0f);
    GlobalLight_SetTime(3.0f);
    EXPECT_EQ(light->categories[0].ambient[0], 0.5f);
    Dirlight* sun = Make<Dirlight>(Dirlight_GetTypeID(), level);
    // The directional light follows the same rule with its own keyframes, so red stays at the
    // first key's 0.25.
    for (float red : {0.25f, 0.75f}) {
        DirlightKeyframe* k = reinterpret_cast<DirlightKeyframe*>(
            Task_Create(DirlightKeyframe_GetTypeID(), &sun->obj.obj.task, nullptr));
        k->time = NAN;
        k->frontColour[0] = red;
        Update(&k->task);
    }
    Dirlight_SetTimeAll(3.0f);
    EXPECT_EQ(sun->frontColour[0], 0.25f);
}

TEST_F(TimeOfDayTest, ALinkedCategoryCopiesTheCategoryItFollows) {
    GlobalLight* light = Light();
    GlobalLightKeyframe* k = LightKey(light, 0.0f, 0.0f);
    k->categories[0].light.ambient[0] = 0.75f;
    k->categories[0].light.fogDensity = 3.0f;
    k->categories[0].light.colourScale[4] = 2.0f;
    // A link holds the index of the category to copy from. Category 2 takes the values of 0, and 4
    // reaches them through 2.
    k->categories[2].link = 0;
    k->categories[4].link = 2;   // a chain settles too
    k->categories[3].link = 99;  // outside the table: ignored
    // LightKey has already sent one update, before these edits, so the links need another one to
    // be applied.
    Update(&k->task);
    for (int c : {2, 4}) {
        EXPECT_EQ(k->categories[c].light.ambient[0], 0.75f) << c;
        EXPECT_EQ(k->categories[c].light.fogDensity, 3.0f) << c;
        EXPECT_EQ(k->categories[c].light.colourScale[4], 2.0f) << c;
    }
    // Category 1 has no link and category 3 an index outside the table; both keep the 0 that
    // LightKey gave them.
    EXPECT_EQ(k->categories[1].light.ambient[0], 0.0f);
    EXPECT_EQ(k->categories[3].light.ambient[0], 0.0f);
    // The light was evaluated with the linked values.
    EXPECT_EQ(light->categories[2].ambient[0], 0.75f);
}

TEST_F(TimeOfDayTest, LinkAllSlidersTogglesBetweenAChainAndNoLinks) {
    GlobalLight* light = Light();
    GlobalLightKeyframe* k = LightKey(light, 0.0f, 0.0f);
    // In the chain each category follows the one before it and the first follows none, so all of
    // them end up with the values of category 0. -1 means no link.
    const int32_t chained[GLOBALLIGHT_CATEGORIES] = {-1, 0, 1, 2, 3};
    // The second round starts from the unlinked state that the first one left, which shows that
    // the toggle can be repeated.
    for (int round = 0; round < 2; round++) {
        k->linkAllSliders = 1;
        Update(&k->task);
        // The switch acts like a button: the update clears it again, so it has to be set before
        // each toggle.
        EXPECT_EQ(k->linkAllSliders, 0);
        for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) EXPECT_EQ(k->categories[c].link, chained[c]) << c;
        k->linkAllSliders = 1;
        Update(&k->task);
        for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) EXPECT_EQ(k->categories[c].link, -1) << c;
    }
}

TEST_F(TimeOfDayTest, GlobalLightParameterNamesAreBuiltPerCategory) {
    ParamList* list = ParamList_GetForType(GlobalLightKeyframe_GetTypeID());
    ASSERT_NE(list, nullptr);
    for (const char* name : {"Link All Sliders", "Ambient color terrain", "Fog density object category 4",
                             "Link setting object category 2", "Sky color", "Time"}) {
        EXPECT_NE(ParamList_FindEntry(list, name), nullptr) << name;
    }
    ParamList* lightList = ParamList_GetForType(GlobalLight_GetTypeID());
    ASSERT_NE(lightList, nullptr);
    // The trailing space is part of the parameter's name; a lookup without it would ask for
    // another name.
    EXPECT_NE(ParamList_FindEntry(lightList, "Radiosity intensity "), nullptr);
    // A parameter that triggers an action must not carry the save flag, or it would be written out
    // with the object.
    EXPECT_EQ(ParamList_FindEntry(lightList, "Update textures")->flags & PARAM_FLAG_SAVE, 0);
}

// --- Directional light ------------------------------------------------------------------

DirlightKeyframe* DirKey(Dirlight* light, float beta, float gamma, float time, float red) {
    DirlightKeyframe* k =
        reinterpret_cast<DirlightKeyframe*>(Task_Create(DirlightKeyframe_GetTypeID(), &light->obj.obj.task, nullptr));
    k->beta = beta;
    k->gamma = gamma;
    k->time = time;
    k->frontColour[0] = red;
    // The update turns the angles into the keyframe's direction, so it has to follow the
    // assignments above.
    Task_SendEvent(&k->task, Param_GetUpdateInternalDataEvent(), nullptr);
    return k;
}

TEST_F(TimeOfDayTest, DirlightKeyframeAnglesGiveTheDirection) {
    Dirlight* light = Make<Dirlight>(Dirlight_GetTypeID(), level);
    struct Case {
        float beta, gamma;
        float x, y, z;
    };
    const float q = MATH_PI_F / 2.0f;
    // With both angles 0 the direction is +x. A quarter turn of gamma leads to -y, and a quarter
    // turn of beta to +z.
    for (const Case& c : {Case{0, 0, 1, 0, 0}, Case{0, q, 0, -1, 0}, Case{q, 0, 0, 0, 1}}) {
        DirlightKeyframe* k = DirKey(light, c.beta, c.gamma, 0.0f, 1.0f);
        EXPECT_NEAR(k->direction[0], c.x, 1e-5) << c.beta << " " << c.gamma;
        EXPECT_NEAR(k->direction[1], c.y, 1e-5) << c.beta << " " << c.gamma;
        EXPECT_NEAR(k->direction[2], c.z, 1e-5) << c.beta << " " << c.gamma;
        Task_Delete(&k->task);
    }
}

TEST_F(TimeOfDayTest, DirlightTurnsBetweenKeyframesAndBlendsColours) {
    Dirlight* light = Make<Dirlight>(Dirlight_GetTypeID(), level);
    DirKey(light, 0.0f, 0.0f, 0.0f, 0.0f);                    // (1, 0, 0)
    DirKey(light, 0.0f, MATH_PI_F / 2.0f, 10.0f, 1.0f);      // (0, -1, 0)
    // Half way through a quarter turn the direction is at 45 degrees, (0.707, -0.707, 0), still of
    // unit length. Blending the components would give 0.5 and -0.5 instead. The colour does blend
    // linearly.
    Dirlight_SetTimeAll(5.0f);
    EXPECT_NEAR(light->direction[0], std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(light->direction[1], -std::sqrt(0.5f), 1e-5);
    EXPECT_FLOAT_EQ(light->frontColour[0], 0.5f);
    Dirlight_SetTimeAll(30.0f);
    EXPECT_NEAR(light->direction[1], -1.0f, 1e-5);
    EXPECT_FLOAT_EQ(light->frontColour[0], 1.0f);
}

TEST(DirlightTurn, OppositeAndNonUnitDirections) {
    struct Case {
        float a[3], b[3], f;
        float expected[3];
    };
    const float h = std::sqrt(0.5f);
    // Opposite directions have no single shortest arc, so the path is fixed by convention. For a
    // vertical start the axis is a x (1, 0, 0): (0, 0, 1) gives the y axis, and a quarter turn
    // about it ends at (1, 0, 0).
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0.5f, {h, h, 0}},
        {{2, 0, 0}, {0, 3, 0}, 0.5f, {h, h, 0}},      // non-unit: normalised
        {{1, 0, 0}, {-1, 0, 0}, 0.5f, {0, 0, 1}},     // opposite: over the zenith
        {{0, 1, 0}, {0, -1, 0}, 0.5f, {0, 0, 1}},
        {{0, 0, 1}, {0, 0, -1}, 0.5f, {1, 0, 0}},     // vertical: about a x (1, 0, 0)
        {{1, 0, 0}, {1, 0, 0}, 0.5f, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, 0.0f, {0, 0, 1}},      // a zero vector counts as straight up
    };
    for (const Case& c : cases) {
        float out[3];
        Dirlight_TurnDirection(c.a, c.b, c.f, out);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << c.a[0] << c.a[1] << c.a[2] << " " << i;
        // The result has unit length for every row, including those with inputs of length 2 and 3
        // and the zero vector.
        EXPECT_NEAR(out[0] * out[0] + out[1] * out[1] + out[2] * out[2], 1.0f, 1e-5);
    }
}

TEST_F(TimeOfDayTest, TwoDirlightsPublishTwoRecordsInCreationOrder) {
    ASSERT_EQ(App_IsGraphicsEnabled(), 1);
    Dirlight* first = Make<Dirlight>(Dirlight_GetTypeID(), level);
    Dirlight* second = Make<Dirlight>(Dirlight_GetTypeID(), level);
    DirKey(first, 0.0f, 0.0f, 0.0f, 0.5f);
    // A quarter turn of beta points this light along +z, which tells its record from the first
    // one's, checked below through direction[2].
    DirKey(second, MATH_PI_F / 2.0f, 0.0f, 0.0f, 0.25f);
    // Shows up in the published record as flag 0.
    second->affectsObjects = 0;
    ASSERT_EQ(Dirlight_Count(), 2);
    EXPECT_EQ(Dirlight_Get(0), first);
    EXPECT_EQ(Dirlight_Get(1), second);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    // Fills in the records: the light pointers, colours and directions checked below are read only
    // after this call.
    Dirlight_ViewportRoutine(&camera);
    ASSERT_NE(first->light, nullptr);
    ASSERT_NE(second->light, nullptr);
    EXPECT_LT(Light_GetIndex(first->light), Light_GetIndex(second->light));
    EXPECT_FLOAT_EQ(first->light->colour[0], 0.5f);
    EXPECT_NEAR(second->light->direction[2], 1.0f, 1e-5);
    EXPECT_EQ(second->light->flag, 0);
    // The light created last supplies the current record and the scene's sun.
    EXPECT_EQ(Dirlight_GetCurrentRecord(), second->light);
    EXPECT_EQ(Scene_GetLights()->sun, second->light);
    Task_Delete(&second->obj.obj.task);
    EXPECT_EQ(Dirlight_Count(), 1);
    // Deleting that light leaves the sun null; it does not fall back to the first light, although
    // that one is still counted.
    EXPECT_EQ(Scene_GetLights()->sun, nullptr);
}

TEST_F(TimeOfDayTest, NoSunTextureDrawsNoSpriteAndForeignNamesAreRefused) {
    Dirlight* light = Make<Dirlight>(Dirlight_GetTypeID(), level);
    EXPECT_STREQ(light->textureName, "sun.tex");
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"missing.tex", false}, Case{"../escape.tex", true}, Case{"sub/sun.tex", true},
                          Case{"sub\\sun.tex", true}, Case{"LOCAL:sun.tex", true}, Case{"", false}}) {
        // Reports pile up over the loop, so they are cleared to keep a warning from an earlier
        // name out of this case.
        tv::CapturedReports().warnings.clear();
        // strncpy fills the rest of the range with zeros, so nothing of a longer earlier name
        // remains. The last byte of the array is never written here.
        std::strncpy(light->textureName, c.name, sizeof(light->textureName) - 1);
        Update(&light->obj.obj.task);
        EXPECT_EQ(light->textureLoaded, 0) << c.name;
        EXPECT_EQ(Dirlight_DrawSprite(light), 0) << c.name;
        // The name stays as typed even when it is refused, and only the load is skipped.
        EXPECT_STREQ(light->textureName, c.name);
        const auto& warnings = tv::CapturedReports().warnings;
        // Names with a slash, a backslash or an alias prefix are refused with a warning that names
        // the parameter. A bare name whose file is missing and an empty name load nothing either,
        // but without this warning.
        EXPECT_EQ(!warnings.empty() && warnings.back().find("Sun/Moon Texture") != std::string::npos, c.refused)
            << c.name;
    }
    for (const char* name : {"sun.tex", "moon_2.tex"}) EXPECT_EQ(Dirlight_IsBareFileName(name), 1) << name;
}

TEST(DirlightShadows, HardShadowsNeedTheOptionTheSwitchAndStencil) {
    for (int option = 0; option < 2; option++) {
        for (int own = 0; own < 2; own++) {
            for (int stencil = 0; stencil < 2; stencil++) {
                // Goes through all eight combinations; only the one with all three inputs set
                // gives 1.
                EXPECT_EQ(Dirlight_HardShadowSwitch(option, own, stencil), option && own && stencil ? 1 : 0);
            }
        }
    }
}

// --- Flat sky -----------------------------------------------------------------------------

FlatSkyKeyframe* SkyKey(FlatSky* sky, float time, float value) {
    FlatSkyKeyframe* k =
        reinterpret_cast<FlatSkyKeyframe*>(Task_Create(FlatSkyKeyframe_GetTypeID(), &sky->obj.obj.task, nullptr));
    k->time = time;
    // Gives the five colours one value in all channels; the next line then halves green of the top
    // colour, so a blend that mixes up channels shows. That order matters, as this loop would
    // overwrite the halved value.
    for (float* c : {k->top, k->middle2, k->middle1, k->bottom2, k->bottom1}) c[0] = c[1] = c[2] = value;
    k->top[1] = value * 0.5f;
    return k;
}

TEST_F(TimeOfDayTest, FlatSkyKeyframesBlendTheDomeColours) {
    FlatSky* sky = Make<FlatSky>(FlatSky_GetTypeID(), level);
    // Creating the sky also enters it as the world's object that is drawn regardless of the view.
    EXPECT_EQ(world->alwaysDrawn, &sky->obj);
    // Without keyframes the colours stay.
    FlatSky_ApplyKeyframes(sky, 3.0f);
    EXPECT_FLOAT_EQ(sky->top[0], 0.19f);
    SkyKey(sky, 0.0f, 0.0f);
    SkyKey(sky, 12.0f, 1.0f);
    struct Case {
        float time, expected;
    };
    // The keys are at 0 and 12, so time 3 gives 0.25, while 20 and -1 take the last and the first
    // key.
    for (const Case& c : {Case{3.0f, 0.25f}, Case{20.0f, 1.0f}, Case{12.0f, 1.0f}, Case{-1.0f, 0.0f}}) {
        FlatSky_SetTime(c.time);
        EXPECT_EQ(sky->time, c.time);
        for (const float* colour : {sky->top, sky->middle2, sky->middle1, sky->bottom2, sky->bottom1}) {
            EXPECT_FLOAT_EQ(colour[0], c.expected) << c.time;
        }
        EXPECT_FLOAT_EQ(sky->top[1], c.expected * 0.5f) << c.time;
        // The blended colours have to reach the dome as well as the sky's own fields; its first
        // row follows the top colour.
        EXPECT_FLOAT_EQ(sky->dome->colours[0][0], c.expected) << c.time;
    }
}

TEST(FlatSkyFog, AmountZeroStaysOpaqueAndAmountOneFadesFromTheNearDistance) {
    const float D = 100.0f * FLATSKY_UNITS_PER_METRE;
    struct Case {
        float amount, w, expected;
    };
    // The distance D itself separates the two amounts: amount 0 is still opaque there and beyond
    // the fade's start, while amount 1 has reached 0 at D and stays 0 at twice that distance.
    for (const Case& c : {Case{0.0f, 1000.0f, 1.0f}, Case{0.0f, D - 1.0f, 1.0f}, Case{0.0f, D, 1.0f},
                          Case{1.0f, 409.0f, 1.0f}, Case{1.0f, 409.7f, 0.999f}, Case{1.0f, D, 0.0f},
                          Case{1.0f, 2.0f * D, 0.0f}, Case{1.0f, 819.2f, 0.4995f}}) {
        // F is where the fade begins. Amount 1 moves it to FLATSKY_NEAR; amount 0 leaves it at D,
        // so the range D - F is empty and the function must not divide by it.
        const float F = D - (D - FLATSKY_NEAR) * c.amount;
        EXPECT_NEAR(FlatSky_FogAlpha(c.w, F, D, c.amount), c.expected, 1e-3) << c.amount << " " << c.w;
    }
}

TEST_F(TimeOfDayTest, FlatSkyFogColourBytesAreClampedAndSnapEvensTheDome) {
    FlatSky* sky = Make<FlatSky>(FlatSky_GetTypeID(), level);
    // The three channels cover both clamps and the rounding: 1.01 becomes 255, -0.5 becomes 0, and
    // 0.5 x 255 = 127.5 is cut to 127.
    sky->fogColour[0] = 1.01f;
    sky->fogColour[1] = -0.5f;
    sky->fogColour[2] = 0.5f;
    sky->middle1[0] = 0.25f;
    sky->middle2[0] = 0.75f;
    // Snapping copies middle1 into middle2, so the 0.75 above gives way to 0.25.
    sky->snapColours = 1;
    // Given in degrees; the update hands it to the dome in radians, so 90 arrives as pi / 2.
    sky->domeAngle = 90.0f;
    Update(&sky->obj.obj.task);
    EXPECT_EQ(Environment_Fog.colourBytes[0], 255);
    EXPECT_EQ(Environment_Fog.colourBytes[1], 0);
    EXPECT_EQ(Environment_Fog.colourBytes[2], 127);
    EXPECT_EQ(sky->middle2[0], 0.25f);
    EXPECT_NEAR(sky->dome->angle, MATH_PI_F / 2.0f, 1e-6);
}

TEST_F(TimeOfDayTest, AMissingLayerTextureKeepsItsNameAndIsFlaggedApart) {
    FlatSky* sky = Make<FlatSky>(FlatSky_GetTypeID(), level);
    FlatSkyLayer* layer = Make<FlatSkyLayer>(FlatSkyLayer_GetTypeID(), &sky->obj.obj.task);
    std::strcpy(layer->fileName, "clouds\\missing.tex");
    // Above the range on purpose: the update limits it to 1.
    layer->colour[0] = 2.0f;
    Update(&layer->task);
    EXPECT_STREQ(layer->fileName, "clouds\\missing.tex");
    EXPECT_EQ(layer->notFound, 1);
    EXPECT_EQ(layer->textureLoaded, 0);
    // The path to load is built apart from the typed name: the folder is dropped and the file is
    // looked for in the mission's textures. The typed name stays intact even though nothing was
    // found.
    EXPECT_STREQ(layer->loadedName, "MISSION:textures/missing.tex");
    EXPECT_EQ(layer->colour[0], 1.0f);
    // Scrolling wraps into [0, 1].
    layer->xSpeed = 0.75f;
    layer->ySpeed = -0.25f;
    // Each run event adds the whole speed: 0.75, then 1.5 wrapped to 0.5, then 1.25 wrapped to
    // 0.25.
    for (float u : {0.75f, 0.5f, 0.25f}) {
        Task_SendEventNoArg(&layer->task, QTASK_EVENT_RUN);
        EXPECT_NEAR(layer->scrollU, u, 1e-6);
    }
    // The negative speed wraps from below: after three runs -0.25 has gone through 0.75 and 0.5 to
    // 0.25.
    EXPECT_NEAR(layer->scrollV, 0.25f, 1e-6);
}

}  // namespace
