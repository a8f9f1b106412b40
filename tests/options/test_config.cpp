// The options file and profiles: the file as written (lines from the
// options tables), read back by running it, the defaults of a missing, old
// or cut file, bad files, profile operations and mission progress.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/resource.h"
#include "script/script_interp.h"
#include "options_test.h"

namespace {

// Cuts the text at each CRLF and drops the terminators. Text that ends in CRLF yields no empty
// last line, because start then equals the size and the loop ends: "a;\r\nb;\r\n" gives two
// entries. A lone newline is not a break and stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A tail with no CRLF after it is still kept, as the last entry.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// rfind with position 0 can match only at the very start, so this is a starts-with test. The
// callers put the opening bracket in the prefix where they mean one function name.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The CRLF is part of what is searched for, so a line that goes on after the given words, or is
// cut before its end, does not count.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\r\n") != std::string::npos; }

}  // namespace

TEST_F(OptionsTest, DefaultProfileFileHasTheTableLines) {
    Config_Load("config.qsc");  // no file: one default profile
    // Saves under the default name config.qsc, which is the file the second load below reads back.
    std::string text = SaveText();
    // The whole head is compared in one piece, so the order of the opening calls is fixed as well
    // as their presence.
    EXPECT_EQ(text.rfind("GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOContentControlPW(\"\");\r\n"
                         "GOPlayer(\"Arlen Velko\");\r\n",
                         0),
              0u)
        << text.substr(0, 200);
    // "GOComplete();" is 13 characters and its CRLF makes 15. Without this check a shorter text
    // would make the unsigned subtraction below wrap round and substr throw.
    ASSERT_GE(text.size(), 15u);
    EXPECT_EQ(text.substr(text.size() - 15), "GOComplete();\r\n");
    std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(CountPrefix(lines, "GOActiveMission("), 3);
    // The same 83 that KeyBinding_SetDefaults returns in the bindings test: one line for each
    // default binding.
    EXPECT_EQ(CountPrefix(lines, "GOInRemap("), 83);
    // Remap lines are written with no space after their commas, unlike calls such as
    // "GOActiveMission(0, 0);".
    for (const std::string& l : lines) {
        if (l.rfind("GOInRemap(", 0) == 0) {
            EXPECT_EQ(l.find(' '), std::string::npos) << l;
        }
    }
    // The match is case sensitive and starts at the first character, so the GOGfx and GoGfx lines
    // are not among the 14. Nine of the 14 are spelled out in the list below.
    EXPECT_EQ(CountPrefix(lines, "GfxOptions_"), 14);
    // Values of the default profile, as the options tables give them.
    for (const char* line : {
             "GOActiveMission(0, 0);", "GOActiveMission(1, 0);", "GOActiveMission(2, 0);", "GOInMouInv(1);",
             "GOInMouSens(0.400000);", "GOInRemap(MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W);",
             "GOInRemap(ZoomIn,INPUTPORT_DEVICE_MOUSE,MOUSE_WHEEL_UP);",
             "GOInRemap(Fire,INPUTPORT_DEVICE_MOUSE,MOUSE_BUTTON_1);",
             "GOInRemap(BuySecondaryAmmo,INPUTPORT_DEVICE_KEYBOARD,KEY_F12);", "GOGfxDisp(1024, 768, 32);",
             "GOGfxDevice(\"{TEST-DEVICE}\");", "GOGfxGamma(0.000000);", "GOGfxCrossHairAlpha(1.000000);",
             "GoGfxCrossHairThickness(1.000000);", "GoGfxCrossHairColour(1.000000, 0.250000, 0.000000);",
             "GfxOptions_SetDetailLevelFromConfigFile(GFXOPTIONS_DETAIL_HIGH);",
             "GfxOptions_SetTextureDetailFromScript(GFXOPTIONS_TEXTUREDETAIL_HIGH);",
             "GfxOptions_SetModelDetail(1.00);", "GfxOptions_SetStencilShadows(TRUE);",
             "GfxOptions_SetTextureCompression(FALSE);", "GfxOptions_SetWaterQualityLevel(WATERRENDER_QUALITY_HIGH);",
             "GfxOptions_SetTerrainDetailLevel(0.50);",
             "GfxOptions_ConfigSetAntialiasingMode(GFXOPTIONS_ANTIALIASING_DISABLED);",
             "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();", "GOGameDiff(GD_2);", "GOIsBlood(TRUE);",
             "GOGameIsHideInventory(FALSE);", "GOSoundSpeech(1, 1.000000);", "GOSoundMusic(1, 0.800000);",
             "GOSoundFX(1, 1.000000);", "GOSpeakerSetup(0);"}) {
        EXPECT_TRUE(Has(text, line)) << line;
    }
    // The reading of the written file writes the same bytes again.
    Config_Load("config.qsc");
    // Written to a second name and compared as text: a value that changed on its way through load
    // and save would show here as a difference.
    EXPECT_EQ(SaveText("again.qsc"), text);
}

