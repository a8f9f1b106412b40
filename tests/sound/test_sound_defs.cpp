// Sound definitions at work: the four natives, plain sounds following their
// owners' channels, trigger-once and envelope-driven sounds, groups, the
// microphone and level sound objects.
#include <cmath>

#include "render/display.h"
#include "render/screen.h"
#include "sounddef_test.h"
#include "world/animsound.h"
#include "world/animtrigger.h"
#include "world/qobj.h"
#include "world/viewportqtask.h"

namespace {

// Sound definitions are taken here from script text to the playing sound. A test usually registers
// tones, runs a script through System, makes an instance by name under an owner task, then runs
// Step and reads the instance's fields, its handle or the node NodeOf finds for that handle.
// Owners pass values in through channels, which instances read at creation and again as they run,
// so a value has to be set before the call meant to see it. Samples and scripts come first for the
// same reason. The casts below give typed access to tasks, and the caller must already know the
// kind of sound it holds.
SoundDefSound* AsSound(QTask* task) { return reinterpret_cast<SoundDefSound*>(task); }
SoundDefTriggerOnce* AsTrigger(QTask* task) { return reinterpret_cast<SoundDefTriggerOnce*>(task); }
SoundDefGraph* AsGraph(QTask* task) { return reinterpret_cast<SoundDefGraph*>(task); }

// The eleven arguments after name and sample, completing the 13 of DefineSound: three zeros,
// volume 0.8, falloff from 0 to 50, volume from channel 0, the other channels unused at -1, and
// looped. Tests that use it get a volume of channel 0 times 0.8.
const char kLoopedHigh[] = "0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE";

}  // namespace

// The order of the two System calls is what is tested: both define "a", and the lookup must give
// the one from the system created first.
TEST_F(SoundDefTest, DefineSoundStoresItsArgumentsAndTheEarlierSystemWins) {
    AddTone("menu_high", 16, 1);
    QTask* common = System("common/sounds", DefineSoundLine("a", "menu_high", kLoopedHigh));
    // Nearly every argument differs from the first definition, so a lookup that found this one
    // would also show in the field checks below, for example volume 0.5 instead of 0.8.
    System("mission/sounds", DefineSoundLine("a", "other", "1, 2, 3, 0.5, 2, 20, -1, -1, -1, 1.5, FALSE"));
    QTask* a = SoundDef_Find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent, common) << "the common sounds hide the mission's";
    EXPECT_EQ(a->type, SoundDefSoundEdit_Type) << "definitions are the editor variant";
    SoundDefSound* sound = AsSound(a);
    EXPECT_FLOAT_EQ(sound->falloffBegin, 1.0f) << "Falloff Begin 0 is Falloff End x 0.02";
    EXPECT_FLOAT_EQ(sound->falloffEnd, 50.0f);
    EXPECT_FLOAT_EQ(sound->volumeA, 0.8f);
    EXPECT_EQ(sound->volumeChannel, 0);
    EXPECT_EQ(sound->pitchChannel, -1);
    EXPECT_EQ(sound->looped, 1);
    EXPECT_EQ(sound->isDefinition, 1);
    EXPECT_STREQ(SoundDefSound_GetSampleName(a), "menu_high");
    EXPECT_EQ(SoundSys_GetInstanceList()->count, 0) << "definitions are not instances";

    // With sound off, creation gives null even for a known definition, so callers must expect it.
    // Sound has to be on again before the next creation, which needs a real instance.
    Sound_SetSoundOff(1);
    EXPECT_EQ(SoundDef_CreateInstance("a", &owner->header), nullptr);
    Sound_SetSoundOff(0);
    QTask* instance = SoundDef_CreateInstance("a", &owner->header);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(AsSound(instance)->isDefinition, 0);
    EXPECT_EQ(SoundSys_GetInstanceList()->count, 1);
    // Deleting the task is enough to take it off the instance list; no separate removal is needed.
    Task_Delete(instance);
    EXPECT_EQ(SoundSys_GetInstanceList()->count, 0);
}

TEST_F(SoundDefTest, BadNativeCallsAreScriptErrorsAndLongNamesAreCut) {
    // Run from source, where the lines are known (a compiled script names its file only).
    App_SetCompileScripts(0);
    // Each expected text holds the argument count found and the count required. The first two also
    // hold the folder name, so their position in the table has to match the folder number counted
    // up in the loop.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"DefineSound(\"bad\", \"x\", 0);", "DefineSound(): 3 arguments instead of 13 in line 2 of file 'LOCAL:f0/"},
        {"DefineTriggerOnce(\"bad\");", "DefineTriggerOnce(): 1 arguments instead of 15 in line 2 of file 'LOCAL:f1/"},
        {"DefineGraph(\"bad\", \"x\");", "DefineGraph(): 2 arguments instead of 34 in line 2"},
        {"DefineGroup();", "DefineGroup(): 0 arguments instead of 1"},
    };
    // A new folder for each case keeps its script and its system apart from the earlier ones, and
    // puts the case's number into the reported path.
    int folder = 0;
    for (const auto& c : cases) {
        scriptErrors.clear();
        QTask* system =
            System("f" + std::to_string(folder++), DefineSoundLine("ok", "x", kLoopedHigh) + c.call + "\r\n");
        ASSERT_FALSE(scriptErrors.empty()) << c.call;
        EXPECT_NE(scriptErrors[0].find(c.error), std::string::npos) << scriptErrors[0];
        ASSERT_NE(Task_GetFirstChild(system), nullptr);
        EXPECT_EQ(Task_GetNextSibling(Task_GetFirstChild(system)), nullptr) << "nothing created by " << c.call;
    }
    EXPECT_EQ(SoundDef_Find("bad"), nullptr);

    // A 40-character name is stored as its first 31 characters and stays usable under that
    // shortened name. The warning count covers everything since SetUp, so the bad calls above must
    // not have warned either.
    const std::string longName(40, 'n');
    System("long", DefineSoundLine(longName, "x", kLoopedHigh));
    ASSERT_EQ(scriptWarnings.size(), 1u);
    EXPECT_NE(scriptWarnings[0].find("is cut"), std::string::npos);
    EXPECT_NE(SoundDef_Find(longName.substr(0, 31).c_str()), nullptr);

    // The same kind of mistake is now run from a compiled script: the message still names the file
    // and the counts but has no line number.
    App_SetCompileScripts(1);
    scriptErrors.clear();
    System("c", "DefineSound(\"few\");\r\n");
    ASSERT_FALSE(scriptErrors.empty());
    EXPECT_NE(scriptErrors[0].find("DefineSound(): 1 arguments instead of 13 in file 'LOCAL:c/sounds.qsc'"),
              std::string::npos)
        << scriptErrors[0];
    EXPECT_EQ(SoundDef_Find("few"), nullptr);
}

