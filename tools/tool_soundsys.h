// The sound-object set-up that sound-system subcommands share: the object
// layer and every sound type as the start-up registers them, script
// messages on standard error, and a Level to put systems and objects under.
#pragma once

struct QTask;

struct ToolSoundSys {
    QTask* level;
};

void ToolSoundSys_Start(ToolSoundSys* ts);
void ToolSoundSys_Stop(ToolSoundSys* ts);
// The script errors and failed saves reported since the start.
int ToolSoundSys_Errors();