TEST_F(OptionsTest, OldOrCutFilesGiveOneDefaultProfile) {
    Config_Load("config.qsc");
    // With a second profile in the saved text, a count of 1 after a load can only mean that the
    // file's profiles were dropped.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Second", 2), 1);
    std::string text = SaveText();
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"version 4", "GOVersion(4);\r\n" + text.substr(text.find("BreakScript"))},
        {"cut before GOComplete", text.substr(0, text.find("GOComplete"))},
    };
    for (const Case& c : cases) {
        tv::WriteWholeFile("bad.qsc", c.file);
        Config_Load("bad.qsc");
        EXPECT_EQ(Config_GetProfileCount(), 1) << c.what;
        EXPECT_STREQ(Config_GetOptions()->profiles[0].name, "Arlen Velko") << c.what;
    }
    // The control case: the same text, uncut and with its own version, gives both profiles back,
    // so the two results above come from the version and the cut.
    tv::WriteWholeFile("good.qsc", text);
    Config_Load("good.qsc");
    EXPECT_EQ(Config_GetProfileCount(), 2);
}

// A settings file is the user's text: bytes that begin as an archive's
// header would ("RESOURCE", a KZFF container of form IRES) are read as
// text, which here is no valid settings script, so the defaults stand; the
// file is neither opened as an archive nor a fatal error.
TEST_F(OptionsTest, SettingsThatBeginLikeAnArchiveAreReadAsText) {
    // Starts as 32 zero bytes, then takes a tag at byte 0 and another at byte 16. The length is
    // given to the constructor because a plain literal would end at its first zero.
    std::string kzff(32, '\0');
    kzff.replace(0, 4, "KZFF");
    kzff.replace(16, 4, "IRES");
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty RESOURCE archive", "RESOURCE" + std::string(24, '\0')},
        {"RESOURCE then settings text", "RESOURCE\r\nGOVersion(5);\r\nGOComplete();\r\n"},
        {"KZFF container of form IRES", kzff},
    };
    for (const Case& c : cases) {
        // Each round must begin with two profiles. In the first there is no config.qsc and the
        // default stands; later rounds read the one-profile file saved by the round before, so
        // "Second" is free to be created again.
        Config_Load("config.qsc");
        ASSERT_EQ(Config_CreateNewPlayerProfile("Second", 2), 1) << c.what;
        tv::WriteWholeFile("archive.qsc", c.file);
        Config_Load("archive.qsc");
        EXPECT_EQ(Config_GetProfileCount(), 1) << c.what;
        EXPECT_STREQ(Config_GetOptions()->profiles[0].name, "Arlen Velko") << c.what;
        // A negative result shows that no archive of this name was left open by the load.
        EXPECT_LT(Resource_ForEachMember("archive.qsc", [](const ResourceInfo*, void*) {}, nullptr), 0) << c.what;
        // The settings that follow are read as ever.
        std::string text = SaveText();
        Config_Load("config.qsc");
        EXPECT_EQ(SaveText("again.qsc"), text) << c.what;
    }
}

