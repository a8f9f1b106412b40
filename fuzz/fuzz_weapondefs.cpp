// Fuzz entry: arbitrary bytes as the weapon definitions, loaded as the root
// task loads them: "weapons/ammo.qsc" into the ammunition container, then
// "weapons/weapon.qsc" into the weapons' container, each through the real
// loader (Task_LoadObjectFile under the container). Up to the first zero
// byte the input is the ammunition file and after it the weapons' file;
// without a zero byte the whole input is the weapons' file beside a fixed
// ammunition file, so that the weapons can name its constants. The two
// files are registered as resources over the input's own bytes (as the
// game's weapons archive registers its members), so no input touches the
// disk. The program starts once through its own start-up lists under the
// tool's profile, in a private game folder. Every definition that was given
// an id is found again under it, and deleting the containers leaves nothing
// behind (live counts before and after each input).
#include <cstdint>
#include <cstring>

#include "core/qtask.h"
#include "core/resource.h"
#include "fuzz_live.h"
#include "fuzz_objects_support.h"
#include "script/objectfile_load.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"

namespace {

// The ammunition file beside a weapons-only input: two kinds, one of them without a tracer.
const char* const kWeaponDefsAmmo =
    "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\", \"Casing Model\", \"String32\", "
    "\"Enable Tracer\", \"bool8\", \"Shop price\", \"Int32\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_556X45\", \"case_556\", TRUE, 40);\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_9X19\", \"case_9mm\", FALSE, 20);\n";

// The names the loaders open (asked of them, so that the input is what they
// read): the resource registered under each is found before any file.
const char* WeaponDefs_AmmoName() { return AmmoType_GetDefinitionsFile(); }
const char* WeaponDefs_WeaponName() { return WeaponType_GetDefinitionsFile(); }

// Registers one definitions file over bytes the entry holds for the input's run.
void WeaponDefs_Register(const char* name, const void* data, size_t size) {
    if (Resource_AddStatic(name, data, size) == nullptr) {
        __builtin_trap();  // the input's files could not be registered
    }
}

// Takes the input's two files away again.
void WeaponDefs_Unregister() {
    Resource_FreeAny(WeaponDefs_AmmoName());
    Resource_FreeAny(WeaponDefs_WeaponName());
}

// Each definition given an id is the one its id finds, and each has been
// through its after-load step (its fire types' with it).
void WeaponDefs_CheckWeapon(QTask* definition, void*) {
    const WeaponType* weapon = reinterpret_cast<const WeaponType*>(definition);
    if (weapon->id >= 0 && WeaponType_GetFromID(weapon->id) != weapon) {
        __builtin_trap();  // a loaded weapon is not found under its own id
    }
    if (weapon->id >= 0 && !weapon->loadedAfterLoad) {
        __builtin_trap();  // a loaded weapon missed UpdateInternalDataAfterLoad
    }
}

void WeaponDefs_CheckAmmo(QTask* definition, void*) {
    const AmmoType* ammo = reinterpret_cast<const AmmoType*>(definition);
    if (ammo->id >= 0 && AmmoType_GetFromID(ammo->id) != ammo) {
        __builtin_trap();  // loaded ammunition is not found under its own id
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::FullStartup() = true;
    fuzzobj::Begin(restart);
    restart = false;
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = size > 0 ? std::memchr(data, 0, size) : nullptr;
    if (zero != nullptr) {
        size_t split = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
        WeaponDefs_Register(WeaponDefs_AmmoName(), text, split);
        WeaponDefs_Register(WeaponDefs_WeaponName(), text + split + 1, size - split - 1);
    } else {
        WeaponDefs_Register(WeaponDefs_AmmoName(), kWeaponDefsAmmo, std::strlen(kWeaponDefsAmmo));
        WeaponDefs_Register(WeaponDefs_WeaponName(), text, size);
    }
    QTask* root = nullptr;
    try {
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(root);
        WeaponType_LoadDefinitions(root);
        AmmoType_EnumTypes(WeaponDefs_CheckAmmo, nullptr);
        WeaponType_EnumTypes(WeaponDefs_CheckWeapon, nullptr);
        for (int32_t id = -1; id <= WEAPONTYPE_MAX_WEAPONS; id++) {
            WeaponType_GetFromID(id);
        }
        Task_Delete(root);
        root = nullptr;
        if (WeaponType_GetContainer() != nullptr || AmmoType_GetContainer() != nullptr) {
            __builtin_trap();  // a deleted container is still named
        }
    } catch (const fuzzobj::Fatal&) {
        // When the input's traces cannot all be undone, the engine starts again before the next input.
        restart = !fuzzobj::Recover(root, {});
    }
    WeaponDefs_Unregister();
    // The loader keeps the last file's declarations until the next load: they are not the input's leftovers.
    ObjectFile_ClearAllDeclarations();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
