// Fuzz entry: arbitrary text as the bullet-impact effect's arguments of a
// material definition, run through the script interpreter as the material
// script runs: DefineGameMaterial with TASKTYPE_GUNSHOTEFFECT followed by the
// input (and a second effect after it). The engine comes up once through the
// program's start-up in a game folder (the effect type, its script constant
// and the material natives are the lists' own). Every name field stays
// terminated, a texture record is there exactly when its name is, and the
// parsed block then drives an impact on nothing in particular.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "weapons/gunshoteffect.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr int kMaterial = 60;

void Start() {
    fuzzfolder::Make("tv_fuzz_gunshoteffect");
    App_StartProfile(APP_PROFILE_TOOL);
    Script_SetLoopLimit(20000);
}

// The definition up to the effect's arguments.
std::string Prefix() {
    std::string s = "SetActiveMaterial(" + std::to_string(kMaterial) + ");\nDefineGameMaterial(\"Fuzz\", 1.0, 30.0, 0.0, 0, 1000.0";
    for (int i = 0; i < 29; i++) {
        s += ", \"\"";
    }
    return s + ", \"fuzz\", TASKTYPE_GUNSHOTEFFECT, ";
}

void CheckBlock(const void* block, uint16_t type) {
    if (block == nullptr || type != GunShotEffect_Type) {
        return;
    }
    const GunShotEffectParameters* p = static_cast<const GunShotEffectParameters*>(block);
    if (std::memchr(p->penetratedHoleTexture, '\0', sizeof(p->penetratedHoleTexture)) == nullptr ||
        std::memchr(p->holeTexture, '\0', sizeof(p->holeTexture)) == nullptr ||
        std::memchr(p->sparkModel, '\0', sizeof(p->sparkModel)) == nullptr) {
        __builtin_trap();
    }
    if ((p->penetratedHoleTexture[0] != '\0') != (p->penetratedHoleTextureRecord != nullptr) ||
        (p->holeTexture[0] != '\0') != (p->holeTextureRecord != nullptr)) {
        __builtin_trap();
    }
    // An impact with the block: no level and no hit object, so nothing stays behind.
    TraceResult result{};
    ImpactEffectRequest request{&result, p, {0, 0, 1}, 2048.0f, 1.0f, 1};
    GunShotEffect_CreateEffectHandler(nullptr, &request);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    static const std::string prefix = Prefix();
    std::string text = prefix;
    text.append(reinterpret_cast<const char*>(data), size);
    text += ", TASKTYPE_GUNSHOTEFFECT, 0, 0, \"\", \"\", 0.0, \"\");\n";
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "material.qsc");
    } catch (const tv::FatalCaught&) {
    }
    const GameMaterial* m = GameMaterial_Get(kMaterial);
    CheckBlock(m->effect1Params, m->effect1Type);
    CheckBlock(m->effect2Params, m->effect2Type);
    GameMaterial_FreeAll();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
