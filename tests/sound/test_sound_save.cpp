// The sound editor types: writing a system's definitions back to its
// script, editing a definition, and silence while the editor does not play.
#include "script/debugconsole.h"
#include "sounddef_test.h"

namespace {

// Input of the exact-text test: a sound, a trigger, a graph and groups, one of them nested and one
// empty. The numbers are in short form and the falloff begin of "a" is 0, so the saved text
// differs from this one in known ways.
const char kNestedScript[] =
    "DefineSound(\"a\", \"menu_high\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n"
    "DefineGroup(\"g\",\r\n"
    "  DefineTriggerOnce(\"t\", \"click\", 1, 2, 3, 1, 0, 10, 2, 0, -1, -1, -1, FALSE, TRUE),\r\n"
    "  DefineGroup(\"n\", DefineSound(\"d\", \"hum\", 0, 0, 0, 0.5, 0.2, 10, -1, -1, -1, -1, FALSE)),\r\n"
    "  DefineGraph(\"e\", \"hum\", 0, 0, 0, 1, 0, 1, 0, -1, -1, -1, "
    "0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2));\r\n"
    "DefineGroup(\"empty\");\r\n";

// What saving kNestedScript gives. Real numbers get eight decimals of their single-precision
// value, so 0.8 becomes 0.80000001. Sound "a" had falloff begin 0 and end 50 and is written with
// 50 x 0.02 = 1, while the trigger and the graph keep their 0. A group level indents by two
// spaces, and the closing brackets follow the last child on its line. A change to the writer's
// layout or number form has to be made here too.
const char kNestedWritten[] =
    "DefineSound(\"a\", \"menu_high\", 0.00000000, 0.00000000, 0.00000000, 0.80000001, 1.00000000, 50.00000000, "
    "0, -1, -1, -1.00000000, TRUE);\r\n"
    "DefineGroup(\"g\",\r\n"
    "  DefineTriggerOnce(\"t\", \"click\", 1.00000000, 2.00000000, 3.00000000, 1.00000000, 0.00000000, "
    "10.00000000, 2.00000000, 0, -1, -1, -1, FALSE, TRUE),\r\n"
    "  DefineGroup(\"n\",\r\n"
    "    DefineSound(\"d\", \"hum\", 0.00000000, 0.00000000, 0.00000000, 0.50000000, 0.20000000, 10.00000000, "
    "-1, -1, -1, -1.00000000, FALSE)),\r\n"
    "  DefineGraph(\"e\", \"hum\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, 0.00000000, 1.00000000, "
    "0, -1, -1, -1, 0.00000000, 0.10000000, 0.20000000, 0.30000001, 0.40000001, 0.50000000, 0.60000002, "
    "0.69999999, 0.80000001, 0.89999998, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, "
    "1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 1.00000000, 2.00000000));\r\n"
    "DefineGroup(\"empty\");\r\n";

// The user pointer is the string given with the callback. Text is appended, so output that comes
// in several pieces is kept whole.
void CaptureConsole(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

}  // namespace

class SoundSaveTest : public SoundDefTest {
protected:
    // Presses "Save SoundDef" of a system.
    void PressSave(QTask* system) {
        // Setting the field stands for the press; the event then makes the system look at it and
        // save.
        reinterpret_cast<SoundSysEdit*>(system)->saveSoundDef = 1;
        Task_SendEvent(system, Param_GetUpdateInternalDataEvent(), nullptr);
    }
};

TEST_F(SoundSaveTest, ASystemWithNestedGroupsWritesTheExactTextAndReloadsEqual) {
    QTask* system = System("s", kNestedScript);
    ASSERT_EQ(system->type, SoundSysEdit_Type);
    EXPECT_EQ(reinterpret_cast<SoundSysEdit*>(system)->saveSoundDef, 0) << "cleared at creation";
    // The streamed text is evaluated when the check fails and not otherwise, so front() is not
    // called on an empty list.
    EXPECT_TRUE(scriptErrors.empty()) << scriptErrors.front();
    PressSave(system);
    std::string written = tv::ReadWholeFile("s/sounds.qsc");
    EXPECT_EQ(written, kNestedWritten);
    EXPECT_EQ(reinterpret_cast<SoundSysEdit*>(system)->saveSoundDef, 1) << "saving leaves the button pressed";

    // The written text, not the original script, is loaded into a second system. It may differ
    // from the original, but writing it once more must change nothing.
    QTask* again = System("copy", written);
    std::string reloaded;
    SoundSys_WriteScript(again, &reloaded);
    EXPECT_EQ(reloaded, written);
}

TEST_F(SoundSaveTest, AGroupOfTwoSoundsIsThreeLines) {
    QTask* system = System("s",
                           "DefineGroup(\"g\", DefineSound(\"x\", \"a\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE),"
                           " DefineSound(\"y\", \"b\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, TRUE));");
    std::string text;
    SoundSys_WriteScript(system, &text);
    EXPECT_EQ(text,
              "DefineGroup(\"g\",\r\n"
              "  DefineSound(\"x\", \"a\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, 1.00000000, 2.00000000, "
              "-1, -1, -1, -1.00000000, FALSE),\r\n"
              "  DefineSound(\"y\", \"b\", 0.00000000, 0.00000000, 0.00000000, 1.00000000, 1.00000000, 2.00000000, "
              "-1, -1, -1, -1.00000000, TRUE));\r\n");
}

TEST_F(SoundSaveTest, NoDefinitionsWriteAnEmptyFileAndAFailedOpenIsReported) {
    QTask* empty = System("s", "");
    // This text is put in after the load, so it is not run as a script. The empty file afterwards
    // shows that the save replaced it.
    tv::WriteWholeFile("s/sounds.qsc", "old text");
    PressSave(empty);
    EXPECT_TRUE(std::filesystem::exists("s/sounds.qsc"));
    EXPECT_EQ(tv::ReadWholeFile("s/sounds.qsc"), "");

    // A folder that is a file cannot hold a script.
    tv::WriteWholeFile("blocked", "a file");
    QTask* container = SoundSys_Create(level, "LOCAL:blocked");
    // The system is the first child of the container that SoundSys_Create returns. Its script
    // cannot be read here either, but that is not held against it as a failed load: the save gets
    // as far as opening the file and reports that.
    QTask* blocked = Task_GetFirstChild(container);
    std::string console;
    ASSERT_TRUE(DebugConsole_Push(DebugConsole_GetDefaultID()));
    // The callback stays with the default console after the Pop and receives what the save prints.
    // It points to a local string, so it has to be cleared before that string goes away.
    DebugConsole_SetOutputCallback(CaptureConsole, &console);
    DebugConsole_Pop();
    EXPECT_FALSE(SoundSysEdit_Save(blocked));
    ASSERT_TRUE(DebugConsole_Push(DebugConsole_GetDefaultID()));
    DebugConsole_ClearOutputCallback();
    DebugConsole_Pop();
    EXPECT_NE(console.find("SoundSysEdit: could not write 'LOCAL:blocked/sounds.qsc'"), std::string::npos) << console;
    EXPECT_EQ(tv::ReadWholeFile("blocked"), "a file");
}

TEST_F(SoundSaveTest, ALargeSystemIsWrittenWhole) {
    // Far beyond the half-megabyte a fixed buffer would hold.
    std::string script;
    // 0x80000 is 524288 bytes, about 87 for each of 6000 lines. The long names and numbers make
    // the written lines longer than that.
    for (int i = 0; i < 6000; i++) {
        script += DefineSoundLine("sound_" + std::to_string(i), "sample_" + std::to_string(i),
                                  "123456.5, -654321.25, 1000000, 0.5, 3, 40, 1, 2, 3, 12.5, TRUE");
    }
    QTask* system = System("big", script);
    PressSave(system);
    std::string written = tv::ReadWholeFile("big/sounds.qsc");
    EXPECT_GT(written.size(), size_t(0x80000));
    size_t lines = 0;
    for (size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2)) lines++;
    EXPECT_EQ(lines, 6000u);
    // The last definition has to be there too, since a text cut short would lose its end first.
    EXPECT_EQ(written.rfind("DefineSound(\"sound_5999\", \"sample_5999\"", std::string::npos) != std::string::npos,
              true);
}

