// Sound systems: the script path of a folder, scripts run into systems whose
// definitions are found in system order, instancing of a definition and its
// direct children, and the refusals (sound off, unknown or empty names, a
// full instance list, a ninth system, a dedicated server).
#include <fstream>

#include "core/app.h"
#include "engine_test.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "sound_test.h"

namespace {

// A definition type for these tests: a name, the system it came from, and
// whether it was made by a script or instanced.
struct ProbeDef {
    // The header has to come first: tasks are passed around as QTask pointers, and the handlers
    // cast them to ProbeDef and back.
    QTask header;
    char name[32];
    int32_t isDefinition;
    // The definition an instance was made from; null when a script made the task.
    QTask* source;
};

uint16_t g_probeType = QTASK_TYPE_UNDEFINED;
int g_defineCalls = 0;

// Runs when a task of the probe type is created. A task made by a script comes without a source
// definition, so its name starts empty and ProbeDefine fills it in afterwards. An instance takes
// the name from its definition. Without a record the task counts as a definition.
void ProbeDef_Create(QTask* task, void* data) {
    ProbeDef* def = reinterpret_cast<ProbeDef*>(task);
    const SoundDefCreateData* record = static_cast<const SoundDefCreateData*>(data);
    def->isDefinition = record != nullptr ? record->isDefinition : 1;
    def->source = record != nullptr ? record->definition : nullptr;
    def->name[0] = '\0';
    if (record != nullptr && record->definition != nullptr) {
        std::memcpy(def->name, reinterpret_cast<ProbeDef*>(record->definition)->name, sizeof(def->name));
    }
}

void ProbeDef_Find(QTask* task, void* data) {
    SoundFindRequest* request = static_cast<SoundFindRequest*>(data);
    // A result that is already set is not replaced, so the first match of the walk wins. The event
    // goes on to the children in either case, and a task is tested before its children.
    if (request->result == nullptr && std::strcmp(reinterpret_cast<ProbeDef*>(task)->name, request->name) == 0) {
        request->result = task;
    }
    Task_SendEventToChildren(task, FindSoundDef_Event, data);
}

// DefineSound("name"[, child names...]): a definition under the context, with
// one child per further argument.
int32_t ProbeDefine(QTask* context, ScriptCallContext* call) {
    g_defineCalls++;
    char name[32];
    Script_GetStringArg(0, call, name, sizeof(name));
    // No source definition, and marked as a definition. The same record serves the children and
    // grandchildren below.
    SoundDefCreateData data{nullptr, 1};
    ProbeDef* def = reinterpret_cast<ProbeDef*>(Task_Create(g_probeType, context, &data));
    std::memcpy(def->name, name, sizeof(name));
    // Argument 0 is the definition's own name, so the children start at 1. DefineSound("group",
    // "first", "second") makes group with the children first and second, and below them
    // first.inner and second.inner.
    for (int i = 1; i < Script_GetArgCount(call); i++) {
        ProbeDef* child = reinterpret_cast<ProbeDef*>(Task_Create(g_probeType, &def->header, &data));
        Script_GetStringArg(i, call, child->name, sizeof(child->name));
        // A grandchild, which instancing leaves out.
        ProbeDef* grandchild = reinterpret_cast<ProbeDef*>(Task_Create(g_probeType, &child->header, &data));
        std::string inner = std::string(child->name) + ".inner";
        std::snprintf(grandchild->name, sizeof(grandchild->name), "%s", inner.c_str());
    }
    return 1;
}

class SoundSystemsTest : public SoundTest {
protected:
    // The sound systems' type comes with the engine's types, which come with
    // the devices and the object layer.
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        SoundTest::SetUp();
        tv::Engine_Start(kParts);
        g_probeType = TaskType_Create(0, sizeof(ProbeDef), "ProbeDef", QTask_GetTypeID());
        TaskType_SetHandler(g_probeType, QTASK_EVENT_CREATE, ProbeDef_Create);
        TaskType_SetHandler(g_probeType, FindSoundDef_Event, ProbeDef_Find);
        // From here on DefineSound in a script runs ProbeDefine, so the definitions are of the
        // probe type.
        SoundSys_SetDefineHandler(SOUND_DEFINE_SOUND, ProbeDefine);
        g_defineCalls = 0;
        // The root of a test's tasks. Systems and owners are created below it, so deleting it in
        // TearDown removes them as well.
        level = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    }
    void TearDown() override {
        // The tasks go first, while their type and its handlers still exist. The type follows
        // before the engine's parts are stopped.
        Task_Delete(level);
        SoundSys_SetDefineHandler(SOUND_DEFINE_SOUND, nullptr);
        TaskType_DeleteAndClear(&g_probeType);
        // Reset here and not in the test, so that a failed ASSERT cannot leave the flag on for the
        // next one.
        App_SetDedicated(0);
        tv::Engine_Stop(kParts);
        SoundTest::TearDown();
    }
    void WriteScript(const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(folder);
        // Binary mode keeps the \r\n of the text as it is on every platform.
        std::ofstream(folder + "/sounds.qsc", std::ios::binary) << text;
    }
    // The container holds the folder name; its first child is the system, which holds the script
    // path and has the definitions as children.
    SoundSysDef* SystemOf(QTask* container) { return reinterpret_cast<SoundSysDef*>(Task_GetFirstChild(container)); }
    QTask* level = nullptr;
};

}  // namespace

