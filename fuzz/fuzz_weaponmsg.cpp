// Fuzz entry: arbitrary bytes at a weapon handler. The program starts once
// through its own start-up lists in a private folder with a rifle, a pistol
// and a grenade defined; a holder of network client 1 holds a handler with
// every weapon. The first byte picks what the rest is: a received game
// message (as the server or a client, from sender 1 or 2), or the arguments
// of the handler's saved-state record, which is then written out and read
// back. A message never fires a weapon the handler does not hold, and a
// state record never leaves the held item outside the list.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "game/gamestate.h"
#include "net/networkclient.h"
#include "script/serialize_load.h"
#include "core/serialize.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"
#include "fuzz_live.h"

namespace {

struct Holder {
    QTask header;
};

uint16_t fuzz_holderType;
Holder* fuzz_holder;
WeaponHandler* fuzz_handler;

void HolderParameters(QTask*, void* data) {
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    out->position[0] = 4096.0;
    Matrix_FromAngles(&out->orientation, 0.0f, 0.0f, 0.0f);
}

const char* const kAmmo =
    "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_F556\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_FGRENADE\");\n";
const char* const kWeapons =
    "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Type\", \"EnumInt32\", "
    "\"Weapon Category\", \"EnumInt32\", \"Available FireModes\", \"Int32\", \"Firemode Rounds In Succession1\", "
    "\"Int32\", \"Secondary Fire TaskType\", \"EnumInt32\");\n"
    "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_FRIFLE\", 0, 3, 2, 3, TASKTYPE_FIREMODE);\n"
    "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_FPISTOL\", 1, 2, 1, 1, TASKTYPE_NONE);\n"
    "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_FGRENADE\", 4, 4, 1, 1, TASKTYPE_NONE);\n";

void Start() {
    std::filesystem::path dir = fuzzfolder::Make("tv_fuzz_weapons");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    std::ofstream(dir / "weapons" / "ammo.qsc") << kAmmo;
    std::ofstream(dir / "weapons" / "weapon.qsc") << kWeapons;
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(root);
    WeaponType_LoadDefinitions(root);
    Game_SetMode(1);
    WeaponHandler_BindGameModeHandlers();
    fuzz_holderType = TaskType_Create(0, int32_t(sizeof(Holder)), "FuzzHolder", QTask_GetTypeID());
    TaskType_SetHandler(fuzz_holderType, WeaponGetParentParameters_Event, HolderParameters);
    fuzz_holder = reinterpret_cast<Holder*>(Task_Create(fuzz_holderType, nullptr, nullptr));
    LevelQTaskID_Define(&fuzz_holder->header, 77);
    fuzz_handler = WeaponHandler_Create(&fuzz_holder->header, 77);
    NetManager_SetClientHuman(1, &fuzz_holder->header);
    WeaponHandler_SetUser(fuzz_handler, &fuzz_holder->header);
}

// The handler's invariants: the held item is one of its items, and the
// firing state one of the seven.
void Check() {
    WeaponHandler* h = fuzz_handler;
    if (h->active != nullptr && WeaponHandler_GetItemIndex(h, h->active) < 0) {
        __builtin_trap();
    }
    if (h->firingState < 0 || h->firingState > 6 || h->queueCount < 0 || h->queueCount > 10) {
        __builtin_trap();
    }
    if (h->active != nullptr && (h->active->fireMode < 0 || h->active->fireMode > 2)) {
        __builtin_trap();
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size == 0) {
        return 0;
    }
    WeaponHandler_RefillAll(fuzz_handler);
    WeaponHandler_Activate(fuzz_handler, "WEAPON_ID_FRIFLE", 1);
    uint8_t pick = data[0];
    if ((pick & 0x80) == 0) {
        // A received message: no input may end the program.
        try {
            int32_t sender = (pick & 2) != 0 ? 2 : 1;
            WeaponNet_Receive(data + 1, size - 1, sender, pick & 1, 0);
            Task_SendEventNoArg(&fuzz_handler->header, RunDelayed_Event);
        } catch (const tv::FatalCaught&) {
            __builtin_trap();
        }
    } else {
        // A state record: the state-file reader reports malformed scripts its own way.
        try {
            std::string text = "DefineTaskState(77, \"FuzzHolder\", 1, \"WeaponHandler\", 0, -1, " +
                               std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + ");";
            FileHandle* file = File_Open("w", "RAM:weaponstate.qsc");
            if (file != nullptr) {
                File_Write(file, text.data(), text.size());
                File_Close(file);
                Serialize_DeSerialize("RAM:weaponstate.qsc", &fuzz_holder->header);
            }
        } catch (const tv::FatalCaught&) {
        }
        if (File_Exists("RAM:weaponstate.qsc")) {
            File_Delete("RAM:weaponstate.qsc");
        }
    }
    Check();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
