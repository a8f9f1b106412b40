// Start-up of the fuzz entries that play with humans and their weapons: a
// private folder holding copies of sample data folders, the program started
// through its own start-up lists with the tool's profile, fatal errors caught
// quietly, and the sample ammunition and weapon definitions loaded.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "net/localmode.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

namespace fuzzweapons {

// Makes a fresh scratch game folder the working folder, with copies of the
// sample data folders named; starts the program and loads the definitions
// under a new root task, which it returns.
inline QTask* Start(const char* prefix, std::initializer_list<const char*> folders) {
    const std::filesystem::path dir = fuzzfolder::Make(prefix);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : folders) {
        std::filesystem::copy(data / folder, dir / folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    App_ResetState();
    App_SetCompileScripts(0);
    // An entry runs millions of inputs: no log file is opened and closed for each line they log.
    File_SetPlayerLogs(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(root);
    WeaponType_LoadDefinitions(root);
    return root;
}

// The start of the entries that drive a body with channel vectors: the
// weapons, the "common" package (its bodies and animations) and the
// materials, single-player mode, a fresh world; the level the bodies go in.
inline QTask* StartBodies(const char* prefix) {
    Start(prefix, {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    Game_SetMode(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    return Level_Create(nullptr);
}

// The world package (the slab, the 1 m box with its collision sets, the lamp
// post, the glass wall), copied into the working folder and loaded.
inline void LoadWorldPackage() {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::create_directories("levels/world");
    std::filesystem::copy(data / "levels/world", "levels/world",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    MTP_SetPathPrefix("LOCAL:levels/world/");
    MTP_Load("world");
}

// The ground of the entries whose bodies walk: the world package's slab (10 m
// square, half a metre thick) widened 20 times to 200 m square, its top at
// z 0 where a body starts, filed in the current world under the level. It
// reaches 100 m from the start, farther than any entry's steps carry a body.
inline QTask* PlaceGround(QTask* level) {
    LoadWorldPackage();
    constexpr float kWiden = 20.0f;
    constexpr double kHalfThickness = 1024.0;
    CubeWorld* world = Game_GetCurrentWorld();
    auto* slab = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, level, nullptr));
    RigidObj_Reset(slab, world);
    slab->model.base.obj.position = Vec3d{0.0, 0.0, -kHalfThickness};
    RigidObj_SetModel(MTP_GetVirModel("slab"), slab);
    slab->model.scale = Vec3{kWiden, kWiden, 1.0f};
    DynCubeObjRegisterData record{0, world, 0};
    Task_SendEvent(&slab->model.base.obj.task, DynCubeObjRegister_Event, &record);
    return &slab->model.base.obj.task;
}

// Takes out of the world what an input put into the level (dropped weapons,
// thrown grenades, blasts and their fragments), all but `keep`. A thing left
// in the world lives on by design, so without this an input's drops would
// show as its own leftovers, and an earlier input's blast ending during a
// later one as a count that went down.
inline void ClearLevel(QTask* level, QTask* keep) {
    // Afresh after each deletion: a task going may take others with it.
    for (;;) {
        QTask* child = Task_GetFirstChild(level);
        if (child != nullptr && child == keep) child = Task_GetNextSibling(child);
        if (child == nullptr) break;
        DynCubeObjRemoveData remove{Game_GetCurrentWorld()};
        Task_SendEvent(child, DynCubeObjRemove_Event, &remove);
        Task_Delete(child);
    }
    RunDelayed_Flush();
}

// A channel value from the input's byte at `at` (wrapping), and four more
// for raw values: nothing, pressed, reversed, a half-range value, a
// non-finite value or any float at all.
// The byte at `at` wrapping past the end; the division only where it wraps.
// Always inlined: an entry reading a local copy of its bytes then reads
// them without a checked access through a pointer.
[[gnu::always_inline]] inline uint8_t ChannelByte(const uint8_t* data, size_t size, size_t at) {
    return data[at < size ? at : at % size];
}

[[gnu::always_inline]] inline float ChannelValue(const uint8_t* data, size_t size, size_t at) {
    const uint8_t b = ChannelByte(data, size, at);
    switch (b & 7) {
        case 0:
        case 1:
            return 0.0f;
        case 2:
            return 1.0f;
        case 3:
            return -1.0f;
        case 4:
            return float(int(b) - 128) / 64.0f;
        case 5:
            return (b & 8) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        default: {
            uint32_t bits = 0;
            if (at + 4 < size) {
                // The four bytes after it lie inside the input: no wrap to test.
                const uint8_t* const b4 = data + at + 1;
                bits = uint32_t(b4[0]) << 24 | uint32_t(b4[1]) << 16 | uint32_t(b4[2]) << 8 | uint32_t(b4[3]);
            } else {
                for (size_t k = 0; k < 4; k++) bits = (bits << 8) | ChannelByte(data, size, at + 1 + k);
            }
            float f = 0.0f;
            std::memcpy(&f, &bits, sizeof(f));
            return f;
        }
    }
}

}  // namespace fuzzweapons