TEST_F(SoundDefTest, APlainSoundFollowsItsOwnersChannels) {
    AddTone("a", 16, 1, 44100);
    AddTone("b", 16, 1, 44100);
    // Channel 0 drives the volume, and the 1 near the end makes channel 1 name the sample. A
    // channel is a plain word, so channel 0 carries the bits of a float while channel 1 carries a
    // pointer to text.
    System("s", DefineSoundLine("s", "a", "0, 0, 0, 0.8, 0, 50, 0, -1, 1, -1, TRUE"));
    tv::SoundOwner_SetChannel(owner, 0, 0.5f);
    // Only the pointer is stored in the channel, so the text must live as long as the owner may
    // still answer with it; a string literal does.
    tv::SoundOwner_SetText(owner, 1, "a");
    QTask* task = SoundDef_CreateInstance("s", &owner->header);
    ASSERT_NE(task, nullptr);
    SoundDefSound* sound = AsSound(task);
    Step();
    SoundPlayNode* node = NodeOf(sound->handle);
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->params.volume, 0.4f) << "channel 0.5 x Volume 0.8";

    int32_t keyA = sound->handle.key;
    // Changing the channel alone does nothing until the next step, when the running instance asks
    // its owner again and switches from "a" to "b".
    tv::SoundOwner_SetText(owner, 1, "b");
    Step();
    EXPECT_STREQ(sound->sampleName, "b");
    EXPECT_NE(sound->handle.key, keyA) << "a new sample plays under a new key";
    EXPECT_EQ(sound->handle.sample, Sound_FindSample("b"));
    int32_t keyB = sound->handle.key;
    Step();
    EXPECT_EQ(sound->handle.key, keyB) << "the same sample again changes nothing";
    // The old sound is not stopped by the switch but fades from the node list once updates pass
    // without a refresh, so the count is taken after further steps.
    Step();
    EXPECT_EQ(NodeCount(), 1) << "the sound of \"a\" ended without refreshes";
}

TEST_F(SoundDefTest, APlainSoundTakesItsOwnersPositionAndMovement) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("s", "a", kLoopedHigh));
    // The position is set before creation because the instance asks for it through Attach while
    // being made; the check below runs without any step.
    owner->position = Vec3d{100, 200, 300};
    SoundDefSound* sound = AsSound(SoundDef_CreateInstance("s", &owner->header));
    EXPECT_EQ(sound->position.y, 200.0) << "Attach gives the owner's position";
    owner->position.x += 40;
    // This event alone brings the position up to date: 100 + 40 = 140 reaches the handle before
    // any step has run.
    Task_SendEventNoArg(&sound->base.header, UpdateAttachment_Event);
    EXPECT_EQ(sound->handle.params.position.x, 140.0);
    // The instance was already moved by the event, yet the step still counts that movement: 140 -
    // 100 = 40 units for the step.
    Step();
    EXPECT_EQ(sound->handle.params.velocity.x, 40.0) << "the step's movement becomes the velocity";
    Vec3d placed{1, 2, 3};
    SoundDef_SetPosition(&sound->base.header, &placed);
    EXPECT_EQ(sound->position.z, 3.0);
    // The owner merely stands in as a task whose address can be recognised; the sector is handed
    // back as given, and null clears it.
    SoundDef_SetSector(&sound->base.header, &owner->header);
    EXPECT_EQ(SoundDefSound_GetSector(&sound->base.header), &owner->header);
    SoundDef_SetSector(&sound->base.header, nullptr);
    EXPECT_EQ(SoundDefSound_GetSector(&sound->base.header), nullptr);
}

