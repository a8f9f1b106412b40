// The list-filling functions of the options script interface: profiles,
// difficulties, missions, render devices and display modes, sound providers
// and speakers, the graphics choices and the test list.
#include "menus/optionsfill.h"

#include <cstdio>

#include "game/mission.h"
#include "game/missionobjectives.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/language.h"
#include "menus/listbox.h"
#include "menus/picturebox.h"
#include "menus/scrolllistbox.h"
#include "menus/textbox.h"
#include "environment/waterrender.h"
#include "script/script_symbols.h"
#include "sound/sound.h"

// Supplies the native functions that menu scripts call to fill the box being built.
// OptionsFill_Register publishes a table of script names and handlers; a called handler walks its
// source (configuration, missions, devices, sound providers or a fixed table) and adds pairs of
// integer key and text. Some handlers add through this function, which prefers a scroll list being
// filled over a plain list and drops the item when neither is being filled; others address one
// kind of box directly. The box being filled is state held by the box modules, so it must be open
// for filling before the script calls.
void OptionsFill_Add(int32_t key, const char* name, int isLanguageKey) {
    if (ScrollListBox_IsFilling()) {
        // A full scroll list drops the item silently, so callers such as Fill_Choices can run to
        // their end without checking for room.
        if (!ScrollListBox_IsFull()) {
            ScrollListBox_AddItem(key, name, isLanguageKey ? 1 : 0);
        }
    } else if (ListBox_IsFilling()) {
        // The plain list is handed finished text, so a language key is looked up here; the scroll
        // list above gets the key itself with a flag.
        const char* text = isLanguageKey ? Language_GetText(name) : name;
        // A key without a text is shown as the key itself.
        ListBox_AddItem(key, text != nullptr ? text : name);
    }
}

