// The options script interface: profiles, difficulty, input, display,
// crosshair, sound, language and password functions of menu scripts.
//
// The functions that fill list boxes, scroll list boxes, picture boxes and
// text boxes are in optionsfill.cpp.
#include "menus/optionsnatives.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/inputbox.h"
#include "menus/language.h"
#include "menus/menutext.h"
#include "menus/picturebox.h"
#include "render/direct3d.h"
#include "script/script_symbols.h"
#include "sound/sound.h"

namespace {

// The active profile is looked up afresh on each call and no pointer is kept between calls, so a
// script that switches profile has its next call act on the new one. The result can be null, which
// is why the callers that read or write fields test it first.
PlayerProfile* Options_Active() { return Config_GetActivePlayerProfile(); }
int Options_Args(ScriptCallContext* ctx) { return Script_GetArgCount(ctx); }
// A missing argument reads as 0, the same as a real 0. Callers for which index 0 would be a valid
// target therefore have to check the argument count themselves before acting on the result.
int32_t Options_Int(ScriptCallContext* ctx) { return Options_Args(ctx) >= 1 ? Script_GetIntArg(0, ctx) : 0; }
double Options_Real(ScriptCallContext* ctx) { return Options_Args(ctx) >= 1 ? Script_GetRealArg(0, ctx) : 0.0; }
// The common answer of the setters. It is also returned when no profile is active or the argument
// was missing, so a script can't take this 1 as proof that a value was stored.
ScriptValue* Options_One(ScriptValue* r) { return Script_SetIntValue(r, 1); }

// --- Generic field access of the active profile: the field's offset in the context word ----------

ScriptValue* Options_GetReal(ScriptValue* r, uintptr_t field, ScriptCallContext*) {
    // Stays 0.0 when no profile is active, so the script still gets a real value.
    float value = 0.0f;
    if (const PlayerProfile* p = Options_Active()) {
        // The context word is a byte offset from the start of the profile. Copying the bytes
        // avoids reading through a cast float pointer, but nothing checks the field's type: the
        // offset must belong to a float.
        std::memcpy(&value, reinterpret_cast<const char*>(p) + field, sizeof(value));
    }
    return Script_SetRealValue(r, value);
}
// Counterpart of Options_GetReal, used with the same offset. The value is stored as given, without
// a range check, and nothing else is told about it; a setting that must take effect at once needs
// its own function, as Options_SetGamma has.
ScriptValue* Options_SetReal(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // Script reals are doubles while the profile holds floats, so the value has to be narrowed
        // before its bytes are copied. Copying from the double directly would store half of its
        // bytes.
        float value = static_cast<float>(Options_Real(ctx));
        std::memcpy(reinterpret_cast<char*>(p) + field, &value, sizeof(value));
    }
    return Options_One(r);
}
// Reads exactly one byte at the offset, unsigned, and returns it as an integer without reducing it
// to 0 or 1. With no active profile the switch reads as 0.
ScriptValue* Options_GetByte(ScriptValue* r, uintptr_t field, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    return Script_SetIntValue(r, p != nullptr ? reinterpret_cast<const uint8_t*>(p)[field] : 0);
}
// A switch set from a real: the argument rounded to 0 or 1.
ScriptValue* Options_SetByte(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The threshold is one half: 0.5 gives 0.5 + 0.5 = 1.0 and stores 1, while 0.4 gives 0.9
        // and stores 0. Negative values store 0 and anything larger, such as 7, stores 1, so the
        // byte is never written with another value.
        reinterpret_cast<uint8_t*>(p)[field] = Options_Real(ctx) + 0.5 >= 1.0 ? 1 : 0;
    }
    return Options_One(r);
}

// --- Profiles ----------------------------------------------------------------------------

