// Mission 6 played through the tool with `--squad`: the hall squad (level id
// 40, three riflemen at the crates facing the doorway) rests Idle until the
// player, brought behind them, fires once; the shot puts the squad in
// Inquire (the soldier who heard it goes to look while the others watch)
// and, once the player is seen, in HoldArea. The tool runs to its end before
// its output is read.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ai_test_support.h"
#include "tool_run.h"

namespace {

class AISquadPlayTest : public aitest::SampleDataTest {};

const char* const kSquadStateNames[] = {"Idle", "HoldArea", "Inquire", "SearchArea", "Move",
                                        "Leapfrog", "Patrol", "MoveSearchInDirection",
                                        "LookSearchInDirection", "Danger"};

// One "STEP: squad ID ..." line: its step and the state on top of the stack,
// the last state named in its "state" (or "states", "stack") field, whose names are
// joined by any mark ("Idle", "Idle,Inquire", "Idle>Inquire"); "-" for an
// empty stack.
struct SquadPlayLine {
    long step = -1;
    std::string top;
};

bool SquadPlayIsState(const std::string& word) {
    for (const char* name : kSquadStateNames) {
        if (word == name) return true;
    }
    return false;
}

bool SquadPlayParse(const std::string& line, int id, SquadPlayLine* out) {
    long step = -1;
    int squad = -1, used = 0;
    if (std::sscanf(line.c_str(), "%ld: squad %d %n", &step, &squad, &used) != 2 || used == 0 || squad != id) {
        return false;
    }
    size_t field = line.find(" states ");
    if (field == std::string::npos) field = line.find(" stack ");
    if (field == std::string::npos) field = line.find(" state ");
    if (field == std::string::npos) return false;
    const size_t from = line.find(' ', field + 1) + 1;
    const std::string states = line.substr(from, line.find(' ', from) - from);
    out->step = step;
    out->top = "-";
    std::string word;
    for (size_t i = 0; i <= states.size(); i++) {
        const char c = i < states.size() ? states[i] : ',';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += c;
            continue;
        }
        if (SquadPlayIsState(word)) out->top = word;
        word.clear();
    }
    return true;
}

// The squad's top states in the order it took them (each change once), with the step of each change.
struct SquadPlayChange {
    long step;
    std::string state;
};
std::vector<SquadPlayChange> SquadPlayChanges(const std::string& out, int id) {
    std::vector<SquadPlayChange> changes;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        SquadPlayLine l;
        if (!SquadPlayParse(line, id, &l) || l.top == "-") continue;
        if (changes.empty() || changes.back().state != l.top) changes.push_back({l.step, l.top});
    }
    return changes;
}

std::string SquadPlayText(const std::vector<SquadPlayChange>& changes) {
    std::string text;
    for (const SquadPlayChange& c : changes) text += std::to_string(c.step) + ":" + c.state + " ";
    return text;
}

long SquadPlayFirst(const std::vector<SquadPlayChange>& changes, const std::string& state, long from) {
    for (const SquadPlayChange& c : changes) {
        if (c.step >= from && c.state == state) return c.step;
    }
    return -1;
}

// Nothing happens for 100 steps: the squad is Idle on every step it prints.
TEST_F(AISquadPlayTest, AnUndisturbedSquadStaysIdle) {
    const tv::ToolRun run = tv::RunTool("play Level6 --squad 40 --steps 100");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<SquadPlayChange> changes = SquadPlayChanges(run.out, 40);
    ASSERT_EQ(changes.size(), 1u) << SquadPlayText(changes) << "\n" << run.out.substr(0, 4000);
    EXPECT_EQ(changes[0].state, "Idle");
}

// The player, brought 4 m behind the hall squad's leader (south-west of its three
// soldiers, out of their view), fires its rifle at step 50: the squad goes
// from Idle to Inquire on the gunshot and to HoldArea once the soldiers who
// turn to look see the player.
TEST_F(AISquadPlayTest, AGunshotBehindTheSquadLeadsFromIdleToInquireToHoldArea) {
    constexpr long kShot = 50;
    const tv::ToolRun run = tv::RunTool(
        "play Level6 --squad 40 --steps 600 --at '20:eval Human_PopPosition(0, 15.5, 15.5, 0.0)' --hold 50:Ctrl");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<SquadPlayChange> changes = SquadPlayChanges(run.out, 40);
    ASSERT_FALSE(changes.empty()) << run.out.substr(0, 4000);
    EXPECT_EQ(changes[0].state, "Idle") << SquadPlayText(changes);
    EXPECT_EQ(SquadPlayFirst(changes, "Inquire", 0), SquadPlayFirst(changes, "Inquire", kShot))
        << "Inquire before the shot: " << SquadPlayText(changes);
    const long inquire = SquadPlayFirst(changes, "Inquire", kShot);
    ASSERT_GE(inquire, kShot) << SquadPlayText(changes);
    const long hold = SquadPlayFirst(changes, "HoldArea", inquire);
    EXPECT_GT(hold, inquire) << SquadPlayText(changes);
    for (const SquadPlayChange& c : changes) {
        if (c.step < inquire) {
            EXPECT_EQ(c.state, "Idle") << SquadPlayText(changes);
        }
    }
}

// The gate squad's alarm terminal (60) and trigger (61) are alarm controls
// whose expressions the level sets: off from the start; once the terminal
// has been triggered (its last trigger step set, here by the console) its
// alarm is raised and stays raised, and the trigger follows it, whatever a
// script writes into the trigger's own "isAlarm" meanwhile.
TEST_F(AISquadPlayTest, TheTriggerFollowsTheTerminalWhoseAlarmStaysRaised) {
    const tv::ToolRun run = tv::RunTool(
        "play Level6 --steps 5 --at '2:eval AlarmControl_60.nTriggerLastTick = 1' "
        "--at '4:eval AlarmControl_61.isAlarm = 0' --watch AlarmControl_60.isAlarm --watch AlarmControl_61.isAlarm");
    ASSERT_EQ(run.status, 0) << run.err;
    const struct {
        const char* line;
    } expected[] = {
        {"1: watch AlarmControl_60.isAlarm = 0.000000"}, {"1: watch AlarmControl_61.isAlarm = 0.000000"},
        {"2: watch AlarmControl_60.isAlarm = 1.000000"}, {"2: watch AlarmControl_61.isAlarm = 1.000000"},
        {"3: watch AlarmControl_60.isAlarm = 1.000000"}, {"3: watch AlarmControl_61.isAlarm = 1.000000"},
        {"4: watch AlarmControl_60.isAlarm = 1.000000"}, {"4: watch AlarmControl_61.isAlarm = 1.000000"},
        {"5: watch AlarmControl_60.isAlarm = 1.000000"}, {"5: watch AlarmControl_61.isAlarm = 1.000000"},
    };
    for (const auto& e : expected) {
        EXPECT_NE(run.out.find(std::string(e.line) + "\n"), std::string::npos) << e.line << "\n" << run.out;
    }
}

}  // namespace
