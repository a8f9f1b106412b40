// Sound objects: conditional sounds (started on the rising edge, once for
// "OneShot"), sound generators driven by the scripts under them (and only
// by those), the environment sound, and ambient areas (the volume's target
// around the box, fading, the pauses before a sound, buildings, the switch
// expression, the noise level that masks the AI's hearing and its list).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "objects/ambientarea.h"
#include "objects/soundgenerator.h"
#include "core/serialize.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"

namespace {

// World units in a metre. Listener points and sound positions are in world units, while an area's
// size is given in metres, so a test point 2 m out is 8192 units away.
constexpr double kSoundObjMetre = 4096.0;
// One step of a fade with the default fade time: 1 / (30 * 2/3 + 1).
constexpr double kSoundObjFadeStep = 1.0 / 21.0;

// The fake listener. Tests set these two before a step, and the areas read them through
// SoundObj_Listener, so no real player has to be moved. As globals they outlive a test, which is
// why SetUp resets both.
Vec3d soundobj_listener{};
int soundobj_insideBuilding = 0;
void SoundObj_Listener(Vec3d* position, int* inside) {
    *position = soundobj_listener;
    *inside = soundobj_insideBuilding;
}

// A task whose Run evaluates a script line (the level script under a generator).
uint16_t soundobj_scriptType = QTASK_TYPE_UNDEFINED;
// The QTask has to stay the first member: the same pointer is used as a QTask and as a
// SoundObjScript through casts, and the type is created with this struct's full size.
struct SoundObjScript {
    QTask task;
    char line[128];
};
// The line is evaluated again on each step for as long as it stands there. A test that wants one
// single call empties it after the step.
void SoundObj_ScriptRun(QTask* task, void*) {
    SoundObjScript* s = reinterpret_cast<SoundObjScript*>(task);
    if (s->line[0] != '\0') Script_EvalRealTextValue(s->line);
}

// Fixture with a sound system of five definitions, a listener that the tests place by hand and an
// integer the scripts can read as soundobj_condition. A test builds an object, changes condition_
// or the listener, runs steps and looks at the object's sound instance.
class SoundObjectTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        std::filesystem::create_directories("soundobjsounds");
        std::FILE* file = std::fopen("soundobjsounds/sounds.qsc", "w");
        ASSERT_NE(file, nullptr);
        // Looped, so that an instance lives until it is stopped.
        for (const char* name : {"amb_a", "amb_b", "gen_hum", "cond_beep", "rain_2"}) {
            // One line of script for each definition. rain_2 has to be among them because a new
            // environment sound names it by default.
            std::fprintf(file, "DefineSound(\"%s\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n", name);
        }
        // Closed before the sound system is created, since the text may still sit in the stream's
        // buffer until then and the definitions would be read from an incomplete file.
        std::fclose(file);
        system_ = SoundSys_Create(nullptr, "LOCAL:soundobjsounds");
        ASSERT_NE(system_, nullptr);
        ASSERT_NE(SoundDef_Find("gen_hum"), nullptr);
        soundobj_listener = Vec3d{0.0, 0.0, 0.0};
        soundobj_insideBuilding = 0;
        AmbientArea_SetListenerSource(SoundObj_Listener);
        // The type number is kept in a global, so the type is created once and the later tests of
        // the same run use it again.
        if (soundobj_scriptType == QTASK_TYPE_UNDEFINED) {
            soundobj_scriptType =
                TaskType_Create(0, int32_t(sizeof(SoundObjScript)), "SoundObjTestScript", QTask_GetTypeID());
            TaskType_SetHandler(soundobj_scriptType, QTASK_EVENT_RUN, SoundObj_ScriptRun);
        }
        // The script variable refers to the member itself, so a test only assigns condition_ and
        // the next evaluation sees it. It also means the symbol must not outlive the fixture, and
        // TearDown removes it.
        Script_RegisterIntVariable("soundobj_condition", &condition_);
    }
    void TearDown() override {
        Script_RemoveSymbol("soundobj_condition");
        AmbientArea_SetListenerSource(nullptr);
        htest::HumanTest::TearDown();
        // The sound system goes last, so the base fixture's teardown still runs with it in place.
        Task_Delete(system_);
    }
    // Replaces the source text only. The old text must be null or come from Mem_Alloc, as it is
    // handed to Mem_Free. Both callers set the text before Apply, so the object takes the
    // expression up with its other parameters.
    static void SetExpression(LevelExpression* e, const char* text) {
        if (e->source != nullptr) Mem_Free(e->source);
        const size_t n = std::strlen(text);
        e->source = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(e->source, text, n + 1);
    }
    // Tells an object that its parameters were edited. Derived state follows only from this event:
    // an area splits its sound list and enters or leaves the noisy list here, and the environment
    // sound looks up its definition.
    static void Apply(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }

    // A conditional sound of "cond_beep" at 1, 2, 3 m following soundobj_condition.
    ConditionalSound* Conditional(bool oneShot) {
        QTask* task = Task_Create(ConditionalSound_Type, level_, nullptr);
        ConditionalSound* c = ConditionalSound_FromTask(task);
        SetExpression(&c->condition, "soundobj_condition");
        std::snprintf(c->soundDef, sizeof(c->soundDef), "cond_beep");
        c->position = Vec3d{kSoundObjMetre, 2 * kSoundObjMetre, 3 * kSoundObjMetre};
        c->isOneShot = oneShot ? 1 : 0;
        Apply(task);
        return c;
    }

    // An area at the origin with size 2 m, falloff 10 m, no pauses, sounds "amb_a amb_b".
    template <typename Set>
    AmbientArea* Area(Set set) {
        // The order matters: first the common values, then the caller's changes, then Apply, so
        // that the derived state is built from the final fields. The falloff and the delays are
        // not set here and keep the type's defaults.
        QTask* task = Task_Create(AmbientArea_Type, level_, nullptr);
        AmbientArea* a = AmbientArea_FromTask(task);
        // Measured from the centre to a face, so 2.0 makes a box 4 m across.
        for (double& s : a->size) s = 2.0;
        std::snprintf(a->soundText, sizeof(a->soundText), "amb_a amb_b");
        set(a);
        Apply(task);
        return a;
    }
    AmbientArea* Area() {
        return Area([](AmbientArea*) {});
    }
    static QTask* Task(AmbientArea* a) { return &a->base.task; }
    // Null while no sound is running, which the tests use as the sign of silence.
    static QTask* AreaInstance(AmbientArea* a) { return QTaskRef_GetTask(a->instance); }

    QTask* system_ = nullptr;
    int32_t condition_ = 0;
};

