// Test support for the weapon handler suites: the program's start-up in a
// private game folder with a small set of definitions (three kinds of
// ammunition; a rifle with modes of 1, 3 and 30 rounds and a fire-mode
// switch, a pistol, a grenade, binoculars), a recording fire type, and a
// holder that answers Weapon_GetParentParameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_subsystems.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "game_folder.h"
#include "humans/human.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firemode.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"

namespace wtest {

// One shot or release the recording fire type saw.
struct Shot {
    // The value of Game_GetStepCount when the event arrived. WeaponTest::Step advances the count
    // only after the trigger action, so a shot in a test's first Step is recorded as step 0.
    int32_t step;
    int32_t slot;         // the slot of the object that fired
    // For a release this holds the request's stepsHeld instead, so read it together with the
    // release flag.
    int32_t stepsSincePull;
    bool release;
    // GunRelease leaves this out of its initialiser list, so a release record keeps 0.
    uint8_t netId = 0;  // a fire request's network id
};

// The recording fire type's own fields: its clip, its ammunition and what
// a shot costs; set by the suites after the definitions are loaded.
struct TestGun {
    // Must stay the first member: the handlers get a QTask pointer and cast it straight to
    // TestGun.
    QTask header;
    int32_t clipSize;
    int32_t ammoId;       // -1: none
    int32_t roundsPerShot;
    // Handed back to the weapon handler with each shot through WeaponFireRequest.
    int32_t busySteps;
    // GunCreate does not set this; WeaponEnvironment::SetUp fills it, and GunFire and GunRelease
    // copy it into each Shot.
    int32_t slot;
};

// The header comes first here too, because HolderParameters casts the task pointer to this type.
struct TestHolder {
    QTask header;
    double position[3];
    float angles[3];
};

// A static inside an inline function gives one list for the whole test program, even when several
// source files include this header. WeaponTest::SetUp empties it, so a test sees only its own
// shots.
inline std::vector<Shot>& Shots() {
    static std::vector<Shot> shots;
    return shots;
}
// Returned by reference so that WeaponEnvironment::SetUp can store the created type; until then it
// reads QTASK_TYPE_UNDEFINED.
inline uint16_t& TestGunType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}
inline uint16_t& HolderType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}
inline QTask*& DefinitionRoot() {
    static QTask* root = nullptr;
    return root;
}

