// The world set-up that world-level subcommands share (the object system is
// up through the program's start-up): a level world as the level loader makes it,
// and an object file loaded under a new Level.
#pragma once

struct CubeWorld;
struct MTPFile;
struct QTask;

struct ToolWorld {
    CubeWorld* world;
    QTask* level;
    QTask* configs;       // holds the magic-object configuration containers
    const char* package;  // a package of the levels folder loaded before the objects, or NULL
    MTPFile* packageFile; // that package once loaded
    const char* secondPackage;  // a second package of the levels folder loaded after it, or NULL
    MTPFile* secondPackageFile; // that package once loaded
    const char* archive;  // a resource archive loaded before the objects when it exists, or NULL
    bool archiveLoaded;
    bool common;          // the packages "common" and "new" of LOCAL:common/ before the level's package
    MTPFile* commonFiles[2];
};

// False (with the message on standard error) when the set-up or the file failed.
bool ToolWorld_Start(ToolWorld* tw, const char* objects);
// Writes the task states of the level's tree to the file as a save game
// does (tools/tool_world_state.cpp); false (with the message) when it failed.
bool ToolWorld_WriteState(QTask* level, const char* file);
void ToolWorld_Stop(ToolWorld* tw);
// The level set-up of the terrain and water commands: MISSION: as the
// folder, the mission's height-map archive, then ToolWorld_Start. False
// (with the message, the world stopped again) when it failed.
#include <string>
bool ToolWorld_StartMission(ToolWorld* tw, const std::string& mission, const char* objects, const char* tool);
// Registers MISSION: as a folder under the game folder (the current
// directory); false (with the message, naming the subcommand) when it is not there.
#include <string>
bool ToolWorld_SetMission(const std::string& folder, const char* tool);
// Presses one push button of a task by its parameter name: sets it, runs
// the update, releases it; false (with the message, naming the subcommand)
// when the task has no such button.
bool ToolWorld_Press(QTask* task, const char* button, const char* tool);
// A package name: a plain folder name of the levels folder.
bool ToolWorld_PackageName(const char* value);
#include <string>
#include <vector>
// The largest magnitude a number of an option may have: the widest option
// value is a 32-bit count of milliseconds; world coordinates stay far below.
constexpr double TOOLWORLD_MAX_NUMBER = 4294967295.0;
// The most simulation steps one --steps runs.
constexpr double TOOLWORLD_MAX_STEPS = 1000000.0;
// Numbers separated by commas, minimum to maximum of them; false when the
// count differs, a number does not parse or lies beyond TOOLWORLD_MAX_NUMBER.
bool ToolWorld_Numbers(const std::string& text, std::vector<double>& out, size_t minimum, size_t maximum);

// --- The AI options (tools/tool_world_ai.cpp) ---------------------------------------------
// --detect X,Y,Z,A,B,G,TEAM[,STEPS] and --cover ID[,WRITE]: the exit status (0 when answered).
int ToolWorld_Detect(const char* value);
int ToolWorld_Cover(const char* value);

// The navigation-graph options (tools/tool_graph.cpp); false (with the
// message) when no graph has the LevelQTaskID.
struct Vec3d;
bool ToolWorld_PrintGraph(int id);
bool ToolWorld_PrintPath(int id, int start, int goal, int budget);
bool ToolWorld_PrintNearest(int id, const Vec3d& point);

// --- The weapon options (tools/tool_world_weapons.cpp) -------------------------------------
// --trigger ID,SLOT,STEPS, --select ID,WEAPON, --reload ID, --shots, --game-mode 0|1:
// -1 when the option is none of them, else the exit status (0 when done).
// Each level step --trigger runs ends with afterStep, as a step of --steps
// does (the step count, --track and --watch lines).
int ToolWorld_WeaponOption(const char* option, const char* value, QTask* level, void (*afterStep)(void*),
                           void* context);
// --net-log: prints the game messages sent since the last call (one `sent` line each) and
// empties the record; nothing before --net-log.
void ToolWorld_NetLogFlush();
// --- The blast option (tools/tool_world_blast.cpp) ------------------------------------------
// --explosion X,Y,Z,RADIUS,FALLOFF,DAMAGE[,FIREBALLS,FRAGMENTS]: the exit status (0 when set off).
int ToolWorld_Explosion(QTask* level, const char* value);
// --explosion-hit X,Y,Z,RADIUS,FALLOFF,DAMAGE[,WEAPON]: ExplosionHit to the objects within
// RADIUS + FALLOFF of the point, carrying the weapon id (a number or a WEAPON_ID_ constant,
// 0 unless given); the exit status (0 when sent).
struct CubeWorld;
int ToolWorld_ExplosionHit(CubeWorld* world, const char* value);

// The pickup options (tool_world_pickups.cpp): --track TYPE and --pickup
// HUMAN,ID; -1 for other options, else 0 or the exit code. The tracked
// objects print after every step of --steps.
int ToolWorld_PickupOption(const char* option, const char* value, QTask* level, long step);
void ToolWorld_TrackStep(QTask* level, long step);
void ToolWorld_TrackReset();
