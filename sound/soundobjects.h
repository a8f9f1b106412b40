// The start-up of the sound object types in their two places of the
// registration order: the seven sound registrations after the world
// objects' events (which the definitions answer), and the editor variants
// with SoundManager after the object layer's parameter types.
#pragma once

// SoundSys, SoundDefBase, SoundSysMicrophone, SoundDefGroup, SoundDefSound,
// SoundDefGraph, SoundDefTriggerOnce; and their undoing in reverse.
void SoundObjects_RegisterTypes();
void SoundObjects_UnregisterTypes();
// SoundSysEdit, SoundDefGroupEdit, SoundDefGraphEdit, SoundDefSoundEdit,
// SoundDefTriggerOnceEdit, SoundManager; and their undoing in reverse.
void SoundObjects_RegisterEditorTypes();
void SoundObjects_UnregisterEditorTypes();
