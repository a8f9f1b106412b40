// Weapon animation tables: the WeaponTypeAnim task type, the default name
// table of 239 actions and the building of a table for a model.
#include "weapons/weapontypeanim.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "render/anim.h"
#include "render/modelres.h"
#include "weapons/weapontype.h"

// Resolves a fixed list of action names to the animations of one model and keeps the results in a
// table task that hangs under a weapon. Registration fills the shared name list and creates the
// task type, so it has to run before a table is built or a name is read. Building walks the list,
// tries names from most to least specific, and stores one record pointer per index along with the
// model's address. Later lookups go by index, by model address through the weapon's two tables, or
// backwards from an animation's own name to an index. An index means the same action in the name
// list and in every table, so the order of the list must not change on its own.
uint16_t WeaponTypeAnim_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The default action names, by index; some names occur more than once and
// each index is looked up on its own.
constexpr const char* weaponanim_defaultNames[WEAPONANIM_NAME_COUNT] = {
    "stand", "stand_turn_mp_shuffle", "stand_lowerbody", "civilian_walk", "stand_run_fwd_full", "stand_run_forward",
    "stand_run_left", "stand_run_right", "stand_run_forward_left", "stand_run_forward_right", "stand_run_backward",
    "stand_run_backward_left", "stand_run_backward_right", "stand_walk_forward", "stand_walk_left",
    "stand_walk_right", "stand_walk_forward_left", "stand_walk_forward_right", "stand_walk_backward",
    "stand_walk_backward_left", "stand_walk_backward_right", "stand_fire_stationarygun", "stand_roll_left_to_kneel",
    "stand_roll_right_to_kneel", "stand_to_kneel", "stand_to_flat", "stand_run_panick", "stand_kick_grenade",
    "stand_alert", "stand_look_about_stunned", "stand_flashbang_stunned", "stand_salute", "stand_talk1",
    "stand_talk2", "stand_bugged_by_fly", "stand_clean_weapon", "stand_sneze", "stand_wipe_nose",
    "stand_streatch_neck", "stand_scratch_ass", "stand_clean_weapon", "stand_brush_pants", "stand_loose",
    "stand_inspect_weapon", "stand_study_ground", "stand_walk_look_about", "stand_throw_grenade",
    "stand_lowthrow_grenade", "stand_close_combat", "stand_walk_unarmed", "stand_run_unarmed", "stand_unarmed",
    "running_jump", "stand_jump_land", "pick_lock", "tba_filing_search", "stand", "none", "hack_computer",
    "press_alarm", "tense", "tense_lowerbody", "stand_run_forward", "stand_run_left", "stand_run_right",
    "stand_run_forward_left", "stand_run_forward_right", "stand_run_backward", "stand_run_backward_left",
    "stand_run_backward_right", "tense_walk_forward", "tense_walk_left", "tense_walk_right",
    "tense_walk_forward_left", "tense_walk_forward_right", "tense_walk_backward", "tense_walk_backward_left",
    "tense_walk_backward_right", "fire", "reload", "reload_loop", "reload_finish", "tense_look_forward",
    "tense_look_left", "tense_look_right", "tense_look_forward_left", "tense_look_forward_right",
    "tense_look_backward", "tense_look_backward_left", "tense_look_backward_right", "tense_turn_left",
    "tense_turn_right", "tense_turn_forward_left", "tense_turn_forward_right", "tense_turn_backward",
    "tense_turn_backward_left", "tense_turn_backward_right", "tense_to_stand", "tense_to_kneel", "tense_to_flat",
    "kneel", "kneel_lowerbody", "kneel_run_forward", "kneel_run_left", "kneel_run_right", "kneel_run_forward_left",
    "kneel_run_forward_right", "kneel_run_backward", "kneel_run_backward_left", "kneel_run_backward_right",
    "kneel_fire", "kneel_reload", "kneel_roll_right_to_kneel", "kneel_roll_left_to_kneel", "kneel_to_stand",
    "kneel_to_flat", "kneel_to_tense", "crouch_jump", "crouch_jump_land", "crouch_turn", "lieflat", "lieflat_fire",
    "lieflat_reload", "lieflat_reload_loop", "lieflat_reload_finish", "lieflat_die_headshot", "lieflat_hit",
    "lieflat_to_stand", "crawl", "crawl", "crawl", "crawl", "fly", "sit_drive", "sit_type", "sit_die",
    "climb_ladder", "get_off_ladder_top", "get_off_ladder_top", "slide_ladder", "climb_fence", "climb_wire",
    "slide_wire", "tense_hit_stomach", "tense_hit_torso", "tense_hit_torso1", "tense_hit_torso2",
    "tense_hit_left_leg", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2",
    "tense_hit_right_leg", "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3",
    "tense_hit_left_arm", "tense_hit_left_arm1", "tense_hit_left_arm2", "tense_hit_left_arm3",
    "tense_hit_right_arm", "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3",
    "tense_hit_stomach", "tense_hit_torso", "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg1",
    "tense_hit_left_leg2", "tense_hit_left_leg2", "tense_hit_right_leg1", "tense_hit_right_leg2",
    "tense_hit_right_leg3", "tense_hit_left_arm1", "tense_hit_left_arm2", "tense_hit_left_arm3",
    "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3", "kneel_hit_right_leg",
    "kneel_hit_right_leg1", "kneel_hit_right_leg2", "kneel_hit_right_leg3", "kneel_hit_left_leg",
    "kneel_hit_left_leg1", "kneel_hit_left_leg2", "kneel_hit_left_leg3", "lieflat_die_headshot",
    "lieflat_die_headshot", "lieflat_die_normal", "lieflat_die_normal", "lieflat_die_front_explosion",
    "lieflat_die_back_explosion", "kneel_die_headshot", "kneel_die_normal1", "kneel_die_normal2",
    "kneel_die_normal3", "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal1",
    "kneel_die_normal2", "kneel_die_normal3", "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2",
    "kneel_die_front_explosion", "kneel_die_front_explosion", "stand_die_flying", "stand_die_headshot",
    "stand_die_headshot1", "stand_die_headshot2", "stand_die_backshot", "stand_die_backshot1",
    "stand_die_backshot2", "stand_die_normal", "stand_die_normal1", "stand_die_normal2", "stand_die_normal3",
    "stand_die_normal4", "stand_die_normal5", "stand_die_normal7", "stand_die_normal8", "stand_die_normal6",
    "stand_die_front_explosion", "stand_die_front_explosion", "stand_die_back_explosion",
    "stand_die_back_explosion", "death_falling", "swim", "swim_backward", "swim_tread_water", "swim_death",
    "weaponraise", "weaponraise", "lieflat_weaponraise", "lieflat_weaponraise", "defusing_bomb",
    "tba_silent_kill_guard",
};