// Fills a second profile with values that differ from the defaults, saves it, wipes what memory
// holds and loads it again, so that each value checked afterwards must have come through the file.
TEST_F(OptionsTest, ReadProfileKeepsItsFieldsAndReverseStereoComesBackOff) {
    Config_Load("config.qsc");
    // The new profile becomes the active one, which is why the pointer fetched next is to it and
    // why the file later names profile 1 as active.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Mara Quill", 2), 1);
    PlayerProfile* p = Config_GetActivePlayerProfile();
    p->reachedMission[0] = 3;
    p->reachedMission[2] = 1;
    p->language = LANGUAGE_FRENCH;
    p->reverseStereo = 1;
    // 800 x 600 at the untouched depth of 32 is one of the modes the fixture's device offers, so
    // the validation on loading has no cause to replace it.
    p->width = 800;
    p->height = 600;
    p->detailLevel = 2;
    // The whole built-in set that goes with detail level 2 is copied, which is where the texture
    // detail of 2 and the model detail of 0.75 checked below come from.
    p->gfx = *GfxOptions_GetBuiltInSet(2);
    p->musicVolume = 0.25f;
    p->speakerSetup = 4;
    // Drops the default bindings, so that the one added next is the only one saved.
    p->bindingCount = 0;
    int32_t count = 0;
    // The top two bits of a key value name the device (1 is the keyboard, 3 the mouse) and the low
    // bits hold the code. The binding keeps them apart, so 0x25 alone is expected in its code
    // after the load.
    KeyBinding_Add(p->bindings, &count, 1, INPUTPORT_DEVICE_KEYBOARD, (1 << 30) | 0x25);  // MoveForwards, K
    // KeyBinding_Add counts in the local variable, so the profile's own count has to be set from
    // it or the binding would not be saved.
    p->bindingCount = count;
    MissionScoreRecord score{};
    score.missionID = 7;
    score.difficulty = 2;
    score.time = 5400;
    score.hits = 12;
    score.shotsFired = 20;
    score.health = 64;
    // Three rows of five, stored one after the other: targets[row][column] of the record is
    // element row * 5 + column here. Thus targets[1][3] is element 8, which is 70, and
    // targets[2][4] is element 14, which is 80.
    float targets[15] = {600, 2, -1, 50, 40, 300, 1, -1, 70, 60, 150, 0, -1, 90, 80};
    Config_StoreMissionScore(&score, targets);
    SaveText();
    // A new run: the slot holds what registration gave it.
    Config_DestroyScoreTables();
    // Slot 1 is the one the new profile used. Without the reset, a field the loader failed to set
    // could still hold its old value and pass.
    Config_ResetProfileSlot(1);
    Config_Load("config.qsc");
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_EQ(Config_GetActiveProfile(), 1);
    // Fetched again after the load instead of relying on the pointer from before it.
    p = Config_GetActivePlayerProfile();
    EXPECT_STREQ(p->name, "Mara Quill");
    EXPECT_EQ(p->difficulty, 2);
    EXPECT_EQ(p->reachedMission[0], 3);
    // This entry was never set above, so it shows that the two missions reached are not stored one
    // place off.
    EXPECT_EQ(p->reachedMission[1], 0);
    EXPECT_EQ(p->reachedMission[2], 1);
    EXPECT_EQ(p->language, LANGUAGE_FRENCH);
    // It was set to 1 before the save, and is the one field here that is not expected to come
    // back.
    EXPECT_EQ(p->reverseStereo, 0);
    EXPECT_EQ(p->width, 800);
    EXPECT_EQ(p->height, 600);
    EXPECT_EQ(p->depth, 32);
    EXPECT_EQ(p->detailLevel, 2);
    EXPECT_EQ(p->gfx.textureDetail, 2);
    EXPECT_FLOAT_EQ(p->gfx.modelDetail, 0.75f);
    EXPECT_FLOAT_EQ(p->musicVolume, 0.25f);
    EXPECT_EQ(p->speakerSetup, 4);
    ASSERT_EQ(p->bindingCount, 1);
    EXPECT_EQ(p->bindings[0].flags, 0x4u);
    EXPECT_EQ(p->bindings[0].code, 0x25);
    MissionScoreRecord* stored = Config_FindMissionScore(7);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->time, 5400);
    EXPECT_EQ(stored->hits, 12);
    EXPECT_EQ(stored->health, 64);
    EXPECT_FLOAT_EQ(stored->targets[1][3], 70.0f);
    EXPECT_FLOAT_EQ(stored->targets[2][4], 80.0f);
}

