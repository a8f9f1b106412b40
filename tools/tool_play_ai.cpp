// The play command's --ai ID: after each step, one line per named AI brain
// with the events it received and their verdicts, the codes whose script
// ran, its top action and that action's priority, its current and
// destination node, its view, its head and the channels it handed over.
// --human ID: after each step, one line per named human with its damage,
// whether it is dead and the rounds in its weapon's clip. --body ID: after
// each step, one line per named human with where it stands and the rounds
// it carries for its weapon in hand, what a save must bring back.
#include "tools/tool_play_ai.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/humanai.h"
#include "core/levelid.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "tools/tool.h"
#include "weapons/weaponhandler.h"

namespace {

std::vector<int> playai_ids;
std::vector<int> playhuman_ids;
std::vector<int> playbody_ids;

constexpr int PLAYAI_MAX_ID = 1000000;
constexpr double PLAYAI_DEGREES = 180.0 / MATH_PI;

// Appends to the line, keeping it in one buffer.
void PlayAI_Append(std::string* line, const char* text) { *line += text; }

/*
PlayAI_ParseId: a level id written in digits, 0 to 1000000, added to the
option's list; anything else is refused before the program starts.
*/
bool PlayAI_ParseId(const char* option, const std::string& value, std::vector<int>* ids) {
    long id = -1;
    if (!Tool_ParseLong(value.c_str(), 0, PLAYAI_MAX_ID, &id) || value[0] == '-') {
        std::fprintf(stderr, "tessavoor-tool play: bad %s '%s' (a level id, 0 to %d)\n", option, value.c_str(),
                     PLAYAI_MAX_ID);
        return false;
    }
    ids->push_back(int(id));
    return true;
}

}  // namespace

void PlayAI_Reset() { playai_ids.clear(); }

bool PlayAI_Parse(const std::string& value) { return PlayAI_ParseId("--ai", value, &playai_ids); }

/*
PlayAI_PrintStep: "STEP: ai ID events ... script ... action ... node ...
view ... head ... channels ..." for each named brain, "STEP: ai ID none"
while the id names no brain.
*/
void PlayAI_PrintStep(long step) {
    for (int id : playai_ids) {
        HumanAI* ai = HumanAI_FromTask(LevelQTaskID_GetTask(id));
        if (ai == nullptr) {
            std::printf("%ld: ai %d none\n", step, id);
            continue;
        }
        std::string line;
        char text[96];
        const HumanAITrace& t = ai->trace;
        PlayAI_Append(&line, " events ");
        const int events = t.count < HUMANAI_TRACE_EVENTS ? t.count : HUMANAI_TRACE_EVENTS;
        for (int i = 0; i < events; i++) {
            char verdict[16];
            std::snprintf(text, sizeof(text), "%s%d:%s", i > 0 ? "," : "", t.code[i],
                          HumanAI_VerdictName(t.verdict[i], verdict, int(sizeof(verdict))));
            PlayAI_Append(&line, text);
        }
        if (events == 0) PlayAI_Append(&line, "-");
        if (t.count > events) {
            std::snprintf(text, sizeof(text), ",+%d", t.count - events);
            PlayAI_Append(&line, text);
        }
        PlayAI_Append(&line, " script ");
        const int runs = t.scriptCount < HUMANAI_TRACE_EVENTS ? t.scriptCount : HUMANAI_TRACE_EVENTS;
        for (int i = 0; i < runs; i++) {
            std::snprintf(text, sizeof(text), "%s%d", i > 0 ? "," : "", t.scriptCode[i]);
            PlayAI_Append(&line, text);
        }
        if (runs == 0) PlayAI_Append(&line, "-");
        const AIActionEntry* top = HumanAI_GetTopAction(ai);
        if (top != nullptr) {
            std::snprintf(text, sizeof(text), " action %s %d", HumanAI_GetActionName(top), top->eventPriority);
        } else {
            std::snprintf(text, sizeof(text), " action none");
        }
        PlayAI_Append(&line, text);
        std::snprintf(text, sizeof(text), " node %d %d view %s", ai->nCurrentNodeIndex, ai->nDestinationNode,
                      ai->nViewMode == HUMANAI_VIEW_COMBAT ? "combat" : "idle");
        PlayAI_Append(&line, text);
        std::snprintf(text, sizeof(text), " head %.1f %.1f target %.1f %.1f", double(ai->vHeadPitch) * PLAYAI_DEGREES,
                      double(ai->vHeadAngle) * PLAYAI_DEGREES, double(ai->vHeadPitchTarget) * PLAYAI_DEGREES,
                      double(ai->vHeadYawTarget) * PLAYAI_DEGREES);
        PlayAI_Append(&line, text);
        std::snprintf(text, sizeof(text), " pause %d channels ", ai->nLookPause);
        PlayAI_Append(&line, text);
        bool any = false;
        for (int c = 0; c < HUMANAI_CHANNELS; c++) {
            if (ai->avLastChannel[c] == 0.0f) continue;
            std::snprintf(text, sizeof(text), "%s%d=%g", any ? "," : "", c, double(ai->avLastChannel[c]));
            PlayAI_Append(&line, text);
            any = true;
        }
        if (!any) PlayAI_Append(&line, "-");
        std::printf("%ld: ai %d%s\n", step, id, line.c_str());
        HumanAI_ClearTrace(ai);
    }
}