namespace {

// The 1 says that the fill ran, not that anything was added: an empty source gives it too.
ScriptValue* Fill_Done(ScriptValue* r) { return Script_SetIntValue(r, 1); }

// A fixed set of language keys with their values.
struct FillChoice {
    const char* key;
    // Becomes the item's key, independent of the entry's place in its table.
    int32_t value;
};

// The count must not exceed the table's length. A smaller count offers just the leading entries,
// which is how Fill_WaterQualities and Fill_Filtering hide unsupported modes, so their tables must
// stay in ascending order.
void Fill_Choices(const FillChoice* choices, int count) {
    for (int i = 0; i < count; i++) {
        OptionsFill_Add(choices[i].value, choices[i].key, 1);
    }
}

ScriptValue* Fill_Profiles(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const GameOptions* options = Config_GetOptions();
    // Bounded by the array's size as well as the stored count, so a count that is too large cannot
    // read past the profiles.
    for (int32_t i = 0; i < options->profileCount && i < CONFIG_MAX_PROFILES; i++) {
        OptionsFill_Add(i, options->profiles[i].name, 0);
    }
    return Fill_Done(r);
}

ScriptValue* Fill_Difficulties(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {{"Easy", 0}, {"Medium", 1}, {"Hard", 2}};
    Fill_Choices(choices, 3);
    return Fill_Done(r);
}

// The list items from the first up to the active profile's reached mission for its difficulty.
int32_t Fill_MissionsReached() {
    int32_t last = Config_GetActiveReachedMission();
    int32_t count = Mission_GetListCount();
    // The reached mission is an index, so one is added to get a count, capped by the list: with 10
    // missions, reached 3 gives 4 items and reached 9 gives 10.
    return last + 1 < count ? last + 1 : count;
}

ScriptValue* Fill_MissionSelection(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    int32_t n = Fill_MissionsReached();
    for (int32_t i = 0; i < n && !ScrollListBox_IsFull(); i++) {
        const MissionListItem* item = Mission_GetListItem(i);
        // An entry without a loaded mission is skipped and the walk goes on, so the box may hold
        // fewer than n items.
        if (item != nullptr && item->mission != nullptr) {
            ScrollListBox_AddItem(item->missionID, item->mission->name, 1);
        }
    }
    return Fill_Done(r);
}

// The same missions' pictures; a mission whose id the box holds already is skipped by the box.
ScriptValue* Fill_MissionPictures(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    int32_t n = Fill_MissionsReached();
    for (int32_t i = 0; i < n; i++) {
        const MissionListItem* item = Mission_GetListItem(i);
        if (item != nullptr && item->mission != nullptr) {
            PictureBox_AddItem(item->mission->picture, item->missionID);
        }
    }
    return Fill_Done(r);
}

// Descriptions carry the same mission ids as the names and pictures, so an id picked in one box
// finds its match in the others.
ScriptValue* Fill_MissionText(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    int32_t n = Fill_MissionsReached();
    for (int32_t i = 0; i < n; i++) {
        const MissionListItem* item = Mission_GetListItem(i);
        if (item != nullptr && item->mission != nullptr) {
            TextBox_AddItem(item->mission->description, item->missionID);
        }
    }
    return Fill_Done(r);
}

/*
Fill_FailedObjectives: the text keys of the current objective set's
objectives whose failed expression holds, keyed by their number, so that
the failure page of the in-game menu shows the player what went wrong; no
current set or nothing failed adds nothing.
*/
ScriptValue* Fill_FailedObjectives(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    for (int n = 0; n < COMPUTEROBJECTIVE_COUNT; n++) {
        const ComputerObjective* objective = ComputerObjective_GetCurrent(n);
        // Empty slots do not end the scan, so a failed objective after a gap is still listed under
        // its own number.
        if (objective != nullptr && objective->isFailed != 0 && objective->textResource[0] != '\0') {
            TextBox_AddItem(objective->textResource, n);
        }
    }
    return Fill_Done(r);
}

ScriptValue* Fill_RenderDevices(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    // Must come before the count is read, since the loop relies on the device list being there.
    GfxOptions_EnsureDevices();
    for (int i = 0; i < GfxOptions_GetDeviceCount(); i++) {
        OptionsFill_Add(i, GfxOptions_GetDevice(i)->description, 0);
    }
    return Fill_Done(r);
}

// A device index outside the device list is refused with 0.
ScriptValue* Fill_Resolutions(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    GfxOptions_EnsureDevices();
    const RenderDeviceInfo* device =
        Script_GetArgCount(ctx) >= 1 ? GfxOptions_GetDevice(Script_GetIntArg(0, ctx)) : nullptr;
    // A call without an argument ends here as well, since it leaves the device null.
    if (device == nullptr) {
        return Script_SetIntValue(r, 0);
    }
    for (int32_t i = 0; i < device->modeCount && i < CONFIG_MAX_MODES; i++) {
        const RenderDeviceMode& mode = device->modes[i];
        if (mode.width == 0 || mode.height == 0 || mode.depth == 0) {
            continue;
        }
        char text[48];
        std::snprintf(text, sizeof(text), "%dx%dx%d", mode.width, mode.height, mode.depth);
        // One integer holds the whole mode: height in the low 13 bits, width from bit 13, depth
        // from bit 26. 640x480x32 gives 2147483648 + 5242880 + 480 = 2152727008. Width and height
        // must stay below 8192 and depth below 64, or the fields run into each other.
        uint32_t packed = (static_cast<uint32_t>(mode.depth) << 26) + (static_cast<uint32_t>(mode.width) << 13) +
                          static_cast<uint32_t>(mode.height);
        // A depth of 32 sets the top bit, so the key turns negative (-2142240288 for 640x480x32);
        // unpack it as unsigned.
        OptionsFill_Add(static_cast<int32_t>(packed), text, 0);
    }
    return Fill_Done(r);
}

ScriptValue* Fill_Providers(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    for (int i = 0; i < Sound_GetProviderCount() && !ScrollListBox_IsFull(); i++) {
        const char* name = Sound_GetProviderName(i);
        // A provider without a name still gets a row, so that each key remains the provider's
        // index.
        ScrollListBox_AddItem(i, name != nullptr ? name : "", 0);
    }
    return Fill_Done(r);
}

ScriptValue* Fill_Speakers(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    // The values do not follow the display order and 2 is not used, so entries may be moved but
    // not renumbered by position.
    static const FillChoice choices[] = {
        {"2 Speakers", 0}, {"4 Speakers", 3}, {"Headphones", 1}, {"Dolby 5.1", 4}, {"Dolby 7.1", 5}};
    Fill_Choices(choices, 5);
    return Fill_Done(r);
}

ScriptValue* Fill_Test(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    // Keys start at 1 here, unlike the index keys of the other loops.
    for (int32_t i = 1; i <= 10 && !ScrollListBox_IsFull(); i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "Item_%d", i);
        ScrollListBox_AddItem(i, name, 1);
    }
    return Fill_Done(r);
}

