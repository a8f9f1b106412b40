// Radio messages of a network game: ready-made messages that a player picks
// from a popup menu of four categories, which the server broadcasts to the
// picker's team, and the automatic messages the game sends when objectives
// change hands or a grenade is thrown. Every receiver shows a message as a
// HUD line and plays its voice sample.
//
// A message number is 10 x group + item. Groups 1 to 4 are the menu's
// categories (items 1 to 9); groups 5 and 6 are automatic messages (5 heard
// by team 0, 6 by team 1). The texts are the language texts
// "radio/TEXT_<group>_<item>"; "radio/SOUND_<group>_<item>" names the voice
// as "mpr_<x>_<y>".
//
// The messages travel as network command texts "RadioCom_Broadcast(n)"
// (client to server) and "RadioCom_Say(sender,n,extra)" (server to clients).
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct SlotSelector;

extern uint16_t RadioCom_Type;

struct RadioCom {
    QTask task;
    SlotSelector* selector;  // the popup's categories, a child of this task
};

constexpr int32_t RADIOCOM_MISSION_CONTROL = -1;  // sender id of the mission's own messages
constexpr int32_t RADIOCOM_CATEGORIES = 4;
// The server takes at most this many broadcasts from one sender in a second.
constexpr int32_t RADIOCOM_BROADCASTS_PER_SECOND = 3;
// A slot's text holds at most 59 characters and the terminator.
constexpr int RADIOCOM_SLOT_TEXT_SIZE = 60;

// Start-up: the task type and the script functions "RadioCom_Say",
// "RadioCom_Broadcast", "RadioCom_SayText" and "RadioCom_Activate".
void RadioCom_Register();
// Shutdown: both go.
void RadioCom_Unregister();

RadioCom* RadioCom_New(QTask* parent, void* data);
// The RadioCom child of the network manager; NULL when there is none.
RadioCom* RadioCom_GetTask();
// Makes the radio popup the current slot selector (no console output).
void RadioCom_SetActiveMenu();

// True for the messages shown on the HUD's status lines: 52 to 54 and 62 to 65.
bool RadioCom_IsStatusMessage(int32_t message);
// A menu slot's text: the message's language text for 10 < n < 50, else "?Out of range".
void RadioCom_FormatSlotText(int32_t message, char out[RADIOCOM_SLOT_TEXT_SIZE]);

// The work of the script functions.
// Shows the message as a HUD line, plays its voice and reports who transmitted.
void RadioCom_Say(int32_t sender, int32_t message, int32_t extra);
// Server only: sends the message to the team of the client whose command runs.
void RadioCom_Broadcast(int32_t message);
// The text to the HUD's chat lines and the network log.
void RadioCom_SayText(const char* text);
// Makes the radio popup the current slot selector, with a console line.
void RadioCom_Activate();

// The automatic messages: kind 0 (a grenade thrown), 1 (an objective won or
// lost, extra = the player who did it), 2 (the round won or lost), sent by
// the server for `team` in the name of `sender` (-1 mission control). Any
// other kind is a fatal error.
void RadioCom_SendAutomaticEvent(int32_t sender, int32_t team, int32_t kind, int32_t extra);

// The sample name the last message asked to play ("" when it played none);
// tests and the tool read it.
const char* RadioCom_GetLastVoice();

// Removes the control characters (codes below 32 and 127) from text in place.
void RadioCom_StripControls(char* text);
