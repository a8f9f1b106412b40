// Graphics options: fitting a profile's mode to the device, the apply to
// the renderer (texture level, model bias, filtering, antialiasing, water,
// terrain), the gamma exponent and the detail-level functions.
#include "menus/gfxoptions.h"
#include "options_test.h"
#include "platform/gfx.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "world/modelobj.h"

TEST_F(OptionsTest, DisplayValidationPicksTheNearestMode) {
    AddDevice({{800, 600, 32}, {1024, 768, 16}, {600, 400, 32}});
    tv::WriteWholeFile("v.qsc", "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"V\");\r\n"
                                "GOGfxDisp(800, 600, 16);\r\nGOGfxDevice(\"{GONE}\");\r\nGOComplete();\r\n");
    Config_Load("v.qsc");
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    EXPECT_EQ(p->width, 800);  // the size decides before the depth
    EXPECT_EQ(p->height, 600);
    EXPECT_EQ(p->depth, 32);
    EXPECT_STREQ(p->deviceName, "{TEST-DEVICE}");  // the first device when its own is gone
    EXPECT_STREQ(p->deviceDescription, "Test Device");
    EXPECT_EQ(GfxOptions_GetDevice(0)->modeCount, 2);  // 600 x 400 is never listed
    // The resolution nearest by area, then depth: 1280 x 960 x 32 for 1280 x 1024 x 32.
    AddDevice({{1280, 960, 32}, {1280, 1024, 16}});
    Config_GetActivePlayerProfile()->width = 1280;
    Config_GetActivePlayerProfile()->height = 1024;
    Config_GetActivePlayerProfile()->depth = 32;
    EXPECT_EQ(Config_GraphicOptionsGetResolution(0), static_cast<int32_t>((32u << 26) | (1280u << 13) | 960u));
    AddDevice({});
    Config_Load("v.qsc");
    EXPECT_EQ(Config_GetActivePlayerProfile()->width, 1024);  // a device without modes: 1024 x 768 x 32
    GfxOptions_ClearDevices();
    EXPECT_FATAL(Config_Load("v.qsc"), "No D3D drivers with hardware acceleration found.");
}

TEST_F(OptionsTest, ApplyingLowDetail) {
    Config_Load("config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    p->detailLevel = 2;
    p->gfx = *GfxOptions_GetDefaultSet();
    p->gfx.waterQuality = 2;
    p->gfx.terrainDetail = 0.6f;
    Config_ApplyGraphicOptions();
    EXPECT_EQ(GfxOptions_GetCurrentLevel(), 2);
    EXPECT_EQ(GfxOptions_GetCurrentSet()->textureDetail, 2);
    EXPECT_FLOAT_EQ(Options_ModelDetail, 0.25f);  // bias 1 - 0.75
    EXPECT_FLOAT_EQ(ModelObj_GetLodFactor(), 0.25f);
    EXPECT_EQ(GfxOptions_IsStencilShadows(), 0);
    // Water and terrain come from the profile's own set, the water held to the device.
    EXPECT_LE(p->gfx.waterQuality, 1);
    EXPECT_FLOAT_EQ(GfxOptions_GetTerrainDetailLevel(), 0.6f);
}

TEST_F(OptionsTest, FilteringAndAntialiasingAreHeldToTheDevice) {
    Config_Load("config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    GfxCaps* caps = const_cast<GfxCaps*>(Direct3D_GetCaps());
    GfxCaps saved = *caps;
    caps->textureFilterCaps = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
    caps->maxAnisotropy = 0;
    p->filtering = 2;
    int32_t savedLimit = Direct3D.multiSampleLimit32;
    Direct3D.multiSampleLimit32 = 4;
    p->antialiasing = 3;
    Config_ApplyGraphicOptions();
    EXPECT_EQ(p->filtering, 0);
    EXPECT_EQ(Direct3DRender_GetFilterMode(), 0);
    EXPECT_EQ(Direct3D.antialiasing, 4);
    std::string text = SaveText();
    EXPECT_NE(text.find("GfxOptions_ConfigSetTextureFilteringMode(DIRECT3DRENDER_FILTERINGTYPE_BILINEAR);\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("GfxOptions_ConfigSetAntialiasingMode(GFXOPTIONS_ANTIALIASING_X6);\r\n"), std::string::npos);
    *caps = saved;
    Direct3D.multiSampleLimit32 = savedLimit;
    Direct3D_SetAntialiasing(0);
}

TEST_F(OptionsTest, GammaExponent) {
    struct Case {
        float gamma, exponent;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 0.5f}, {-1.0f, 1.0f}, {0.9f, 0.1f}, {2.0f, 0.1f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GfxOptions_GammaExponent(c.gamma), c.exponent) << c.gamma;
    }
}

TEST_F(OptionsTest, DetailLevelFunctions) {
    Config_Load("config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    p->gfx.terrainDetail = 0.125f;
    RunText("GfxOptions_SetDetailLevelFromScript(7);\n");
    EXPECT_EQ(Eval("GfxOptions_IsCustomDetail()"), 1);
    EXPECT_FLOAT_EQ(GfxOptions_GetCurrentSet()->terrainDetail, 0.125f);  // the profile's own set
    RunText("GfxOptions_SetDetailLevelFromScript(-1);\n");
    EXPECT_EQ(Eval("GfxOptions_GetDetailLevelFromScript()"), 0);
    EXPECT_FLOAT_EQ(GfxOptions_GetCurrentSet()->terrainDetail, 0.75f);  // the High set
    RunText("GfxOptions_SetTerrainDetailLevel(3.0);\nGfxOptions_SetLODBias(0.3);\nGfxOptions_SetStencilShadows(5);\n");
    EXPECT_FLOAT_EQ(GfxOptions_GetCurrentSet()->terrainDetail, 1.0f);
    EXPECT_NEAR(GfxOptions_GetCurrentSet()->modelDetail, 0.7f, 1e-6);
    EXPECT_EQ(GfxOptions_GetCurrentSet()->stencilShadows, 1);
    RunText("GfxOptions_SetDetailLevelFromConfigFile(GFXOPTIONS_DETAIL_LOW);\nGfxOptions_ApplyCurrentOptions();\n");
    EXPECT_EQ(p->detailLevel, 2);
    EXPECT_FLOAT_EQ(p->gfx.terrainDetail, 1.0f);  // the set is not touched by the config-file setter
    // A profile saved at Low reads back at Low with the Low set.
    RunText("GfxOptions_SetDetailLevelFromScript(GFXOPTIONS_DETAIL_LOW);\nGfxOptions_ApplyCurrentOptions();\n");
    SaveText();
    Config_Load("config.qsc");
    p = Config_GetActivePlayerProfile();
    EXPECT_EQ(p->detailLevel, 2);
    EXPECT_EQ(p->gfx.textureDetail, 2);
    EXPECT_EQ(p->gfx.lensFlares, 0);
    EXPECT_FLOAT_EQ(p->gfx.terrainDetail, 0.25f);
}
