// tessavoor-tool world: brings up the object system and a level's world as
// the start-up and the level loader do, loads an object file under a new
// Level, then runs the options in order, one line per answer.
#include "tools/tool_world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "script/objectfile_load.h"
#include "core/app.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "menus/statusscreen.h"
#include "menus/actionmenu.h"
#include "render/renderobjects.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "tools/tool_input.h"
#include "world/splinepath.h"
#include "world/splinepathguide.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/gamematerial.h"
#include "world/editorobj.h"
#include "world/editrigidobj.h"
#include "world/editormagicobj.h"
#include "render/display.h"
#include "render/viewport.h"
#include "script/console_commands.h"
#include "world/animtask.h"
#include "world/animrigidobj.h"
#include "world/camtask.h"
#include "world/simpoint.h"
#include "world/splineobj.h"
#include "world/splinesegment.h"
#include "core/rundelayed.h"
#include "world/qobj.h"
#include "world/worldquery.h"
#include "environment/terrainrender.h"
#include "environment/waterrender.h"
#include "environment/bsptree.h"
#include "environment/forest.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "objects/building.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/boneobj.h"
#include "world/objmessages.h"
#include "ai/humanai.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humancamera.h"
#include "humans/humansoldier.h"
#include "humans/humananim.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "humans/playeraction.h"
#include "tools/tool_drive.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "render/modelres.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/editboneobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "render/screen.h"
#include "render/d3dmesh.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "script/script_debugger.h"
#include "world/levellogic.h"
#include "world/lodsettings.h"
#include "world/screengrab.h"
#include "world/valuehelpers.h"
#include "world/viewportqtask.h"
#include "world/worldorigin.h"
#include "script/script_load.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/physicsmagicobj.h"
#include "world/animtrigger.h"
#include "world/physicsobj.h"
#include "world/physicsobjtype.h"
#include "world/editormagicobj.h"
#include "world/editrigidobj.h"
#include "core/resource.h"
#include "render/texture.h"
#include "environment/dirlight.h"
#include "environment/discard.h"
#include "environment/heightmap.h"
#include "environment/lightmap.h"
#include "environment/oleloader.h"
#include "environment/terrainlightmap.h"
#include "environment/flatsky.h"
#include "environment/flatwater.h"
#include "environment/globallight.h"
#include "environment/hazinglayers.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "environment/rain.h"
#include "environment/wind.h"

namespace {

int g_worldErrors;
void ToolWorld_ScriptError(const char* text, void*) {
    g_worldErrors++;
    std::fprintf(stderr, "%s\n", text);
}
void ToolWorld_ScriptMessage(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }
void ToolWorld_ConsoleOutput(const char* text, void*) { std::fputs(text, stderr); }

}  // namespace

/*
ToolWorld_Start: the object system's types as the start-up registers them,
the game materials from the game folder, a level world of 3500 nodes as the
current world with its material table, and the object file loaded under a
new Level whose objects are filed in the world.
*/
// The mesh renderer is brought up before the package loads when the run
// draws (so that its models reach the device); the first shot puts the models
// into their buffers and lights the scene with a sun and ambient light. The
// lights are also the scene's record, as a level's environment leaves them:
// a human draws lit from that record and puts the device back to it after.
bool toolworld_meshesWanted = false;
bool toolworld_meshesUp = false;
bool toolworld_modelsUp = false;
Lightsource* toolworld_sun = nullptr;

void ToolWorld_MeshesReady() {
    if (!toolworld_meshesUp || toolworld_modelsUp) {
        return;
    }
    toolworld_modelsUp = true;
    InitModels();
    const float direction[3] = {-0.5f, 0.3f, -0.8f};
    const float sun[3] = {0.8f, 0.8f, 0.75f};
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const float ambient[3] = {0.3f, 0.3f, 0.3f};
    toolworld_sun = Light_Add(direction, sun, none, 0, 0);
    Light_SetAmbient(ambient);
    SceneLights* scene = Scene_GetLights();
    scene->sun = toolworld_sun;
    std::memcpy(scene->ambient, ambient, sizeof(scene->ambient));
}

void ToolWorld_ModelsDown() {
    if (!toolworld_modelsUp) {
        return;
    }
    if (toolworld_sun != nullptr) {
        if (Scene_GetLights()->sun == toolworld_sun) {
            Scene_GetLights()->sun = nullptr;
        }
        Light_Remove(toolworld_sun);
        toolworld_sun = nullptr;
    }
    DeinitModels();
    toolworld_modelsUp = false;
}

bool ToolWorld_SetMission(const std::string& folder, const char* tool) {
    std::error_code error;
    std::filesystem::path relative = std::filesystem::relative(folder, std::filesystem::current_path(), error);
    if (error || relative.empty()) {
        std::fprintf(stderr, "tessavoor-tool %s: mission folder '%s' not found\n", tool, folder.c_str());
        return false;
    }
    std::string path = relative.generic_string();
    if (path == ".") path.clear();
    if (!path.empty() && path.back() != '/') path += '/';
    File_RegisterAlias("MISSION:", ("LOCAL:" + path).c_str());
    return true;
}

// Whether a task under `task`, at any depth, is the player's human.
bool ToolWorld_HoldsPlayer(QTask* task) {
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
        if (HumanPlayer_IsHumanPlayer(c) || ToolWorld_HoldsPlayer(c)) {
            return true;
        }
    }
    return false;
}

bool ToolWorld_Start(ToolWorld* tw, const char* objects) {
    // The level's scripts run from their source, as an editor runs them.
    App_SetCompileScripts(0);
    if (toolworld_meshesWanted && !toolworld_meshesUp) {
        toolworld_meshesUp = true;
        Direct3DRender_SetFilterMode(D3DMESH_FILTER_BILINEAR);
    }
    Script_SetErrorHandler(ToolWorld_ScriptError, nullptr);
    Script_SetWarningHandler(ToolWorld_ScriptMessage, nullptr);
    Script_SetMessageHandler(ToolWorld_ScriptMessage, nullptr);
    DebugConsole_SetOutputCallback(ToolWorld_ConsoleOutput, nullptr);
    g_worldErrors = 0;
    GameMaterial_LoadParameters();
    tw->world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    Game_SetCurrentWorld(tw->world);
    GameMaterial_FillWorldTable(tw->world);
    // The magic-object configurations and physics definitions, as the start-up loads them.
    tw->configs = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    MagicObjConfigContainer_Load("magicobjconfig.qsc", tw->configs);
    MagicObjConfigContainer_Load("editormagicobjconfig.qsc", tw->configs);
    Script_DirList("LOCAL:physicsobj", PhysicsObjType_ParseConfigFile);
    // The animation triggers, as the start-up defines them: the grenade throw's release among them.
    Script_DirList("LOCAL:animtrigger", AnimTrigger_ParseConfigFile);
    // The ammunition and weapon definitions, as the root task loads them at
    // program start: the humans' Weapon scripts name them.
    if (File_Exists("weapons/weapon.qsc")) {
        AmmoType_LoadDefinitions(tw->configs);
        WeaponType_LoadDefinitions(tw->configs);
    }
    // The player configuration, as the root task loads it after them: a
    // level's player takes its settings (its damage limit among them).
    if (File_Exists("humanplayer/humanplayer.qsc")) {
        HumanPlayerConfig_Load(tw->configs);
    }
    // The AI soldiers' settings, as the root task loads them (defaults without the file).
    HumanAIConfig_LoadSettings(tw->configs);
    if (tw->common) {
        // The level loader's "package common", "package new": the shared models before the level's own.
        MTP_SetPathPrefix("LOCAL:common/");
        tw->commonFiles[0] = MTP_Load("common");
        tw->commonFiles[1] = MTP_Load("new");
    }
    if (tw->package != nullptr) {
        // The level loader's order: the package first, so that the objects find their models.
        std::string prefix = std::string("LOCAL:levels/") + tw->package + "/";
        MTP_SetPathPrefix(prefix.c_str());
        tw->packageFile = MTP_Load(tw->package);
    }
    if (tw->secondPackage != nullptr) {
        std::string prefix = std::string("LOCAL:levels/") + tw->secondPackage + "/";
        MTP_SetPathPrefix(prefix.c_str());
        tw->secondPackageFile = MTP_Load(tw->secondPackage);
    }
    // The level loader's archive (the mission's height maps) before the objects, when it exists.
    if (tw->archive != nullptr && File_Exists(tw->archive)) {
        Resource_Load(tw->archive, nullptr);
        tw->archiveLoaded = true;
    }
    tw->level = Level_Create(nullptr);
    // The action menu the player offers to and acts through (a game screen's HUD holds it in the game).
    ActionMenuScreen_New(tw->level);
    if (objects != nullptr) {
        if (!File_Exists(objects)) {
            std::fprintf(stderr, "Couldn't load object file: %s\n", objects);
            return false;
        }
        Task_LoadObjectFile(objects, tw->level, 0);
        // As the game's creation does: a level with the player has its models checked.
        if (ToolWorld_HoldsPlayer(tw->level)) {
            HumanPlayer_CheckModels();
        }
        DynCubeObjRegisterData reg{0, tw->world, 2};
        Task_SendEventToChildren(tw->level, DynCubeObjRegister_Event, &reg);
        // As the level start does after the carry-over: the humans' Weapon scripts run.
        if (Human_GetUpdateAfterCarryoverEvent() < QTASK_MAX_EVENTS) {
            Task_BroadcastEventNoArg(tw->level, Human_GetUpdateAfterCarryoverEvent());
        }
    }
    return g_worldErrors == 0;
}

