// Generators and radios: the backup timer that brings the power back for
// good, the expression followed without it, the shutdown sound once, the
// radio's random programme with its pauses (also after a sound that cannot
// be made) and its silence once shot out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "temp_dir.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "objects/generator.h"
#include "objects/radio.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"

namespace {

// The value the objects' expressions read.
int32_t powertest_value = 0;

// Builds generators and radios under the test level, steps the world with RunStep and reads the
// objects' fields or their script symbols. Both kinds read powertest_value through their
// expressions, so one variable switches every object of a test that uses it. Parameters are
// written straight into the fields and take effect with the update event sent afterwards. Tests
// that need real sounds call MakeSounds before creating their objects.
class GeneratorRadioTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The variable outlives a single test, and some tests leave it at 1.
        powertest_value = 0;
        ScriptSymbol* existing = nullptr;
        // Looked up first so that a second test in the same process does not register the name
        // again. The registered address stays valid between tests because the variable has
        // namespace scope.
        if (!Script_FindSymbol("powertest_value", &existing)) Script_RegisterIntVariable("powertest_value", &powertest_value);
    }
    void TearDown() override {
        // The sound system is a task under level_, so it goes before the base fixture takes its
        // own things down.
        if (system_ != nullptr) Task_Delete(system_);
        // Only ids listed in ids_ are cleared here, so a test that defines an id must also push
        // it, or the id stays defined for the next test.
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        htest::HumanTest::TearDown();
    }
    // The old text is freed and the field gets a copy of its own, so the caller may pass a literal
    // and nothing is leaked.
    static void SetText(char** field, const char* text) {
        if (*field != nullptr) Mem_Free(*field);
        *field = ObjectFile_CopyText(text);
    }
    // The sound definitions the objects play (a folder of the test's own).
    void MakeSounds() {
        std::filesystem::create_directories("powersounds");
        std::FILE* file = std::fopen("powersounds/sounds.qsc", "w");
        ASSERT_NE(file, nullptr);
        // The run sound loops; the others end when their (empty) sample has played.
        for (const char* name : {"gen_run", "gen_off", "radio_music", "radio_off"}) {
            // The definitions differ only in their name and in the last argument, which is TRUE
            // for gen_run alone.
            std::fprintf(file, "DefineSound(\"%s\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, %s);\r\n", name,
                         std::string(name) == "gen_run" ? "TRUE" : "FALSE");
        }
        std::fclose(file);
        system_ = SoundSys_Create(level_, "LOCAL:powersounds");
        ASSERT_NE(system_, nullptr);
        // Finding one of the names shows that the written file was really read, so a later missing
        // sound is not the fault of the setup.
        ASSERT_NE(SoundDef_Find("gen_off"), nullptr);
    }
    // A generator whose expression is `expression` (NULL: none), applied.
    Generator* MakeGenerator(const char* expression, bool backup = true, float seconds = 10.0f, int id = -1) {
        QTask* task = Task_Create(Generator_Type, level_, nullptr);
        Generator* g = Generator_FromTask(task);
        if (expression != nullptr) SetText(&g->onExpression.source, expression);
        g->useBackupTimer = backup ? 1 : 0;
        g->backupSeconds = seconds;
        g->explode.fireballs = 0;   // shot out without a blast
        std::snprintf(g->runSoundName, sizeof(g->runSoundName), "gen_run");
        std::snprintf(g->shutdownSound, sizeof(g->shutdownSound), "gen_off");
        // Sent after the fields are filled in: the event applies them, so a value written later
        // needs another one.
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        // The id is defined before the symbols are registered, because their names carry it, as in
        // Generator_81.nBackupTimer. Without an id the generator can only be read through its
        // fields.
        if (id >= 0) {
            LevelQTaskID_Define(task, id);
            ids_.push_back(id);
            Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        }
        return g;
    }
    // All RADIO_SOUNDS entries are read, so the array must be full and hold no null. A null
    // expression leaves the field as it was created.
    Radio* MakeRadio(const char* const sounds[RADIO_SOUNDS], const char* expression = "powertest_value") {
        QTask* task = Task_Create(Radio_Type, level_, nullptr);
        Radio* r = Radio_FromTask(task);
        for (int i = 0; i < RADIO_SOUNDS; i++) std::snprintf(r->sounds[i], sizeof(r->sounds[i]), "%s", sounds[i]);
        std::snprintf(r->shutdownSound, sizeof(r->shutdownSound), "radio_off");
        if (expression != nullptr) SetText(&r->onExpression.source, expression);
        r->explode.fireballs = 0;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return r;
    }
    template <typename T>
    static QTask* TaskOf(T* object) {
        // Generator and Radio both embed the exploding object as `explode`, so the same path leads
        // to the task of either.
        return &object->explode.object.rigid.model.base.obj.task;
    }
    // The sound instances under an object.
    template <typename T>
    static int Sounds(T* object) {
        int n = 0;
        // Every direct child is counted, whatever its type. The number equals the sounds only
        // while nothing else hangs under the object, which is one reason for creating the objects
        // with no fireballs.
        for (QTask* c = Task_GetFirstChild(TaskOf(object)); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }

    QTask* system_ = nullptr;
    std::vector<int> ids_;
};

}  // namespace

