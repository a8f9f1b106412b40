// What squad members say to each other: 19 voices of four samples each, the
// rules that decide whether and with which sample a member speaks, and the
// list of voices a squad has started (so that it can wait for them and stop
// them; the list is the squad record's).
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct HumanAI;
struct AISquad;

constexpr int32_t AIVOICE_HURRYUP = 0;
constexpr int32_t AIVOICE_ACKNOWLEDGE = 1;
constexpr int32_t AIVOICE_HOLDAREA = 2;
constexpr int32_t AIVOICE_SEARCHAREA = 3;
constexpr int32_t AIVOICE_RAISEALARM = 4;
constexpr int32_t AIVOICE_MANSTATIONARYGUN = 5;
constexpr int32_t AIVOICE_ENEMYSPOTTED = 6;
constexpr int32_t AIVOICE_ENEMYFOUND = 7;
constexpr int32_t AIVOICE_ENEMYDETECTED = 8;
constexpr int32_t AIVOICE_GUNSHOTHEARD = 9;
constexpr int32_t AIVOICE_WHATSTHAT = 10;
constexpr int32_t AIVOICE_ENGAGING = 11;
constexpr int32_t AIVOICE_GRENADE = 12;
constexpr int32_t AIVOICE_LOSTTARGET = 13;
constexpr int32_t AIVOICE_TAKECOVER = 14;
constexpr int32_t AIVOICE_STOP = 15;
constexpr int32_t AIVOICE_BACKTOIDLE = 16;
constexpr int32_t AIVOICE_FALSEALARM = 17;
constexpr int32_t AIVOICE_MANDOWN = 18;
constexpr int32_t AIVOICE_COUNT = 19;
constexpr int AIVOICE_SAMPLES = 4;
constexpr int AIVOICE_NAME_SIZE = 32;
// A voice is not said again by any squad within this many steps.
constexpr int32_t AIVOICE_QUIET_STEPS = 150;
// What the member that runs to an alarm says (outside the rules).
constexpr const char* AIVOICE_ALARM_RUNNER = "gv_22_03";

// Registration (with the squad type): the 19 AIVoice_ script constants, the
// last-spoken steps cleared; and their removal.
void AIVoice_Register();
void AIVoice_Unregister();

// The table: a sample's name ("GV_01"), NULL outside it; whether a voice needs a listener.
const char* AIVoice_SampleName(int32_t voice, int32_t sample);
bool AIVoice_NeedsListener(int32_t voice);
// The script name of a voice ("AIVoice_HurryUp"), NULL outside the table.
const char* AIVoice_ConstantName(int32_t voice);
// The voice's last-spoken step (shared by all squads), -1 never or outside the table.
int32_t AIVoice_LastSpoken(int32_t voice);
// Clears one voice's last-spoken step, or every one (a squad deleted or loaded).
void AIVoice_ClearLastSpoken(int32_t voice);
void AIVoice_ClearAllLastSpoken();
// A voice outside 0..18 brought into it.
int32_t AIVoice_Clamp(int32_t voice);

// The speaker variant of a member (1 or 2): one more than the parity of the
// decimal digit sum of its soldier's level id; fixed for the member's life.
int32_t AIVoice_Variant(HumanAI* member);
// The sound name of a sample for a variant ("GV_26_02"); false when it does not fit.
bool AIVoice_SoundName(int32_t voice, int32_t sample, int32_t variant, char* out, int size);

// Lets a member of the squad speak a voice by the rules; the started sound
// (kept in the squad's voice list), NULL when nothing started.
QTask* AISquad_Say(int32_t voice, AISquad* squad, HumanAI* member);
// Keeps a started voice; false (the sound left alone) when the list is full.
bool AISquad_AddVoice(HumanAI* member, AISquad* squad, QTask* sound);
// A voice that has just started: kept, or stopped at once (deleted, NULL) when the list is full.
QTask* AISquad_KeepVoice(HumanAI* member, AISquad* squad, QTask* sound);
// Every step: the voices of dead speakers stopped, the ended ones dropped.
void AISquad_PruneVoices(AISquad* squad);
// Stops every voice of the squad and empties the list.
void AISquad_DeleteVoices(AISquad* squad);