TEST_F(SoundSaveTest, EditingADefinitionAppliesTheFalloffRuleAndLooksTheSampleUpAgain) {
    AddTone("menu_high", 16, 1);
    QTask* system = System("s", DefineSoundLine("a", "missing", "0, 0, 0, 1, 5, 20, -1, -1, -1, -1, TRUE"));
    SoundDefSound* sound = reinterpret_cast<SoundDefSound*>(Task_GetFirstChild(system));
    EXPECT_EQ(sound->handle.sample, nullptr);
    // The fields are changed directly, and the event brings the rest into line. The falloff end is
    // 20, so a begin of 0 becomes 20 x 0.02 = 0.4, and the new sample name is looked up for the
    // handle.
    sound->falloffBegin = 0.0f;
    std::snprintf(sound->sampleName, sizeof(sound->sampleName), "menu_high");
    Task_SendEvent(&sound->base.header, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_FLOAT_EQ(sound->falloffBegin, 0.4f);
    EXPECT_EQ(sound->handle.sample, Sound_FindSample("menu_high"));

    SoundCameraTarget target{};
    sound->position = Vec3d{7, 8, 9};
    // No update event follows the move, yet the answer has the new position: it is read when the
    // target is asked for. The radius is the falloff end, 20.
    Task_SendEvent(&sound->base.header, QTASK_EVENT_GETCAMERATARGET, &target);
    EXPECT_EQ(target.position.y, 8.0);
    EXPECT_FLOAT_EQ(target.radius, 20.0f);
    EXPECT_FLOAT_EQ(target.orientation.m[4], 1.0f);

    // The count with the first and last name pins down each type's parameter list, so adding a
    // parameter, or moving one to either end, means changing this table.
    struct ListCase {
        uint16_t type;
        int count;
        const char* first;
        const char* last;
    } lists[] = {
        {SoundSysEdit_Type, 1, "Save SoundDef", "Save SoundDef"},
        {SoundDefSoundEdit_Type, 11, "SoundDef", "Looped"},
        {SoundDefTriggerOnceEdit_Type, 13, "SoundDef", "Reversed"},
        {SoundDefGraphEdit_Type, 12, "SoundDef", "Pitch Envelope"},
        {SoundDefGroupEdit_Type, 1, "SoundDef", "SoundDef"},
    };
    for (const ListCase& c : lists) {
        ParamList* list = ParamList_GetForType(c.type);
        ASSERT_NE(list, nullptr) << TaskType_GetName(c.type);
        ASSERT_EQ(list->count, c.count) << TaskType_GetName(c.type);
        EXPECT_STREQ(list->entries[0].name, c.first);
        EXPECT_STREQ(list->entries[c.count - 1].name, c.last);
        EXPECT_EQ(list->entries[0].flags, 7);
    }
    EXPECT_GE(ParamType_Find("Meter"), 0);
}

TEST_F(SoundSaveTest, WithTheEditorActiveAndNotPlayingNothingIsRefreshed) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("a", "a", "0, 0, 0, 1, 0, 50, -1, -1, -1, -1, TRUE"));
    QTask* instance = SoundDef_CreateInstance("a", &owner->header);
    ASSERT_NE(instance, nullptr);
    struct Case {
        uint8_t active;
        uint8_t playing;
        bool heard;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}};
    for (const Case& c : cases) {
        EditorState_Get()->active = c.active;
        EditorState_Get()->playing = c.playing;
        // A sound lives through one update without a request, so it takes two steps before silence
        // is certain. The last case also leaves both editor flags at 0.
        Step();
        Step();
        EXPECT_EQ(NodeCount(), c.heard ? 1 : 0) << int(c.active) << int(c.playing);
    }
}