// At 30 steps a second 10 s are 300 steps. The first step starts the countdown and already takes
// one off, so it reads 299 after step 1 and 0 after step 300, and the power comes on in step 301.
TEST_F(GeneratorRadioTest, WithoutAnExpressionTheDefaultBackupBringsThePowerAfter300StepsForGood) {
    // The defaults as created: the backup timer on, 10 s.
    QTask* task = Task_Create(Generator_Type, level_, nullptr);
    // MakeGenerator is not used here, since it writes both backup fields and would hide the
    // defaults.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    LevelQTaskID_Define(task, 70);
    ids_.push_back(70);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    Generator* g = Generator_FromTask(task);
    EXPECT_EQ(Script_EvalIntText("Generator_70.nBackupTimer"), GENERATOR_NO_BACKUP);
    for (int i = 1; i <= 300; i++) {
        RunStep();
        ASSERT_EQ(g->isOn, 0) << "step " << i;
    }
    EXPECT_EQ(Script_EvalIntText("Generator_70.nBackupTimer"), 0);
    for (int i = 301; i <= 400; i++) {
        RunStep();
        ASSERT_EQ(g->isOn, 1) << "step " << i;
    }
    EXPECT_EQ(Script_EvalIntText("Generator_70.isOn"), 1);
    // An expression saying off, or the generator shot out, cannot stop it any more.
    Generator* cut = MakeGenerator("powertest_value", true, 1.0f);
    // One second is 30 steps of countdown, and the 31st switches the power on. powertest_value is
    // 0 throughout, so the expression has no part in it.
    for (int i = 0; i < 31; i++) RunStep();
    EXPECT_EQ(cut->isOn, 1) << "back after 1 s";
    ExplodeObject_SetDestroyed(TaskOf(cut));
    RunStep();
    EXPECT_EQ(cut->isOn, 1) << "the finished countdown switches even a wreck on";
}

TEST_F(GeneratorRadioTest, WithoutTheBackupTimerTheGeneratorFollowsItsExpression) {
    Generator* g = MakeGenerator("powertest_value", false);
    // isOn keeps the low byte of the expression's value: 7 stays 7, while 256 becomes 0 and counts
    // as off.
    const int32_t values[] = {0, 1, 1, 0, 7, 256, 1};
    for (int32_t v : values) {
        powertest_value = v;
        RunStep();
        EXPECT_EQ(g->isOn, uint8_t(v)) << v;
    }
    EXPECT_EQ(g->nBackupTimer, GENERATOR_NO_BACKUP) << "no countdown without the timer";
    // powertest_value is still 1 from the last round, so only the destruction can switch the
    // generator off.
    ExplodeObject_SetDestroyed(TaskOf(g));
    RunStep();
    EXPECT_EQ(g->isOn, 0) << "shot out";
    // No expression: it keeps its state.
    Generator* idle = MakeGenerator(nullptr, false);
    // 400 steps are well past the 301 after which a 10 s backup timer would have switched it on.
    for (int i = 0; i < 400; i++) RunStep();
    EXPECT_EQ(idle->isOn, 0);
}

