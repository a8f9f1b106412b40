// Mission 5 played through the tool with the soldiers' AI scripts: the
// guard (brain 17) walks its patrol path's nodes 1 and 2 in turn, and the
// soldier beyond the glass wall (brain 18) runs to a gunshot fired on the
// other side, through the doorway's door node 30. The tool runs to its end
// before its output is read.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ai_test_support.h"
#include "tool_run.h"

namespace {

class AIScriptPlayTest : public aitest::SampleDataTest {};

// One "STEP: ai ID ..." line of the brain `id`: its step, its top action and its current node.
struct AIScriptPlayLine {
    long step = -1;
    std::string action;
    int node = -1;
    std::string scripts;
};

bool AIScriptPlayParse(const std::string& line, int id, AIScriptPlayLine* out) {
    long step = -1;
    int brain = -1, used = 0;
    if (std::sscanf(line.c_str(), "%ld: ai %d %n", &step, &brain, &used) != 2 || used == 0 || brain != id) return false;
    out->step = step;
    const size_t action = line.find(" action ");
    const size_t node = line.find(" node ");
    const size_t script = line.find(" script ");
    if (action == std::string::npos || node == std::string::npos || script == std::string::npos) return false;
    out->action = line.substr(action + 8, line.find(' ', action + 8) - (action + 8));
    out->scripts = line.substr(script + 8, line.find(' ', script + 8) - (script + 8));
    out->node = std::atoi(line.c_str() + node + 6);
    return true;
}

// The brain's current nodes in the order it reached them (each change once).
std::vector<int> AIScriptPlayNodes(const std::string& out, int id, long fromStep = 0) {
    std::vector<int> nodes;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        AIScriptPlayLine l;
        if (!AIScriptPlayParse(line, id, &l) || l.step < fromStep || l.node < 0) continue;
        if (nodes.empty() || nodes.back() != l.node) nodes.push_back(l.node);
    }
    return nodes;
}

// True when `wanted` appears in `nodes` in order (other nodes may lie between).
bool AIScriptPlayInOrder(const std::vector<int>& nodes, const std::vector<int>& wanted) {
    size_t k = 0;
    for (int n : nodes) {
        if (k < wanted.size() && n == wanted[k]) k++;
    }
    return k == wanted.size();
}

std::string AIScriptPlayText(const std::vector<int>& nodes) {
    std::string text;
    for (int n : nodes) text += std::to_string(n) + " ";
    return text;
}

// The guard's path: walk to node 1, walk to node 2, wait a second, look at
// node 3, round again. Nothing disturbs it, so it keeps to nodes 1 and 2
// after leaving its post (node 6) and never crosses the wall.
TEST_F(AIScriptPlayTest, TheGuardPatrolsNodesOneAndTwo) {
    const tv::ToolRun run = tv::RunTool("play Level5 --ai 17 --steps 900");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> nodes = AIScriptPlayNodes(run.out, 17);
    EXPECT_TRUE(AIScriptPlayInOrder(nodes, {1, 2, 1, 2})) << AIScriptPlayText(nodes);
    for (int n : nodes) EXPECT_TRUE(n == 6 || n == 0 || n == 1 || n == 2 || n == 7) << AIScriptPlayText(nodes);
    std::istringstream in(run.out);
    bool patrolling = false;
    for (std::string line; std::getline(in, line);) {
        AIScriptPlayLine l;
        if (AIScriptPlayParse(line, 17, &l)) patrolling = patrolling || l.action.find("atrol") != std::string::npos;  // "patrol", "AIAction_Patrol"
    }
    EXPECT_TRUE(patrolling) << run.out.substr(0, 4000);
}

// The guard, first moved out of the hall onto the player's far slab, cannot
// see the shooter, so what the second soldier does is its own answer to the
// shot and not the squad's answer to a mate who saw the shooter (the squad
// would then hold its ground). The player, brought west of the wall 16 m from the second soldier and out of
// the doorway's line (standing in it the soldier would see it and fight from where it
// stands, its script ranking the detection above the gunshot), fires its rifle once
// (Fire held for a step): the soldier's script runs for the gunshot (15), it moves to
// the event and its path passes the door node 30 to the west side (x below the wall:
// columns 0 to 2 of the graph's grid).
TEST_F(AIScriptPlayTest, AGunshotBeyondTheWallBringsTheSecondSoldierThroughTheDoor) {
    constexpr long kShot = 50;
    const tv::ToolRun run = tv::RunTool(
        "play Level5 --ai 18 --steps 600 --at '20:eval Human_PopPosition(0, 18.0, 31.0, 0.0)' "
        "--at '25:eval Human_PopPosition(30, 170.0, 27.0, 0.0)' --hold 50:Ctrl");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    long heard = -1, moving = -1;
    for (std::string line; std::getline(in, line);) {
        AIScriptPlayLine l;
        if (!AIScriptPlayParse(line, 18, &l)) continue;
        if (heard < 0 && (l.scripts == "15" || l.scripts.find("15,") == 0 || l.scripts.find(",15") != std::string::npos)) {
            heard = l.step;
        }
        if (moving < 0 && heard >= 0 && l.action != "none") moving = l.step;  // the action the run started
    }
    ASSERT_GE(heard, kShot) << run.out.substr(0, 4000);
    ASSERT_GE(moving, heard) << run.out.substr(0, 4000);
    const std::vector<int> nodes = AIScriptPlayNodes(run.out, 18, moving);
    bool west = false, door = false;
    for (int n : nodes) {
        door = door || n == 30;
        west = west || (door && n >= 0 && n < 30 && n % 6 <= 2);
    }
    EXPECT_TRUE(door) << AIScriptPlayText(nodes);
    EXPECT_TRUE(west) << AIScriptPlayText(nodes);
}

}  // namespace