// The name table, filled when the type is registered (32-byte fields).
char weaponanim_names[WEAPONANIM_NAME_COUNT][WEAPONANIM_NAME_SIZE];

// One list shared by all table tasks: made at registration, handed out by pointer, freed at
// unregistration.
ParamList* weaponanim_params;

// The cast checks nothing, so the task must really be a WeaponTypeAnim; the handlers below get
// that from the type they are registered on.
WeaponTypeAnim* AsTable(QTask* task) { return reinterpret_cast<WeaponTypeAnim*>(task); }

// Leaves the table in a defined empty state. Until WeaponTypeAnim_BuildTables runs, lookups by
// index give NULL, and the NULL model cannot match in WeaponType_GetModelAnim, which turns a NULL
// model away first.
void WeaponTypeAnim_Create(QTask* task, void*) {
    WeaponTypeAnim* table = AsTable(task);
    std::memset(table->entries, 0, sizeof(table->entries));
    table->model = nullptr;
}

// The event's data is the address of the caller's list pointer. The caller gets the shared list
// itself and must not free it.
void WeaponTypeAnim_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = weaponanim_params; }

// The model's animation of a name, after lower-casing it.
AnimRecord* WeaponTypeAnim_Find(const uint8_t* model, const char* name) {
    // Larger than the longest candidate built below (WEAPONANIM_NAME_SIZE + 258 bytes), so a
    // candidate is never cut here.
    char lowered[WEAPONANIM_NAME_SIZE + 300];
    size_t i = 0;
    // Stopping at i + 1 keeps the last byte free for the terminator, however long the name is.
    for (; name[i] != '\0' && i + 1 < sizeof(lowered); i++) {
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char above 127 can have.
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    lowered[i] = '\0';
    return ModelRes_FindAnim(model, lowered);
}

}  // namespace