TEST_F(GeneratorRadioTest, AGeneratorGoingOffPlaysItsShutdownSoundOnceAndABackupOfZeroIsOnAtOnce) {
    MakeSounds();
    Generator* g = MakeGenerator("powertest_value", false);
    powertest_value = 1;
    RunStep();
    ASSERT_NE(QTaskRef_GetTask(g->runSound), nullptr) << "the run sound loops while on";
    EXPECT_EQ(Sounds(g), 1);
    powertest_value = 0;
    RunStep();
    EXPECT_EQ(g->runSound, nullptr);
    // One child means two things: the run sound is already gone in this step and the shutdown
    // sound has been started.
    ASSERT_EQ(Sounds(g), 1) << "the shutdown sound alone";
    const QTask* shutdown = Task_GetFirstChild(TaskOf(g));
    for (int i = 0; i < 5; i++) {
        RunStep();
        // The sound may end on its own during these steps, so none is allowed as well as one. The
        // saved pointer is only compared and never followed, because its task may be gone by then.
        EXPECT_LE(Sounds(g), 1) << "no second shutdown sound, step " << i;
        if (Sounds(g) == 1) {
            EXPECT_EQ(Task_GetFirstChild(TaskOf(g)), shutdown) << "step " << i;
        }
    }
    // Backup 0: the step it goes off it is on again, silently.
    Generator* quick = MakeGenerator("powertest_value", true, 0.0f);
    powertest_value = 1;
    // This step turns the generator on through its expression, so that the next one has something
    // to switch off.
    RunStep();
    powertest_value = 0;
    RunStep();
    EXPECT_EQ(quick->isOn, 1);
    EXPECT_NE(QTaskRef_GetTask(quick->runSound), nullptr) << "the run sound never stopped";
    // A shutdown sound would have been a second child.
    EXPECT_EQ(Sounds(quick), 1);
}

TEST_F(GeneratorRadioTest, ARadioPausesBetween150And299StepsAlsoAfterASoundThatCannotBeMade) {
    const char* unknown[RADIO_SOUNDS] = {"no_such_1", "no_such_2", "no_such_3", "no_such_4"};
    // Enough radios for the pauses to reach both ends of their range.
    constexpr int kRadios = 64;
    std::vector<Radio*> radios;
    for (int k = 0; k < kRadios; k++) radios.push_back(MakeRadio(unknown));
    // The control: the same unknown sounds, but no expression to switch it on.
    Radio* silent = MakeRadio(unknown, nullptr);
    powertest_value = 1;
    // For each radio the step of its last draw and the pause it drew.
    std::vector<int> lastDraw(kRadios, -1);
    std::vector<int32_t> lastPause(kRadios, 0), drawn(kRadios, 0);
    int draws = 0;
    // Both start outside the range of 150 to 299, so the first draw replaces them.
    int32_t shortest = 1000, longest = 0;
    for (int i = 0; i < 3000; i++) {
        RunStep();
        for (int k = 0; k < kRadios; k++) {
            const int32_t pause = radios[k]->pause;
            // Between draws the pause only falls, so a value above the last one seen marks a new
            // draw. Nothing is missed, as a draw comes when the pause has run down and is at least
            // 150.
            if (pause <= lastPause[k]) {
                lastPause[k] = pause;
                continue;
            }
            if (lastDraw[k] < 0) {
                EXPECT_EQ(i, 0) << "an empty pause plays at once";
            } else {
                // A pause of 150 drawn in step 0 has run out after step 150, and the next try
                // comes in step 151, hence the extra one.
                ASSERT_EQ(i - lastDraw[k], drawn[k] + 1) << "the next try comes after the pause, radio " << k;
            }
            ASSERT_GE(pause, 150) << "radio " << k;
            ASSERT_LE(pause, 299) << "radio " << k;
            shortest = std::min(shortest, pause);
            longest = std::max(longest, pause);
            drawn[k] = pause;
            lastDraw[k] = i;
            lastPause[k] = pause;
            draws++;
        }
    }
    // Draws are at most 300 steps apart, so each radio makes at least 10 in 3000 steps and 64
    // radios make at least 640, spread over 150 possible pauses.
    EXPECT_GT(draws, 600);
    EXPECT_EQ(shortest, 150) << "the shortest pause is 5 s";
    EXPECT_EQ(longest, 299) << "the longest just under 10 s";
    EXPECT_EQ(silent->pause, 0) << "a radio without an expression never plays";
    EXPECT_EQ(silent->isOn, 0);
}