void PlayHuman_Reset() { playhuman_ids.clear(); }

bool PlayHuman_Parse(const std::string& value) { return PlayAI_ParseId("--human", value, &playhuman_ids); }

/*
PlayHuman_PrintStep: "STEP: human ID damage TOTAL max LIMIT dead D clip N
uses OBJECT" for each named human (N the rounds in the clip of the weapon
in hand, -1 without one; OBJECT the level id of the object it uses, such
as a stationary gun it mans, -1 none), "STEP: human ID none" while the id
names no human.
*/
void PlayHuman_PrintStep(long step) {
    for (int id : playhuman_ids) {
        QTask* task = LevelQTaskID_GetTask(id);
        if (task == nullptr || !Human_IsHuman(task)) {
            std::printf("%ld: human %d none\n", step, id);
            continue;
        }
        Human* human = reinterpret_cast<Human*>(task);
        int32_t clip = -1;
        WeaponHandler* handler = human->pWeaponHandler;
        if (handler != nullptr && handler->active != nullptr) {
            WeaponFireTypeInfo info{};
            WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
            clip = info.clip;
        }
        QTask* used = Human_GetActivatedObject(human);
        const int32_t usedId = used != nullptr ? LevelQTaskID_Find(used) : -1;
        std::printf("%ld: human %d damage %.9g max %.9g dead %d clip %d uses %d\n", step, id,
                    double(human->damage.damage), double(human->damage.maxDamage), human->isDead ? 1 : 0, clip,
                    usedId);
    }
}

void PlayBody_Reset() { playbody_ids.clear(); }

bool PlayBody_Parse(const std::string& value) { return PlayAI_ParseId("--body", value, &playbody_ids); }

/*
PlayBody_PrintStep: "STEP: body ID at X Y Z clip N pool P damage D" for
each named human (its position in world units, the rounds in the clip of
the weapon in hand and those of its ammunition pool, -1 each without a
weapon, and its damage), "STEP: body ID none" while the id names no human.
*/
void PlayBody_PrintStep(long step) {
    for (int id : playbody_ids) {
        QTask* task = LevelQTaskID_GetTask(id);
        if (task == nullptr || !Human_IsHuman(task)) {
            std::printf("%ld: body %d none\n", step, id);
            continue;
        }
        Human* human = reinterpret_cast<Human*>(task);
        int32_t clip = -1;
        int32_t pool = -1;
        WeaponHandler* handler = human->pWeaponHandler;
        if (handler != nullptr && handler->active != nullptr) {
            WeaponFireTypeInfo info{};
            WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
            clip = info.clip;
            pool = info.pool;
        }
        const Vec3d* at = Human_GetPosition(human);
        std::printf("%ld: body %d at %.9g %.9g %.9g clip %d pool %d damage %.9g\n", step, id, at->x, at->y, at->z,
                    clip, pool, double(human->damage.damage));
    }
}