/*
WeaponTypeAnim_Register: the table type (never written to object files,
an empty parameter list) and the default names.
*/
void WeaponTypeAnim_Register() {
    // Copies are cut to the field size and always terminated. With 32-byte fields a name may have
    // at most 31 characters; a longer one would be looked up in its shortened form.
    for (int32_t i = 0; i < WEAPONANIM_NAME_COUNT; i++) {
        std::snprintf(weaponanim_names[i], WEAPONANIM_NAME_SIZE, "%s", weaponanim_defaultNames[i]);
    }
    weaponanim_params = ParamList_Create(1);
    WeaponTypeAnim_Type = TaskType_Create(0, sizeof(WeaponTypeAnim), "WeaponTypeAnim", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(WeaponTypeAnim_Type, QTASK_EVENT_CREATE, WeaponTypeAnim_Create);
    TaskType_SetHandlerNoArg(WeaponTypeAnim_Type, QTASK_EVENT_RUN, QTask_Nothing);
    // Deleting a table releases nothing: the model and the animation records are only pointed to,
    // not owned.
    TaskType_SetHandlerNoArg(WeaponTypeAnim_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(WeaponTypeAnim_Type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(WeaponTypeAnim_Type, Param_GetParameterListEvent(), WeaponTypeAnim_GetParameterList);
    TaskType_SetHandler(WeaponTypeAnim_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNone);
}

void WeaponTypeAnim_Unregister() {
    // The type goes first, so its parameter list handler is gone before the list it hands out is
    // freed.
    TaskType_DeleteAndClear(&WeaponTypeAnim_Type);
    ParamList_Free(weaponanim_params);
    weaponanim_params = nullptr;
}

// The pointer leads into the static name table, so it stays usable and must not be freed. Before
// registration the names are empty strings.
const char* WeaponTypeAnim_GetName(int32_t index) {
    return index >= 0 && index < WEAPONANIM_NAME_COUNT ? weaponanim_names[index] : nullptr;
}

/*
WeaponTypeAnim_BuildTables: for each default name N the model's first of
N_<animation name> (lower-cased), N_<class word>, N, "stand_lowerbody". A
weapon class outside 0..9 stops the game, naming the weapon.
*/
AnimRecord* WeaponTypeAnim_BuildTables(const uint8_t* model, QTask* task) {
    // The parent is read as a WeaponType below, so anything else is refused before the cast and
    // the table stays untouched. The task's own type is not checked here; the caller must pass a
    // table.
    if (task == nullptr || task->parent == nullptr || !TaskType_IsA(task->parent->type, WeaponType_Type)) {
        return nullptr;
    }
    WeaponTypeAnim* table = AsTable(task);
    const WeaponType* weapon = reinterpret_cast<const WeaponType*>(task->parent);
    // Only the address is kept, and WeaponType_GetModelAnim compares it. A model loaded again at
    // another address is not matched until the table is rebuilt.
    table->model = model;
    const char* word = WeaponType_GetClassWord(weapon->weaponClass);
    if (word == nullptr) {
        PC_Fatal("Unknown weapontype %.*s", int(sizeof(weapon->weaponName)), weapon->weaponName);
    }
    char animName[sizeof(weapon->animationName)];
    // The precision of 255 bounds the read as well as the write, so a name filling all 256 bytes
    // without a terminator is still handled.
    std::snprintf(animName, sizeof(animName), "%.*s", int(sizeof(animName) - 1), weapon->animationName);
    AnimRecord* found = nullptr;
    for (int32_t i = 0; i < WEAPONANIM_NAME_COUNT; i++) {
        const char* name = weaponanim_names[i];
        // Room for the longest first candidate: with 32-byte name fields, 31 characters, an
        // underscore, 255 characters and the terminator make 288 of 290 bytes.
        char candidate[WEAPONANIM_NAME_SIZE + sizeof(animName) + 2];
        std::snprintf(candidate, sizeof(candidate), "%s_%s", name, animName);
        // Example: for "reload", animation name "Gun1" and class word "rifle", the order is
        // "reload_gun1", "reload_rifle", "reload", "stand_lowerbody". Only this first form goes
        // through lower-casing, since the animation name is free text from the definition while
        // the default names are already lower case.
        found = WeaponTypeAnim_Find(model, candidate);
        if (found == nullptr) {
            std::snprintf(candidate, sizeof(candidate), "%s_%s", name, word);
            found = ModelRes_FindAnim(model, candidate);
        }
        if (found == nullptr) {
            found = ModelRes_FindAnim(model, name);
        }
        if (found == nullptr) {
            found = ModelRes_FindAnim(model, "stand_lowerbody");
        }
        // Stays NULL when the model lacks even "stand_lowerbody", so users of an entry must test
        // it.
        table->entries[i] = found;
    }
    // This is the record of the last index only (238, "tba_silent_kill_guard" or its fallback). A
    // NULL result therefore means either a refused task or that this last lookup failed.
    return found;
}

// NULL covers a missing table, an index out of range and an action without an animation alike.
AnimRecord* WeaponTypeAnim_GetEntry(const QTask* table, int32_t index) {
    if (table == nullptr || index < 0 || index >= WEAPONANIM_NAME_COUNT) {
        return nullptr;
    }
    return reinterpret_cast<const WeaponTypeAnim*>(table)->entries[index];
}

const uint8_t* WeaponTypeAnim_GetModel(const QTask* table) {
    return table != nullptr ? reinterpret_cast<const WeaponTypeAnim*>(table)->model : nullptr;
}

// The first table built for this model decides, first person before third person. If its entry is
// NULL, the other table is not tried.
AnimRecord* WeaponType_GetModelAnim(const uint8_t* model, const WeaponType* weapon, int32_t index) {
    if (weapon == nullptr || model == nullptr) {
        return nullptr;
    }
    for (QTask* table : weapon->animTables) {
        if (table != nullptr && WeaponTypeAnim_GetModel(table) == model) {
            return WeaponTypeAnim_GetEntry(table, index);
        }
    }
    return nullptr;
}

// Returns the lowest index whose record carries this name, compared case-sensitively with the
// record's own name rather than the default name. Fallbacks and repeated names can make that an
// earlier index than expected: if index 1 fell back to "stand_lowerbody", searching for that name
// gives 1 at the latest, not 2. The result 0 also stands for "not found", so callers cannot tell
// it from a match at index 0.
int32_t WeaponType_FindAnimByName(const char* name, const QTask* table) {
    if (name == nullptr || table == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i < WEAPONANIM_NAME_COUNT; i++) {
        const AnimRecord* entry = WeaponTypeAnim_GetEntry(table, i);
        if (entry != nullptr && entry->name != nullptr && std::strcmp(entry->name, name) == 0) {
            return i;
        }
    }
    return 0;
}