TEST(SoundSystemPath, AFolderEndingInASlashGetsTheNameDirectlyAndAnyOtherASlashFirst) {
    struct Case {
        const char* folder;
        const char* path;
    } cases[] = {
        {"LOCAL:common/sounds/", "LOCAL:common/sounds/sounds.qsc"},
        {"LOCAL:x/sounds", "LOCAL:x/sounds/sounds.qsc"},
        {"MISSION:sounds\\", "MISSION:sounds\\sounds.qsc"},
        {"", "/sounds.qsc"},
    };
    // A backslash counts as an ending slash too. An empty folder name does not end in one, so it
    // becomes "/sounds.qsc".
    for (const Case& c : cases) {
        char path[SOUNDSYS_PATH_SIZE];
        SoundSys_ScriptPath(c.folder, path, SOUNDSYS_PATH_SIZE);
        EXPECT_STREQ(path, c.path) << c.folder;
    }
}

TEST_F(SoundSystemsTest, EachFolderRunsItsScriptIntoItsSystemAndTheEarlierSystemWins) {
    WriteScript("common/sounds", "DefineSound(\"shared\");\r\nDefineSound(\"common_only\");\r\n");
    WriteScript("x/sounds", "DefineSound(\"shared\");\r\nDefineSound(\"x_only\");\r\n");
    QTask* common = SoundSys_Create(level, "LOCAL:common/sounds/");
    QTask* location = SoundSys_Create(level, "LOCAL:x/sounds");
    EXPECT_STREQ(reinterpret_cast<SoundSysDefParent*>(common)->folder, "LOCAL:common/sounds/");
    EXPECT_STREQ(SystemOf(common)->path, "LOCAL:common/sounds/sounds.qsc");
    EXPECT_STREQ(SystemOf(location)->path, "LOCAL:x/sounds/sounds.qsc");
    // Two calls from each script: the second "shared" is created like the others and merely hidden
    // in lookups.
    EXPECT_EQ(g_defineCalls, 4);
    ASSERT_EQ(SoundSys_GetSystemList()->count, 2);

    QTask* shared = SoundDef_Find("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->parent, &SystemOf(common)->header) << "the common sounds hide the location's";
    QTask* xOnly = SoundDef_Find("x_only");
    ASSERT_NE(xOnly, nullptr);
    EXPECT_EQ(xOnly->parent, &SystemOf(location)->header);
    EXPECT_EQ(SoundDef_Find("nothing"), nullptr);
    EXPECT_EQ(SoundDef_Find(""), nullptr);

    // Deleting the container takes its system along, and with it the definitions that a lookup
    // could find.
    Task_Delete(location);
    EXPECT_EQ(SoundSys_GetSystemList()->count, 1) << "a deleted system leaves the list";
    EXPECT_EQ(SoundDef_Find("x_only"), nullptr);
}

TEST_F(SoundSystemsTest, AMissingScriptLeavesTheSystemEmptyWithoutAMessage) {
    size_t warnings = reports().warnings.size();
    QTask* container = SoundSys_Create(level, "LOCAL:nowhere");
    EXPECT_EQ(Task_GetFirstChild(&SystemOf(container)->header), nullptr);
    // A system without definitions still takes a place in the list.
    EXPECT_EQ(SoundSys_GetSystemList()->count, 1);
    EXPECT_EQ(reports().warnings.size(), warnings);
    EXPECT_EQ(SoundDef_Find("anything"), nullptr);
}

TEST_F(SoundSystemsTest, AnInstanceIsOfTheDefinitionsTypeWithOneInstancePerDirectChild) {
    WriteScript("s", "DefineSound(\"group\", \"first\", \"second\");\r\n");
    SoundSys_Create(level, "LOCAL:s");
    QTask* owner = Task_Create(QTask_GetTypeID(), level, nullptr);
    QTask* instance = SoundDef_CreateInstance("group", owner);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->parent, owner);
    EXPECT_EQ(instance->type, g_probeType);
    ProbeDef* probe = reinterpret_cast<ProbeDef*>(instance);
    EXPECT_EQ(probe->isDefinition, 0);
    // The instance carries the name "group" as well, but it hangs below the owner and not below a
    // system, so the lookup gives the definition.
    EXPECT_EQ(probe->source, SoundDef_Find("group"));

    std::vector<std::string> children;
    for (QTask* child = Task_GetFirstChild(instance); child != nullptr; child = Task_GetNextSibling(child)) {
        children.push_back(reinterpret_cast<ProbeDef*>(child)->name);
        EXPECT_EQ(reinterpret_cast<ProbeDef*>(child)->isDefinition, 0);
        EXPECT_EQ(Task_GetFirstChild(child), nullptr) << "grandchildren are not instanced";
    }
    EXPECT_EQ(children, (std::vector<std::string>{"first", "second"}));
    EXPECT_NE(SoundDef_Find("first.inner"), nullptr) << "a nested definition is found by its own name";
}