void ToolWorld_Stop(ToolWorld* tw) {
    if (tw->level != nullptr) {
        DynCubeObjRemoveData rem{tw->world};
        Task_SendEventToChildren(tw->level, DynCubeObjRemove_Event, &rem);
        Task_Delete(tw->level);
    }
    if (tw->configs != nullptr) {
        Task_Delete(tw->configs);
    }
    if (tw->archiveLoaded) {
        Resource_FreeAny(tw->archive);
    }
    // The level's package goes with the level, as the level loader frees it,
    // while the display that holds its buffers is still open.
    if (tw->secondPackageFile != nullptr) {
        MTP_Free(tw->secondPackageFile);
    }
    if (tw->packageFile != nullptr) {
        MTP_Free(tw->packageFile);
    }
    for (int k = 1; k >= 0; k--) {
        if (tw->commonFiles[k] != nullptr) {
            MTP_Free(tw->commonFiles[k]);
            tw->commonFiles[k] = nullptr;
        }
    }
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(tw->world);
    DebugConsole_ClearOutputCallback();
    GameMaterial_FreeAll();
    *tw = {};
}

bool ToolWorld_StartMission(ToolWorld* tw, const std::string& mission, const char* objects, const char* tool) {
    if (!ToolWorld_SetMission(mission, tool)) {
        return false;
    }
    tw->archive = "MISSION:heightmaps/heightmaps.res";
    if (!ToolWorld_Start(tw, objects)) {
        ToolWorld_Stop(tw);
        return false;
    }
    return true;
}

bool ToolWorld_Press(QTask* task, const char* button, const char* tool) {
    ParamList* list = ParamList_GetForType(task->type);
    const ParamListEntry* entry = list != nullptr ? ParamList_FindEntry(list, button) : nullptr;
    if (entry == nullptr || !ParamType_DerivesFrom(entry->type, ParamType_GetPushButton())) {
        std::fprintf(stderr, "tessavoor-tool %s: %s has no button '%s'\n", tool, TaskType_GetName(task->type), button);
        return false;
    }
    uint8_t* field = reinterpret_cast<uint8_t*>(task) + entry->offset;
    *field = 1;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    *field = 0;
    return true;
}

bool ToolWorld_PackageName(const char* value) {
    return std::strlen(value) != 0 && std::strlen(value) <= 64 && std::strpbrk(value, "/\\:") == nullptr;
}

// Numbers separated by commas; false when the count differs, a number does
// not parse or lies beyond TOOLWORLD_MAX_NUMBER (or is not finite).
bool ToolWorld_Numbers(const std::string& text, std::vector<double>& out, size_t minimum, size_t maximum) {
    out.clear();
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p || !(std::fabs(v) <= TOOLWORLD_MAX_NUMBER)) {
            return false;
        }
        out.push_back(v);
        p = end;
        if (*p == ',') {
            p++;
        } else if (*p != '\0') {
            return false;
        }
    }
    return out.size() >= minimum && out.size() <= maximum;
}

namespace {

// Groups separated by semicolons, each of exactly `count` numbers.
bool ToolWorld_Groups(const char* text, size_t count, std::vector<std::vector<double>>& out) {
    out.clear();
    std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        std::string part = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<double> numbers;
        if (!ToolWorld_Numbers(part, numbers, count, count)) {
            return false;
        }
        out.push_back(numbers);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return !out.empty();
}

int ToolWorld_MaterialIndex(CubeWorld* world, const QMaterial* material) {
    if (material == nullptr) {
        return -1;
    }
    for (int i = 0; i < CUBEWORLD_MATERIALS; i++) {
        if (world->materials[i] == material) {
            return i;
        }
    }
    return -1;
}

void ToolWorld_PrintTrace(CubeWorld* world, const TraceResult& r) {
    if (r.hit) {
        const QMaterial* m = r.backMaterial != nullptr ? r.backMaterial : r.frontMaterial;
        std::printf("hit %.17g %.17g %.17g %.9g %.9g %.9g %.17g %d\n", r.point.x, r.point.y, r.point.z, r.normal.x,
                    r.normal.y, r.normal.z, r.distance, ToolWorld_MaterialIndex(world, m));
    } else {
        std::printf("miss %.17g %.17g %.17g\n", r.point.x, r.point.y, r.point.z);
    }
}

DynCubeObj* ToolWorld_Object(double id) {
    // Not a level id: no object (and no cast of a number beyond an int).
    if (!(id >= 0 && id < LEVELQTASKID_COUNT)) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(static_cast<int>(id));
    if (task == nullptr || DynCubeObj_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, DynCubeObj_Type)) {
        return nullptr;
    }
    return reinterpret_cast<DynCubeObj*>(task);
}

/*
ToolWorld_PrintObject: a model object's pose, scale, filing, model and
level of detail, then its magic objects.
*/
void ToolWorld_PrintObject(int id, DynCubeObj* o) {
    std::printf("object %d %s position %.17g %.17g %.17g radius %.9g cube %u\n", id, TaskType_GetName(o->obj.task.type),
                o->obj.position.x, o->obj.position.y, o->obj.position.z, o->obj.radius,
                o->cube != nullptr ? o->cube->size : 0u);
    if (!TaskType_IsA(o->obj.task.type, ModelObj_Type)) {
        return;
    }
    ModelObj* m = reinterpret_cast<ModelObj*>(o);
    const float* r = m->orientation.m;
    std::printf("orientation %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                r[7], r[8]);
    std::printf("scale %.9g %.9g %.9g\n", m->scale.x, m->scale.y, m->scale.z);
    int32_t lod = TaskType_IsA(o->obj.task.type, RigidDynCubeObj_Type) ? RigidObj_GetLodIndex(&o->obj.task) : 0;
    std::printf("model %s lod %d\n", m->model != nullptr ? m->model->name : "none", lod);
    for (int i = 0; i < ModelObj_GetMagicDefCount(m->model); i++) {
        ModelMagicDef def{};
        ModelObj_GetMagicDef(m->model, i, &def);
        std::printf("magic %s %.9g %.9g %.9g\n", def.name, def.position.x, def.position.y, def.position.z);
    }
    for (QTask* t = ModelObj_FirstMagicObj(m); t != nullptr; t = Task_GetNextSibling(t)) {
        if (!TaskType_IsA(t->type, ModelObj_Type)) {
            continue;
        }
        const ModelObj* magic = reinterpret_cast<const ModelObj*>(t);
        std::printf("magicobj %s %s position %.17g %.17g %.17g\n", TaskType_GetName(t->type),
                    magic->model != nullptr ? magic->model->name : "none", magic->base.obj.position.x,
                    magic->base.obj.position.y, magic->base.obj.position.z);
    }
}

/*
ToolWorld_Drop: a PhysicsMagicObj of the model at the point, turned by the
tilt angles (radians about x, then y, then z), stepped with
the vehicles' gravity and damping (its own CollisionEval keeps it from
hitting itself) until it rests or the steps run out; one line per step.
*/
int ToolWorld_Drop(ToolWorld* tw, const std::string& model, const Vec3d& point, int steps, const Vec3& tilt) {
    MagicObjDef definition{};
    std::snprintf(definition.name, sizeof(definition.name), "%s", model.c_str());
    std::snprintf(definition.modelName, sizeof(definition.modelName), "%s", model.c_str());
    definition.taskType = PhysicsMagicObj_Type;
    MagicObjInit init{};
    init.config = &definition;
    init.world = tw->world;
    init.drawQueue = DYNCUBEOBJ_DEFAULT_QUEUE;
    init.attachId = -1;
    init.filed = 1;
    init.position = point;
    Matrix_FromAngles(&init.orientation, tilt.x, tilt.y, tilt.z);
    init.definitionName = definition.name;
    QTask* task = Task_Create(PhysicsMagicObj_Type, tw->level, &init);
    PhysicsObj* body = reinterpret_cast<PhysicsObj*>(task);
    std::printf("drop %s type %s\n", model.c_str(), body->type != nullptr ? body->type->name : "default");
    CollisionQuery filter{1, task};
    for (int step = 1; step <= steps; step++) {
        if (PhysicsObj_IsAtRest(body)) {
            std::printf("rest %d\n", step - 1);
            return 0;
        }
        PhysicsObj_Step(body, PHYSICSOBJ_GRAVITY, 0.98f, 0.92f, tw->world, QTASK_EVENT_COLLISIONEVAL, &filter);
        const Vec3d& p = body->rigid.model.base.obj.position;
        std::printf("step %d %.17g %.17g %.17g %.9g %d\n", step, p.x, p.y, p.z, body->body.speed, body->touchingCount);
    }
    std::printf("moving %d\n", steps);
    return 0;
}

}  // namespace