ScriptValue* Options_GetNumberOfProfiles(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, Config_GetProfileCount());
}
ScriptValue* Options_GetActiveIndex(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, Config_GetActiveProfile());
}
ScriptValue* Options_SetActiveIndex(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // The count is checked first because a call without arguments would otherwise read as index 0
    // and switch to that profile. With an argument, the script gets the result of
    // Config_SetActiveProfile unchanged.
    return Script_SetIntValue(r, Options_Args(ctx) >= 1 ? Config_SetActiveProfile(Options_Int(ctx)) : 0);
}
// Takes the name first and an integer second. Both are required: with fewer than two arguments
// nothing is created and the result is 0.
ScriptValue* Options_CreateProfile(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Options_Args(ctx) < 2) {
        return Script_SetIntValue(r, 0);
    }
    char name[CONFIG_NAME_SIZE];
    Script_GetStringArg(0, ctx, name, sizeof(name));
    // Forces an end to the string whatever the copy did with a long argument, so the name passed
    // on has at most CONFIG_NAME_SIZE - 1 characters.
    name[CONFIG_NAME_SIZE - 1] = '\0';
    return Script_SetIntValue(r, Config_CreateNewPlayerProfile(name, Script_GetIntArg(1, ctx)));
}
ScriptValue* Options_DeleteProfile(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // Without the count check, a call that lacks its argument would read as 0 and ask for profile
    // 0 to be deleted.
    return Script_SetIntValue(r, Options_Args(ctx) >= 1 ? Config_DeletePlayerProfile(Options_Int(ctx)) : 0);
}
ScriptValue* Options_GetActiveMission(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // There is no count check here, as the call only asks a question: without an argument it asks
    // about index 0.
    return Script_SetIntValue(r, Config_PlayerGetActiveMission(Options_Int(ctx)));
}
ScriptValue* Options_LoadConfig(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    Config_Load(CONFIG_FILE);
    return Options_One(r);
}
// The setters in this interface change the profile in memory and don't call this themselves, so a
// menu script has to call it when the changes are to be written to CONFIG_FILE. The returned 1
// only says that the call was made.
ScriptValue* Options_SaveConfig(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    Config_Save(CONFIG_FILE);
    return Options_One(r);
}

// --- Difficulty ---------------------------------------------------------------------------

ScriptValue* Options_GetDifficulty(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, Config_GetActiveDifficulty());
}
ScriptValue* Options_SetDifficulty(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // Exactly one argument is expected here, unlike the setters that accept one or more; a call
    // with two arguments changes nothing.
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) == 1) {
        int32_t difficulty = Script_GetIntArg(0, ctx);
        // Only 0, 1 and 2 are stored. A value such as 3 or -1 leaves the previous difficulty in
        // place, and the script still gets 1.
        if (difficulty >= 0 && difficulty <= 2) {
            p->difficulty = difficulty;
        }
    }
    return Options_One(r);
}
// A constant answer that depends on neither the profile nor the arguments.
ScriptValue* Options_IsGermany(ScriptValue* r, uintptr_t, ScriptCallContext*) { return Script_SetIntValue(r, 0); }

// --- Input and game ------------------------------------------------------------------------

ScriptValue* Options_SetInvertMouse(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The profile stores the opposite of what the script passes: 0 from the script sets the
        // field to 1, any other value sets it to 0. There is no rounding as in Options_SetByte, so
        // 0.3 counts as inverted. Options_GetInvertMouse turns the sense back, and the two must be
        // changed together.
        p->mouseNotInverted = Options_Real(ctx) == 0.0 ? 1 : 0;
    }
    return Options_One(r);
}
ScriptValue* Options_GetInvertMouse(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    // With no active profile the answer is 0, not inverted, rather than the negation of a missing
    // field.
    return Script_SetIntValue(r, p != nullptr && p->mouseNotInverted == 0 ? 1 : 0);
}
ScriptValue* Options_SetThickCrosshair(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The switch is kept as a line thickness, 1.0 for thin and 2.0 for thick. The getters
        // recognise thick by comparing with exactly 2.0, which a float holds without error, so
        // changing this number means changing both of them.
        p->crosshairThickness = Options_Real(ctx) == 0.0 ? 1.0f : 2.0f;
    }
    return Options_One(r);
}
ScriptValue* Options_GetThickCrosshair(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    // Any thickness other than exactly 2.0 reads as thin, including one that was not written by
    // Options_SetThickCrosshair.
    return Script_SetIntValue(r, p != nullptr && p->crosshairThickness == 2.0f ? 1 : 0);
}
ScriptValue* Options_SetSoftwareVP(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The argument is read as an integer here, and any nonzero value becomes 1. The stored
        // value is then passed on in the same call, which is why this switch doesn't use the
        // generic Options_SetByte; its getter does use the generic Options_GetByte.
        p->forceSoftwareVP = Options_Int(ctx) != 0 ? 1 : 0;
        GfxOptions_SetSoftwareVertexProcessing(p->forceSoftwareVP);
    }
    return Options_One(r);
}