TEST_F(SoundSystemsTest, NoInstanceWhenSoundIsOffTheNameIsUnknownOrEmptyOrTheListIsFull) {
    WriteScript("s", "DefineSound(\"known\");\r\n");
    QTask* owner = Task_Create(QTask_GetTypeID(), level, nullptr);
    EXPECT_EQ(SoundDef_CreateInstance("known", owner), nullptr) << "no system yet";
    SoundSys_Create(level, "LOCAL:s");
    EXPECT_EQ(SoundDef_CreateInstance("unknown", owner), nullptr);
    EXPECT_EQ(SoundDef_CreateInstance("", owner), nullptr);
    EXPECT_EQ(SoundDef_CreateInstance(nullptr, owner), nullptr);

    Sound_SetSoundOff(1);
    EXPECT_EQ(SoundDef_CreateInstance("known", owner), nullptr) << "sound off, though the name is known";
    Sound_SetSoundOff(0);
    // The same name and owner work once the sound is on again, so the refusal before came from the
    // flag alone.
    EXPECT_NE(SoundDef_CreateInstance("known", owner), nullptr);

    // A full list refuses the next instance with a line on the log instead of ending the program.
    QTaskList* list = SoundSys_GetInstanceList();
    for (int i = 0; i < SOUNDSYS_MAX_INSTANCES; i++) QTaskList_Add(list, owner);
    size_t lines = reports().debug.size();
    EXPECT_EQ(SoundDef_CreateInstance("known", owner), nullptr);
    EXPECT_GT(reports().debug.size(), lines);
    // The entries added above are the owner repeated and not instances, so the list is emptied by
    // hand before the tasks are deleted.
    list->count = 0;
}

TEST_F(SoundSystemsTest, TheNativesCreateUnderTheirSystemAndNothingOnADedicatedServer) {
    WriteScript("s", "DefineSound(\"a\");\r\n");
    QTask* container = SoundSys_Create(level, "LOCAL:s");
    for (int kind = 0; kind < SOUND_DEFINE_KINDS; kind++) {
        ScriptSymbol* symbol = nullptr;
        ASSERT_TRUE(Script_FindSymbol(SoundSys_GetNativeName(SoundDefineKind(kind)), &symbol));
        // After the load the symbol of each native holds the address of the system the script was
        // run for.
        EXPECT_EQ(symbol->value, uintptr_t(SystemOf(container))) << symbol->name;
    }
    App_SetDedicated(1);
    SoundSys_Create(level, "LOCAL:s");
    // The second system has the same script, so a call from it would have made the count 2.
    EXPECT_EQ(g_defineCalls, 1) << "a dedicated server creates no definitions";
}

