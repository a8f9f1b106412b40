// The integer constants of the AI scripts.
#include "ai/aiconstants.h"

#include <vector>

#include "ai/actionstack.h"
#include "ai/aievent.h"
#include "ai/humanai.h"
#include "script/script_symbols.h"

namespace {

// The constants besides the event codes and the AI types, in registration order.
constexpr AIConstant aiconstants_fixed[] = {
    {"AIACTIONFLAG_NONE", AIACTIONFLAG_NONE},
    {"AIACTIONFLAG_PUSHABLE", AIACTIONFLAG_PUSHABLE},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE", HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_PISTOL_RANGE", HUMANAI_DETECTIONEVENT_GUNSHOT_PISTOL_RANGE},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE", HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE},
    {"HUMANAI_DETECTIONEVENT_CANNON_RANGE", HUMANAI_DETECTIONEVENT_CANNON_RANGE},
    {"HUMANAI_ANIMTYPE_CIVILIAN", HUMANAI_ANIMTYPE_CIVILIAN},
    {"HUMANAI_ANIMTYPE_KARVOZ_RIFLE", HUMANAI_ANIMTYPE_KARVOZ_RIFLE},
    {"HUMANAI_ANIMTYPE_SOLDIER_RIFLE", HUMANAI_ANIMTYPE_SOLDIER_RIFLE},
    {"HUMANAI_ANIMTYPE_KARVOZ_PISTOL", HUMANAI_ANIMTYPE_KARVOZ_PISTOL},
    {"HUMANAI_ANIMTYPE_SOLDIER_PISTOL", HUMANAI_ANIMTYPE_SOLDIER_PISTOL},
    {"HUMANAI_ANIMTYPE_KARVOS_SUBMACHINEGUN", HUMANAI_ANIMTYPE_KARVOS_SUBMACHINEGUN},
    {"HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN", HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN},
    {"HUMANAI_ANIMTYPE_KARVOZ", HUMANAI_ANIMTYPE_KARVOZ_RIFLE},
    {"HUMANAI_ANIMTYPE_SOLDIER", HUMANAI_ANIMTYPE_SOLDIER_RIFLE},
    {"AIALARMACCESS_BEFORECOMBAT", AIALARMACCESS_BEFORECOMBAT},
    {"AIALARMACCESS_AFTERCOMBAT", AIALARMACCESS_AFTERCOMBAT},
    // The look-around patterns (there is no 2).
    {"AILOOKAROUND_PATTERN_180_CLOCKWISE", 0},
    {"AILOOKAROUND_PATTERN_90_CLOCKWISE_QUICK", 1},
    {"AILOOKAROUND_PATTERN_180_COUNTERCLOCKWISE", 3},
    {"AILOOKAROUND_PATTERN_360_SLOW", 4},
    {"AILOOKAROUND_PATTERN_360_FAST", 5},
};

// The whole list, built once: the event codes (33 between 21 and 22, where
// it was added late), the fixed constants, the AI types.
const std::vector<AIConstant>& AIConstants_List() {
    // The lambda runs on the first call only, and later calls return the same vector. Nothing
    // changes it afterwards, so element addresses handed out by AIConstants_Get stay valid until
    // the program's statics are destroyed.
    static const std::vector<AIConstant> list = [] {
        std::vector<AIConstant> all;
        // Only the name's pointer is stored, so the text HumanAI_EventName returns has to outlive
        // the list.
        auto addCode = [&all](int32_t code) { all.push_back(AIConstant{HumanAI_EventName(code), code}); };
        for (int32_t code = 0; code <= AIEVENT_ENEMYDETECTION; code++) addCode(code);
        addCode(AIEVENT_ENEMYDETECTION_NO_LOF);
        // From here a code's index is no longer its value: with 33 placed at index 22, code 22
        // sits at index 23 and code 32 at index 33, and from 34 on the two agree again.
        for (int32_t code = AIEVENT_FRIENDLYDETECTION; code < AIEVENT_CODES; code++) {
            // Without this test the code placed early would be listed twice, and so registered and
            // removed twice.
            if (code != AIEVENT_ENEMYDETECTION_NO_LOF) addCode(code);
        }
        for (const AIConstant& c : aiconstants_fixed) all.push_back(c);
        // A type's script value is its index in HumanAI_TypeNames, so reordering that table
        // changes what scripts see.
        for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) all.push_back(AIConstant{HumanAI_TypeNames[i], i});
        return all;
    }();
    return list;
}

}  // namespace

int AIConstants_GetCount() { return int(AIConstants_List().size()); }

// The result points into the shared list, so the caller must not free it. An index below 0 or at
// the count or above gives nullptr.
const AIConstant* AIConstants_Get(int index) {
    const std::vector<AIConstant>& list = AIConstants_List();
    return index >= 0 && index < int(list.size()) ? &list[size_t(index)] : nullptr;
}

void AIConstants_Register() {
    for (const AIConstant& c : AIConstants_List()) Script_RegisterIntConstant(c.name, c.value);
}

// Removes one symbol of each name (the one registered here), last first.
void AIConstants_Unregister() {
    const std::vector<AIConstant>& list = AIConstants_List();
    // The test comes before the decrement, so the unsigned index never wraps inside the body: a
    // size of 3 visits 2, 1, 0, and an empty list visits nothing.
    for (size_t i = list.size(); i-- > 0;) {
        ScriptSymbol* symbol = nullptr;
        // A name that is no longer found is passed over, and the loop goes on with the rest.
        if (Script_FindSymbol(list[i].name, &symbol)) Script_RemoveSymbol(list[i].name);
    }
}