namespace {

void ToolWorld_ConsoleToStdout(const char* text, void*) { std::fputs(text, stdout); }

// The view record: "view X Y Z FOV NEAR ASPECT PRIORITY LEVEL OWNER" and its orientation rows.
void ToolWorld_PrintView(const FirstPersonView* v) {
    int owner = v->owner != nullptr ? LevelQTaskID_Find(v->owner) : -1;
    std::printf("view %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d\n", v->position.x, v->position.y, v->position.z,
                v->fieldOfView, v->nearDistance, v->aspect, v->priority, v->level, owner);
    const float* m = v->orientation.m;
    std::printf("orientation %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g\n", m[0], m[1], m[2], m[3], m[4], m[5],
                m[6], m[7], m[8]);
}

/*
ToolWorld_Shot: one frame through a ViewportQTask under a Screen task, from
the camera given (position and angles, field of view 1) or else from the
view record the cameras offered; written as the display's snapshot.
Prints "shot FILE WIDTH HEIGHT QUEUED" with the objects the walk queued.
*/
// The extent of the rain's ground traces: metres x 4096 above and below the camera.
constexpr double TOOLWORLD_RAIN_ABOVE = 10.0 * 4096.0;
constexpr double TOOLWORLD_RAIN_BELOW = 50.0 * 4096.0;

// --hud: each shot draws the status screen after the 3D view.
static bool toolworld_hud;
// The game's texture archive, which holds textures of the precache list a level start loads.
constexpr const char* TOOLWORLD_TEXTURE_ARCHIVE = "LOCAL:common/textures/textures.res";

// --step-clock: the engine timer counts the level's steps, 30 a second.
constexpr uint64_t TOOLWORLD_STEPS_PER_SECOND = 30;
static uint64_t toolworld_clockSteps;
// The tool stands in for the program's flow: while it runs steps, the
// level's step counter (what objects that move once a step and the level
// flow's waits read) counts them.
static int32_t toolworld_flowSteps;
static uint32_t toolworld_flowOffset;

/*
ToolWorld_ReadStepClock: the timer's counter under --step-clock: the steps
run so far, so that what the game times in milliseconds (a target box's
quarter-second spin, a tracked slot's three seconds) follows the steps and
not how fast this machine runs them.
*/
static int ToolWorld_ReadStepClock(uint64_t* count) {
    *count = toolworld_clockSteps;
    return 1;
}

int ToolWorld_Shot(CubeWorld* world, QTask* level, const char* file, const double* camera, float timeOfDay) {
    ToolWorld_MeshesReady();
    FirstPersonView view{};  // an explicit camera is offered by nobody
    if (camera != nullptr) {
        FirstPerson_ResetView(&view);
        view.position = {camera[0], camera[1], camera[2]};
        Matrix_FromAngles(&view.orientation, static_cast<float>(camera[3]), static_cast<float>(camera[4]),
                          static_cast<float>(camera[5]));
        view.fieldOfView = 1.0f;
        view.aspect = 1.0f;
    } else {
        view = *AnimCam_GetViewRecord();
        if (view.fieldOfView <= 0.0f) {
            view.fieldOfView = 1.0f;
        }
        if (view.aspect <= 0.0f) {
            view.aspect = 1.0f;
        }
    }
    view.timeOfDay = timeOfDay;
    QTask* screen = Screen_Create(nullptr);
    ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, world, &view, 0, 0, 0, 1.0f);
    bool textureArchive = false;
    bool hudFonts = false;
    if (toolworld_hud) {
        // After the 3D view: the local player's StatusDisplay (a zoomed sight's overlay, the weapon's HUD),
        // with the listed sprites and textures (a laser sight's dot) loaded as a level start loads them.
        Precache_LoadSprites();
        if (File_Exists(TOOLWORLD_TEXTURE_ARCHIVE)) {
            textureArchive = Game_FindOrLoadArchive(TOOLWORLD_TEXTURE_ARCHIVE) != nullptr;
        }
        Precache_LoadTextures();
        // The in-game fonts the HUD's texts are written in, as a level start loads them.
        hudFonts = true;
        for (const char* size : {"lo", "med", "hi"}) {
            char name[64];
            std::snprintf(name, sizeof(name), "LOCAL:common/fonts/fonts_%s.res", size);
            hudFonts = hudFonts && File_Exists(name);
        }
        if (hudFonts) Game_LoadFonts(nullptr);
        StatusScreen_New(screen);
    }
    Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    int queued = CameraCube_GetQueuedCount();
    int width = Display_GetMode()->width;
    int height = Display_GetMode()->height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    Display_Present();
    Display_Snapshot(pixels.data());
    Task_Delete(screen);
    Viewport_ResetFrameList();
    if (toolworld_hud) {
        Precache_FreeSprites();
        Precache_FreeTextures();
        if (textureArchive) Game_FreeArchive(TOOLWORLD_TEXTURE_ARCHIVE);
        if (hudFonts) Game_UnloadFonts();
    }
    if (!ScreenGrab_WriteTarga(file, pixels.data(), width, height)) {
        std::fprintf(stderr, "tessavoor-tool world: cannot write %s\n", file);
        return 1;
    }
    std::printf("shot %s %d %d %d\n", file, width, height, queued);
    return 0;
}

/*
ToolWorld_PrintPortals: each room the last frame's portal walks reached, in
the order they were queued, with the rectangles it was seen through:
"room MODEL LOD COUNT" and COUNT lines "rect X0 Y0 X1 Y1".
*/
void ToolWorld_PrintPortals() {
    for (int32_t i = 0; i < Portal_GetReachedCount(); i++) {
        const PortalReached* reached = Portal_GetReached(i);
        const SectorView* view = &reached->room->view;
        const char* name = RigidDynCubeObj_GetModelName(&reached->room->rigid.model.base.obj.task);
        std::printf("room %s %d %d\n", name != nullptr ? name : "-", reached->lod, view->rectCount);
        for (int32_t k = 0; k < view->rectCount; k++) {
            const SectorRect& r = view->rects[k];
            std::printf("rect %.9g %.9g %.9g %.9g\n", r.x0, r.y0, r.x1, r.y1);
        }
    }
}

// Sets the counter of the portal id in every room (and building) of every building under the task.
int ToolWorld_SetPortalOpen(QTask* task, int32_t id, int open) {
    int count = 0;
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (SectorObject* building = SectorObject_From(child)) {
            Sector_SetPortalOpen(open, &building->sector, id);
            count++;
            for (QTask* room = building->interior != nullptr ? Task_GetFirstChild(building->interior) : nullptr;
                 room != nullptr; room = Task_GetNextSibling(room)) {
                Sector_SetPortalOpen(open, Sector_From(room), id);
                count++;
            }
        }
        count += ToolWorld_SetPortalOpen(child, id, open);
    }
    return count;
}

}  // namespace