TEST_F(SoundSystemsTest, ANinthSystemIsFatal) {
    // Systems without a script count towards the limit, so a folder that does not exist is enough
    // to fill the list.
    for (int i = 0; i < SOUNDSYS_MAX_SYSTEMS; i++) SoundSys_Create(level, "LOCAL:none");
    EXPECT_FATAL(SoundSys_Create(level, "LOCAL:none"), "QTaskList is full");
}

TEST_F(SoundSystemsTest, TheSettersReachTheInstanceAndAnUnansweredLengthIsZero) {
    struct Seen {
        Vec3d position;
        QTask* sector;
        SoundVolumeFactors volume;
    };
    // Static, because the handlers below are lambdas without captures and could not reach an
    // ordinary local. It outlives the test, so the next line sets it back in case the test is run
    // again.
    static Seen seen;
    seen = Seen{{0, 0, 0}, nullptr, {0, 0}};
    TaskType_SetHandler(g_probeType, SetSoundPosition_Event,
                        [](QTask*, void* d) { seen.position = *static_cast<Vec3d*>(d); });
    // The sector arrives as a pointer to the task pointer, hence one more step than for the
    // position.
    TaskType_SetHandler(g_probeType, SetSoundSector_Event,
                        [](QTask*, void* d) { seen.sector = *static_cast<QTask**>(d); });
    TaskType_SetHandler(g_probeType, SetSoundVolume_Event,
                        [](QTask*, void* d) { seen.volume = *static_cast<SoundVolumeFactors*>(d); });
    QTask* probe = Task_Create(g_probeType, level, nullptr);
    Vec3d position{1, 2, 3};
    SoundDef_SetPosition(probe, &position);
    SoundDef_SetSector(probe, level);
    SoundDef_SetVolume(probe, 0.5f, -1.0f);
    EXPECT_EQ(seen.position.y, 2.0);
    EXPECT_EQ(seen.sector, level);
    EXPECT_EQ(seen.volume.a, 0.5f);
    EXPECT_EQ(seen.volume.b, -1.0f);
    // The probe type has no handler for the length, so nothing answers and the result is 0.
    EXPECT_EQ(SoundDef_GetLength(probe), 0);
}

TEST_F(SoundSystemsTest, UnregisteringRemovesTheNativesAndRegisteringAgainWorks) {
    SoundSys_Unregister();
    ScriptSymbol* symbol = nullptr;
    EXPECT_FALSE(Script_FindSymbol("DefineSound", &symbol));
    EXPECT_EQ(SoundSys_GetSystemList(), nullptr);
    // Registering again also brings back what TearDown works with, since it still clears the
    // define handler and stops the engine's types.
    SoundSys_Register();
    EXPECT_TRUE(Script_FindSymbol("DefineSound", &symbol));
}

TEST_F(SoundSystemsTest, TheControllerReleasesASoundThatIsNoLongerRefreshed) {
    ASSERT_NE(AddTone("hum", 16, 1, 44100), nullptr);
    QTask* controller = Task_Create(SoundSysController_Type, level, nullptr);
    SoundHandle handle;
    SoundHandle_Open("hum", &handle, SOUND_LOOPED);
    SoundHandle_Play(&handle);
    // One run of the controller counts as one update of the sounds.
    Task_SendEventNoArg(controller, QTASK_EVENT_RUN);
    SoundHandle_Play(&handle);
    Task_SendEventNoArg(controller, QTASK_EVENT_RUN);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handle)) << "refreshed every step, it stays";
    // One run has already followed the last Play, so these two are the second and third without a
    // new request. One update without a request is allowed, and the sound has to be gone by the
    // end of them.
    Task_SendEventNoArg(controller, QTASK_EVENT_RUN);
    Task_SendEventNoArg(controller, QTASK_EVENT_RUN);
    EXPECT_FALSE(SoundHandle_IsPlaying(&handle)) << "released within two updates without a refresh";
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
}
