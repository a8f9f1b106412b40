// Test support for the keyframe, camera, editor-object and simulation-point
// suites: the rigid-object fixture with the object layer, the helper types
// registered, a Level in the test's world and a fresh folder for object files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/cutscene.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "rigid_test.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/animrigidobj.h"
#include "world/animtask.h"
#include "world/camtask.h"
#include "world/editorobj.h"
#include "world/simpoint.h"

class AnimTest : public RigidTest {
protected:
    std::filesystem::path dir;
    std::filesystem::path oldDir;
    QTask* level = nullptr;
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> errors;
        return errors;
    }
    static void RecordError(const char* text, void*) { Errors().push_back(text); }

    void SetUp() override {
        RigidTest::SetUp();
        oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_anim_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        App_SetCompileScripts(0);
        // A derived fixture that starts the engine's types has these already.
        if ((parts & tv::ENGINE_TYPES) == 0) {
            EditorRigidObj_Register();
            AnimTask_Register();
            CutScene_Register();
            AnimScaleTask_Register();
            AnimRigidDynCubeObj_Register();
            CamTask_Register();
            AnimCam_Register();
            EditCamera_Register();
            SimpointObj_Register();
        }
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        Core_SetEffectsParent(level);
        Errors().clear();
        Script_SetErrorHandler(RecordError, nullptr);
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        std::memset(Keyboard_Get()->previous, 0, sizeof(Keyboard_Get()->previous));
    }
    void TearDown() override {
        Task_Delete(level);
        Core_SetEffectsParent(nullptr);
        Game_SetCurrentWorld(nullptr);
        if ((parts & tv::ENGINE_TYPES) == 0) {
            SimpointObj_Unregister();
            EditCamera_Unregister();
            AnimCam_Unregister();
            CamTask_Unregister();
            AnimRigidDynCubeObj_Unregister();
            AnimScaleTask_Unregister();
            CutScene_Unregister();
            AnimTask_Unregister();
            EditorRigidObj_Unregister();
        }
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        RigidTest::TearDown();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }

    // Writes an object file and loads it under the level.
    QTask* LoadText(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
        return Task_LoadObjectFile(name.c_str(), level, 0);
    }

    AnimTask* NewAnim(uint16_t type = AnimTask_Type) {
        return reinterpret_cast<AnimTask*>(Task_Create(type, level, nullptr));
    }
    static void SetList(AnimTask* anim, std::initializer_list<AnimEntry> entries) {
        anim->keys.count = 0;
        for (const AnimEntry& e : entries) anim->keys.entries[anim->keys.count++] = e;
    }
    // UpdateInternalData as an edit sends it: zeroed channels, tick 0 applied.
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    // A rigid object of the test's model, filed, with a level task id.
    RigidDynCubeObj* NewFiled(uint16_t type, Vec3d position, int id) {
        RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(type, level, nullptr));
        RigidObj_Reset(object, world);
        object->model.base.obj.position = position;
        File(object);
        if (id >= 0) LevelQTaskID_Define(&object->model.base.obj.task, id);
        return object;
    }
};
