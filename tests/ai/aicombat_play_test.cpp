// Mission 6 played through the tool: the fight as a player meets it. The hall
// squad's riflemen (brains 17, 18, 19 of soldiers 30, 31, 32) shoot the player
// standing in the open 4 m in front of them dead, keeping him as their target
// while he stands there; the gate squad
// (brains 20, 21, 22 of soldiers 33, 34, 35) sends one soldier to raise the
// alarm at the terminal and one to man the machine gun once its leader has
// seen him. What the soldiers do shows in the `--ai`, `--human` and `--squad`
// lines and the alarm in `--watch` lines; the tool runs to its end before its
// output is read. A level step is 1/30 s.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai_test_support.h"
#include "tool_run.h"

namespace {

class AICombatPlayTest : public aitest::SampleDataTest {};

constexpr long kCombatPlayStepsPerSecond = 30;
// The player is brought into the level at this step.
constexpr long kCombatPlayPop = 20;

// "STEP: ai ID ... channels C=V,...": whether the brain pulled the trigger
// (input channel 6) in that step, and the events it received.
struct CombatPlayAILine {
    long step = -1;
    int id = -1;
    bool trigger = false;
    std::string events;
};
bool CombatPlayParseAI(const std::string& line, CombatPlayAILine* out) {
    int used = 0;
    if (std::sscanf(line.c_str(), "%ld: ai %d %n", &out->step, &out->id, &used) != 2 || used == 0) return false;
    const size_t channels = line.find(" channels ");
    const size_t events = line.find(" events ");
    if (channels == std::string::npos || events == std::string::npos) return false;
    const std::string list = "," + line.substr(channels + 10) + ",";
    out->trigger = list.find(",6=") != std::string::npos && list.find(",6=0,") == std::string::npos;
    out->events = "," + line.substr(events + 8, line.find(' ', events + 8) - (events + 8)) + ",";
    return true;
}

// "STEP: human ID damage D max M dead X clip N uses U".
struct CombatPlayHumanLine {
    long step = -1;
    int id = -1;
    double damage = 0.0;
    int dead = 0;
    int clip = -1;
    int uses = -1;
};
bool CombatPlayParseHuman(const std::string& line, CombatPlayHumanLine* out) {
    double max = 0.0;
    return std::sscanf(line.c_str(), "%ld: human %d damage %lf max %lf dead %d clip %d uses %d", &out->step, &out->id,
                       &out->damage, &max, &out->dead, &out->clip, &out->uses) == 7;
}

// "STEP: squad ID state S1/S2 ... targets N ...": the state on top and the targets.
struct CombatPlaySquadLine {
    long step = -1;
    std::string top;
    int targets = -1;
};
bool CombatPlayParseSquad(const std::string& line, int id, CombatPlaySquadLine* out) {
    int squad = -1, used = 0;
    if (std::sscanf(line.c_str(), "%ld: squad %d state %n", &out->step, &squad, &used) != 2 || used == 0 ||
        squad != id) {
        return false;
    }
    const std::string states = line.substr(size_t(used), line.find(' ', size_t(used)) - size_t(used));
    out->top = states.substr(states.rfind('/') == std::string::npos ? 0 : states.rfind('/') + 1);
    const size_t targets = line.find(" targets ");
    if (targets == std::string::npos) return false;
    out->targets = std::atoi(line.c_str() + targets + 9);
    return true;
}

// "STEP: watch EXPR = VALUE".
bool CombatPlayParseWatch(const std::string& line, const std::string& expr, long* step, double* value) {
    const std::string mark = ": watch " + expr + " = ";
    const size_t at = line.find(mark);
    if (at == std::string::npos) return false;
    *step = std::atol(line.c_str());
    *value = std::atof(line.c_str() + at + mark.size());
    return true;
}

std::vector<std::string> CombatPlayLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The steps at which a brain pulled the trigger, in order.
std::vector<long> CombatPlayTriggerSteps(const std::vector<std::string>& lines, int id) {
    std::vector<long> steps;
    for (const std::string& line : lines) {
        CombatPlayAILine l;
        if (CombatPlayParseAI(line, &l) && l.id == id && l.trigger) steps.push_back(l.step);
    }
    return steps;
}

// The hall squad's three riflemen and their brains.
const struct {
    int soldier;
    int brain;
} kHallSquad[] = {{30, 17}, {31, 18}, {32, 19}};

/*
The player stands still in the open 4 m in front of the hall squad's leader,
in view of the squad (its leader at (18, 19) m faces the doorway north-east):
within 20 s a rifleman pulls his trigger and uses rounds of his clip, and
the player's damage grows; left standing, he dies before the 30 s run ends.
From the step the squad holds the area around him until he dies it keeps
him as its target.
*/
TEST_F(AICombatPlayTest, TheHallSquadShootsThePlayerStandingInFrontOfItDead) {
    constexpr long kSteps = 900;
    constexpr long kWithin = kCombatPlayPop + 20 * kCombatPlayStepsPerSecond;
    const tv::ToolRun run = tv::RunTool(
        "play Level6 --steps 900 --ai 17 --ai 18 --ai 19 --human 0 --human 30 --human 31 --human 32 --squad 40 "
        "--at '20:eval Human_PopPosition(0, 21.4, 21.0, 0.0)'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = CombatPlayLines(run.out);

    long firstTrigger = -1;
    for (const auto& member : kHallSquad) {
        const std::vector<long> triggers = CombatPlayTriggerSteps(lines, member.brain);
        if (!triggers.empty() && (firstTrigger < 0 || triggers.front() < firstTrigger)) firstTrigger = triggers.front();
    }
    ASSERT_GT(firstTrigger, kCombatPlayPop) << run.out.substr(0, 4000);
    EXPECT_LE(firstTrigger, kWithin) << "no rifleman fired within 20 s";

    std::map<int, int> fullClip, lowestClipWithin;
    long firstHit = -1, death = -1;
    for (const std::string& line : lines) {
        CombatPlayHumanLine h;
        if (!CombatPlayParseHuman(line, &h)) continue;
        if (h.id == 0) {
            if (firstHit < 0 && h.damage > 0.0) firstHit = h.step;
            if (death < 0 && h.dead) death = h.step;
            continue;
        }
        if (!fullClip.count(h.id)) fullClip[h.id] = h.clip;
        if (h.step <= kWithin && (!lowestClipWithin.count(h.id) || h.clip < lowestClipWithin[h.id])) {
            lowestClipWithin[h.id] = h.clip;
        }
    }
    int usedRounds = 0;
    for (const auto& member : kHallSquad) {
        ASSERT_TRUE(fullClip.count(member.soldier)) << run.out.substr(0, 4000);
        EXPECT_GT(fullClip[member.soldier], 0);
        usedRounds += fullClip[member.soldier] - lowestClipWithin[member.soldier];
    }
    EXPECT_GT(usedRounds, 0) << "the triggers fired no round within 20 s";
    ASSERT_GT(firstHit, kCombatPlayPop) << "the player's health never fell\n" << run.out.substr(0, 4000);
    EXPECT_LE(firstHit, kWithin) << "the player's health fell only after 20 s";
    ASSERT_GE(death, firstHit) << "the player standing in the open did not die";
    EXPECT_LE(death, kSteps);

    long hold = -1;
    int lines40 = 0;
    for (const std::string& line : lines) {
        CombatPlaySquadLine s;
        if (!CombatPlayParseSquad(line, 40, &s)) continue;
        lines40++;
        if (hold < 0 && s.top == "HoldArea") hold = s.step;
        if (hold >= 0 && s.step < death) {
            EXPECT_EQ(s.top, "HoldArea") << "the squad let go of the player in plain sight: " << line;
            EXPECT_GE(s.targets, 1) << line;
        }
    }
    EXPECT_EQ(lines40, kSteps);
    ASSERT_GT(hold, kCombatPlayPop) << run.out.substr(0, 4000);
    EXPECT_LE(hold, firstTrigger);
}

/*
The player brought beyond the glass wall 4 m in front of the gate squad's
leader: within 60 s of the leader first seeing him (seen-something or
detection queued for brain 20) both alarm controls are on, and they stay
on; before the player came both were off. One soldier of the squad has used
the alarm terminal (60) and another mans the machine gun (62).
*/
TEST_F(AICombatPlayTest, TheGateSquadRaisesTheAlarmAndMansTheGun) {
    const tv::ToolRun run = tv::RunTool(
        "play Level6 --steps 900 --ai 20 --human 33 --human 34 --human 35 --squad 41 "
        "--watch AlarmControl_60.isAlarm --watch AlarmControl_61.isAlarm "
        "--at '20:eval Human_PopPosition(0, 28.0, 20.0, 0.0)'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = CombatPlayLines(run.out);
    long seen = -1;
    std::map<std::string, long> alarmOn;
    std::map<int, bool> usedTerminal, mannedGun;
    for (const std::string& line : lines) {
        CombatPlayAILine a;
        if (CombatPlayParseAI(line, &a) && a.id == 20 && seen < 0 &&
            (a.events.find(",21:queued,") != std::string::npos || a.events.find(",26:queued,") != std::string::npos)) {
            seen = a.step;
        }
        CombatPlayHumanLine h;
        if (CombatPlayParseHuman(line, &h)) {
            usedTerminal[h.id] = usedTerminal[h.id] || h.uses == 60;
            mannedGun[h.id] = mannedGun[h.id] || h.uses == 62;
        }
        for (const char* control : {"AlarmControl_60.isAlarm", "AlarmControl_61.isAlarm"}) {
            long step = -1;
            double value = 0.0;
            if (!CombatPlayParseWatch(line, control, &step, &value)) continue;
            if (step <= kCombatPlayPop) {
                EXPECT_EQ(value, 0.0) << "an alarm before the player came: " << line;
            }
            if (value != 0.0 && !alarmOn.count(control)) alarmOn[control] = step;
            if (alarmOn.count(control)) {
                EXPECT_NE(value, 0.0) << "the alarm went off again: " << line;
            }
        }
    }
    ASSERT_GT(seen, kCombatPlayPop) << run.out.substr(0, 4000);
    for (const char* control : {"AlarmControl_60.isAlarm", "AlarmControl_61.isAlarm"}) {
        ASSERT_TRUE(alarmOn.count(control)) << control << " never on\n" << run.out.substr(0, 4000);
        EXPECT_GT(alarmOn[control], seen) << control;
        EXPECT_LE(alarmOn[control], seen + 60 * kCombatPlayStepsPerSecond) << control;
    }
    int runners = 0, gunners = 0;
    for (int soldier : {33, 34, 35}) {
        runners += usedTerminal[soldier] ? 1 : 0;
        gunners += mannedGun[soldier] ? 1 : 0;
        EXPECT_FALSE(usedTerminal[soldier] && mannedGun[soldier]) << "soldier " << soldier << " did both";
    }
    EXPECT_EQ(runners, 1) << run.out.substr(0, 4000);
    EXPECT_EQ(gunners, 1) << run.out.substr(0, 4000);
}

}  // namespace