// The options file's loaders are script functions, but only the options file
// may use them: from any other script (a level's, a console line) they do
// nothing, and the profiles and their scores stay as the file left them.
TEST_F(OptionsTest, LoadersDoNothingOutsideTheOptionsFile) {
    // The score line has 25 arguments, ten values and then fifteen targets. The first is the
    // mission, the second the difficulty.
    tv::WriteWholeFile("own.qsc", "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Ilse\");\r\nGOInMouInv(1);\r\n"
                                  "GOPlayerMissionStats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "
                                  "11, 12, 13, 14, 15);\r\nGOComplete();\r\n");
    Config_Load("own.qsc");
    ASSERT_EQ(Config_GetProfileCount(), 1);
    // The record must exist at the start, or finding it unharmed in the loop would prove nothing.
    ASSERT_NE(Config_FindMissionScore(1), nullptr);
    // Each call would change something checked in the loop: the profile count or name, the mouse
    // setting, the mission reached, or a score for mission 2.
    const std::string lines[] = {
        "GOStart(0);",
        "GOPlayer(\"Mallory\");",
        "GOInMouInv(0);",
        "GOActiveMission(0, 9);",
        "GOPlayerMissionStats(2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Runs the text directly under another script's name, without Config_Load, so the loaders
        // are reached with no options file being read.
        Script_InterpretText(line.data(), static_cast<int>(line.size()), "level.qsc");
        EXPECT_EQ(Config_GetProfileCount(), 1);
        const PlayerProfile& profile = Config_GetOptions()->profiles[0];
        EXPECT_STREQ(profile.name, "Ilse");
        EXPECT_EQ(profile.mouseNotInverted, 1);
        EXPECT_EQ(profile.reachedMission[0], 0);
        const MissionScoreRecord* score = Config_FindMissionScore(1);
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->difficulty, 2);
        EXPECT_EQ(Config_FindMissionScore(2), nullptr);
    }
    // The file itself still loads as before.
    Config_Load("own.qsc");
    EXPECT_STREQ(Config_GetOptions()->profiles[0].name, "Ilse");
}

// Two oversized files. The first has more profiles than fit, so the lines after them belong to a
// refused one; the second puts the same kind of lines behind a single accepted profile, where they
// do take effect.
TEST_F(OptionsTest, BadFilesAreHeldToTheTables) {
    std::ostringstream file;
    file << "GOVersion(5);\r\nBreakScript();\r\nGOStart(99);\r\n";
    // Twenty names for 16 places: P0 to P15 are kept and P16 to P19 refused.
    for (int i = 0; i < 20; i++) {
        file << "GOPlayer(\"P" << i << "\");\r\n";
    }
    for (int i = 0; i < 200; i++) {
        // The action runs from 1 to 60 and round again while the key code rises from 0 to 199, so
        // both actions past the last one and codes that no key has are among the lines.
        file << "GOInRemap(" << (1 + i % 60) << ",INPUTPORT_DEVICE_KEYBOARD," << i << ");\r\n";
    }
    file << "GOInRemap(QuickSave,INPUTPORT_DEVICE_KEYBOARD,KEY_Q);\r\n";
    // One argument short of the 25 a score line needs.
    file << "GOPlayerMissionStats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);\r\n";
    file << "GOGfxDevice(\"" << std::string(1000, 'x') << "\");\r\nGOComplete();\r\n";
    tv::WriteWholeFile("bad.qsc", file.str());
    Config_Load("bad.qsc");
    EXPECT_EQ(Config_GetProfileCount(), 16);
    EXPECT_EQ(Config_GetActiveProfile(), 15);  // 99 held to the last profile
    const PlayerProfile& last = Config_GetOptions()->profiles[15];
    EXPECT_STREQ(last.name, "P15");
    EXPECT_EQ(last.bindingCount, 0);  // the lines after the refused profiles went with them
    const PlayerProfile& first = Config_GetOptions()->profiles[0];
    EXPECT_EQ(first.bindingCount, 0);
    tv::WriteWholeFile("bad2.qsc", "GOVersion(5);\r\nBreakScript();\r\nGOStart(-1);\r\nGOPlayer(\"A\");\r\n" +
                                       [] {
                                           // The lambda is called on the spot, only to build the
                                           // 200 remap lines in the middle of the expression.
                                           std::string s;
                                           for (int i = 0; i < 200; i++) {
                                               s += "GOInRemap(" + std::to_string(1 + i % 60) +
                                                    ",INPUTPORT_DEVICE_KEYBOARD," + std::to_string(i) + ");\r\n";
                                           }
                                           return s;
                                       }() +
                                       "GOPlayerMissionStats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, "
                                       "9, 10, 11, 12, 13, 14);\r\nGOGfxDevice(\"" +
                                       std::string(1000, 'y') + "\");\r\nGOComplete();\r\n");
    Config_Load("bad2.qsc");
    ASSERT_EQ(Config_GetProfileCount(), 1);
    // A start index of -1 is held to the first profile, as 99 was to the last.
    EXPECT_EQ(Config_GetActiveProfile(), 0);
    const PlayerProfile& p = Config_GetOptions()->profiles[0];
    // The exact number is left open: some lines must bind, and however many there are, the fixed
    // array must not overflow.
    EXPECT_LE(p.bindingCount, KEYBINDING_MAX);
    EXPECT_GT(p.bindingCount, 0);
    for (int i = 0; i < p.bindingCount; i++) {
        EXPECT_TRUE(p.bindings[i].flags != 0 || p.bindings[i].bits != 0);  // actions past 52 bind nothing
    }
    EXPECT_EQ(Config_FindMissionScore(1), nullptr);  // 24 arguments: no record
    // The device is not one of the list: validation gives the first device.
    EXPECT_STREQ(p.deviceName, "{TEST-DEVICE}");
}