// --- Conditional sounds -------------------------------------------------------------------

TEST_F(SoundObjectTest, AConditionalSoundStartsOnEachRisingEdgeAndAOneShotOnlyOnTheFirst) {
    struct Case {
        const char* name;
        bool oneShot;
        std::vector<int> condition;  // per tick
        int starts;
        bool playingAtEnd;
    };
    // Each list is one condition value per step. In "true, false, true" the sound starts on step
    // 1, stops on step 3 and starts again on step 5, so 2 starts. 256 is 0x100, whose low byte is
    // 0, so only the final 1 is a rising edge. The one-shot starts on step 1 and plays on when the
    // condition falls, and the second rise adds no start.
    const Case cases[] = {
        {"stays true", false, {1, 1, 1, 1, 1, 1}, 1, true},
        {"true, false, true", false, {1, 1, 0, 0, 1, 1}, 2, true},
        {"falls: stopped", false, {1, 1, 0}, 1, false},
        {"256 is false (low byte)", false, {256, 256, 1}, 1, true},
        {"one-shot true again", true, {1, 0, 0, 1, 1}, 1, true},
        {"one-shot never true", true, {0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        condition_ = 0;
        ConditionalSound* s = Conditional(c.oneShot);
        int starts = 0;
        QTask* last = nullptr;
        for (int value : c.condition) {
            condition_ = value;
            RunStep();
            QTask* now = ConditionalSound_GetInstance(&s->task);
            // A start is an instance that was not there on the step before. Since last is also set
            // to null on silent steps, a restart counts even if the new task lands at the old
            // address.
            if (now != nullptr && now != last) starts++;
            last = now;
        }
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(ConditionalSound_GetInstance(&s->task) != nullptr, c.playingAtEnd) << c.name;
        // Deleted before the next row, so that a single conditional sound reacts to condition_ at
        // a time.
        Task_Delete(&s->task);
    }
}

TEST_F(SoundObjectTest, AConditionalSoundWhoseDefinitionIsMissingTriesAgainOnTheNextRisingEdge) {
    ConditionalSound* s = Conditional(true);
    // Changed after Conditional has already applied the parameters: the name is looked up when the
    // sound is to start, so no second Apply is needed here or below.
    std::snprintf(s->soundDef, sizeof(s->soundDef), "no_such_sound");
    condition_ = 1;
    RunStep();
    EXPECT_EQ(ConditionalSound_GetInstance(&s->task), nullptr);
    EXPECT_EQ(s->isPlayedOnce, 0) << "nothing was started, so a one-shot may still play";
    std::snprintf(s->soundDef, sizeof(s->soundDef), "cond_beep");
    // The condition must be seen false for a step first. Going straight on with 1 would be no
    // rising edge, and nothing would be tried again.
    condition_ = 0;
    RunStep();
    condition_ = 1;
    RunStep();
    EXPECT_NE(ConditionalSound_GetInstance(&s->task), nullptr);
    EXPECT_EQ(s->isPlayedOnce, 1);
}

// --- Sound generators ---------------------------------------------------------------------

TEST_F(SoundObjectTest, AGeneratorPlaysAndStopsForTheScriptsUnderItOnly) {
    QTask* task = Task_Create(SoundGenerator_Type, level_, nullptr);
    SoundGenerator* g = SoundGenerator_FromTask(task);
    // Created as a child of the generator. The play and stop functions act on the generator whose
    // run is in progress, and the script has to run inside it to reach it.
    SoundObjScript* script = reinterpret_cast<SoundObjScript*>(Task_Create(soundobj_scriptType, task, nullptr));
    struct Case {
        const char* line;
        bool playing;
        const char* zSound;
    };
    // The rows build on each other, each starting from what the last one left. Stopping keeps the
    // name in zSound, an empty name stops the sound and clears it, and an unknown name is stored
    // but leaves the generator silent and not playing.
    const Case cases[] = {
        {"SoundGenerator_PlaySound(\"gen_hum\")", true, "gen_hum"},
        {"SoundGenerator_StopSound()", false, "gen_hum"},
        {"SoundGenerator_PlaySound(\"gen_hum\")", true, "gen_hum"},
        {"SoundGenerator_PlaySound(\"\")", false, ""},
        {"SoundGenerator_PlaySound(\"no_such_sound\")", false, "no_such_sound"},
        {"SoundGenerator_PlaySound(\"gen_hum\")", true, "gen_hum"},
    };
    for (const Case& c : cases) {
        std::snprintf(script->line, sizeof(script->line), "%s", c.line);
        RunStep();
        EXPECT_EQ(SoundGenerator_GetInstance(task) != nullptr, c.playing) << c.line;
        EXPECT_EQ(g->isPlaying != 0, c.playing) << c.line;
        EXPECT_STREQ(g->zSound, c.zSound) << c.line;
    }
    script->line[0] = '\0';
    // The last row left gen_hum playing. This very instance must survive all the calls below,
    // which rules out a stop followed by a restart.
    QTask* playing = SoundGenerator_GetInstance(task);
    ASSERT_NE(playing, nullptr);
    // Outside any generator's run, and with a context of another type: nothing.
    Script_EvalRealTextValue("SoundGenerator_StopSound()");
    Script_EvalRealTextValue("SoundGenerator_PlaySound(\"\")");
    EXPECT_EQ(SoundGenerator_GetInstance(task), playing);
    // The level is a task but no sound generator, so both functions have to check the type of
    // their context before they use it as one.
    Script_SetSymbolContext(SOUNDGENERATOR_PLAY_NATIVE, level_);
    Script_SetSymbolContext(SOUNDGENERATOR_STOP_NATIVE, level_);
    Script_EvalRealTextValue("SoundGenerator_StopSound()");
    Script_EvalRealTextValue("SoundGenerator_PlaySound(\"amb_a\")");
    Script_SetSymbolContext(SOUNDGENERATOR_PLAY_NATIVE, nullptr);
    Script_SetSymbolContext(SOUNDGENERATOR_STOP_NATIVE, nullptr);
    EXPECT_EQ(SoundGenerator_GetInstance(task), playing);
    EXPECT_STREQ(g->zSound, "gen_hum");
}

TEST_F(SoundObjectTest, AGeneratorWhoseWorldObjectReturnsResumesItsSound) {
    QTask* task = Task_Create(SoundGenerator_Type, level_, nullptr);
    SoundGenerator* g = SoundGenerator_FromTask(task);
    SoundObjScript* script = reinterpret_cast<SoundObjScript*>(Task_Create(soundobj_scriptType, task, nullptr));
    std::snprintf(script->line, sizeof(script->line), "SoundGenerator_PlaySound(\"gen_hum\")");
    RunStep();
    script->line[0] = '\0';
    ASSERT_NE(SoundGenerator_GetInstance(task), nullptr);
    DynCubeObjRemoveData removed{world_};
    // Removal deletes the instance but leaves isPlaying at 1. That flag is the memory from which
    // the register event starts a new instance.
    Task_SendEvent(task, DynCubeObjRemove_Event, &removed);
    EXPECT_EQ(SoundGenerator_GetInstance(task), nullptr);
    EXPECT_EQ(g->isPlaying, 1) << "it is to play again when it returns";
    DynCubeObjRegisterData registered{0, world_, 0};
    Task_SendEvent(task, DynCubeObjRegister_Event, &registered);
    QTask* again = SoundGenerator_GetInstance(task);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->parent, task);
    // A stopped generator stays silent when it returns.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    // The same pair of events brought the sound back above. That it stays silent this time shows
    // that the parameter update before it ended the playing state and not just the instance.
    Task_SendEvent(task, DynCubeObjRemove_Event, &removed);
    Task_SendEvent(task, DynCubeObjRegister_Event, &registered);
    EXPECT_EQ(SoundGenerator_GetInstance(task), nullptr);
}

TEST_F(SoundObjectTest, ASavedStateTakenWhileTheSoundWasGoneReloadsSilentAndTheVariablesFollow) {
    QTask* task = Task_Create(SoundGenerator_Type, level_, nullptr);
    SoundGenerator* g = SoundGenerator_FromTask(task);
    // The id comes before the registration event, because the variables are named after it: id 5
    // gives SoundGenerator_5.isPlaying.
    LevelQTaskID_Define(task, 5);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    SoundObjScript* script = reinterpret_cast<SoundObjScript*>(Task_Create(soundobj_scriptType, task, nullptr));
    std::snprintf(script->line, sizeof(script->line), "SoundGenerator_PlaySound(\"gen_hum\")");
    RunStep();
    // Emptied because more steps are run further down, and each would call PlaySound again.
    script->line[0] = '\0';
    EXPECT_EQ(Script_EvalRealTextValue("SoundGenerator_5.isPlaying"), 1.0);
    ASSERT_EQ(Serialize_Serialize("soundgen_playing.qsc", level_), 1);
    DynCubeObjRemoveData removed{world_};
    Task_SendEvent(task, DynCubeObjRemove_Event, &removed);
    // Two states are saved, one with the sound alive and one with it removed. In the second the
    // field in memory is still 1, yet the saved value is 0, because no instance existed at the
    // time.
    ASSERT_EQ(Serialize_Serialize("soundgen_gone.qsc", level_), 1);
    EXPECT_EQ(g->isPlaying, 1) << "saving leaves the field as it was";
    Serialize_DeSerialize("soundgen_gone.qsc", level_);
    EXPECT_EQ(g->isPlaying, 0);
    EXPECT_EQ(SoundGenerator_GetInstance(task), nullptr);
    // Loading the other state must start the sound itself, as the script line is empty and no step
    // is run in between.
    Serialize_DeSerialize("soundgen_playing.qsc", level_);
    EXPECT_EQ(g->isPlaying, 1);
    EXPECT_STREQ(g->zSound, "gen_hum");
    EXPECT_NE(SoundGenerator_GetInstance(task), nullptr);
    // A conditional sound's variables.
    ConditionalSound* c = Conditional(false);
    LevelQTaskID_Define(&c->task, 6);
    Task_SendEvent(&c->task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    condition_ = 1;
    RunStep();
    RunStep();
    // Three flags packed into one decimal number, so one comparison covers them all: 111 means
    // each is 1, while 101 would mean that isLastRun alone is 0.
    EXPECT_EQ(Script_EvalRealTextValue("ConditionalSound_6.isRun * 100 + ConditionalSound_6.isLastRun * 10 + "
                                       "ConditionalSound_6.isPlaying"),
              111.0);
    EXPECT_EQ(Script_EvalRealTextValue("ConditionalSound_6.nPlayTick"), -1.0);
}

// --- Environment sound --------------------------------------------------------------------

TEST_F(SoundObjectTest, TheEnvironmentSoundPlaysItsDefinitionAndAMissingOneLeavesItSilent) {
    // Creation alone starts this sound, with no Apply, from the default name.
    QTask* task = Task_Create(EnvironmentSound_Type, level_, nullptr);
    EnvironmentSound* e = EnvironmentSound_FromTask(task);
    EXPECT_STREQ(e->sound, "rain_2");
    QTask* first = QTaskRef_GetTask(e->instance);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent, task);
    std::snprintf(e->sound, sizeof(e->sound), "no_such_sound");
    Apply(task);
    EXPECT_EQ(QTaskRef_GetTask(e->instance), nullptr);
    EXPECT_EQ(Task_GetFirstChild(task), nullptr) << "the old instance is deleted";
}

// --- Ambient areas ------------------------------------------------------------------------

TEST_F(SoundObjectTest, TheAreaTargetsFullVolumeInTheBoxFallingToNothingAtTheMarginsEdge) {
    struct Case {
        const char* name;
        Vec3d at;        // metres
        bool turned;     // the box turned a quarter about z: its x axis along world y
        double target;
        float noise;     // with "Noise level" 0.5
    };
    // Worked from the distance to the box over the 10 m falloff. At (5, -6) the point is 3 m and 4
    // m outside the 2 m faces, so 5 m away, and 1 - 5/10 = 0.5. Across the turned box 10 m is 8 m
    // outside, which leaves 0.2. The noise does not fall off: it is the full 0.5 throughout the
    // margin and 0 from the outer edge on.
    const Case cases[] = {
        {"centre", {0.0, 0.0, 0.0}, false, 1.0, 0.5f},
        {"on the box's face", {2.0, 0.0, 0.0}, false, 1.0, 0.5f},
        {"half-way through the margin", {7.0, 0.0, 0.0}, false, 0.5, 0.5f},
        {"diagonal in the margin", {5.0, -6.0, 0.0}, false, 0.5, 0.5f},
        {"the outer edge", {12.0, 0.0, 0.0}, false, 0.0, 0.0f},
        {"beyond", {13.0, 0.0, 0.0}, false, 0.0, 0.0f},
        {"turned: along its long axis", {0.0, 10.0, 0.0}, true, 1.0, 0.5f},
        {"turned: across it", {10.0, 0.0, 0.0}, true, 0.2, 0.5f},
    };
    for (const Case& c : cases) {
        AmbientArea* a = Area([&](AmbientArea* area) {
            area->noiseLevel = 0.5f;
            if (c.turned) {
                // Only the x size grows, so the box has a long axis. If the orientation were
                // ignored, the two turned rows would swap their results, 0.2 and 1.0.
                area->size[0] = 10.0;
                const float turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
                std::memcpy(area->orientation.m, turned, sizeof(turned));
            }
        });
        soundobj_listener = Vec3d{c.at.x * kSoundObjMetre, c.at.y * kSoundObjMetre, c.at.z * kSoundObjMetre};
        // One step is enough because the target is set at once. The volume only creeps towards it,
        // so the test compares the target.
        RunStep();
        EXPECT_NEAR(a->target, c.target, 1e-9) << c.name;
        EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevel(&soundobj_listener), c.noise) << c.name;
        Task_Delete(Task(a));
    }
}