// The library call makes the object and leaves it in the request's result; the gun's fields are
// filled only when that is not null. These defaults (one round in the clip, no ammunition) hold
// for any slot that SetUp does not configure afterwards.
inline void GunCreate(QTask* task, void* data) {
    WeaponTypeParameters_CreateOfType(TestGunType(), static_cast<WeaponParamCreateRequest*>(data));
    if (static_cast<WeaponParamCreateRequest*>(data)->result != nullptr) {
        TestGun* gun = reinterpret_cast<TestGun*>(static_cast<WeaponParamCreateRequest*>(data)->result);
        gun->clipSize = 1;
        gun->ammoId = -1;
        gun->roundsPerShot = 1;
        gun->busySteps = 1;
    }
}
// Answers from the gun's current fields, so a test that changes clipSize or ammoId through Gun()
// affects the next query.
inline void GunAmmoInfo(QTask* task, void* data) {
    TestGun* gun = reinterpret_cast<TestGun*>(task);
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    entry->ammoType = AmmoType_GetFromID(gun->ammoId);
    entry->roundsPerShot = gun->roundsPerShot;
    entry->bulletsPerRound = 1;
    entry->clipSize = gun->clipSize;
}
// Fills in the answer the handler reads back, the rounds used and the busy steps, and logs the
// shot. It has no path that refuses a shot, so any limit on firing seen in the log comes from the
// handler.
inline void GunFire(QTask* task, void* data) {
    TestGun* gun = reinterpret_cast<TestGun*>(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    request->roundsUsed = gun->roundsPerShot;
    request->busySteps = gun->busySteps;
    Shots().push_back({Game_GetStepCount(), gun->slot, request->stepsSincePull, false, request->netId});
}
inline void GunRelease(QTask* task, void* data) {
    TestGun* gun = reinterpret_cast<TestGun*>(task);
    WeaponReleaseRequest* request = static_cast<WeaponReleaseRequest*>(data);
    Shots().push_back({Game_GetStepCount(), gun->slot, request->stepsHeld, true});
}
// Gives out the holder's fields as they are at the time of the request, so a test may move or turn
// the holder between steps.
inline void HolderParameters(QTask* task, void* data) {
    TestHolder* holder = reinterpret_cast<TestHolder*>(task);
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    for (int i = 0; i < 3; i++) {
        out->position[i] = holder->position[i];
    }
    Matrix_FromAngles(&out->orientation, holder->angles[0], holder->angles[1], holder->angles[2]);
}

// The definitions, as weapon.qsc and ammo.qsc in the game folder.
inline const char* kAmmoFile =
    "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_T556\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_T9MM\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_TGRENADE\");\n";

// The weapon name is the id without its first 10 characters, the length of "WEAPON_ID_":
// "WEAPON_ID_TRIFLE" gives "TRIFLE". Every id must therefore start with that prefix. The two fire
// types are written without quotes, as script constants, so they must be registered before the
// file is loaded.
inline std::string WeaponStatement(const char* id, int cls, int category, int modes, int r0, int r1, int r2,
                                   const char* primary, int force0, const char* secondary, int force1) {
    char line[1024];
    std::snprintf(line, sizeof(line),
                  "Task_New(-1, \"WeaponType\", \"\", \"%s\", \"%s\", %d, %d, %d, %d, %d, %d, %s, %d, %s, %d);\n", id,
                  id + 10, cls, category, modes, r0, r1, r2, primary, force0, secondary, force1);
    return line;
}

// The declaration lists twelve parameters, and WeaponStatement writes twelve values in the same
// order after the empty task name; a new parameter has to be added in both places.
inline std::string WeaponFile() {
    std::string text =
        "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
        "\"Weapon Type\", \"EnumInt32\", \"Weapon Category\", \"EnumInt32\", \"Available FireModes\", \"Int32\", "
        "\"Firemode Rounds In Succession\", \"Int32\", \"Firemode Rounds In Succession1\", \"Int32\", "
        "\"Firemode Rounds In Succession2\", \"Int32\", \"Primary Fire TaskType\", \"EnumInt32\", "
        "\"Primary Force Reload\", \"bool8\", \"Secondary Fire TaskType\", \"EnumInt32\", \"Secondary Force "
        "Reload\", \"bool8\");\n";
    // The order of these statements must match the enum below, which is used to look the weapons
    // up by number.
    text += WeaponStatement("WEAPON_ID_TRIFLE", 0, 3, 3, 1, 3, 30, "TASKTYPE_TESTGUN", 0, "TASKTYPE_FIREMODE", 1);
    text += WeaponStatement("WEAPON_ID_TPISTOL", 1, 2, 1, 1, 1, 1, "TASKTYPE_TESTGUN", 0, "TASKTYPE_NONE", 1);
    text += WeaponStatement("WEAPON_ID_TGRENADE", 4, 4, 1, 1, 1, 1, "TASKTYPE_TESTGUN", 1, "TASKTYPE_NONE", 1);
    text += WeaponStatement("WEAPON_ID_BINOCULARS", 5, 12, 1, 1, 1, 1, "TASKTYPE_NONE", 1, "TASKTYPE_NONE", 1);
    return text;
}

// Weapon ids in definition order.
enum : int32_t { RIFLE = 0, PISTOL = 1, GRENADE = 2, BINOCULARS = 3 };

inline WeaponType* Weapon(int32_t id) { return WeaponType_GetFromID(id); }
// The cast is valid only for a slot whose fire type is TASKTYPE_TESTGUN. The rifle's slot 1 holds
// a fire-mode switch, which is no TestGun.
inline TestGun* Gun(int32_t id, int32_t slot) {
    return reinterpret_cast<TestGun*>(WeaponType_GetSlotObject(Weapon(id), slot));
}

// Starts the program's start-up once for the whole suite and loads the definitions.
class WeaponEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tv_weapons_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        std::filesystem::create_directories(dir_ / "weapons");
        tv::ProvideWeaponsArchive(dir_);
        // The last argument 0 keeps a value that is already set, so another driver can be chosen
        // from the shell. Both variables must be in place before the start-up below, when the
        // libraries may read them.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
        // Derived from the fire type and given TestGun's full size, so that the extra fields have
        // room behind the header.
        TestGunType() = TaskType_Create(0, int32_t(sizeof(TestGun)), "TestGun", FireType_Type);
        TaskType_SetHandler(TestGunType(), WeaponTypeCreateParameters_Event, GunCreate);
        TaskType_SetHandler(TestGunType(), WeaponTypeGetAmmoInfo_Event, GunAmmoInfo);
        TaskType_SetHandler(TestGunType(), WeaponFire_Event, GunFire);
        TaskType_SetHandler(TestGunType(), WeaponRelease_Event, GunRelease);
        // weapon.qsc names this constant, so it has to exist before WeaponType_LoadDefinitions
        // runs.
        Script_RegisterIntConstant("TASKTYPE_TESTGUN", TestGunType());
        HolderType() = TaskType_Create(0, int32_t(sizeof(TestHolder)), "TestHolder", QTask_GetTypeID());
        TaskType_SetHandler(HolderType(), WeaponGetParentParameters_Event, HolderParameters);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the definitions are loaded.
        std::ofstream(dir_ / "weapons" / "ammo.qsc") << kAmmoFile;
        std::ofstream(dir_ / "weapons" / "weapon.qsc") << WeaponFile();
        DefinitionRoot() = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(DefinitionRoot());
        WeaponType_LoadDefinitions(DefinitionRoot());
        struct SlotSetup {
            int32_t weapon, slot, clip, ammo, perShot;
        };
        // Only slot 0 of the three firing weapons is set up; the binoculars have no gun. The
        // rifle, for example, gets a clip of 30 with ammunition 0, one round per shot.
        for (const SlotSetup& s : {SlotSetup{RIFLE, 0, 30, 0, 1}, SlotSetup{PISTOL, 0, 15, 1, 1},
                                   SlotSetup{GRENADE, 0, 1, 2, 1}}) {
            TestGun* gun = Gun(s.weapon, s.slot);
            WeaponType* w = Weapon(s.weapon);
            // A missing gun ends SetUp here. The message shows the type chosen for the slot beside
            // the type it was made for, with -9 standing for a missing weapon, and the last
            // captured reports.
            ASSERT_NE(gun, nullptr) << "weapon " << s.weapon << " " << (w ? w->weaponId : "none") << " type "
                                    << (w ? w->slots[s.slot].chosenType : -9) << " made "
                                    << (w ? w->slots[s.slot].madeForType : -9) << " fatals "
                                    << tv::CapturedReports().fatals.size() << " warnings "
                                    << (tv::CapturedReports().warnings.empty() ? "" : tv::CapturedReports().warnings.back())
                                    << " debug " << (tv::CapturedReports().debug.empty() ? "" : tv::CapturedReports().debug.back());
            gun->clipSize = s.clip;
            gun->ammoId = s.ammo;
            gun->roundsPerShot = s.perShot;
            gun->busySteps = 1;
            gun->slot = s.slot;
        }
    }
    // The definitions go while the program is still running, and the working directory is restored
    // before the private folder is removed.
    void TearDown() override {
        Task_Delete(DefinitionRoot());
        DefinitionRoot() = nullptr;
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path oldDir_;
    std::filesystem::path dir_;
};