TEST_F(SoundDefTest, ANonLoopingSoundEndsAtTheFirstStepAfterItsLengthWhenItNoLongerPlays) {
    // 88200 frames at 44100 per second are 2 seconds. A step mixes 1470 frames, a thirtieth of a
    // second, so the length comes to 60 steps.
    AddTone("two", 16, 1, 88200);  // 2 seconds
    System("s", DefineSoundLine("s", "two", "0, 0, 0, 1, 0, 50, -1, -1, -1, -1, FALSE"));
    QTask* task = SoundDef_CreateInstance("s", &owner->header);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(SoundDef_GetLength(task), 60);
    // The instance deletes itself during a step, which would leave a plain pointer dangling. The
    // reference gives null from then on and is how the loop sees the end.
    QTaskRef* ref = Task_NewRef(task);
    int ended = -1;
    // The limit of 70 keeps a sound that never ends from hanging the test; `ended` then stays -1
    // and fails the range check.
    for (int step = 1; step <= 70 && ended < 0; step++) {
        SoundDefSound* sound = AsSound(QTaskRef_GetTask(ref));
        // Both values are read before the step because the instance may be gone after it. They
        // show the state that led to its end: at least 2 seconds elapsed and the handle no longer
        // playing.
        float elapsed = sound->elapsed;
        bool playing = SoundHandle_IsPlaying(&sound->handle);
        Step();
        if (QTaskRef_GetTask(ref) == nullptr) {
            ended = step;
            EXPECT_GE(elapsed, 2.0f);
            EXPECT_FALSE(playing);
        }
    }
    Task_ReleaseRef(ref);
    // Ending takes both the elapsed time and a finished voice, so a small range just after step 60
    // is accepted instead of one exact step.
    EXPECT_GE(ended, 61);
    EXPECT_LE(ended, 63);
    EXPECT_EQ(SoundSys_GetInstanceList()->count, 0);
}

TEST_F(SoundDefTest, ASoundBeyondItsRadiusFromTheMicrophoneStopsByTheSecondUpdate) {
    AddTone("a", 16, 1, 44100);
    // A falloff end of 10 reaches 10 x 4096 = 40960 world units from the microphone, which stands
    // at the origin here.
    System("s", DefineSoundLine("s", "a", "0, 0, 0, 1, 0, 10, -1, -1, -1, -1, TRUE"));
    SoundDefSound* sound = AsSound(SoundDef_CreateInstance("s", &owner->header));
    Step();
    ASSERT_NE(NodeOf(sound->handle), nullptr);
    // One unit past the radius. Out there the instance stops refreshing its sound but stays alive
    // itself, which is why it can be moved back and heard again below.
    Vec3d far{10.0 * 4096.0 + 1.0, 0, 0};
    SoundDef_SetPosition(&sound->base.header, &far);
    // One step is enough: the update in the step above was the first after the last refresh, and
    // the one in this step is the second, which releases the node.
    Step();
    EXPECT_EQ(NodeOf(sound->handle), nullptr) << "released at the second update after its last refresh";
    // Exactly 40960 units still counts as inside, so the radius is inclusive.
    Vec3d edge{10.0 * 4096.0, 0, 0};
    SoundDef_SetPosition(&sound->base.header, &edge);
    Step();
    EXPECT_NE(NodeOf(sound->handle), nullptr) << "at the radius it is heard again";
}

TEST(SoundTriggerValue, TruncatedValuesWithANonZeroLowByteTriggerAndReversedOnlyZero) {
    // The value is cut to a whole number and its low byte tested: 256 is 0x100 with low byte 0 and
    // does not trigger, while 257.5 becomes 0x101 and does. Reversed compares without cutting, so
    // 0.1 does not count as zero. NaN and 1e20 fit no 32-bit integer, and a plain cast of them is
    // undefined in C++, so their rows fix the results the function must give.
    const struct {
        float value;
        bool reversed;
        bool triggers;
    } cases[] = {
        {1.0f, false, true},     {0.9f, false, false}, {256.0f, false, false}, {257.5f, false, true},
        {-1.0f, false, true},    {0.0f, true, true},   {0.1f, true, false},    {1.0f, true, false},
        {NAN, false, false},     {1e20f, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundDefTriggerOnce_IsTrigger(c.value, c.reversed), c.triggers) << c.value << " " << c.reversed;
    }
}

TEST_F(SoundDefTest, ATriggerOnceSoundPlaysForItsMinimumTimeAndEndsOnAFalseTrigger) {
    AddTone("click", 16, 1, 4410);
    AddTone("hum", 16, 1, 44100);
    System("s",
           "DefineTriggerOnce(\"min\", \"click\", 0, 0, 0, 1, 0, 10, 2.0, 0, -1, -1, -1, FALSE, FALSE);\r\n"
           "DefineTriggerOnce(\"loop\", \"hum\", 0, 0, 0, 1, 0, 10, -1, 1, -1, -1, -1, TRUE, FALSE);\r\n");
    tv::SoundOwner_SetChannel(owner, 0, 1.0f);
    // The trigger is true only while the instance is made and is cleared on the next line. What
    // keeps it active afterwards is therefore the minimum time of 2.0 seconds, not the channel.
    SoundDefTriggerOnce* timed = AsTrigger(SoundDef_CreateInstance("min", &owner->header));
    tv::SoundOwner_SetChannel(owner, 0, 0.0f);
    ASSERT_EQ(timed->active, 1) << "a true trigger at creation";
    int activeSteps = 0;
    // The sample lasts 0.1 seconds, so its own length cannot explain the 60 active steps, which
    // are 2 seconds at 30 steps a second. The 30 steps beyond show that it does not start again.
    for (int step = 0; step < 90; step++) {
        Step();
        if (timed->active) activeSteps++;
    }
    EXPECT_EQ(activeSteps, 60) << "refreshed until two seconds have passed";
    EXPECT_EQ(timed->active, 0);

    SoundDefTriggerOnce* looped = AsTrigger(SoundDef_CreateInstance("loop", &owner->header));
    EXPECT_EQ(looped->active, 0);
    tv::SoundOwner_SetChannel(owner, 1, 1.0f);
    // 40 steps are about 1.3 seconds, longer than the one-second sample, so the sound has to have
    // looped to be still playing.
    for (int step = 0; step < 40; step++) Step();
    EXPECT_EQ(looped->active, 1) << "a looped sound stays while its trigger holds";
    EXPECT_NE(NodeOf(looped->handle), nullptr);
    tv::SoundOwner_SetChannel(owner, 1, 0.0f);
    Step();
    EXPECT_EQ(looped->active, 0) << "and ends on the first false trigger";
    // The instance turns inactive at once, but its node needs this further update without a
    // refresh before it is released.
    Step();
    EXPECT_EQ(NodeOf(looped->handle), nullptr);
}

