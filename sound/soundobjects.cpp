// The sound object types' start-up, as two tables in registration order.
#include "sound/soundobjects.h"

#include <iterator>

#include "sound/microphone.h"
#include "sound/sounddef.h"
#include "sound/sounddefbase.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "sound/soundedit.h"
#include "sound/soundmanager.h"

namespace {

// Runs the register and unregister functions of the sound types from two constant tables, one for
// the ordinary types and one for the editor variants and SoundManager. The order of the rows is
// the order of the calls: registering walks a table from its first row, unregistering from its
// last, so moving a row changes both. The four public functions only choose a table and a
// direction. Neither pointer is tested before its call, so a row needs both.
struct SoundRegistration {
    void (*registerFn)();
    void (*unregisterFn)();
};

constexpr SoundRegistration soundobjects_types[] = {
    {SoundSys_Register, SoundSys_Unregister},
    {SoundDefBase_Register, SoundDefBase_Unregister},
    {SoundSysMicrophone_Register, SoundSysMicrophone_Unregister},
    {SoundDefGroup_Register, SoundDefGroup_Unregister},
    {SoundDefSound_Register, SoundDefSound_Unregister},
    {SoundDefGraph_Register, SoundDefGraph_Unregister},
    {SoundDefTriggerOnce_Register, SoundDefTriggerOnce_Unregister},
};

constexpr SoundRegistration soundobjects_editorTypes[] = {
    {SoundSysEdit_Register, SoundSysEdit_Unregister},
    {SoundDefGroupEdit_Register, SoundDefGroupEdit_Unregister},
    {SoundDefGraphEdit_Register, SoundDefGraphEdit_Unregister},
    {SoundDefSoundEdit_Register, SoundDefSoundEdit_Unregister},
    {SoundDefTriggerOnceEdit_Register, SoundDefTriggerOnceEdit_Unregister},
    {SoundManager_Register, SoundManager_Unregister},
};

template <size_t N>
void SoundObjects_RegisterAll(const SoundRegistration (&table)[N]) {
    for (const SoundRegistration& row : table) {
        row.registerFn();
    }
}

template <size_t N>
void SoundObjects_UnregisterAll(const SoundRegistration (&table)[N]) {
    // The test compares i before lowering it, so the unsigned index never wraps inside the body:
    // with seven rows it runs from 6 down to 0 and then stops.
    for (size_t i = N; i-- > 0;) {
        table[i].unregisterFn();
    }
}

}  // namespace

void SoundObjects_RegisterTypes() { SoundObjects_RegisterAll(soundobjects_types); }
void SoundObjects_UnregisterTypes() { SoundObjects_UnregisterAll(soundobjects_types); }
void SoundObjects_RegisterEditorTypes() { SoundObjects_RegisterAll(soundobjects_editorTypes); }
void SoundObjects_UnregisterEditorTypes() { SoundObjects_UnregisterAll(soundobjects_editorTypes); }