// --- Display -------------------------------------------------------------------------------

ScriptValue* Options_GetDevice(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    // Searches the device list for the name kept in the profile, since the profile stores no
    // index. The null test comes first in the condition, so the name is not read without a
    // profile.
    for (int i = 0; p != nullptr && i < GfxOptions_GetDeviceCount(); i++) {
        if (std::strcmp(GfxOptions_GetDevice(i)->name, p->deviceName) == 0) {
            return Script_SetIntValue(r, i);
        }
    }
    // Index 0 is also the answer when no device has the stored name or no profile is active, so
    // the script can't tell these cases from a match on the first device.
    return Script_SetIntValue(r, 0);
}
// A device index outside the filled list is refused with 0.
ScriptValue* Options_SetDevice(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // The lookup happens before the argument count is known to be good; a missing argument looks
    // up index 0, but the test below refuses the call before anything is written.
    const RenderDeviceInfo* device = GfxOptions_GetDevice(Options_Int(ctx));
    PlayerProfile* p = Options_Active();
    if (device == nullptr || p == nullptr || Options_Args(ctx) < 1) {
        return Script_SetIntValue(r, 0);
    }
    // strncpy fills the rest of the given length with zeros, so a shorter text leaves nothing of a
    // longer old one. The last byte counted by CONFIG_DEVICE_TEXT is not written here.
    std::strncpy(p->deviceDescription, device->description, CONFIG_DEVICE_TEXT - 1);
    // The name is the part that matters for finding the device again: Options_GetDevice compares
    // it and ignores the description.
    std::strncpy(p->deviceName, device->name, CONFIG_DEVICE_TEXT - 1);
    return Options_One(r);
}
ScriptValue* Options_GetResolution(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    return Script_SetIntValue(r, Config_GraphicOptionsGetResolution(Options_Int(ctx)));
}
ScriptValue* Options_SetResolution(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The mode is one 32-bit word: depth in the top 6 bits, width in the next 13, height in
        // the low 13. For 1024 x 768 at 32 bits it is (32 << 26) + (1024 << 13) + 768. That sets
        // the sign bit, so the word must be unsigned before shifting; a signed shift would
        // normally give a depth of -32.
        uint32_t packed = static_cast<uint32_t>(Options_Int(ctx));
        // The mask removes the depth bits that remain above the width after the shift. Width and
        // height can each be at most 8191.
        p->width = static_cast<int32_t>((packed >> 13) & 0x1FFF);
        p->height = static_cast<int32_t>(packed & 0x1FFF);
        // Only the profile changes; the display mode is not switched by this call.
        p->depth = static_cast<int32_t>(packed >> 26);
    }
    return Options_One(r);
}
ScriptValue* Options_SetGamma(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) >= 1) {
        // The profile keeps the script's own value, which the generic getter returns unchanged.
        // Only the exponent derived from it goes to Direct3D, so the change shows at once without
        // altering the stored setting.
        p->gamma = static_cast<float>(Options_Real(ctx));
        Direct3D_SetGamma(GfxOptions_GammaExponent(p->gamma));
    }
    return Options_One(r);
}
ScriptValue* Options_ResetGraphics(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    Config_ResetGraphicOptions(Options_Active());
    return Options_One(r);
}
// Config_GetCrossHairs: the two crosshair pictures, thin (key 0) and thick (key 1), into the picture box being filled.
ScriptValue* Options_GetCrossHairs(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    // The keys are the same 0 and 1 that Options_GetActiveCrossHair returns and
    // Options_SetThickCrosshair accepts, so a picked key can be handed straight to the setter.
    // Changing them here alone would break that match.
    PictureBox_AddItem("crosshair.spr", 0);
    PictureBox_AddItem("crosshair-t.spr", 1);
    return Options_One(r);
}
// Config_GetRGBA: the picture box being filled previews the crosshair in the active profile's colour and alpha.
ScriptValue* Options_GetRGBA(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (const PlayerProfile* p = Options_Active()) {
        PictureBox_SetRGBA(p->crosshairColour[0], p->crosshairColour[1], p->crosshairColour[2], p->crosshairAlpha);
    }
    return Options_One(r);
}
// The crosshair of the active profile (the last profile's was read before: any other profile's look).
ScriptValue* Options_GetActiveCrossHair(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    return Script_SetIntValue(r, p != nullptr && p->crosshairThickness == 2.0f ? 1 : 0);
}