TEST_F(SoundDefTest, ATriggerOnceSoundSitsAtItsOffsetInTheOwnersFrame) {
    AddTone("click", 16, 1, 4410);
    System("s", "DefineTriggerOnce(\"t\", \"click\", 100, 0, 0, 1, 0, 10, -1, -1, -1, -1, -1, FALSE, FALSE);\r\n");
    owner->position = Vec3d{1000, 2000, 0};
    // The offset (100, 0, 0) picks the first column of the matrix, (0, 1, 0), giving (0, 100, 0)
    // and so y = 2100. Multiplying by the transposed matrix would give 1900 instead.
    owner->orientation = Matrix33{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // a quarter turn
    SoundDefTriggerOnce* sound = AsTrigger(SoundDef_CreateInstance("t", &owner->header));
    EXPECT_EQ(sound->worldPosition.x, 1000.0);
    EXPECT_EQ(sound->worldPosition.y, 2100.0);
}

TEST(SoundEnvelope, ValuesBetweenPointsLieOnTheLineAndTheEndsHold) {
    float points[SOUNDDEF_ENVELOPE_POINTS];
    // Point i belongs to the input i / 10. The points changed below make the slopes differ: 0.25
    // falls halfway between points 2 and 3, so the result is (0.4 + 0.6) / 2 = 0.5, while 0.2 hits
    // point 2 itself.
    for (int i = 0; i < SOUNDDEF_ENVELOPE_POINTS; i++) points[i] = float(i);
    points[2] = 0.4f;
    points[3] = 0.6f;
    points[9] = 90.0f;
    points[10] = 100.0f;
    EXPECT_FLOAT_EQ(Sound_EnvelopeValue(points, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(Sound_EnvelopeValue(points, 1.7f), 100.0f);
    EXPECT_FLOAT_EQ(Sound_EnvelopeValue(points, -0.3f), 0.0f);
    EXPECT_FLOAT_EQ(Sound_EnvelopeValue(points, 0.2f), 0.4f);
    // Just below 1.0 the last segment is used and nothing past the points is read.
    float below = std::nextafter(1.0f, 0.0f);
    float value = Sound_EnvelopeValue(points, below);
    EXPECT_GT(value, 99.0f);
    EXPECT_LE(value, 100.0f);
    // NaN fails every ordered comparison, so clamping by comparison alone may let it through to
    // the index. Here it has to give 0, the value of the first point.
    EXPECT_FLOAT_EQ(Sound_EnvelopeValue(points, NAN), 0.0f);
}

TEST_F(SoundDefTest, AGraphFollowsItsEnvelopesAndAPitchOffset) {
    AddTone("engine", 16, 1, 44100);
    System("s",
           "DefineGraph(\"g\", \"engine\", 0, 0, 0, 1, 0, 10, 0, 1, -1, 2, "
           "1, 1, 0.4, 0.6, 1, 1, 1, 1, 1, 1, 1, "
           "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.2);\r\n"
           "DefineGraph(\"plain\", \"engine\", 0, 0, 0, 0.5, 0, 10, -1, -1, -1, -1, "
           "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);\r\n");
    // Channel 0 at 0.25 lies between volume points 0.4 and 0.6 and gives 0.5. Channel 1 at 1.0
    // gives the last pitch point, 1.2, to which channel 2 adds 0.1, making 1.3.
    tv::SoundOwner_SetChannel(owner, 0, 0.25f);
    tv::SoundOwner_SetChannel(owner, 1, 1.0f);
    tv::SoundOwner_SetChannel(owner, 2, 0.1f);
    SoundDefGraph* graph = AsGraph(SoundDef_CreateInstance("g", &owner->header));
    EXPECT_FLOAT_EQ(graph->handle.params.volume, 0.5f);
    EXPECT_FLOAT_EQ(graph->handle.params.pitch, 1.3f);
    // DefineGraph has no looped argument here; a graph is positioned and looped by its kind, and
    // the equality allows no further flag.
    EXPECT_EQ(graph->handle.flags, int32_t(SOUND_3D | SOUND_LOOPED));
    // The envelope by itself would hold its first point, 1, below zero. Silence thus comes from a
    // separate rule for negative volume channels.
    tv::SoundOwner_SetChannel(owner, 0, -0.3f);
    Step();
    EXPECT_EQ(graph->handle.params.volume, 0.0f) << "a negative volume channel silences";

    // Without channels neither envelope counts; SetSoundPitch sets the pitch factor.
    owner->answerChannels = 0;
    // The envelopes of this definition are all 0 and all 3, so using either would show as silence
    // or as a pitch of 3. Instead the plain volume 0.5 and pitch 1 remain.
    SoundDefGraph* plain = AsGraph(SoundDef_CreateInstance("plain", &owner->header));
    EXPECT_FLOAT_EQ(plain->handle.params.volume, 0.5f);
    EXPECT_FLOAT_EQ(plain->handle.params.pitch, 1.0f);
    float pitch = 1.5f;
    Task_SendEvent(&plain->base.header, SetSoundPitch_Event, &pitch);
    // The step works out the parameters anew, so this shows that the pitch set by the event is
    // kept by the instance and not overwritten.
    Step();
    EXPECT_FLOAT_EQ(plain->handle.params.pitch, 1.5f);
}

TEST_F(SoundDefTest, AGroupInstancesItsChildrenPassesEventsOnAndEndsAfterThem) {
    AddTone("short", 16, 1, 2205);
    AddTone("hum", 16, 1, 44100);
    System("s",
           "DefineGroup(\"outer\",\r\n"
           "  DefineSound(\"one\", \"short\", 0, 0, 0, 1, 0, 10, -1, -1, -1, -1, FALSE),\r\n"
           "  DefineGroup(\"inner\",\r\n"
           "    DefineSound(\"deep\", \"hum\", 0, 0, 0, 1, 0, 10, -1, -1, -1, -1, TRUE)),\r\n"
           "  DefineSound(\"two\", \"short\", 0, 0, 0, 1, 0, 20, -1, -1, -1, -1, FALSE));\r\n");
    QTask* inner = SoundDef_Find("inner");
    ASSERT_NE(inner, nullptr) << "a nested group is found by its own name";
    EXPECT_EQ(inner->type, SoundDefGroupEdit_Type);
    EXPECT_NE(SoundDef_Find("deep"), nullptr);

    // Only the direct children are instanced, in their order of definition. The inner group
    // therefore arrives empty, without "deep".
    QTask* group = SoundDef_CreateInstance("outer", &owner->header);
    ASSERT_NE(group, nullptr);
    std::vector<uint16_t> children;
    for (QTask* c = Task_GetFirstChild(group); c != nullptr; c = Task_GetNextSibling(c)) children.push_back(c->type);
    EXPECT_EQ(children, (std::vector<uint16_t>{SoundDefSoundEdit_Type, SoundDefGroupEdit_Type, SoundDefSoundEdit_Type}));
    EXPECT_EQ(Task_GetFirstChild(Task_GetNextSibling(Task_GetFirstChild(group))), nullptr)
        << "grandchildren are not instanced";

    // The group has no volume of its own to check; the value has to arrive at the sounds on both
    // sides of the inner group.
    SoundDef_SetVolume(group, 0.25f, -1.0f);
    EXPECT_FLOAT_EQ(AsSound(Task_GetFirstChild(group))->volumeA, 0.25f);
    EXPECT_FLOAT_EQ(AsSound(Task_GetLastChild(group))->volumeA, 0.25f);
    // Starting at -1 makes a missing answer visible. The children's radii are 10 and 20, and the
    // group reports 20, the larger.
    float radius = -1.0f;
    Task_SendEvent(group, GetSoundRadius_Event, &radius);
    EXPECT_FLOAT_EQ(radius, 20.0f);

    // The empty inner group instance ends at once; the sounds after playing.
    QTaskRef* ref = Task_NewRef(group);
    int steps = 0;
    while (QTaskRef_GetTask(ref) != nullptr && steps < 60) {
        // The parts of Step are written out so that the run event goes straight to the group and
        // its end can be checked after each pass. The 2205-frame samples last about 1.5 steps, far
        // below the limit of 60.
        Task_SendEventNoArg(group, QTASK_EVENT_RUN);
        Task_SendEventNoArg(microphone, QTASK_EVENT_RUN);
        Sound_UpdateAll();
        Render(1470);
        steps++;
        if (QTaskRef_GetTask(ref) != nullptr && Task_GetFirstChild(group) == nullptr) {
            ADD_FAILURE() << "a group without children outlived its step";
        }
    }
    EXPECT_EQ(QTaskRef_GetTask(ref), nullptr);
    Task_ReleaseRef(ref);
    EXPECT_EQ(SoundSys_GetInstanceList()->count, 0);
}

TEST_F(SoundDefTest, PlayOnceUsesThePlainSampleAndNeverAGroupGraphOrTrigger) {
    AddTone("short", 16, 1, 2205);
    System("s",
           "DefineGroup(\"grp\", DefineSound(\"in\", \"short\", 0, 0, 0, 1, 0, 10, -1, -1, -1, -1, FALSE));\r\n"
           "DefineTriggerOnce(\"trig\", \"short\", 0, 0, 0, 1, 0, 10, -1, -1, -1, -1, -1, FALSE, FALSE);\r\n"
           "DefineGraph(\"gr\", \"short\", 0, 0, 0, 1, 0, 10, -1, -1, -1, -1, "
           "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\r\n"
           "DefineSound(\"plain\", \"short\", 0, 0, 0, 0.1, 0, 10, -1, -1, -1, -1, FALSE);\r\n");
    // A known definition that is no plain sound, an unknown name and an empty name all end the
    // same way: nothing plays. The group stays silent although it holds a plain sound.
    for (const char* name : {"grp", "trig", "gr", "nothing", ""}) {
        SoundDef_PlayOnce(name, nullptr, 0);
        EXPECT_EQ(NodeCount(), 0) << name;
    }
    SoundDef_PlayOnce("plain", nullptr, 0);
    ASSERT_EQ(NodeCount(), 1);
    EXPECT_EQ(Sound_GetPlayingNodes()->flags & SOUND_ONESHOT, SOUND_ONESHOT);
    // The definition says 0.1, so a full 1.0 can only mean that its volume was left out.
    EXPECT_FLOAT_EQ(Sound_GetPlayingNodes()->params.volume, 1.0f) << "the definition's volume is not applied";
}

TEST_F(SoundDefTest, TheMicrophoneHandsItsFrameToTheDriverAndTriggersEveryInstance) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("s", "a", kLoopedHigh));
    listener = Vec3d{0, 0, 0};
    // This first step gives the microphone a previous position; the velocity after the next one is
    // the difference, 100 - 0 per step.
    Step();
    listener.x = 100.0;
    Step();
    Vec3d velocity{};
    Sound_GetListener(nullptr, nullptr, &velocity);
    EXPECT_EQ(velocity.x, 100.0);
    EXPECT_EQ(velocity.y, 0.0);

    // Two microphones: the later one sets the listener, each instance hears both.
    static int triggers;
    triggers = 0;
    uint16_t counter = TaskType_Create(0, sizeof(QTask), "TriggerCounter", QTask_GetTypeID());
    TaskType_SetHandler(counter, MicrophoneTrigger_Event, [](QTask*, void* data) {
        EXPECT_EQ(static_cast<MicrophoneTriggerData*>(data)->flag, 1);
        triggers++;
    });
    QTask* probe = Task_Create(counter, level, nullptr);
    // Microphones reach their listeners through the instance list, so being a child of the level
    // is not enough for the probe to be triggered.
    QTaskList_Add(SoundSys_GetInstanceList(), probe);
    Vec3d second{5, 6, 7};
    QTask* later = SoundSysMicrophone_Create(level, nullptr, &second, &listenerOrientation, nullptr);
    Task_SendEventNoArg(microphone, QTASK_EVENT_RUN);
    Task_SendEventNoArg(later, QTASK_EVENT_RUN);
    Vec3d heard{};
    Sound_GetListener(nullptr, &heard, nullptr);
    EXPECT_EQ(heard.y, 6.0);
    EXPECT_EQ(triggers, 2);
    // The probe was listed by hand, so it is taken off by hand before it is deleted, and its type
    // goes last, once no task of that type is left.
    QTaskList_Remove(SoundSys_GetInstanceList(), probe);
    Task_Delete(probe);
    TaskType_Delete(counter);
}

TEST_F(SoundDefTest, TheListenerStartsStillWhereItsOwnerIsAndACutIsNoMovement) {
    // An owner far from the origin: the first step is no movement from the origin.
    Vec3d eye{900000.0, -400000.0, 8192.0};
    QTask* mic = SoundSysMicrophone_Create(level, nullptr, &eye, &listenerOrientation, nullptr);
    EXPECT_EQ(SoundSysMicrophone_GetPosition(reinterpret_cast<SoundSysMicrophone*>(mic))->x, eye.x)
        << "seeded from the owner at creation";
    // A start value other than zero proves that the zero expected in the first step was really
    // written.
    Vec3d velocity{1, 1, 1};
    Vec3d position{};
    const struct {
        const char* step;
        Vec3d move;       // added to the owner before the step
        bool cut;         // a camera cut before the step
        Vec3d expected;   // listener velocity, units per step
    } steps[] = {
        {"first", {0, 0, 0}, false, {0, 0, 0}},
        {"moving", {100, -50, 0}, false, {100, -50, 0}},
        {"cut far away", {-2000000, 0, 4096}, true, {0, 0, 0}},
        {"moving again", {0, 30, 0}, false, {0, 30, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // The microphone was given the address of `eye` and reads it when it runs, so changing the
        // variable in place is all it takes to move the owner.
        eye = Vec3d{eye.x + s.move.x, eye.y + s.move.y, eye.z + s.move.z};
        // The cut has to come before the run that sees the jump. It covers that run alone: the
        // jump of -2000000 gives 0, and the next move of 30 is reported in full.
        if (s.cut) SoundSysMicrophone_Cut(mic);
        Task_SendEventNoArg(mic, QTASK_EVENT_RUN);
        Sound_GetListener(nullptr, &position, &velocity);
        EXPECT_EQ(position.x, eye.x);
        EXPECT_EQ(velocity.x, s.expected.x);
        EXPECT_EQ(velocity.y, s.expected.y);
        EXPECT_EQ(velocity.z, s.expected.z);
    }

    // Taking up a camera, and going back to the owner when it ends, are cuts too.
    tv::SoundOwner* camera = NewOwner();
    Vec3d cameraAt{-500000, 0, 0};
    // The listener passes from x = -1099900 to -500000, a jump of 599900 units that must be
    // reported as no movement.
    SoundSysMicrophone_AttachCamera(mic, &camera->header, &cameraAt, &listenerOrientation);
    Task_SendEventNoArg(mic, QTASK_EVENT_RUN);
    Sound_GetListener(nullptr, &position, &velocity);
    EXPECT_EQ(position.x, cameraAt.x);
    EXPECT_EQ(velocity.x, 0.0);
    cameraAt.x += 64;
    Task_SendEventNoArg(mic, QTASK_EVENT_RUN);
    Sound_GetListener(nullptr, nullptr, &velocity);
    EXPECT_EQ(velocity.x, 64.0);
    // `cameraAt` still exists after this, so the end of the camera task itself is what sends the
    // microphone back to its owner's position.
    Task_Delete(&camera->header);
    Task_SendEventNoArg(mic, QTASK_EVENT_RUN);
    Sound_GetListener(nullptr, &position, &velocity);
    EXPECT_EQ(position.x, eye.x);
    EXPECT_EQ(velocity.x, 0.0);
    // The microphone holds addresses of this test's local variables, so it is deleted while they
    // still exist instead of being left for the level in TearDown.
    Task_Delete(mic);
}

// The listener of a viewport follows the view its cameras offer. A view that
// passes to another camera is a camera cut: the listener jumps with it and
// hears no movement (no Doppler shift from the jump); a camera that moves is
// heard moving, before and after the cut.
TEST_F(SoundDefTest, AViewportsListenerHearsACameraCutAsNoMovement) {
    FirstPersonView view;
    FirstPerson_ResetView(&view);
    // The two owners serve as cameras; which task offers the view is what tells a cut from a fast
    // movement.
    tv::SoundOwner* player = NewOwner();
    tv::SoundOwner* cutScene = NewOwner();
    const Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    // Counted up for every offer, so that each view belongs to a newer frame than the one before
    // it.
    int32_t frame = 0;
    auto offer = [&](tv::SoundOwner* camera, double x) {
        Vec3d at{x, 0, 4096};
        FirstPerson_SubmitView(++frame, &view, nullptr, &at, &identity, 1.0f, 1.0f, 300.0f, &camera->header, 0);
    };
    // A view is offered before the viewport is made so that its listener has a place to start
    // from. The first step repeats x = 100000 and so expects no movement.
    offer(player, 100000);
    QTask* viewport = ViewportQTask_Create(level, 0, 0, 1, 1, nullptr, &view, 0, 0, 0, 1.0f);
    ASSERT_NE(reinterpret_cast<ViewportQTask*>(viewport)->listener, nullptr);
    // Movement counts only between two steps of the same camera: -1999950 - (-2000000) = 50. On
    // the cut back, the player's camera stands 100 units from where it was last seen, and that
    // difference is not heard either.
    const struct {
        const char* step;
        tv::SoundOwner* camera;
        double x;         // where the camera's view stands this step
        double velocity;  // the listener's, units per step
    } steps[] = {
        {"first", player, 100000, 0},
        {"the player's camera moves", player, 100100, 100},
        {"cut to the cut-scene far away", cutScene, -2000000, 0},
        {"the cut-scene's camera moves", cutScene, -1999950, 50},
        {"cut back to the player", player, 100200, 0},
        {"the player's camera moves again", player, 100230, 30},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // The view comes before the run event because the viewport takes the listener's place from
        // the view it finds when it runs.
        offer(s.camera, s.x);
        Task_SendEventNoArg(viewport, QTASK_EVENT_RUN);
        Vec3d position{}, velocity{1, 1, 1};
        Sound_GetListener(nullptr, &position, &velocity);
        EXPECT_EQ(position.x, s.x);
        EXPECT_EQ(velocity.x, s.velocity);
        EXPECT_EQ(velocity.y, 0.0);
        EXPECT_EQ(velocity.z, 0.0);
    }
    Task_Delete(viewport);
}

// An animation's sound trigger: a free sound is made under the level being
// played, at the point the animation fired it, and outlives the object; an
// attached one is the object's child and goes with it. An unknown name makes
// nothing.
TEST_F(SoundDefTest, AnimationSoundTriggersBelongToTheLevelOrToTheirObject) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("step", "a", "0, 0, 0, 1, 0, 50, -1, -1, -1, -1, FALSE"));
    // Created without a parent, so deleting the level does not reach it; the test deletes it at
    // its end.
    QTask* trigger = Task_Create(AnimSound_Type, nullptr, nullptr);
    // The level's dynamic objects: free sounds must not go there with them.
    QTask* dynamic = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    tv::SoundOwner* walker = NewOwner(dynamic);
    walker->position = Vec3d{5000, 6000, 7000};
    // The point differs from the walker in height, 3000 against 7000, so the position check can
    // tell which of the two the free sound was given.
    const Vec3d foot{5100, 6000, 3000};
    auto fire = [&](const char* name, uint8_t attach) {
        AnimSoundParameters block{};
        std::snprintf(block.soundName, sizeof(block.soundName), "%s", name);
        block.attach = attach;
        // The record and its block live only during this call, which suffices because the event is
        // handled before it returns.
        AnimTriggerFireRecord record{&walker->header, &block, 1, &foot};
        Task_SendEvent(trigger, TriggerAnimTrigger_Event, &record);
    };
    auto soundsUnder = [](QTask* parent) {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(parent); c != nullptr; c = Task_GetNextSibling(c)) {
            // The type test accepts derived types, since instances may be of the editor variant.
            // Only direct children are counted, so a sound under the walker does not count for the
            // level.
            n += TaskType_IsA(c->type, SoundDefSound_Type) ? 1 : 0;
        }
        return n;
    };
    // Later counts are taken relative to this one: two more after one free and one attached sound,
    // with the unknown names adding none.
    const int listed = SoundSys_GetInstanceList()->count;

    fire("step", 0);
    ASSERT_EQ(soundsUnder(level), 1) << "a free sound belongs to the level";
    EXPECT_EQ(soundsUnder(dynamic), 0);
    QTask* free = nullptr;
    for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) {
        if (TaskType_IsA(c->type, SoundDefSound_Type)) free = c;
    }
    EXPECT_EQ(reinterpret_cast<SoundDefSound*>(free)->position.z, foot.z) << "at the point that fired it";

    fire("step", 1);
    EXPECT_EQ(soundsUnder(&walker->header), 1) << "an attached sound is the object's child";
    fire("no_such_sound", 0);
    fire("no_such_sound", 1);
    EXPECT_EQ(soundsUnder(level), 1);
    EXPECT_EQ(soundsUnder(&walker->header), 1);
    EXPECT_EQ(SoundSys_GetInstanceList()->count, listed + 2);

    // This deletes the walker and with it the attached sound, leaving one of the two added
    // instances.
    Task_Delete(dynamic);
    EXPECT_EQ(soundsUnder(level), 1) << "the free sound outlives the object";
    EXPECT_EQ(SoundSys_GetInstanceList()->count, listed + 1) << "the attached one went with it";
    Task_Delete(trigger);
}