namespace {

// The most further cars --place takes after the first.
constexpr size_t TOOLWORLD_MAX_CARS = 256;

// The spline path a level id names, or NULL.
SplineObj* ToolWorld_Path(double id) {
    if (!(id >= 0 && id < LEVELQTASKID_COUNT) || SplineObj_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(static_cast<int>(id));
    return task != nullptr && TaskType_IsA(task->type, SplineObj_Type) ? reinterpret_cast<SplineObj*>(task) : nullptr;
}

// True when the value of --place starts with the level id of a spline path.
bool ToolWorld_NamesPath(const char* value) {
    std::string text(value);
    std::vector<double> id;
    return ToolWorld_Numbers(text.substr(0, text.find(',')), id, 1, 1) && ToolWorld_Path(id[0]) != nullptr;
}

/*
ToolWorld_PlaceOnPath: SplineObj_PlaceAtDistance for the path, the distance
and the spacings given: one line per car, "place K X Y Z" and the nine
numbers of its orientation row by row.
*/
int ToolWorld_PlaceOnPath(const std::vector<double>& n) {
    const int32_t extra = static_cast<int32_t>(n.size()) - 2;
    std::vector<float> spacings(n.begin() + 2, n.end());
    std::vector<Vec3d> positions(static_cast<size_t>(extra) + 1);
    std::vector<Matrix33> orientations(positions.size());
    uint8_t success = 0;
    SplineObj_PlaceAtDistance(static_cast<int32_t>(n[0]), orientations.data(), positions.data(), &success,
                              static_cast<float>(n[1]), extra, spacings.data(), nullptr);
    if (!success) {
        std::fprintf(stderr, "tessavoor-tool world: path %d has no waypoint to place on\n", static_cast<int>(n[0]));
        return 1;
    }
    for (size_t k = 0; k < positions.size(); k++) {
        const Vec3d& p = positions[k];
        const float* m = orientations[k].m;
        std::printf("place %zu %.9g %.9g %.9g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g\n", k, p.x, p.y, p.z, m[0],
                    m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }
    return 0;
}

// "length ID TOTAL COUNT", then "waypoint K X Y Z DISTANCE" per waypoint.
void ToolWorld_PrintPathLength(int id) {
    const int32_t count = SplineObj_GetWaypointCount(id);
    std::printf("length %d %.9g %d\n", id, SplineObj_GetLength(id), count);
    for (int32_t k = 0; k < count; k++) {
        Vec3d p{};
        SplineObj_GetWaypointPos(id, k, &p);
        std::printf("waypoint %d %.9g %.9g %.9g %.9g\n", k, p.x, p.y, p.z, SplineObj_GetLengthToWaypoint(id, k));
    }
}

}  // namespace

// --human: one fact a line.
void ToolWorld_PrintHuman(int id, Human* h) {
    const Vec3d& p = h->bone.model.base.obj.position;
    std::printf("human %d %s model %s team %d\n", id, TaskType_GetName(h->bone.model.base.obj.task.type),
                h->bone.model.model != nullptr ? h->Model : "-", h->Team);
    std::printf("position %.9g %.9g %.9g\n", p.x, p.y, p.z);
    std::printf("heading %.9g\n", h->vGamma);
    std::printf("pose %d\n", h->ePose);
    std::printf("dead %d\n", h->isDead);
    std::printf("damage %.9g max %.9g last %d\n", h->damage.damage, h->damage.maxDamage, h->damage.lastHitBodyPart);
    std::printf("shots %d hits %d\n", h->nShots, h->nHits);
    for (int k = 0; k < HUMANBODYPART_COUNT; k++) {
        std::printf("part %d %.9g %.9g\n", k, h->damage.parts[k].damage, h->damage.parts[k].multiplier);
    }
    std::printf("anim %d %d\n", h->anim.nMainAnimKind, h->anim.nUpperAnimKind);
    if (HumanPlayer_IsHumanPlayer(&h->bone.model.base.obj.task)) {
        const HumanPlayer* hp = reinterpret_cast<const HumanPlayer*>(h);
        std::printf("action %d %s\n", hp->Action.nStateState, HumanPlayer_GetActionName(hp->Action.nStateState));
        std::printf("upperbody %d %d\n", hp->eCurrentUpperBody, hp->eRequestedUpperBody);
        std::printf("change %d\n", hp->nChangeWeaponID);
        std::printf("precision %.9g %.9g\n", hp->vActualWeaponPrecision, hp->vActualModifiedPrecision);
    }
    if (h->pWeaponHandler != nullptr) {
        LIST_FOREACH(node, &h->pWeaponHandler->weapons) {
            const WeaponItem* item = reinterpret_cast<const WeaponItem*>(node);
            if (item->carried && item->weapon != nullptr) {
                std::printf("weapon %s %d %d%s\n", item->weapon->weaponId, item->clip[0], item->clip[1],
                            item == h->pWeaponHandler->active ? " active" : "");
            }
        }
    }
}

// --watch: one line a step: position, heading, the movement and action
// states (-1 for a human without an action machine), the animation kind,
// the name and progress (0 to 1) of the animation playing on the main body
// ("-" and 0 without one), the steered velocity (0 for a human that steers
// none) and the pose-room mask.
void ToolWorld_PrintWatch(long step, int id, Human* h) {
    const Vec3d& p = h->bone.model.base.obj.position;
    QTask* task = &h->bone.model.base.obj.task;
    const bool player = HumanPlayer_IsHumanPlayer(task);
    const HumanPlayer* hp = player ? reinterpret_cast<const HumanPlayer*>(h) : nullptr;
    const Vec3 v = hp != nullptr ? hp->steeredVelocity : Vec3{0.0f, 0.0f, 0.0f};
    const char* playing = HumanAnim_GetAnimName(h->anim.pMainAnimController);
    std::printf("watch %ld %d position %.9g %.9g %.9g heading %.9g state %d action %d anim %d %s %.3f velocity %.9g %.9g "
                "%.9g room %d\n",
                step, id, p.x, p.y, p.z, h->vGamma, h->State.nStateState, hp != nullptr ? hp->Action.nStateState : -1,
                h->anim.nMainAnimKind, playing != nullptr && playing[0] != '\0' ? playing : "-",
                HumanAnim_GetAnimProgress(h->anim.pMainAnimController), v.x, v.y, v.z, h->poseRoomMask);
}

// --watch of a soldier: a second line a step, its body kind and the state
// of its weapon layer.
void ToolWorld_PrintSoldierWatch(long step, int id, HumanSoldier* soldier) {
    std::printf("soldier %ld %d kind %d layer %s\n", step, id, soldier->human.State.nStateState,
                HumanSoldier_GetWeaponLayerName(soldier));
}

// --record, --playback: per human with an input task, the file it records
// to or plays from: `record ID FILE`, `playback ID FILE records N` (N 0 when
// the file was not there or is not whole records); `none` for a human whose
// task does neither (one without a level id, or a name that did not fit).
void ToolWorld_PrintInputs(bool record) {
    QTaskList* humans = Human_GetList();
    for (int k = 0; humans != nullptr && k < humans->count; k++) {
        QTask* task = Task_FindChild(humans->items[k], HumanPlayerInput_Type);
        if (task == nullptr) continue;
        const HumanPlayerInput* input = reinterpret_cast<const HumanPlayerInput*>(task);
        const int id = LevelQTaskID_Find(humans->items[k]);
        if (record) {
            std::printf("record %d %s\n", id, input->isRecord ? input->recordFile : "none");
        } else if (input->playbackFile[0] != '\0') {
            std::printf("playback %d %s records %d\n", id, input->playbackFile,
                        input->isPlayback ? int(input->playbackCount) : 0);
        } else {
            std::printf("playback %d none\n", id);
        }
    }
}

// --drive ID,FILE: the level id and the file of the option's value; false when it is not ID,FILE.
bool ToolWorld_DriveValue(const char* value, int* id, std::string* file) {
    if (value == nullptr) return false;
    const std::string text = value;
    const size_t comma = text.find(',');
    long number = 0;
    if (comma == std::string::npos || comma + 1 >= text.size() ||
        !ToolInput_Number(text.substr(0, comma), 0, 4095, &number)) {
        return false;
    }
    *id = static_cast<int>(number);
    *file = text.substr(comma + 1);
    return true;
}

int Tool_World(int argc, char** argv) {
    if (argc < 1) {
        return Tool_UsageError("world");
    }
    ToolWorld tw{};
    float timeOfDay = 0.0f;
    int32_t waterDetail = -1;  // -1: as the options leave it
    // The first two packages named anywhere are loaded before the object file, in
    // order, as the level loader loads the location's and the level's packages.
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--package") == 0 && ToolWorld_PackageName(argv[i + 1])) {
            if (tw.package == nullptr) {
                tw.package = argv[i + 1];
            } else if (std::strcmp(tw.package, argv[i + 1]) != 0) {
                tw.secondPackage = argv[i + 1];
                break;
            }
        }
    }
    for (int i = 1; i < argc; i++) {
        tw.common = tw.common || std::strcmp(argv[i], "--common") == 0;
    }
    // A mission folder as the level loader sets it: MISSION: and its height-map archive.
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--mission") == 0) {
            if (!ToolWorld_SetMission(argv[i + 1], "world")) {
                return 1;
            }
            tw.archive = "MISSION:heightmaps/heightmaps.res";
        }
    }
    // A run that takes shots opens its display (the size --display gives, else
    // 640 x 480) and the mesh renderer before the package loads, so that the
    // package's models are made into device buffers as the level start does.
    bool displayOpen = false;
    bool displayPreOpened = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--shot") != 0) {
            continue;
        }
        int width = 640, height = 480;
        for (int k = 1; k + 1 < argc; k++) {
            std::vector<double> size;
            if (std::strcmp(argv[k], "--display") == 0 && ToolWorld_Numbers(argv[k + 1], size, 2, 2) &&
                size[0] >= 16 && size[1] >= 16 && size[0] <= 4096 && size[1] <= 4096) {
                width = static_cast<int>(size[0]);
                height = static_cast<int>(size[1]);
                break;
            }
        }
        if (!Tool_OpenDisplay(width, height)) {
            return 1;
        }
        displayOpen = true;
        displayPreOpened = true;
        toolworld_meshesWanted = true;
        break;
    }
    // Drive files are read before the world starts: a bad one stops the run at once.
    std::vector<ToolDrive> drivesRead;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--drive") != 0) continue;
        ToolDrive drive{};
        std::string error;
        if (!ToolWorld_DriveValue(argv[i + 1], &drive.id, &drive.file)) {
            std::fprintf(stderr, "tessavoor-tool world: --drive needs ID,FILE (ID 0 to 4095)\n");
            return 2;
        }
        if (!ToolDrive_Load(drive.file, &drive.runs, &error)) {
            std::fprintf(stderr, "tessavoor-tool world: %s\n", error.c_str());
            return 2;
        }
        drivesRead.push_back(drive);
        i++;
    }
    // The Record: and Playback: switches, set before the level loads as the command line sets them.
    for (int i = 1; i + 1 < argc; i++) {
        const bool record = std::strcmp(argv[i], "--record") == 0;
        if (!record && std::strcmp(argv[i], "--playback") != 0) continue;
        const char* base = argv[++i];
        if (base[0] == '\0' || std::strlen(base) >= HUMANPLAYERINPUT_NAME_SIZE) {
            std::fprintf(stderr, "tessavoor-tool world: %s needs a BASE of 1 to %d characters\n", argv[i - 1],
                         int(HUMANPLAYERINPUT_NAME_SIZE) - 1);
            return 2;
        }
        if (record) {
            HumanPlayerInput_SetRecordBase(base);
        } else {
            HumanPlayerInput_SetPlaybackBase(base);
        }
    }
    // The level objects' operations for --console lines, before the objects load.
    Tool_RegisterLevelObjectNatives();
    if (!ToolWorld_Start(&tw, argv[0])) {
        ToolWorld_Stop(&tw);
        Tool_RemoveLevelObjectNatives();
        if (displayOpen) {
            Display_UnsetMode(nullptr);
        }
        toolworld_meshesWanted = false;
        return 1;
    }
    CubeWorld* world = tw.world;
    uint32_t mask = 0xFFFFFFFFu;
    int result = 0;
    bool printPortals = false;
    bool stepClock = false;
    for (int i = 1; i < argc; i++) {
        printPortals = printPortals || std::strcmp(argv[i], "--portals") == 0;
        toolworld_hud = toolworld_hud || std::strcmp(argv[i], "--hud") == 0;
        stepClock = stepClock || std::strcmp(argv[i], "--step-clock") == 0;
    }
    if (stepClock) {
        toolworld_clockSteps = 0;
        Timer_SetCounterSource(ToolWorld_ReadStepClock, TOOLWORLD_STEPS_PER_SECOND);
        Timer_Init();
    }
    std::vector<double> n;
    std::vector<std::vector<double>> groups;
    // Drives and watches in force, from their option on; a drive's first step is the one after it.
    struct ActiveDrive {
        const ToolDrive* drive;
        long start;
    };
    std::vector<ActiveDrive> drives;
    size_t nextDrive = 0;
    // Watches hold for every --steps, wherever their option stands; the
    // option itself checks its ID when its turn comes.
    std::vector<int> watches;
    for (int i = 1; i + 1 < argc; i++) {
        std::vector<double> id;
        if (std::strcmp(argv[i], "--watch") == 0 && ToolWorld_Numbers(argv[i + 1], id, 1, 1)) {
            watches.push_back(static_cast<int>(id[0]));
        }
    }
    long stepsRun = 0;
    Rain* rain = nullptr;
    // The drop texture of --rain (rain or snow), as a placed rain effect gives its rain.
    Texture rainTexture{};
    // Packages loaded by --package, freed with the level.
    std::vector<MTPFile*> extraPackages;
    // The camera of --camera (a child of the level, deleted with it).
    HumanCamera* humanCamera = nullptr;
    // The end of every level step the options run (--steps, --trigger): the
    // step is counted, and the lines of --track and --watch carry its number.
    struct StepEnd {
        long* stepsRun;
        const std::vector<int>* watches;
        QTask* level;
        Rain** rain;
    } stepEnd{&stepsRun, &watches, tw.level, &rain};
    void (*afterStep)(void*) = [](void* context) {
        StepEnd* end = static_cast<StepEnd*>(context);
        const long step = ++*end->stepsRun;
        toolworld_flowSteps = step;
        toolworld_clockSteps++;
        ToolWorld_TrackStep(end->level, step);
        for (int id : *end->watches) {
            QTask* human = LevelQTaskID_GetTask(id);
            if (Human_IsHuman(human)) ToolWorld_PrintWatch(step, id, reinterpret_cast<Human*>(human));
            if (HumanSoldier* soldier = HumanSoldier_FromTask(human)) {
                ToolWorld_PrintSoldierWatch(step, id, soldier);
            }
        }
        if (*end->rain != nullptr) {
            Rain_Update(*end->rain);
        }
    };
    const ToolOption* const worldOptions = Tool_OptionsOf("world");
    for (int i = 1; i < argc && result == 0; i++) {
        const char* option = argv[i];
        // Whether the option takes a value is the options table's to say:
        // a flag may stand last, a valued option may not.
        const ToolOption* spec = Tool_FindOption(worldOptions, option);
        const char* value = spec != nullptr && spec->values > 0 && i + 1 < argc ? argv[i + 1] : nullptr;
        // The object whose level id leads the numbers just read; NULL (and the error given) when none.
        auto object = [&]() -> DynCubeObj* {
            DynCubeObj* o = ToolWorld_Object(n[0]);
            if (o == nullptr) {
                std::fprintf(stderr, "tessavoor-tool world: no object with id %s\n", value);
                result = 1;
            }
            return o;
        };
        auto bad = [&](const char* form) {
            std::fprintf(stderr, "tessavoor-tool world: %s needs %s\n", option, form);
            result = 2;
        };
        // The option's numbers (COUNT of them, the first an object id) and that
        // object; NULL with the error given when either is wrong.
        auto objectOption = [&](size_t count, const char* form) -> DynCubeObj* {
            if (!ToolWorld_Numbers(value, n, count, count)) {
                bad(form);
                return nullptr;
            }
            return object();
        };
        if (std::strcmp(option, "--tree") == 0) {
            uint32_t total = 0;
            CubeWorld_PrintTree(world->root, 0, stdout, &total);
        } else if (std::strcmp(option, "--materials") == 0) {
            for (int m = 0; m < GAMEMATERIAL_COUNT; m++) {
                const GameMaterial* g = GameMaterial_Get(m);
                if (g->inUse) {
                    std::printf("material %d %s %.9g %.9g %d\n", m, g->name, g->q.transparency, g->q.value2,
                                g->walkThrough);
                }
            }
        } else if (std::strcmp(option, "--stats") == 0) {
            const WorldQueryStats* s = WorldQuery_GetStats();
            std::printf("stats traces %d segments %d sights %d nodes %d free %d\n", s->traceCalls, s->segments,
                        s->sightCalls, CubeWorld_NodesUsed(world), CubeWorld_NodesFree(world));
        } else if (std::strcmp(option, "--view") == 0) {
            ToolWorld_PrintView(AnimCam_GetViewRecord());
        } else if (std::strcmp(option, "--portals") == 0) {
            continue;  // read before the options: the shots print the rooms they reached
        } else if (std::strcmp(option, "--hud") == 0) {
            continue;  // read before the options: every shot draws the status screen
        } else if (std::strcmp(option, "--step-clock") == 0) {
            continue;  // read before the options: the timer counts the steps
        } else if (std::strcmp(option, "--shots") == 0 || std::strcmp(option, "--net-log") == 0) {
            ToolWorld_WeaponOption(option, nullptr, tw.level, afterStep, &stepEnd);
        } else if (std::strcmp(option, "--common") == 0) {
            std::printf("common %d\n", (tw.commonFiles[0] != nullptr ? 1 : 0) + (tw.commonFiles[1] != nullptr ? 1 : 0));
        } else if (spec == nullptr || spec->values == 0) {
            std::fprintf(stderr, "tessavoor-tool world: unknown option '%s'\n", option);
            result = 2;
        } else if (value == nullptr) {
            std::fprintf(stderr, "tessavoor-tool world: %s needs a value (%s)\n", option, spec->form);
            result = 2;
        } else if (std::strcmp(option, "--record") == 0 || std::strcmp(option, "--playback") == 0) {
            i++;
            ToolWorld_PrintInputs(std::strcmp(option, "--record") == 0);
        } else if (i++, std::strcmp(option, "--human") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1)) {
                bad("ID");
                break;
            }
            QTask* task = LevelQTaskID_GetTask(static_cast<int>(n[0]));
            if (!Human_IsHuman(task)) {
                std::fprintf(stderr, "tessavoor-tool world: no human with id %s\n", value);
                result = 1;
                break;
            }
            ToolWorld_PrintHuman(static_cast<int>(n[0]), reinterpret_cast<Human*>(task));
        } else if (std::strcmp(option, "--camera") == 0) {
            // A HumanCamera under the level following the human, offering to the view record
            // that --view prints and --shot draws; it runs with the level's steps.
            if (!ToolWorld_Numbers(value, n, 1, 2) ||
                (n.size() == 2 && !(n[1] >= 1.0 && n[1] <= 7.0 && n[1] == std::floor(n[1])))) {
                bad("ID[,MODE] (MODE 1 to 7)");
                break;
            }
            QTask* task = LevelQTaskID_GetTask(static_cast<int>(n[0]));
            if (!Human_IsHuman(task)) {
                std::fprintf(stderr, "tessavoor-tool world: no human with id %s\n", value);
                result = 1;
                break;
            }
            Human* human = reinterpret_cast<Human*>(task);
            if (n.size() == 2) {
                Human_SetCameraMode(human, static_cast<int32_t>(n[1]));
            }
            if (humanCamera == nullptr) {
                humanCamera = HumanCamera_Create(AnimCam_GetViewRecord(), tw.level);
                // The game's camera, as the game screen makes it: the HUD reads its mode.
                Game_SetHumanCamera(&humanCamera->task);
            }
            HumanCamera_SetTarget(humanCamera, human);
            Task_SendEventNoArg(&humanCamera->task, QTASK_EVENT_RUN);
            std::printf("camera %d %d\n", static_cast<int>(n[0]), Human_GetCameraMode(human));
        } else if (std::strcmp(option, "--drive") == 0) {
            const ToolDrive& drive = drivesRead[nextDrive++];
            if (!Human_IsHuman(LevelQTaskID_GetTask(drive.id))) {
                std::fprintf(stderr, "tessavoor-tool world: no human with id %d\n", drive.id);
                result = 1;
                break;
            }
            long total = 0;
            for (const ToolDriveRun& run : drive.runs) total += run.steps;
            std::printf("drive %d %s lines %d steps %ld\n", drive.id, drive.file.c_str(), int(drive.runs.size()), total);
            // The drive takes the place of the human's own input task: one driver a step.
            QTask* driven = LevelQTaskID_GetTask(drive.id);
            if (QTask* input = Task_FindChild(driven, HumanPlayerInput_Type)) Task_Delete(input);
            drives.push_back(ActiveDrive{&drive, stepsRun});
        } else if (std::strcmp(option, "--watch") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1)) {
                bad("ID");
                break;
            }
            if (!Human_IsHuman(LevelQTaskID_GetTask(static_cast<int>(n[0])))) {
                std::fprintf(stderr, "tessavoor-tool world: no human with id %s\n", value);
                result = 1;
                break;
            }
            std::printf("watch %d\n", static_cast<int>(n[0]));
        } else if (std::strcmp(option, "--explosion-hit") == 0) {
            result = ToolWorld_ExplosionHit(world, value);
            if (result != 0) break;
        } else if (std::strcmp(option, "--explosion") == 0) {
            result = ToolWorld_Explosion(tw.level, value);
            if (result != 0) break;
        } else if (std::strcmp(option, "--insert") == 0) {
            if (!ToolWorld_Numbers(value, n, 4, 4)) {
                bad("X,Y,Z,R");
                break;
            }
            DynCubeObj* o = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, tw.level, nullptr));
            Vec3d p{n[0], n[1], n[2]};
            CubeWorld_Insert(o, &p, world, static_cast<float>(n[3]));
            std::printf("id %d\n", LevelQTaskID_Allocate(&o->obj.task));
        } else if (std::strcmp(option, "--package") == 0) {
            // A package as the level loader finds it: LOCAL:levels/NAME/NAME.mtp.
            if (!ToolWorld_PackageName(value)) {
                bad("a package name");
                break;
            }
            if ((tw.package == nullptr || std::strcmp(tw.package, value) != 0) &&
                (tw.secondPackage == nullptr || std::strcmp(tw.secondPackage, value) != 0)) {
                std::string prefix = std::string("LOCAL:levels/") + value + "/";
                MTP_SetPathPrefix(prefix.c_str());
                if (MTPFile* loaded = MTP_Load(value)) {
                    extraPackages.push_back(loaded);
                }
            }
            std::printf("package %s\n", value);
        } else if (std::strcmp(option, "--place") == 0 && ToolWorld_NamesPath(value)) {
            if (!ToolWorld_Numbers(value, n, 2, 2 + TOOLWORLD_MAX_CARS)) {
                bad("ID,DIST[,SPACING...] (at most 256 spacings)");
                break;
            }
            result = ToolWorld_PlaceOnPath(n);
        } else if (std::strcmp(option, "--length") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1)) {
                bad("ID");
                break;
            }
            if (ToolWorld_Path(n[0]) == nullptr) {
                std::fprintf(stderr, "tessavoor-tool world: no spline path with id %s\n", value);
                result = 1;
                break;
            }
            ToolWorld_PrintPathLength(static_cast<int>(n[0]));
        } else if (std::strcmp(option, "--place") == 0) {
            std::string text(value);
            size_t comma = text.find(',');
            if (comma == std::string::npos || !ToolWorld_Numbers(text.substr(comma + 1), n, 3, 3)) {
                bad("MODEL,X,Y,Z");
                break;
            }
            std::string name = text.substr(0, comma);
            ModelObjCreateRecord record{};
            record.modelName = name.c_str();
            record.world = world;
            record.position = {n[0], n[1], n[2]};
            Matrix_SetIdentity(&record.orientation);
            QTask* task = Task_Create(RigidDynCubeObj_Type, tw.level, &record);
            std::printf("id %d\n", LevelQTaskID_Allocate(task));
        } else if (std::strcmp(option, "--drop") == 0) {
            std::string text(value);
            size_t comma = text.find(',');
            if (comma == std::string::npos || comma == 0 || comma > 15 ||
                !ToolWorld_Numbers(text.substr(comma + 1), n, 3, 7) || n.size() == 5 || n.size() == 6 ||
                (n.size() > 3 && !(n[3] >= 1 && n[3] <= 100000)) ||
                (n.size() == 7 && !(std::fabs(n[4]) <= 360 && std::fabs(n[5]) <= 360 && std::fabs(n[6]) <= 360))) {
                bad("MODEL,X,Y,Z[,STEPS] or MODEL,X,Y,Z,STEPS,AX,AY,AZ (1 to 100000 steps, angles -360 to 360 degrees)");
                break;
            }
            int steps = n.size() > 3 ? static_cast<int>(n[3]) : 300;
            Vec3 tilt{0.0f, 0.0f, 0.0f};
            if (n.size() == 7) {
                const double toRadians = MATH_PI / 180.0;
                tilt = {static_cast<float>(n[4] * toRadians), static_cast<float>(n[5] * toRadians),
                        static_cast<float>(n[6] * toRadians)};
            }
            result = ToolWorld_Drop(&tw, text.substr(0, comma), {n[0], n[1], n[2]}, steps, tilt);
        } else if (std::strcmp(option, "--state") == 0) {
            // The level's task states as the state command writes them, at this point of the run.
            if (value == nullptr || !ToolWorld_WriteState(tw.level, value)) {
                result = 1;
                break;
            }
            std::printf("state %s\n", value);
        } else if (std::strcmp(option, "--print") == 0) {
            DynCubeObj* o = objectOption(1, "ID");
            if (o == nullptr) {
                break;
            }
            ToolWorld_PrintObject(static_cast<int>(n[0]), o);
        } else if (std::strcmp(option, "--move") == 0) {
            DynCubeObj* o = objectOption(5, "ID,X,Y,Z,R");
            if (o == nullptr) {
                break;
            }
            Vec3d p{n[1], n[2], n[3]};
            CubeWorld_Move(&p, o, world, static_cast<float>(n[4]));
            std::printf("moved %d size %u\n", static_cast<int>(n[0]), o->cube != nullptr ? o->cube->size : 0u);
        } else if (std::strcmp(option, "--remove") == 0) {
            DynCubeObj* o = objectOption(1, "ID");
            if (o == nullptr) {
                break;
            }
            std::printf("removed %d %d\n", static_cast<int>(n[0]), CubeWorld_Remove(world, o) != nullptr ? 1 : 0);
        } else if (std::strcmp(option, "--mask") == 0) {
            char* end = nullptr;
            mask = static_cast<uint32_t>(std::strtoul(value, &end, 0));
            if (end == value || *end != '\0') {
                bad("a number");
            }
        } else if (std::strcmp(option, "--trace") == 0) {
            if (!ToolWorld_Groups(value, 6, groups)) {
                bad("X0,Y0,Z0,X1,Y1,Z1[;...]");
                break;
            }
            std::vector<Vec3d> s, e;
            for (const auto& g : groups) {
                s.push_back({g[0], g[1], g[2]});
                e.push_back({g[3], g[4], g[5]});
            }
            std::vector<TraceResult> r(groups.size());
            World_TraceLines(world, s.data(), e.data(), r.data(), static_cast<int>(r.size()), WORLDQUERY_NO_TAG,
                             nullptr, mask);
            for (const TraceResult& one : r) {
                ToolWorld_PrintTrace(world, one);
            }
        } else if (std::strcmp(option, "--check-traces") == 0) {
            // N segments over the box, half straight down through it, half 5-50 m shots
            // from points in it, in batches of 256: the answers with and without the
            // answerers' culling must be the same, field for field.
            if (!ToolWorld_Numbers(value, n, 8, 8) || n[0] < 1 || n[0] > 1000000 || n[0] != std::floor(n[0]) ||
                !(n[2] < n[4]) || !(n[3] < n[5]) || !(n[6] < n[7])) {
                bad("N,SEED,X0,Y0,X1,Y1,Z0,Z1 (N 1..1000000, X0 < X1, Y0 < Y1, Z0 < Z1)");
                break;
            }
            const int count = static_cast<int>(n[0]);
            std::mt19937 rng(static_cast<uint32_t>(n[1]));
            std::uniform_real_distribution<double> ux(n[2], n[4]), uy(n[3], n[5]), uz(n[6], n[7]);
            std::uniform_real_distribution<double> length(5 * 4096.0, 50 * 4096.0), turn(0.0, 2.0 * M_PI);
            std::uniform_real_distribution<double> pitch(-M_PI / 2.0, M_PI / 2.0);
            int differ = 0, hits = 0;
            for (int first = 0; first < count; first += WORLDQUERY_MAX_SEGMENTS) {
                const int batch = std::min(count - first, static_cast<int>(WORLDQUERY_MAX_SEGMENTS));
                std::vector<Vec3d> s(batch), e(batch);
                for (int k = 0; k < batch; k++) {
                    s[k] = {ux(rng), uy(rng), uz(rng)};
                    if ((first + k) % 2 == 0) {
                        s[k].z = n[7];
                        e[k] = {s[k].x, s[k].y, n[6]};
                    } else {
                        const double l = length(rng), h = turn(rng), a = pitch(rng);
                        e[k] = {s[k].x + l * std::cos(a) * std::cos(h), s[k].y + l * std::cos(a) * std::sin(h),
                                s[k].z + l * std::sin(a)};
                    }
                }
                std::vector<TraceResult> fast(batch), full(batch);
                World_TraceLines(world, s.data(), e.data(), fast.data(), batch, WORLDQUERY_NO_TAG, nullptr, mask);
                World_SetExhaustiveTraces(1);
                World_TraceLines(world, s.data(), e.data(), full.data(), batch, WORLDQUERY_NO_TAG, nullptr, mask);
                World_SetExhaustiveTraces(0);
                for (int k = 0; k < batch; k++) {
                    const TraceResult &a = fast[k], &b = full[k];
                    hits += b.hit;
                    bool same = a.hit == b.hit && a.object == b.object && a.point.x == b.point.x &&
                                a.point.y == b.point.y && a.point.z == b.point.z;
                    if (same && a.hit) {
                        same = a.distance == b.distance && a.normal.x == b.normal.x && a.normal.y == b.normal.y &&
                               a.normal.z == b.normal.z && a.backMaterial == b.backMaterial &&
                               a.frontMaterial == b.frontMaterial;
                    }
                    if (!same) {
                        differ++;
                        std::printf("differ %.17g %.17g %.17g %.17g %.17g %.17g: %d %.17g against %d %.17g\n", s[k].x,
                                    s[k].y, s[k].z, e[k].x, e[k].y, e[k].z, a.hit, a.distance, b.hit, b.distance);
                    }
                }
            }
            std::printf("check-traces %d hits %d differ %d\n", count, hits, differ);
        } else if (std::strcmp(option, "--vtrace") == 0) {
            if (!ToolWorld_Groups(value, 4, groups)) {
                bad("X,Y,Z,DZ[;...]");
                break;
            }
            std::vector<Vec3d> s;
            std::vector<double> dz;
            for (const auto& g : groups) {
                s.push_back({g[0], g[1], g[2]});
                dz.push_back(g[3]);
            }
            std::vector<TraceResult> r(groups.size());
            World_TraceVertical(world, r.data(), s.data(), static_cast<int>(r.size()), dz.data(), WORLDQUERY_NO_TAG,
                                nullptr, mask);
            for (const TraceResult& one : r) {
                ToolWorld_PrintTrace(world, one);
            }
        } else if (std::strcmp(option, "--los") == 0) {
            if (!ToolWorld_Numbers(value, n, 6, 6)) {
                bad("X0,Y0,Z0,X1,Y1,Z1");
                break;
            }
            Vec3d a{n[0], n[1], n[2]}, b{n[3], n[4], n[5]};
            SightResult out{};
            bool visible = World_LineOfSight(world, &a, &b, WORLDQUERY_NO_TAG, nullptr, mask, WORLDQUERY_LOS_OBJECTS,
                                             &out);
            std::printf("sight %d %.9g %d\n", visible ? 1 : 0, out.visibility,
                        ToolWorld_MaterialIndex(world, out.material));
        } else if (std::strcmp(option, "--material") == 0) {
            if (!ToolWorld_Groups(value, 3, groups)) {
                bad("X,Y,Z[;...]");
                break;
            }
            std::vector<Vec3d> p;
            for (const auto& g : groups) {
                p.push_back({g[0], g[1], g[2]});
            }
            std::vector<QMaterial*> r(groups.size());
            World_GetMaterials(world, r.data(), p.data(), static_cast<int>(r.size()), WORLDQUERY_NO_TAG, nullptr,
                               mask);
            for (QMaterial* m : r) {
                std::printf("material %d\n", ToolWorld_MaterialIndex(world, m));
            }
        } else if (std::strcmp(option, "--frame") == 0) {
            if (!ToolWorld_Numbers(value, n, 6, 7)) {
                bad("X,Y,Z,A,B,G[,ZOOM]");
                break;
            }
            RenderCameraState* camera = Render_GetCamera();
            camera->position = {n[0], n[1], n[2]};
            Matrix_FromAngles(&camera->matrix, static_cast<float>(n[3]), static_cast<float>(n[4]),
                              static_cast<float>(n[5]));
            camera->zoomX = n.size() > 6 ? static_cast<float>(n[6]) : 1.0f;
            camera->zoomY = camera->zoomX * 0.75f;
            Viewport_DrawWorld(world, 1, nullptr);
            std::printf("frame queued %d free %d\n", CameraCube_GetQueuedCount(), EventQueue_FreeCount());
        } else if (std::strcmp(option, "--bones") == 0) {
            DynCubeObj* o = objectOption(1, "ID");
            if (o == nullptr) {
                break;
            }
            if (!TaskType_IsA(o->obj.task.type, BoneDynCubeObj_Type)) {
                std::fprintf(stderr, "tessavoor-tool world: object %d is no bone object\n", static_cast<int>(n[0]));
                result = 1;
                break;
            }
            BoneDynCubeObj* b = reinterpret_cast<BoneDynCubeObj*>(o);
            std::printf("bones %d %d\n", static_cast<int>(n[0]), b->boneCount);
            for (int32_t k = 0; k < b->boneCount; k++) {
                Vec3d p;
                Matrix33 f;
                BoneObj_GetBoneWorldPos(k, b, &p);
                BoneObj_GetBoneWorldFrame(k, b, &f);
                std::printf("bone %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", k, p.x, p.y, p.z,
                            f.m[0], f.m[1], f.m[2], f.m[3], f.m[4], f.m[5], f.m[6], f.m[7], f.m[8]);
            }
        } else if (std::strcmp(option, "--damage") == 0) {
            if (!ToolWorld_Numbers(value, n, 10, 10) || !(std::fabs(n[6]) <= 2147483647.0)) {
                bad("CX,CY,CZ,DMG,INNER,FALLOFF,KIND,PX,PY,PZ");
                break;
            }
            Vec3d centre{n[0], n[1], n[2]}, point{n[7], n[8], n[9]};
            ExplosionRecord e{&centre, static_cast<float>(n[3]), static_cast<float>(n[4]), static_cast<float>(n[5]),
                              static_cast<int32_t>(n[6]), {1, {nullptr, nullptr, nullptr}}};
            std::printf("damage %.9g\n", Explosion_DamageAtPoint(&e, &point, nullptr, 0.0f));
        } else if (std::strcmp(option, "--ground") == 0) {
            if (!ToolWorld_Numbers(value, n, 3, 3)) {
                bad("X,Y,Z");
                break;
            }
            Vec3d p{n[0], n[1], n[2]};
            Obj_TraceGroundZ(nullptr, &p);
            std::printf("ground %.9g %.9g %.9g\n", p.x, p.y, p.z);
        } else if (std::strcmp(option, "--graph") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1) || n[0] != std::floor(n[0])) {
                bad("ID");
                break;
            }
            result = ToolWorld_PrintGraph(int(n[0])) ? 0 : 1;
        } else if (std::strcmp(option, "--path") == 0) {
            if (!ToolWorld_Numbers(value, n, 3, 4) || (n.size() == 4 && !(n[3] >= 1 && n[3] <= 2000)) ||
                n[0] != std::floor(n[0]) || n[1] != std::floor(n[1]) || n[2] != std::floor(n[2])) {
                bad("ID,START,GOAL[,BUDGET] (BUDGET 1 to 2000)");
                break;
            }
            result = ToolWorld_PrintPath(int(n[0]), int(n[1]), int(n[2]), n.size() == 4 ? int(n[3]) : -1) ? 0 : 1;
        } else if (std::strcmp(option, "--nearest") == 0) {
            if (!ToolWorld_Numbers(value, n, 4, 4) || n[0] != std::floor(n[0])) {
                bad("ID,X,Y,Z");
                break;
            }
            result = ToolWorld_PrintNearest(int(n[0]), Vec3d{n[1], n[2], n[3]}) ? 0 : 1;
        } else if (const int pickups = ToolWorld_PickupOption(option, value, tw.level, stepsRun); pickups >= 0) {
            if (pickups != 0) {
                result = pickups;
                break;
            }
        } else if (const int weapons = ToolWorld_WeaponOption(option, value, tw.level, afterStep, &stepEnd);
                   weapons >= 0) {
            if (weapons != 0) {
                result = weapons;
                break;
            }
        } else if (std::strcmp(option, "--steps") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1) || !(n[0] >= 0 && n[0] <= TOOLWORLD_MAX_STEPS)) {
                bad("a count (0 to 1000000)");
                break;
            }
            static const float idle[HUMAN_CHANNELS] = {};
            toolworld_flowSteps = stepsRun;
            FlowClock_Attach(&toolworld_flowSteps, &toolworld_flowOffset);
            for (int step = 0; step < static_cast<int>(n[0]); step++) {
                // A brain without an AI script decides nothing and would hold its
                // body still: the tool drives it with zeros unless a drive names it.
                if (QTaskList* humans = Human_GetList()) {
                    for (int32_t i = 0; i < humans->count; i++) {
                        HumanAI* brain = HumanAI_FromTask(reinterpret_cast<Human*>(humans->items[i])->pHumanAI);
                        if (brain != nullptr && brain->pScript == nullptr) HumanAI_SetChannels(brain, idle);
                    }
                }
                // Each driven human gets its channels before the tree runs; past
                // the file's end its driver sends zeros.
                for (const ActiveDrive& d : drives) {
                    QTask* human = LevelQTaskID_GetTask(d.drive->id);
                    if (!Human_IsHuman(human)) continue;
                    const float* channels = ToolDrive_ChannelsAt(*d.drive, stepsRun - d.start);
                    if (channels == nullptr) channels = idle;
                    // A body with a brain gets them from its brain, which sends them when it runs.
                    if (HumanAI* brain = HumanAI_FromTask(reinterpret_cast<Human*>(human)->pHumanAI)) {
                        HumanAI_SetChannels(brain, channels);
                        continue;
                    }
                    Task_SendEvent(human, Human_GetUpdateEvent(), &channels);
                }
                Task_SendEventNoArg(tw.level, QTASK_EVENT_RUN);
                RunDelayed_Flush();
                ToolWorld_NetLogFlush();
                afterStep(&stepEnd);
            }
            FlowClock_Attach(nullptr, nullptr);
            std::printf("steps %d\n", static_cast<int>(n[0]));
        } else if (std::strcmp(option, "--rain") == 0) {
            const bool isRain = value != nullptr && std::strcmp(value, "rain") == 0;
            if (!isRain && (value == nullptr || std::strcmp(value, "snow") != 0)) {
                bad("rain or snow");
                break;
            }
            if (rain != nullptr) {
                Rain_Destroy(rain, world);
            }
            if (rainTexture.width != 0) {
                Texture_DeAlloc(&rainTexture);
            }
            // The game folder's drop texture, a streak or a flake; without one the quads are solid blocks.
            const char* drop = isRain ? "LOCAL:common/textures/raindrop.tex" : "LOCAL:common/textures/snowflake.tex";
            rainTexture = Texture{};
            if (Resource_Exists(drop)) {
                Texture_Load(drop, nullptr, &rainTexture);
            }
            // Traced from 10 m above the camera to 50 m below it, as a placed rain effect does by default.
            rain = Rain_Create(world, rainTexture.width != 0 ? &rainTexture : nullptr, isRain ? 1 : 0,
                               TOOLWORLD_RAIN_ABOVE, TOOLWORLD_RAIN_BELOW);
            Rain_SetOn(rain, 1);
            std::printf("rain %s\n", value);
        } else if (std::strcmp(option, "--load") == 0) {
            if (!File_Exists(value)) {
                std::fprintf(stderr, "Couldn't load object file: %s\n", value);
                result = 1;
                break;
            }
            Task_LoadObjectFile(value, tw.level, 0);
            DynCubeObjRegisterData reg{0, world, 2};
            Task_SendEventToChildren(tw.level, DynCubeObjRegister_Event, &reg);
            std::printf("loaded %s\n", value);
        } else if (std::strcmp(option, "--console") == 0) {
            DebugConsole_Push(ScriptDebugger_GetConsoleID());
            DebugConsole_SetOutputCallback(ToolWorld_ConsoleToStdout, nullptr);
            Console_Execute(value);
            std::fflush(stdout);
            DebugConsole_SetOutputCallback(ToolWorld_ConsoleOutput, nullptr);
            DebugConsole_Pop();
        } else if (std::strcmp(option, "--mission") == 0) {
            // Set before the objects loaded.
            std::printf("mission %s\n", value);
        } else if (std::strcmp(option, "--time") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1) || !(n[0] >= 0.0 && n[0] <= 1000.0)) {
                bad("a time of day (hours, 0 to 1000)");
                break;
            }
            timeOfDay = static_cast<float>(n[0]);
            std::printf("time %.9g\n", n[0]);
        } else if (std::strcmp(option, "--water-detail") == 0) {
            if (!ToolWorld_Numbers(value, n, 1, 1) || (n[0] != 0.0 && n[0] != 1.0)) {
                bad("a water detail level (0 or 1)");
                break;
            }
            // Taken by the shots: the highest level the device allows is known once it is open.
            waterDetail = static_cast<int32_t>(n[0]);
            std::printf("water-detail %d\n", static_cast<int>(waterDetail));
        } else if (std::strcmp(option, "--display") == 0) {
            if (!ToolWorld_Numbers(value, n, 2, 2) || n[0] < 16 || n[1] < 16 || n[0] > 4096 || n[1] > 4096) {
                bad("W,H (16 to 4096)");
                break;
            }
            if (displayPreOpened) {
                // Opened before the package with this size; announced here.
                displayPreOpened = false;
                std::printf("display %d %d\n", Display_GetMode()->width, Display_GetMode()->height);
                continue;
            }
            if (displayOpen) {
                std::fprintf(stderr, "tessavoor-tool world: the display is open already\n");
                result = 2;
                break;
            }
            if (!Tool_OpenDisplay(static_cast<int>(n[0]), static_cast<int>(n[1]))) {
                result = 1;
                break;
            }
            displayOpen = true;
            std::printf("display %d %d\n", Display_GetMode()->width, Display_GetMode()->height);
        } else if (std::strcmp(option, "--shot") == 0) {
            std::string text(value);
            size_t comma = text.find(',');
            std::string file = text.substr(0, comma);
            n.clear();
            if (file.empty() || (comma != std::string::npos && !ToolWorld_Numbers(text.substr(comma + 1), n, 6, 6))) {
                bad("FILE.tga[,X,Y,Z,A,B,G]");
                break;
            }
            if (!displayOpen) {
                if (!Tool_OpenDisplay(640, 480)) {
                    result = 1;
                    break;
                }
                displayOpen = true;
            }
            if (waterDetail >= 0) WaterRender_SetDetail(waterDetail);
            result = ToolWorld_Shot(world, tw.level, file.c_str(), n.empty() ? nullptr : n.data(), timeOfDay);
            if (result == 0 && printPortals) {
                ToolWorld_PrintPortals();
            }
        } else if (std::strcmp(option, "--portal-open") == 0) {
            if (!ToolWorld_Numbers(value, n, 2, 2) || n[0] < 0 || n[0] >= SECTOR_MAX_PORTAL_ID) {
                bad("ID,OPEN (ID 0 to 63)");
                break;
            }
            int rooms = ToolWorld_SetPortalOpen(tw.level, static_cast<int32_t>(n[0]), n[1] != 0.0 ? 1 : 0);
            std::printf("portal %d %d %d\n", static_cast<int>(n[0]), n[1] != 0.0 ? 1 : 0, rooms);
        } else if (std::strcmp(option, "--cover") == 0) {
            result = ToolWorld_Cover(value);
            if (result != 0) break;
        } else if (std::strcmp(option, "--detect") == 0) {
            result = ToolWorld_Detect(value);
            if (result != 0) break;
        } else {
            std::fprintf(stderr, "tessavoor-tool world: unknown option: %s\n", option);
            result = 2;
        }
    }
    if (rain != nullptr) {
        Rain_Destroy(rain, world);
    }
    if (rainTexture.width != 0) {
        Texture_DeAlloc(&rainTexture);
    }
    for (size_t i = extraPackages.size(); i > 0; i--) {
        MTP_Free(extraPackages[i - 1]);
    }
    ToolWorld_ModelsDown();
    Game_SetHumanCamera(nullptr);
    ToolWorld_Stop(&tw);
    Tool_RemoveLevelObjectNatives();
    toolworld_meshesWanted = false;
    if (stepClock) {
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
    }
    if (displayOpen) {
        Display_UnsetMode(nullptr);
    }
    return result;
}
