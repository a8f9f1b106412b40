// The play command's --squad ID: after each step, one line per named squad
// with its state stack, the event codes its script ran for, its members,
// targets, suspicion and timers.
#include "tools/tool_play_squad.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/aisquad.h"
#include "core/levelid.h"
#include "tools/tool.h"

namespace {
std::vector<int> playsquad_ids;
constexpr int PLAYSQUAD_MAX_ID = 1000000;
}  // namespace

void PlaySquad_Reset() { playsquad_ids.clear(); }

// A level id written in digits, 0 to 1000000; anything else is refused before the program starts.
bool PlaySquad_Parse(const std::string& value) {
    long id = -1;
    if (!Tool_ParseLong(value.c_str(), 0, PLAYSQUAD_MAX_ID, &id) || value[0] == '-') {
        std::fprintf(stderr, "tessavoor-tool play: bad --squad '%s' (a level id, 0 to %d)\n", value.c_str(),
                     PLAYSQUAD_MAX_ID);
        return false;
    }
    playsquad_ids.push_back(int(id));
    return true;
}

/*
PlaySquad_PrintStep: "STEP: squad ID state S1/S2 script CODE,... members N
targets N suspicion N tense N rush N dead 0|1" (the state stack from the
bottom, "none" empty; "script -" when no script ran), "STEP: squad ID none"
while the id names no squad.
*/
void PlaySquad_PrintStep(long step) {
    for (int id : playsquad_ids) {
        AISquad* squad = AISquad_FromTask(LevelQTaskID_GetTask(id));
        if (squad == nullptr) {
            std::printf("%ld: squad %d none\n", step, id);
            continue;
        }
        std::string states;
        for (int i = 0; i < squad->NumActions; i++) {
            if (i > 0) states += '/';
            states += AISquad_StateName(squad->states[i].stateId);
        }
        if (states.empty()) states = "none";
        std::string script;
        const int kept = squad->traceRuns < AISQUAD_TRACE_RUNS ? squad->traceRuns : AISQUAD_TRACE_RUNS;
        for (int i = 0; i < kept; i++) {
            if (i > 0) script += ',';
            script += std::to_string(squad->traceCodes[i]);
        }
        if (squad->traceRuns > kept) script += ",+" + std::to_string(squad->traceRuns - kept);
        if (script.empty()) script = "-";
        squad->traceRuns = 0;
        std::printf("%ld: squad %d state %s script %s members %d targets %d suspicion %d tense %d rush %d dead %d\n",
                    step, id, states.c_str(), script.c_str(), AISquad_CountMembers(&squad->task), squad->targetCount,
                    squad->SuspicionLevel, squad->TenseTimer, squad->RushTimer, squad->Dead ? 1 : 0);
    }
}