TEST_F(SoundDefTest, LengthsInStepsSaturateInsteadOfOverflowing) {
    // Sets 30 steps a second for the table: 0.05 x 30 = 1.5 is cut to 1, and 1e9 x 30 exceeds 32
    // bits and stops at the largest value. A negative length stays negative, -30, so callers
    // cannot count on zero or more.
    Sound_SetFrequency(30);
    const struct {
        float seconds;
        int32_t steps;
    } cases[] = {{2.0f, 60}, {0.05f, 1}, {0.0f, 0}, {1e9f, 2147483647}, {-1.0f, -30}};
    for (const auto& c : cases) {
        EXPECT_EQ(SoundDef_LengthInSteps(c.seconds), c.steps) << c.seconds;
    }
}

TEST_F(SoundDefTest, TheListenerIsTheOwnersFrameAheadInFrontAndRightOnTheRight) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("s", "a", "0, 0, 0, 1, 0, 50, -1, -1, -1, -1, TRUE"));
    // The owner looks along +x: columns right (0,-1,0), forward (1,0,0), up (0,0,1).
    listenerOrientation = Matrix33{{0, 1, 0, -1, 0, 0, 0, 0, 1}, 0};
    SoundDefSound* ahead = AsSound(SoundDef_CreateInstance("s", &owner->header));
    // 8192 units along the forward column are 8192 / 4096 = 2 in the driver's units. The driver
    // looks along -z, hence the expected -2 at index 2.
    Vec3d front{8192, 0, 0};
    SoundDef_SetPosition(&ahead->base.header, &front);
    Step();
    SoundPlayNode* node = NodeOf(ahead->handle);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->voice, nullptr);
    PlatAudioSourceState state;
    Plat_AudioSourceGetState(node->voice->source, &state);
    EXPECT_NEAR(state.position[0], 0.0f, 1e-5);
    EXPECT_NEAR(state.position[2], -2.0f, 1e-5) << "ahead is in front";
    Task_Delete(&ahead->base.header);
    // Two steps without a refresh release the first sound, which would otherwise play in the
    // centre and blur the left and right levels measured below.
    Step();
    Step();

    SoundDefSound* right = AsSound(SoundDef_CreateInstance("s", &owner->header));
    // The same distance along the right column, (0, -1, 0), so the sound stands directly to the
    // right.
    Vec3d side{0, -8192, 0};
    SoundDef_SetPosition(&right->base.header, &side);
    Step();
    std::vector<int16_t> mix = Render(4410);
    // Channel 0 of the mix is left and 1 is right; a factor of 2 asks for a clear difference,
    // which a small imbalance would not meet.
    EXPECT_GT(tv::Rms(mix, 1), 2.0 * tv::Rms(mix, 0)) << "right pans right";
}