TEST_F(OptionsTest, ProfileOperations) {
    Config_Load("config.qsc");
    // Names are compared without regard to case or trailing spaces, so this is the default
    // profile's name again and is refused.
    EXPECT_EQ(Config_CreateNewPlayerProfile("arlen velko  ", 1), 0);
    EXPECT_EQ(Config_CreateNewPlayerProfile(" \t", 1), 0);
    // Fills places 1 to 15 behind the default profile, so "Player i" sits at index i. The
    // deletions below count on that.
    for (int i = 1; i < 16; i++) {
        EXPECT_EQ(Config_CreateNewPlayerProfile(("Player " + std::to_string(i)).c_str(), 0), 1) << i;
    }
    EXPECT_EQ(Config_GetProfileCount(), 16);
    EXPECT_EQ(Config_CreateNewPlayerProfile("Seventeenth", 0), 0);
    EXPECT_EQ(Config_SetActiveProfile(3), 1);
    EXPECT_EQ(Config_DeletePlayerProfile(2), 1);
    // Deleting a profile below the active one moves the rest down by one, and the active index
    // goes with its profile: "Player 3" was at 3 and is now at 2.
    EXPECT_EQ(Config_GetActiveProfile(), 2);
    EXPECT_EQ(Config_GetProfileCount(), 15);
    EXPECT_STREQ(Config_GetOptions()->profiles[2].name, "Player 3");
    EXPECT_EQ(Config_SetActiveProfile(0), 1);
    EXPECT_EQ(Config_DeletePlayerProfile(0), 1);
    // When the active profile itself is deleted the index stays at 0, which now means the next
    // profile, "Player 1".
    EXPECT_EQ(Config_GetActiveProfile(), 0);
    EXPECT_STREQ(Config_GetOptions()->profiles[0].name, "Player 1");
    // Two deletions leave 14 profiles, indexes 0 to 13, so 14 is the first index out of range.
    EXPECT_EQ(Config_DeletePlayerProfile(14), 0);
    EXPECT_EQ(Config_SetActiveProfile(-1), 0);
    EXPECT_EQ(Config_SetActiveProfile(14), 0);
}