ScriptValue* Fill_DetailLevels(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {
        {"High Detail", 0}, {"Medium Detail", 1}, {"Low Detail", 2}, {"Custom Detail", 3}};
    Fill_Choices(choices, 4);
    return Fill_Done(r);
}

ScriptValue* Fill_TextureDetails(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {
        {"High Texture Detail", 0}, {"Low Texture Detail", 1}, {"Ultra Low Texture Detail", 2}};
    Fill_Choices(choices, 3);
    return Fill_Done(r);
}

// The levels the water renderer supports (probed at level 3, the level in force kept).
ScriptValue* Fill_WaterQualities(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {
        {"Normal Water Quality", 0}, {"High Water Quality", 1}, {"Highest Water Quality", 2}};
    int32_t highest = WaterRender_GetMaxDetail();
    // Level 0 is offered even when the highest is negative: -1 or 0 gives one entry, 1 gives two,
    // 2 or more gives all three.
    Fill_Choices(choices, highest >= 2 ? 3 : highest + 1 > 1 ? highest + 1 : 1);
    return Fill_Done(r);
}

ScriptValue* Fill_Antialiasing(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {{"Antialiasing Disabled", 0},
                                         {"Antialiasing x 2", 1},
                                         {"Antialiasing x 4", 2},
                                         {"Antialiasing x 6", 3}};
    Fill_Choices(choices, 4);
    return Fill_Done(r);
}

// The filtering modes the device supports (bilinear always).
ScriptValue* Fill_Filtering(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const FillChoice choices[] = {
        {"Bilinear Filtering", 0}, {"Trilinear Filtering", 1}, {"Anisotropic Filtering", 2}};
    int32_t highest = GfxOptions_HighestFilterMode();
    // Same clamp as for water: the count is the highest mode plus one, held between 1 and the
    // table's 3 entries.
    Fill_Choices(choices, highest >= 2 ? 3 : highest + 1 > 1 ? highest + 1 : 1);
    return Fill_Done(r);
}

struct FillNative {
    const char* name;
    ScriptNative fn;
};

// A row here is all a new handler needs to be published, as registration walks the whole table.
const FillNative FILL_NATIVES[] = {
    {"Config_FillPlayerProfileListBox", Fill_Profiles},
    {"Config_FillDifficultyLevelListBox", Fill_Difficulties},
    {"Config_FillMissionSelectionBox", Fill_MissionSelection},
    {"Config_FillMissionPictureBox", Fill_MissionPictures},
    {"Config_FillMissionTextBox", Fill_MissionText},
    {"Game_FillFailedObjectivesTextBox", Fill_FailedObjectives},
    {"Config_FillRenderDeviceListBox", Fill_RenderDevices},
    {"Config_FillScreenResolutionListBox", Fill_Resolutions},
    {"Config_Fill3DProviderScrollListBox", Fill_Providers},
    {"Config_FillSpeakerSetupListBox", Fill_Speakers},
    {"Config_TestFillListBox", Fill_Test},
    {"GfxOptions_FillDetailLevelListBox", Fill_DetailLevels},
    {"GfxOptions_FillTextureDetailListBox", Fill_TextureDetails},
    {"GfxOptions_FillWaterQualityLevelListBox", Fill_WaterQualities},
    {"GfxOptions_FillAntialiasingModeListBox", Fill_Antialiasing},
    {"GfxOptions_FillTextureFilteringModeListBox", Fill_Filtering},
};

}  // namespace

void OptionsFill_Register() {
    for (const FillNative& native : FILL_NATIVES) {
        // All handlers are registered with the same -1, and Fill_Resolutions checks its argument
        // count itself before reading one.
        Script_RegisterIntFunction(native.name, native.fn, -1);
    }
}