// --- Sound -----------------------------------------------------------------------------------

ScriptValue* Options_GetProvider(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    // This is the number stored in the profile, not a question to the sound system; 0 stands in
    // when no profile is active.
    return Script_SetIntValue(r, p != nullptr ? p->soundProvider : 0);
}
ScriptValue* Options_SetProvider(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    PlayerProfile* p = Options_Active();
    if (p == nullptr || Options_Args(ctx) != 1) {
        return Script_SetIntValue(r, 0);
    }
    // The provider must be selected before the profile is updated, because the next step reads
    // back which one is now current.
    int result = Sound_Select3DProvider(Script_GetIntArg(0, ctx));
    // Stores what the sound system reports rather than the requested number, so the profile
    // follows the provider actually in use even if that differs from the request. The script gets
    // the result of the selection itself.
    p->soundProvider = Sound_GetCurrentProvider();
    return Script_SetIntValue(r, result);
}
ScriptValue* Options_GetSpeakers(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* p = Options_Active();
    return Script_SetIntValue(r, p != nullptr ? p->speakerSetup : 0);
}
ScriptValue* Options_SetSpeakers(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* p = Options_Active(); p != nullptr && Options_Args(ctx) == 1) {
        // Stored first and then applied from the profile field, so the profile and the sound
        // system receive the same number. No range is checked here.
        p->speakerSetup = Script_GetIntArg(0, ctx);
        Sound_SetSpeakerType(p->speakerSetup);
    }
    return Options_One(r);
}

// --- Language and password ---------------------------------------------------------------------

// Options_GetLanguageName: the collecting menu text gets language i's name in the current language.
ScriptValue* Options_GetLanguageName(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    int32_t i = Options_Int(ctx);
    // The count matters as well as the range: a missing argument reads as 0, which would pass the
    // range test and name the first language. A refused call returns 0 and leaves the menu text
    // alone.
    if (Options_Args(ctx) < 1 || i < 0 || i >= LANGUAGE_COUNT) {
        return Script_SetIntValue(r, 0);
    }
    // The name found for the index is itself looked up in the current language, so the text shown
    // changes with the menu language. The index goes along as the second value of the menu text.
    MenuText_SetActiveText(Language_LookupText(Language_GetName(i), Language_GetCurrent(), 1), i);
    return Options_One(r);
}
ScriptValue* Options_SetPassword(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    char text[CONFIG_PASSWORD_TEXT] = "";
    if (Options_Args(ctx) >= 1) {
        Script_GetStringArg(0, ctx, text, sizeof(text));
        // Options_VerifyPassword uses the same buffer size and the same forced end, so an overlong
        // password is limited to the same length when it is set and when it is checked. Keep the
        // two alike.
        text[CONFIG_PASSWORD_TEXT - 1] = '\0';
    }
    // Runs even when the script gave no argument, with the buffer as initialised.
    Config_SetContentControlPassword(text);
    return Options_One(r);
}
// Options_GetPassword: the input box being filled is emptied; the password is never shown.
ScriptValue* Options_GetPassword(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    InputBox_SetText("");
    return Options_One(r);
}
ScriptValue* Options_VerifyPassword(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    char text[CONFIG_PASSWORD_TEXT] = "";
    if (Options_Args(ctx) >= 1) {
        Script_GetStringArg(0, ctx, text, sizeof(text));
        text[CONFIG_PASSWORD_TEXT - 1] = '\0';
    }
    // The comparison is left to the configuration code; the script receives only its integer
    // result, never the stored password.
    return Script_SetIntValue(r, Config_VerifyContentControlPassword(text));
}
ScriptValue* Options_IsPasswordEnabled(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, Config_IsContentControlPasswordEnabled());
}