TEST_F(OptionsTest, ScriptInterfaceRefusesBadIndexesAndArgumentCounts) {
    Config_Load("config.qsc");
    EXPECT_EQ(Eval("Config_SetActivePlayerProfileIndex(-1)"), 0);
    EXPECT_EQ(Eval("Config_SetActivePlayerProfileIndex(1)"), 0);
    EXPECT_EQ(Eval("Config_GraphicOptionsSetDevice(5)"), 0);
    EXPECT_EQ(Eval("Config_GraphicOptionsGetResolution(3)"), 0);
    // Called with no argument and then with two; both must leave the default difficulty, 1, as it
    // was.
    RunText("Config_SetActiveDifficultyLevel();\nConfig_SetActiveDifficultyLevel(0, 2);\n");
    EXPECT_EQ(Config_GetActiveDifficulty(), 1);
    // The GD_ constants count from one and the stored difficulty from zero, so GD_3 reads back as
    // 2.
    RunText("Config_SetActiveDifficultyLevel(GD_3);\n");
    EXPECT_EQ(Config_GetActiveDifficulty(), 2);
    RunText("Config_SoundOptionsSetSpeechVolume(0.5);\n");
    EXPECT_FLOAT_EQ(Config_GetActiveSpeechVolume(), 0.5f);
    // Effects and music still have their defaults, so the speech call changed nothing but speech.
    EXPECT_FLOAT_EQ(Config_GetActiveEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(Config_GetActiveMusicVolume(), 0.8f);
    // The profile stores the opposite sense: GOInMouInv(1) in the default file means not inverted,
    // hence 0 here.
    EXPECT_EQ(Eval("Config_GameOptionsInputGetInvertMouse()"), 0);
    RunText("Config_GameOptionsInputSetInvertMouse(1);\n");
    EXPECT_EQ(Eval("Config_GameOptionsInputGetInvertMouse()"), 1);
    // Valid language indexes run from 0 to 5, so 6 and -1 are the nearest ones outside on either
    // side.
    EXPECT_EQ(Eval("Config_GetLanguageName(6)"), 0);
    EXPECT_EQ(Eval("Config_GetLanguageName(-1)"), 0);
    EXPECT_EQ(Eval("Config_GetLanguageName(5)"), 1);
    // The crosshair of the active profile, not of the last one.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Thin", 1), 1);
    // The first profile gets the thick crosshair while the last keeps the default of 1.0, so
    // reading the wrong profile would give the opposite answer both times.
    Config_GetOptions()->profiles[0].crosshairThickness = 2.0f;
    Config_SetActiveProfile(0);
    EXPECT_EQ(Eval("Config_GetActiveCrossHair()"), 1);
    Config_SetActiveProfile(1);
    EXPECT_EQ(Eval("Config_GetActiveCrossHair()"), 0);
    // 1024 x 768 x 32 packed: depth << 26 | width << 13 | height.
    EXPECT_EQ(Eval("Config_GraphicOptionsGetResolution(0)"), static_cast<int32_t>((32u << 26) | (1024u << 13) | 768u));
}

TEST_F(OptionsTest, DedicatedServerReadsEveryModeAs640By480) {
    // Must be set before the load, which is when the mode is read. The fixture's TearDown clears
    // it again.
    App_SetDedicated(1);
    tv::WriteWholeFile("d.qsc", "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"S\");\r\n"
                                "GOGfxDisp(1600, 1200, 32);\r\nGOComplete();\r\n");
    GfxOptions_ClearDevices();  // no validation on a dedicated server, so no device is needed
    Config_Load("d.qsc");
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->height, 480);
    EXPECT_EQ(p->depth, 32);
}

TEST_F(OptionsTest, PasswordIsStoredAsASaltedDigest) {
    Config_Load("config.qsc");
    EXPECT_EQ(Config_IsContentControlPasswordEnabled(), 0);
    EXPECT_EQ(Config_VerifyContentControlPassword(""), 1);
    Config_SetContentControlPassword("lantern7");
    EXPECT_EQ(Config_IsContentControlPasswordEnabled(), 1);
    EXPECT_EQ(Config_VerifyContentControlPassword("lantern7"), 1);
    EXPECT_EQ(Config_VerifyContentControlPassword("lantern8"), 0);
    EXPECT_EQ(Config_VerifyContentControlPassword(""), 0);
    std::string stored = Config_GetOptions()->password;
    EXPECT_EQ(stored.rfind("sha256$", 0), 0u);
    // The 7 characters of "sha256$", 32 of salt, one separator and 64 hex digits for the 32 bytes
    // of the digest, 104 in all.
    EXPECT_EQ(stored.size(), 7u + 32 + 1 + 64);
    std::string text = SaveText();
    EXPECT_EQ(text.find("lantern7"), std::string::npos);
    Config_Load("config.qsc");
    // The loaded digest must be taken as it is: digesting it a second time would make the right
    // password fail.
    EXPECT_EQ(Config_VerifyContentControlPassword("lantern7"), 1);
    // A clear text from an older file is turned into its digest when read.
    std::string old = text;
    // Puts the clear text where the digest stood and leaves the rest of the file as it was saved.
    old.replace(old.find(stored), stored.size(), "oldsecret");
    tv::WriteWholeFile("old.qsc", old);
    Config_Load("old.qsc");
    EXPECT_EQ(Config_VerifyContentControlPassword("oldsecret"), 1);
    EXPECT_EQ(std::string(Config_GetOptions()->password).rfind("sha256$", 0), 0u);
    EXPECT_EQ(SaveText().find("oldsecret"), std::string::npos);
    // Two passwords of the same text get different salts.
    Config_SetContentControlPassword("same");
    std::string first = Config_GetOptions()->password;
    Config_SetContentControlPassword("same");
    EXPECT_NE(first, std::string(Config_GetOptions()->password));
}

