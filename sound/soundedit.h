// The sound editor types: editor variants of the sound system and of the
// four definition types, with parameter lists for the level editor. Their
// registration replaces the type ids with which systems and definitions are
// created, so in a running game every system and definition is one of them;
// outside the editor they behave as their base types. SoundSysEdit writes a
// system's definitions back to its "sounds.qsc".
#pragma once

#include <cstdint>
#include <string>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sounddef.h"

struct SoundSysEdit {
    SoundSysDef system;
    uint8_t saveSoundDef;  // "Save SoundDef": a push button
};

// GetCameraTarget answer of the definition editor types.
struct SoundCameraTarget {
    Vec3d position;
    float zero[3];
    Matrix33 orientation;
    float radius;
};

extern uint16_t SoundSysEdit_Type;
extern uint16_t SoundDefSoundEdit_Type;
extern uint16_t SoundDefTriggerOnceEdit_Type;
extern uint16_t SoundDefGraphEdit_Type;
extern uint16_t SoundDefGroupEdit_Type;
extern uint16_t SoundSysEditPlaySound_Event;

void SoundSysEdit_Register();
void SoundSysEdit_Unregister();
void SoundDefGroupEdit_Register();
void SoundDefGroupEdit_Unregister();
void SoundDefGraphEdit_Register();
void SoundDefGraphEdit_Unregister();
void SoundDefSoundEdit_Register();
void SoundDefSoundEdit_Unregister();
void SoundDefTriggerOnceEdit_Register();
void SoundDefTriggerOnceEdit_Unregister();

// The script text of a system: SaveSounds to each definition in order.
void SoundSys_WriteScript(QTask* system, std::string* text);
// Writes the system's script to its path; false (with a line on the
// Default console) when it cannot be written.
bool SoundSysEdit_Save(QTask* system);
