// What the squad needs of the squad voices and of the members' squad
// orders, with neutral bodies until those modules are in: a voice is never
// started, an order makes no action and each squad-order start handler ends
// its entry at once.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"

struct AISquad;
struct HumanAI;
struct QTask;
struct SquadCommand;

// --- Squad voices --------------------------------------------------------------------------------------
constexpr int32_t AIVOICE_COUNT = 19;
constexpr int32_t AIVOICE_LOSTTARGET = 13;
// The member says the voice; the voice's sound task, NULL when nothing started.
QTask* AISquad_Say(int32_t voice, AISquad* squad, HumanAI* member);
// Keeps a started voice in the squad's list; false when the list is full.
bool AISquad_AddVoice(HumanAI* member, AISquad* squad, QTask* sound);
// Every step: voices of dead speakers stopped, ended voices dropped from the list.
void AISquad_PruneVoices(AISquad* squad);
// Every voice sound of the squad deleted, the list emptied.
void AISquad_DeleteVoices(AISquad* squad);
// The shared last-spoken steps: one voice's / all of them cleared.
void AIVoice_ClearLastSpoken(int32_t voice);
void AIVoice_ClearAllLastSpoken();

// --- Squad orders ----------------------------------------------------------------------------------------
// An action kind is known by its start handler: a stack entry is of a kind
// when its start handler is the kind's (the squad tests its members' actions so).
#define AIACTION_STANDIN_SQUAD_KINDS(X)                  \
    X(SquadGoToNode, "SquadGoToNode")                       \
    X(SquadFormationPlace, "SquadFormationPlace")           \
    X(SquadCheckPosition, "SquadCheckPosition")             \
    X(SquadGrenadeThrow, "SquadGrenadeThrow")               \
    X(SquadDangerReaction, "SquadDangerReaction")

#define AIACTION_DECLARE_START(kind, name) void AIAction_##kind##Start(HumanAI* ai, AIActionEntry* entry);
AIACTION_STANDIN_SQUAD_KINDS(AIACTION_DECLARE_START)
#undef AIACTION_DECLARE_START

// A squad's order to one member.
void HumanAI_SquadCommand(const SquadCommand* command, HumanAI* ai);
// Whether the top action is an activation / a squad's go-to-node order.
int HumanAI_IsActivating(HumanAI* ai);
int HumanAI_IsGoingToNode(HumanAI* ai);