TEST_F(SoundObjectTest, TheFirstSoundWaitsTheDrawnPause) {
    struct Case {
        double minDelay;
        int firstTick;  // the tick inside on which the first sound starts
    };
    // No pause: the first tick; "Min delay" 1 s: 30 ticks of pause first.
    const Case cases[] = {{0.0, 1}, {1.0, 31}, {0.5, 16}};
    for (const Case& c : cases) {
        AmbientArea* a = Area([&](AmbientArea* area) { area->minDelay = c.minDelay; });
        int first = 0;
        // The limit of 40 lies past the latest expected start, step 31. If nothing starts, first
        // stays 0 and the comparison fails instead of the loop running on.
        for (int tick = 1; tick <= 40 && first == 0; tick++) {
            RunStep();
            if (AreaInstance(a) != nullptr) first = tick;
        }
        EXPECT_EQ(first, c.firstTick) << c.minDelay;
        QTask* sound = AreaInstance(a);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->parent, Task(a));
        Task_Delete(Task(a));
    }
}

TEST_F(SoundObjectTest, TheAreaFadesInAndFadesOutInsideABuildingWhenOnlyOutsideIsAllowed) {
    AmbientArea* a = Area([](AmbientArea* area) { area->insideBuildings = 0; });
    RunStep();
    EXPECT_NEAR(a->volume, kSoundObjFadeStep, 1e-9);
    // With the first step this makes 26, more than the 21 a full fade takes, so the volume must
    // also stop at exactly 1.
    for (int i = 0; i < 25; i++) RunStep();
    EXPECT_DOUBLE_EQ(a->volume, 1.0);
    ASSERT_NE(AreaInstance(a), nullptr);
    soundobj_insideBuilding = 1;
    RunStep();
    EXPECT_NEAR(a->volume, 1.0 - kSoundObjFadeStep, 1e-9);
    EXPECT_NE(AreaInstance(a), nullptr) << "still fading";
    // Together with the step above, 20 of the 21 fade steps are done, and 1/21 of the volume is
    // left. The next step reaches 0, and only then is the instance deleted.
    for (int i = 0; i < 19; i++) RunStep();
    EXPECT_GT(a->volume, 0.0);
    RunStep();
    EXPECT_EQ(a->volume, 0.0) << "faded out over the fade time";
    EXPECT_EQ(AreaInstance(a), nullptr);
    EXPECT_EQ(Task_GetFirstChild(Task(a)), nullptr);
    // Out of the building it plays again.
    soundobj_insideBuilding = 0;
    // One step is enough to hear it again, since this area has no pause between sounds.
    RunStep();
    EXPECT_NE(AreaInstance(a), nullptr);
}