TEST_F(GeneratorRadioTest, ARadioShotOutWhileOnPlaysItsShutdownSoundThatStepAndFallsSilent) {
    MakeSounds();
    const char* music[RADIO_SOUNDS] = {"radio_music", "radio_music", "radio_music", "radio_music"};
    Radio* r = MakeRadio(music);
    powertest_value = 1;
    RunStep();
    ASSERT_NE(QTaskRef_GetTask(r->sound), nullptr) << "on, it plays";
    const QTask* playing = QTaskRef_GetTask(r->sound);
    SetText(&r->explode.expression.source, "1");
    // The new explosion expression counts only once the parameters are applied again.
    Task_SendEvent(TaskOf(r), Param_GetUpdateInternalDataEvent(), nullptr);
    r->isOn = 1;   // applying the parameters again switched it off; it is on when the shot comes
    RunStep();
    EXPECT_EQ(r->explode.isExploded, 1);
    // powertest_value is still 1, so it is the explosion that switches the radio off.
    EXPECT_EQ(r->isOn, 0);
    EXPECT_EQ(r->sound, nullptr) << "the programme stops";
    ASSERT_EQ(Sounds(r), 1) << "the shutdown sound, that step";
    EXPECT_NE(Task_GetFirstChild(TaskOf(r)), playing);
    const QTask* shutdown = Task_GetFirstChild(TaskOf(r));
    // The longest pause is 299 steps, so a programme still running would have tried another sound
    // within 400.
    for (int i = 0; i < 400; i++) {
        RunStep();
        ASSERT_EQ(r->sound, nullptr) << "silent, step " << i;
        ASSERT_LE(Sounds(r), 1) << "step " << i;
        if (Sounds(r) == 1) {
            ASSERT_EQ(Task_GetFirstChild(TaskOf(r)), shutdown) << "step " << i;
        }
    }
}

// The radio's declaration names only sounds 0 and 3. Their values must land in sounds[0] and
// sounds[3] with sounds[1] left empty, which shows that fields are matched by declared name and
// not by position.
TEST_F(GeneratorRadioTest, ParametersComeFromTheObjectFileAfterTheExplodingObjects) {
    tv::WriteWholeFile("power.qsc",
                       "Task_DeclareParameters(\"Generator\", \"Run sound\", \"String16\", \"Shutdown sound\", "
                       "\"String16\", \"On expression\", \"VarString\", \"Use backup timer\", \"bool8\", "
                       "\"Seconds until power backup\", \"Real32\");\n"
                       "Task_DeclareParameters(\"Radio\", \"Radio sound 0\", \"String16\", \"Radio sound 3\", "
                       "\"String16\", \"Shutdown sound\", \"String16\", \"On expression\", \"VarString\");\n"
                       "Task_New(80, \"Generator\", \"Power\", \"hum\", \"wind_down\", \"powertest_value\", 0, 2.5);\n"
                       "Task_New(82, \"Radio\", \"Set\", \"news\", \"song\", \"click\", \"Generator_80.isOn\");\n");
    Task_LoadObjectFile("power.qsc", level_, 0);
    for (int id : {80, 82}) ids_.push_back(id);
    Generator* g = Generator_FromTask(LevelQTaskID_GetTask(80));
    Generator* spare = MakeGenerator(nullptr, true, 10.0f, 81);
    Radio* r = Radio_FromTask(LevelQTaskID_GetTask(82));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(spare, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(g->runSoundName, "hum");
    EXPECT_STREQ(g->shutdownSound, "wind_down");
    EXPECT_EQ(g->useBackupTimer, 0);
    EXPECT_FLOAT_EQ(g->backupSeconds, 2.5f);
    // No step has run yet, so the countdown has not started.
    EXPECT_EQ(spare->nBackupTimer, GENERATOR_NO_BACKUP);
    EXPECT_STREQ(r->sounds[0], "news");
    EXPECT_STREQ(r->sounds[1], "");
    EXPECT_STREQ(r->sounds[3], "song");
    EXPECT_STREQ(r->shutdownSound, "click");
    powertest_value = 1;
    RunStep();
    // The radio reads the generator's isOn, so a second step lets the value reach it whichever of
    // the two runs first.
    RunStep();
    EXPECT_EQ(Script_EvalIntText("Generator_80.isOn"), 1);
    EXPECT_EQ(Script_EvalIntText("Radio_82.isOn"), 1) << "the radio runs on the generator";
    // 10 s are 300 steps, less the two just run.
    EXPECT_EQ(Script_EvalIntText("Generator_81.nBackupTimer"), 298);
    ParamList* base = ExplodeObject_GetParameterList();
    for (uint16_t type : {Generator_Type, Radio_Type}) {
        ParamList* list = ParamList_GetForType(type);
        ASSERT_NE(list, nullptr);
        // Each type's list must begin with the exploding object's parameters in the same order.
        // The type's own follow, which puts Radio sound 2 at base->count + 2.
        for (int i = 0; i < base->count; i++) EXPECT_STREQ(list->entries[i].name, base->entries[i].name);
    }
    EXPECT_STREQ(ParamList_GetForType(Radio_Type)->entries[base->count + 2].name, "Radio sound 2");
}