// A holder with a handler, in single player at step 0.
class WeaponTest : public ::testing::Test {
protected:
    // The handlers are bound again after each change of mode, here and in TearDown, so a test that
    // calls Game_SetMode itself must do the same.
    void SetUp() override {
        Game_SetMode(0);
        WeaponHandler_BindGameModeHandlers();
        Game_SetStepCount(0);
        NetManager_ClearSent();
        NetManager_SetServer(0);
        Shots().clear();
        holder_ = reinterpret_cast<TestHolder*>(Task_Create(HolderType(), nullptr, nullptr));
        // World units, 4096 to the metre: the holder stands at 1, 2 and 3 m. The three coordinates
        // and the three angles all differ, so a mixed-up axis shows in a comparison.
        holder_->position[0] = 4096.0;
        holder_->position[1] = 8192.0;
        holder_->position[2] = 12288.0;
        holder_->angles[0] = 0.25f;
        holder_->angles[1] = 0.5f;
        holder_->angles[2] = 0.75f;
        handler_ = WeaponHandler_Create(&holder_->header, 7);
    }
    // The delayed calls are flushed while the holder and its handler still exist. The mode goes
    // back to 0 because a test may have left it in a network game.
    void TearDown() override {
        for (int id = 0; id < NETMANAGER_MAX_CLIENTS; id++) {
            NetManager_SetClientHuman(id, nullptr);
        }
        RunDelayed_Flush();
        Task_Delete(&holder_->header);
        Game_SetMode(0);
        WeaponHandler_BindGameModeHandlers();
    }

    // One step: the handler's delayed step, then the holder's trigger action.
    enum Trigger { HOLD, UP, NONE };
    // The delayed event comes first, so the trigger action meets the handler's state as already
    // updated for this step. NONE sends just that event and advances the count.
    void Step(Trigger trigger, int32_t slot = 0) {
        Task_SendEventNoArg(&handler_->header, RunDelayed_Event);
        if (trigger == HOLD) {
            WeaponHandler_Fire(handler_, slot);
        } else if (trigger == UP) {
            // The release is marked pending once, and only if a pull has started. releaseGiven_ is
            // not reset here, so a test that pulls and lets go a second time must clear it between
            // the two.
            if (handler_->slots[slot].pullStarted && !releaseGiven_) {
                WeaponHandler_SetReleasePending(handler_, slot);
                releaseGiven_ = true;
            }
            // Called in every UP step, also after the release has been marked, so that a pending
            // release can be carried out in a later step.
            WeaponHandler_Release(handler_);
        }
        Game_AdvanceStep();
    }

    // The weapon must be given before it can be activated. The clip is not filled here; tests that
    // need rounds set it on the active weapon.
    void Draw(const char* id) {
        WeaponHandler_GiveWeapon(handler_, id, 1);
        WeaponHandler_Activate(handler_, id, 0);
    }

    // Releases share the log with shots and are skipped: a shot at step 0, a release at 4 and a
    // shot at 6 give {0, 6}, while Releases() gives 1.
    std::vector<int32_t> ShotSteps() const {
        std::vector<int32_t> steps;
        for (const Shot& s : Shots()) {
            if (!s.release) {
                steps.push_back(s.step);
            }
        }
        return steps;
    }
    int Releases() const {
        int n = 0;
        for (const Shot& s : Shots()) {
            n += s.release ? 1 : 0;
        }
        return n;
    }

    TestHolder* holder_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    bool releaseGiven_ = false;
};

}  // namespace wtest