TEST_F(SoundObjectTest, AnAreaSwitchedOffOrWhoseSoundEndedWaitsAgain) {
    AmbientArea* off = Area([](AmbientArea* area) { SetExpression(&area->onExpression, "soundobj_condition"); });
    condition_ = 0;
    for (int i = 0; i < 3; i++) RunStep();
    EXPECT_EQ(off->target, 0.0);
    EXPECT_EQ(AreaInstance(off), nullptr);
    condition_ = 1;
    RunStep();
    EXPECT_EQ(off->target, 1.0);
    QTask* sound = AreaInstance(off);
    ASSERT_NE(sound, nullptr);
    // The sound ends: a new pause of 1 s (the delay now set) before the next.
    off->minDelay = 1.0;
    // The definitions are looped and never end by themselves, so deleting the instance stands for
    // the end of the sound.
    Task_Delete(sound);
    RunStep();
    EXPECT_EQ(off->instance, nullptr);
    // 1 s is 30 steps, and the step that notices the ended sound already counts as the first of
    // them, which leaves 29.
    EXPECT_EQ(off->countdown, 29);
}

TEST_F(SoundObjectTest, TheSoundListIsSplitAtBlanksCommasAndSemicolonsIntoEightNamesAtMost) {
    struct Case {
        const char* text;
        int count;
        const char* last;
    };
    // The table keeps only a pointer to this text, so the string has to live as long as the cases
    // do.
    const std::string longName(40, 'n');
    // A run of separators yields no empty names, and repeated names are kept: the second row gives
    // amb_a, amb_b, amb_a. Of ten names the ninth and tenth are dropped, and a name that is too
    // long is cut, not left out.
    const Case cases[] = {
        {"amb_a", 1, "amb_a"},
        {" amb_a,,amb_b ; amb_a;", 3, "amb_a"},
        {"a b c d e f g h i j", 8, "h"},
        {"", 0, ""},
        {longName.c_str(), 1, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
    };
    for (const Case& c : cases) {
        AmbientArea* a = Area(
            [&](AmbientArea* area) { std::snprintf(area->soundText, sizeof(area->soundText), "%s", c.text); });
        EXPECT_EQ(a->nameCount, c.count) << c.text;
        if (c.count > 0) {
            EXPECT_STREQ(a->names[c.count - 1], c.last) << c.text;
        }
        RunStep();  // an empty list never plays
        if (c.count == 0) {
            EXPECT_EQ(AreaInstance(a), nullptr);
        }
        Task_Delete(Task(a));
    }
}

TEST_F(SoundObjectTest, TheNoiseLevelMasksAtMostOneAndZeroLeavesTheList) {
    AmbientArea* loud = Area([](AmbientArea* area) { area->noiseLevel = 1.5f; });
    AmbientArea* quiet = Area([](AmbientArea* area) { area->noiseLevel = 0.25f; });
    const Vec3d centre{0.0, 0.0, 0.0};
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevel(&centre), 1.0f);
    ASSERT_NE(AmbientArea_GetNoisyList(), nullptr);
    // Later counts are compared with this one, so the checks are about what each change adds or
    // removes.
    const int listed = AmbientArea_GetNoisyList()->count;
    loud->noiseLevel = 0.0f;
    // Writing the field does not touch the list. The area leaves it when the parameters are
    // applied with a level of 0.
    Apply(Task(loud));
    EXPECT_EQ(AmbientArea_GetNoisyList()->count, listed - 1);
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevel(&centre), 0.25f);
    Apply(Task(quiet));  // applied again: listed once
    EXPECT_EQ(AmbientArea_GetNoisyList()->count, listed - 1);
    // Deletion has to take the area off the list as well, or the noise query below would still go
    // through a deleted task.
    Task_Delete(Task(quiet));
    EXPECT_EQ(AmbientArea_GetNoisyList()->count, listed - 2);
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevel(&centre), 0.0f);
}

TEST_F(SoundObjectTest, TheTwoHundredAndFirstNoisyAreaIsAFatalError) {
    std::vector<AmbientArea*> areas;
    for (int i = 0; i < AMBIENTAREA_MAX_NOISY; i++) {
        areas.push_back(Area([](AmbientArea* area) { area->noiseLevel = 0.5f; }));
    }
    EXPECT_EQ(AmbientArea_GetNoisyList()->count, AMBIENTAREA_MAX_NOISY);
    // Built by hand because the Area helper calls Apply itself, and the fatal error has to be
    // raised inside EXPECT_FATAL.
    QTask* task = Task_Create(AmbientArea_Type, level_, nullptr);
    AmbientArea_FromTask(task)->noiseLevel = 0.5f;
    EXPECT_FATAL(Apply(task), "QTaskList is full");
    Task_Delete(task);
    // The list is shared by all areas, so it is emptied again here. The final count of 0 also
    // shows that the refused area left no entry behind.
    for (AmbientArea* a : areas) Task_Delete(Task(a));
    EXPECT_EQ(AmbientArea_GetNoisyList()->count, 0);
}

}  // namespace