TEST_F(SoundSaveTest, TheSampleFolderLoadsFromItsImageAsTheGameLoadsIt) {
    const std::string data = std::string(TV_SOURCE_DIR) + "/data/common/sounds/";
    const std::string source = tv::ReadWholeFile(data + "sounds.qsc");
    tv::WriteWholeFile("common/sounds/sounds.qsc", source);
    tv::WriteWholeFile("common/sounds/sounds.qvm", tv::ReadWholeFile(data + "sounds.qvm"));
    App_SetCompileScripts(1);
    // Makes the load take the image sounds.qvm although the script lies beside it. It is set back
    // as soon as the system is made.
    App_SetCompiledScriptsOnly(1);
    QTask* system = Task_GetFirstChild(SoundSys_Create(level, "LOCAL:common/sounds/"));
    App_SetCompiledScriptsOnly(0);
    EXPECT_TRUE(scriptErrors.empty()) << scriptErrors.front();
    std::string text;
    SoundSys_WriteScript(system, &text);
    // The texts are compared character by character, so sounds.qsc has to stay in the layout and
    // number form of the writer, and sounds.qvm has to be built again whenever a definition in it
    // changes.
    EXPECT_EQ(text, source) << "the image holds the definitions of the script";
    EXPECT_NE(SoundDef_Find("menu_all_cancel"), nullptr);
}

