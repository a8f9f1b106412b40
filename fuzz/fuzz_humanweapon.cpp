// Fuzz entry: arbitrary text as a human's Weapon script. The program starts
// once through its own start-up lists in a private folder with the sample
// weapon definitions; one human of the level takes each text and the
// carry-over runs it. No text may end the program, and whatever the text
// gave, the human keeps its weapon handler and every held item stays one of
// the handler's items.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_weapons_support.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "fuzz_live.h"

namespace {

Human* fuzzhuman_human;

void FuzzHuman_Start() {
    fuzzweapons::Start("tv_fuzz_humanweapon", {"weapons"});
    Game_SetMode(0);
    QTask* level = Level_Create(nullptr);
    fuzzhuman_human = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzHuman_Start();
        started = true;
    }
    Human* h = fuzzhuman_human;
    if (h->Weapon != nullptr) {
        Mem_Free(h->Weapon);
    }
    h->Weapon = static_cast<char*>(Mem_Alloc(1, size + 1));
    std::memcpy(h->Weapon, data, size);
    h->Weapon[size] = '\0';
    try {
        Task_SendEventNoArg(&h->bone.model.base.obj.task, Human_GetUpdateAfterCarryoverEvent());
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr || (handler->active != nullptr && WeaponHandler_GetItemIndex(handler, handler->active) < 0)) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
