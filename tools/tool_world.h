// The world set-up that world-level subcommands share: the object system as
// the start-up brings it up, a level world as the level loader makes it,
// and an object file loaded under a new Level.
#pragma once

struct CubeWorld;
struct QTask;

struct ToolWorld {
    CubeWorld* world;
    QTask* level;
    QTask* configs;       // holds the magic-object configuration containers
    const char* package;  // a package of the levels folder loaded before the objects, or NULL
    const char* archive;  // a resource archive loaded before the objects when it exists, or NULL
    bool archiveLoaded;
};

// False (with the message on standard error) when the set-up or the file failed.
bool ToolWorld_Start(ToolWorld* tw, const char* objects);
void ToolWorld_Stop(ToolWorld* tw);
// Registers MISSION: as a folder under the game folder (the current
// directory); false (with the message, naming the subcommand) when it is not there.
#include <string>
bool ToolWorld_SetMission(const std::string& folder, const char* tool);
// A package name: a plain folder name of the levels folder.
bool ToolWorld_PackageName(const char* value);
#include <string>
#include <vector>
// Numbers separated by commas, minimum to maximum of them; false when the
// count differs or a number does not parse.
bool ToolWorld_Numbers(const std::string& text, std::vector<double>& out, size_t minimum, size_t maximum);
// The world's object types as the start-up registers them (no display), and
// their removal; for subcommands that load level files.
void ToolWorld_RegisterTypes();
void ToolWorld_UnregisterTypes();
// Presses one push button of a task: sets it, runs the update, releases it;
// false (with the message, naming the subcommand) when the task has no such button.
bool ToolWorld_Press(QTask* task, const char* button, const char* tool);