TEST_F(OptionsTest, CompiledScriptsOnlyKeepTheImage) {
    Config_Load("config.qsc");
    ASSERT_EQ(Config_CreateNewPlayerProfile("Imaged", 0), 1);
    App_SetCompiledScriptsOnly(1);
    Config_Save("config.qsc");
    // The save is asked for under the .qsc name but leaves only the compiled image. The load below
    // uses the .qsc name too and must find that image.
    EXPECT_FALSE(std::filesystem::exists("config.qsc"));
    EXPECT_TRUE(std::filesystem::exists("config.qvm"));
    Config_Load("config.qsc");
    // Switched back before the first ASSERT, which could leave the test early with the setting
    // still on.
    App_SetCompiledScriptsOnly(0);
    ASSERT_EQ(Config_GetProfileCount(), 2);
    EXPECT_STREQ(Config_GetOptions()->profiles[1].name, "Imaged");
}

TEST_F(OptionsTest, AFailedWriteLeavesTheOldFile) {
    Config_Load("config.qsc");
    std::string before = SaveText();
    // A directory already has the name the save would give its part file, so that file cannot be
    // created.
    std::filesystem::create_directory("config.qsc.part");  // the part file cannot be made
    // Changes what would be saved; otherwise an overwritten file could hold the same bytes and the
    // check could not tell.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Lost", 0), 1);
    Config_Save("config.qsc");
    EXPECT_EQ(tv::ReadWholeFile("config.qsc"), before);
}

TEST_F(OptionsTest, UnlockRaisesTheReachedMissions) {
    tv::WriteWholeFile("m.qsc", "DefineMission(11, \"a\", \"b\", \"c\", \"d\", \"A\", \"\", \"\", \"\", \"\", \"\", "
                                "\"\", \"\", \"\");\n"
                                "DefineMission(12, \"a\", \"b\", \"c\", \"d\", \"B\", \"\", \"\", \"\", \"\", \"\", "
                                "\"\", \"\", \"\");\n"
                                "DefineMission(13, \"a\", \"b\", \"c\", \"d\", \"C\", \"\", \"\", \"\", \"\", \"\", "
                                "\"\", \"\", \"\");\n"
                                "DefineMissionListItem(11);\nDefineMissionListItem(12);\nDefineMissionListItem(13);\n");
    // The three missions come to stand at list positions 0, 1 and 2. The reached values below are
    // such positions, not mission numbers.
    RunText(tv::ReadWholeFile("m.qsc"));
    Config_Load("config.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    p->difficulty = 2;
    p->reachedMission[0] = 0;
    p->reachedMission[1] = 1;
    p->reachedMission[2] = 0;
    // Mission 13 is at position 2. With difficulty 2 active, that entry and those of the easier
    // difficulties are raised to it: 0, 1, 0 becomes 2, 2, 2.
    Config_UnlockMission(13);
    EXPECT_EQ(p->reachedMission[0], 2);
    EXPECT_EQ(p->reachedMission[1], 2);
    EXPECT_EQ(p->reachedMission[2], 2);
    Config_UnlockMission(11);  // never lowered
    EXPECT_EQ(p->reachedMission[2], 2);
    Config_UnlockMission(99);  // not in the list
    // The position reached for the profile's difficulty is turned back into a mission number:
    // position 2 is mission 13.
    EXPECT_EQ(Config_PlayerGetActiveMission(0), 13);
    p->difficulty = 0;
    // Position 5 is past the end of the three-mission list, so there is no mission to return and
    // the result is -1.
    p->reachedMission[0] = 5;
    EXPECT_EQ(Config_PlayerGetActiveMission(0), -1);
}