TEST_F(SoundSaveTest, NamesWithQuotesAndBackslashesAreWrittenSoTheyReadBack) {
    App_SetCompileScripts(0);
    QTask* system = System("s", "DefineGroup(\"a \\\"b\\\"\", DefineSound(\"c\\\\d\", \"e\\tf\", 0, 0, 0, 1, 1, 2, "
                                "-1, -1, -1, -1, FALSE));\r\n");
    ASSERT_NE(SoundDef_Find("a \"b\""), nullptr);
    ASSERT_NE(SoundDef_Find("c\\d"), nullptr);
    std::string text;
    SoundSys_WriteScript(system, &text);
    // 21 characters reach to the end of the group's name: 12 for DefineGroup( and 9 for the
    // escaped name with its quotes.
    EXPECT_EQ(text.substr(0, 21), "DefineGroup(\"a \\\"b\\\"\"");
    QTask* again = System("copy", text);
    std::string reloaded;
    SoundSys_WriteScript(again, &reloaded);
    EXPECT_EQ(reloaded, text);
    EXPECT_STREQ(SoundDefSound_GetSampleName(Task_GetFirstChild(Task_GetFirstChild(again))), "e\tf");
}

namespace {

// A script of `depth` groups nested one in another, one call per line, with a sound in the innermost.
std::string NestedGroups(int depth) {
    std::string text;
    for (int i = 1; i <= depth; i++) {
        text += "DefineGroup(\"g" + std::to_string(i) + "\",\r\n";
    }
    text += "DefineSound(\"core\", \"a\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE)";
    text += std::string(size_t(depth), ')') + ";\r\n";
    return text;
}

}  // namespace