// One script function: OptionsNatives_Register hands each entry to the script system, and the
// context comes back as the second argument of fn when a script calls it.
struct OptionsNative {
    const char* name;
    ScriptNative fn;
    // For the four generic field functions this is the byte offset into PlayerProfile. The other
    // functions ignore it, and their entries hold 0.
    uintptr_t context;
    // The type of the returned value, not of the argument. It has to agree with whether fn ends in
    // Script_SetRealValue or Script_SetIntValue.
    int32_t valueType;
};

// Accepts array elements too: crosshairColour[1] lies one float after crosshairColour[0], which
// lets a single function serve all three colour parts.
#define OPT_FIELD(f) offsetof(PlayerProfile, f)
// A generic getter and setter for one setting must carry the same field. Options_GetReal entries
// are SCRIPT_TYPE_REAL, whereas Options_SetReal entries are SCRIPT_TYPE_INT because the setter
// answers 1. The compiler can't check that a field suits its function: pairing a byte switch with
// Options_SetReal would overwrite the bytes after it.
const OptionsNative OPTIONS_NATIVES[] = {
    {"Config_GetNumberOfPlayerProfiles", Options_GetNumberOfProfiles, 0, SCRIPT_TYPE_INT},
    {"Config_GetActivePlayerProfileIndex", Options_GetActiveIndex, 0, SCRIPT_TYPE_INT},
    {"Config_SetActivePlayerProfileIndex", Options_SetActiveIndex, 0, SCRIPT_TYPE_INT},
    {"Config_CreateNewPlayerProfile", Options_CreateProfile, 0, SCRIPT_TYPE_INT},
    {"Config_DeletePlayerProfile", Options_DeleteProfile, 0, SCRIPT_TYPE_INT},
    {"Config_PlayerGetActiveMission", Options_GetActiveMission, 0, SCRIPT_TYPE_INT},
    {"Config_LoadConfig", Options_LoadConfig, 0, SCRIPT_TYPE_INT},
    {"Config_SaveConfig", Options_SaveConfig, 0, SCRIPT_TYPE_INT},
    {"Config_GetActiveDifficultyLevel", Options_GetDifficulty, 0, SCRIPT_TYPE_INT},
    {"Config_SetActiveDifficultyLevel", Options_SetDifficulty, 0, SCRIPT_TYPE_INT},
    {"Config_IsGermany", Options_IsGermany, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsInputSetInvertMouse", Options_SetInvertMouse, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsInputGetInvertMouse", Options_GetInvertMouse, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsInputSetMouseSensitivity", Options_SetReal, OPT_FIELD(mouseSensitivity), SCRIPT_TYPE_INT},
    {"Config_GameOptionsInputGetMouseSensitivity", Options_GetReal, OPT_FIELD(mouseSensitivity), SCRIPT_TYPE_REAL},
    {"Config_GameOptionsInputSetBloodEnabled", Options_SetByte, OPT_FIELD(blood), SCRIPT_TYPE_INT},
    {"Config_GameOptionsInputGetBloodEnabled", Options_GetByte, OPT_FIELD(blood), SCRIPT_TYPE_INT},
    {"Config_GameOptionsGraphicsSetThickCrosshair", Options_SetThickCrosshair, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsGraphicsGetThickCrosshair", Options_GetThickCrosshair, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsGfxSetForceSoftwareVertexProcessing", Options_SetSoftwareVP, 0, SCRIPT_TYPE_INT},
    {"Config_GameOptionsGfxGetForceSoftwareVertexProcessing", Options_GetByte, OPT_FIELD(forceSoftwareVP),
     SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetDevice", Options_GetDevice, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsSetDevice", Options_SetDevice, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetResolution", Options_GetResolution, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsSetResolution", Options_SetResolution, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetGamma", Options_GetReal, OPT_FIELD(gamma), SCRIPT_TYPE_REAL},
    {"Config_GraphicOptionsSetGamma", Options_SetGamma, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetTransparency", Options_GetByte, OPT_FIELD(transparency), SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsSetTransparency", Options_SetByte, OPT_FIELD(transparency), SCRIPT_TYPE_INT},
    {"Config_ResetGraphicOptions", Options_ResetGraphics, 0, SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetCrossHairAlpha", Options_GetReal, OPT_FIELD(crosshairAlpha), SCRIPT_TYPE_REAL},
    {"Config_GraphicOptionsSetCrossHairAlpha", Options_SetReal, OPT_FIELD(crosshairAlpha), SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsGetCrossHairColourR", Options_GetReal, OPT_FIELD(crosshairColour[0]), SCRIPT_TYPE_REAL},
    {"Config_GraphicOptionsGetCrossHairColourG", Options_GetReal, OPT_FIELD(crosshairColour[1]), SCRIPT_TYPE_REAL},
    {"Config_GraphicOptionsGetCrossHairColourB", Options_GetReal, OPT_FIELD(crosshairColour[2]), SCRIPT_TYPE_REAL},
    {"Config_GraphicOptionsSetCrossHairColourR", Options_SetReal, OPT_FIELD(crosshairColour[0]), SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsSetCrossHairColourG", Options_SetReal, OPT_FIELD(crosshairColour[1]), SCRIPT_TYPE_INT},
    {"Config_GraphicOptionsSetCrossHairColourB", Options_SetReal, OPT_FIELD(crosshairColour[2]), SCRIPT_TYPE_INT},
    {"Config_GetActiveCrossHair", Options_GetActiveCrossHair, 0, SCRIPT_TYPE_INT},
    {"Config_GetCrossHairs", Options_GetCrossHairs, 0, SCRIPT_TYPE_INT},
    {"Config_GetRGBA", Options_GetRGBA, 0, SCRIPT_TYPE_INT},
    {"Config_SoundOptionsSetSoundsEffects", Options_SetByte, OPT_FIELD(effectsOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetSoundsEffects", Options_GetByte, OPT_FIELD(effectsOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsSetSoundsEffectsVolume", Options_SetReal, OPT_FIELD(effectsVolume), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetSoundsEffectsVolume", Options_GetReal, OPT_FIELD(effectsVolume), SCRIPT_TYPE_REAL},
    {"Config_SoundOptionsSetMusic", Options_SetByte, OPT_FIELD(musicOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetMusic", Options_GetByte, OPT_FIELD(musicOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsSetMusicVolume", Options_SetReal, OPT_FIELD(musicVolume), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetMusicVolume", Options_GetReal, OPT_FIELD(musicVolume), SCRIPT_TYPE_REAL},
    {"Config_SoundOptionsSetSpeech", Options_SetByte, OPT_FIELD(speechOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetSpeech", Options_GetByte, OPT_FIELD(speechOn), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsSetSpeechVolume", Options_SetReal, OPT_FIELD(speechVolume), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetSpeechVolume", Options_GetReal, OPT_FIELD(speechVolume), SCRIPT_TYPE_REAL},
    {"Config_SoundOptionsSetReverseStereo", Options_SetByte, OPT_FIELD(reverseStereo), SCRIPT_TYPE_INT},
    {"Config_SoundOptionsGetReverseStereo", Options_GetByte, OPT_FIELD(reverseStereo), SCRIPT_TYPE_INT},
    {"Config_GetActive3DProvider", Options_GetProvider, 0, SCRIPT_TYPE_INT},
    {"Config_SetActive3DProvider", Options_SetProvider, 0, SCRIPT_TYPE_INT},
    {"Config_GetActiveSpeakerSetup", Options_GetSpeakers, 0, SCRIPT_TYPE_INT},
    {"Config_SetActiveSpeakerSetup", Options_SetSpeakers, 0, SCRIPT_TYPE_INT},
    {"Config_GetLanguageName", Options_GetLanguageName, 0, SCRIPT_TYPE_INT},
    {"Config_SetContentControlPassword", Options_SetPassword, 0, SCRIPT_TYPE_INT},
    {"Config_GetContentControlPassword", Options_GetPassword, 0, SCRIPT_TYPE_INT},
    {"Config_VerifyContentControlPassword", Options_VerifyPassword, 0, SCRIPT_TYPE_INT},
    {"Config_IsContentControlPasswordEnabled", Options_IsPasswordEnabled, 0, SCRIPT_TYPE_INT},
};
#undef OPT_FIELD

}  // namespace

void OptionsNatives_Register() {
    for (const OptionsNative& native : OPTIONS_NATIVES) {
        // The name pointers come from string literals in a constant table, so they stay valid for
        // the whole run. A new script function needs only a table entry; this loop picks it up.
        Script_RegisterSymbol(native.name, native.fn, native.context, -1, SCRIPT_SYMBOL_FUNCTION, native.valueType, 0);
    }
}