TEST_F(SoundDefTest, ASoundManagerKeepsReplacesOrDropsItsInstanceByName) {
    AddTone("a", 16, 1, 44100);
    System("s", DefineSoundLine("one", "a", kLoopedHigh) + DefineSoundLine("two", "a", kLoopedHigh));
    QTask* manager = Task_Create(SoundManager_Type, &owner->header, nullptr);
    SoundManager* record = reinterpret_cast<SoundManager*>(manager);
    // Does what loading a changed parameter does: writes the name into the record, then sends the
    // update event, on which the manager compares names and changes its instance. The result comes
    // through the manager's reference and is null when it has none.
    auto set = [&](const char* name) {
        std::snprintf(record->soundDef, sizeof(record->soundDef), "%s", name);
        int32_t fromFile = 1;
        Task_SendEvent(manager, Param_GetUpdateInternalDataEvent(), &fromFile);
        return QTaskRef_GetTask(record->instance);
    };
    QTask* first = set("one");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent, manager);
    EXPECT_EQ(set("one"), first) << "the same name keeps its instance";
    QTask* second = set("two");
    ASSERT_NE(second, nullptr);
    // `first` has been deleted by now and serves as an address to compare, nothing more.
    EXPECT_NE(second, first);
    EXPECT_EQ(Task_GetFirstChild(manager), second);
    EXPECT_EQ(Task_GetNextSibling(second), nullptr) << "the old instance went";
    EXPECT_EQ(set(""), nullptr);
    EXPECT_EQ(Task_GetFirstChild(manager), nullptr);
    size_t debug = reports().debug.size();
    EXPECT_EQ(set("unknown"), nullptr);
    EXPECT_EQ(Task_GetFirstChild(manager), nullptr);
    EXPECT_EQ(reports().debug.size(), debug) << "no message";

    // The instance hears the channels of the object the manager sits under.
    tv::SoundOwner_SetChannel(owner, 0, 0.5f);
    SoundDefSound* sound = AsSound(set("one"));
    // 0.5 x 0.8 = 0.4 without any step, so the channels were already read at creation, from the
    // owner above the manager.
    EXPECT_FLOAT_EQ(sound->handle.params.volume, 0.4f);
    ParamList* list = ParamList_GetForType(SoundManager_Type);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].name, "SoundDef");
}