TEST_F(SoundSaveTest, GroupsNestedTooDeepAreRefusedAtLoadWithFileAndLine) {
    // Run from source, where the lines are known (a compiled script names its file only).
    App_SetCompileScripts(0);
    // The deepest nesting taken loads, is found, saves and reloads as it was.
    QTask* deepest = System("ok", NestedGroups(SOUNDDEF_MAX_GROUP_DEPTH));
    EXPECT_TRUE(scriptErrors.empty()) << scriptErrors.front();
    EXPECT_NE(SoundDef_Find("core"), nullptr);
    EXPECT_EQ(SoundDef_Find("nothing"), nullptr);
    PressSave(deepest);
    std::string written = tv::ReadWholeFile("ok/sounds.qsc");
    QTask* again = System("copy", written);
    std::string reloaded;
    SoundSys_WriteScript(again, &reloaded);
    EXPECT_EQ(reloaded, written);

    // One level more, and a script far deeper than the task walks could follow.
    const struct {
        const char* folder;
        int depth;
    } cases[] = {{"over", SOUNDDEF_MAX_GROUP_DEPTH + 1}, {"far", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        scriptErrors.clear();
        const std::string text = NestedGroups(c.depth);
        QTask* system = System(c.folder, text);
        ASSERT_FALSE(scriptErrors.empty());
        // The refused group's call is on line depth + 1 of the script.
        const std::string expected = "DefineGroup(): groups nested deeper than " +
                                     std::to_string(SOUNDDEF_MAX_GROUP_DEPTH) + " in line " +
                                     std::to_string(SOUNDDEF_MAX_GROUP_DEPTH + 1) + " of file 'LOCAL:" + c.folder +
                                     "/sounds.qsc'";
        // Both scripts fail at the same place. The first group beyond the limit is refused,
        // however many follow it, so the line number comes from the limit and not from c.depth.
        EXPECT_NE(scriptErrors.front().find(expected), std::string::npos) << scriptErrors.front();
        // Lookups walk the whole tree without overflowing it; nothing deeper was made.
        EXPECT_EQ(SoundDef_Find("nothing"), nullptr);
        EXPECT_EQ(SoundDef_Find(("g" + std::to_string(SOUNDDEF_MAX_GROUP_DEPTH + 1)).c_str()), nullptr);
        // A failed load is never written back.
        PressSave(system);
        EXPECT_EQ(tv::ReadWholeFile(std::string(c.folder) + "/sounds.qsc"), text);
    }
}

TEST_F(SoundSaveTest, AScriptThatReportedErrorsIsNotSavedAndStaysAsItWas) {
    const struct {
        const char* folder;
        std::string text;
    } cases[] = {
        // A typo on the second line: what survived would lose the third.
        {"typo", DefineSoundLine("a", "x", "0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE") +
                     "DefineSund(\"b\", \"x\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE);\r\n" +
                     DefineSoundLine("c", "x", "0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE")},
        // A call the native refuses.
        {"args", DefineSoundLine("a", "x", "0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE") + "DefineSound(\"few\");\r\n"},
        // Text the parser gives up on at once: the system is empty.
        {"garbage", "DefineSound(((\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        scriptErrors.clear();
        QTask* system = System(c.folder, c.text);
        EXPECT_FALSE(scriptErrors.empty());
        // An error in the script marks the whole system, even where some of its definitions were
        // made. The mark goes with the refusal to save below.
        EXPECT_NE(reinterpret_cast<SoundSysDef*>(system)->loadFailed, 0);
        std::string console;
        ASSERT_TRUE(DebugConsole_Push(DebugConsole_GetDefaultID()));
        DebugConsole_SetOutputCallback(CaptureConsole, &console);
        DebugConsole_Pop();
        PressSave(system);
        ASSERT_TRUE(DebugConsole_Push(DebugConsole_GetDefaultID()));
        DebugConsole_ClearOutputCallback();
        DebugConsole_Pop();
        // The file keeps the text it was loaded from, mistake included, so that it can be
        // corrected by hand and nothing after the mistake is lost.
        EXPECT_EQ(tv::ReadWholeFile(std::string(c.folder) + "/sounds.qsc"), c.text);
        EXPECT_NE(console.find(std::string("'LOCAL:") + c.folder + "/sounds.qsc' is not saved"), std::string::npos)
            << console;
    }

    // A script without errors still saves; a folder without a script is an empty system, saved empty.
    scriptErrors.clear();
    QTask* clean = System("clean", DefineSoundLine("a", "x", "0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE"));
    EXPECT_EQ(reinterpret_cast<SoundSysDef*>(clean)->loadFailed, 0);
    // The folder is made with no script in it. A missing script is not a failed load, so the save
    // is allowed and creates an empty sounds.qsc.
    std::filesystem::create_directories("none");
    QTask* none = Task_GetFirstChild(SoundSys_Create(level, "LOCAL:none"));
    EXPECT_EQ(reinterpret_cast<SoundSysDef*>(none)->loadFailed, 0);
    EXPECT_TRUE(SoundSysEdit_Save(none));
    EXPECT_EQ(tv::ReadWholeFile("none/sounds.qsc"), "");
}

TEST_F(SoundSaveTest, AFalloffBeginTooSmallForTheWrittenFormRoundTripsUnchanged) {
    // A Falloff Begin that the written form shows as 0 is 0, which means Falloff End x 0.02.
    const struct {
        const char* begin;
        float loaded;
    } cases[] = {
        {"0", 1.0f}, {"0.000000001", 1.0f}, {"-0.000000001", 1.0f}, {"0.00000001", 0.00000001f}, {"0.5", 0.5f},
    };
    int n = 0;
    // Five cases with two systems each make ten, more than may live at once, so each pass deletes
    // its two containers and their systems with them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        const std::string folder = "f" + std::to_string(n++);
        QTask* system =
            System(folder, DefineSoundLine("a", "x", std::string("0, 0, 0, 1, ") + c.begin + ", 50, -1, -1, -1, -1, FALSE"));
        auto* sound = reinterpret_cast<SoundDefSound*>(Task_GetFirstChild(system));
        EXPECT_FLOAT_EQ(sound->falloffBegin, c.loaded);
        PressSave(system);
        QTask* again = System(folder + "copy", tv::ReadWholeFile(folder + "/sounds.qsc"));
        // An exact comparison, without the tolerance of EXPECT_FLOAT_EQ: eight decimals have to be
        // enough to bring these values back unchanged.
        EXPECT_EQ(reinterpret_cast<SoundDefSound*>(Task_GetFirstChild(again))->falloffBegin, sound->falloffBegin);
        // At most 8 systems live at once.
        Task_Delete(system->parent);
        Task_Delete(again->parent);
    }
}
