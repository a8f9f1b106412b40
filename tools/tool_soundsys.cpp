// tessavoor-tool soundsys: runs a sound folder's "sounds.qsc" into a sound
// system as the level loader does, prints its definitions one per line
// (children indented two spaces per level) and, with --save, presses the
// system's "Save SoundDef" button, which writes the script back.
#include "tools/tool_soundsys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "sound/soundedit.h"
#include "sound/soundobjects.h"
#include "tools/tool.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "core/rundelayed.h"

namespace {

// Counts script errors and failed saves. ToolSoundSys_Start sets it to zero and ToolSoundSys_Stop
// leaves it alone, so it can still be read after the level is gone.
int g_soundErrors;

// Prints the error and counts it, which is what later turns the exit code to 1.
void ToolSound_ScriptError(const char* text, void*) {
    g_soundErrors++;
    std::fprintf(stderr, "%s\n", text);
}

// Serves both warnings and plain messages; neither changes the error count.
void ToolSound_ScriptMessage(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

// Console lines go to standard error; a failed or refused save counts as an error.
void ToolSound_ConsoleOutput(const char* text, void*) {
    // Failed saves are recognised by the wording of the console line, so these phrases have to
    // match the text that the save code prints.
    if (std::strstr(text, "could not write") != nullptr || std::strstr(text, "is not saved") != nullptr) {
        g_soundErrors++;
    }
    std::fputs(text, stderr);
}

// A number in plain decimal: no exponent, no trailing zeros.
std::string ToolSound_Number(double v) {
    char text[64];
    // Six decimals, then the zeros and a bare point are cut: 1.5 goes "1.500000" to "1.5", and 100
    // goes "100.000000" to "100." to "100". The point is always there, so the zeros of 100 itself
    // are not touched. Infinities and NaN print as 0.
    std::snprintf(text, sizeof(text), "%.6f", std::isfinite(v) ? v : 0.0);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is cut to "-0"; it is printed
    // as "0" so that the sign does not show up as a difference.
    return s == "-0" ? "0" : s;
}

// Puts a space before each number, so the values can be appended straight after a quoted name.
void ToolSound_Numbers(std::string& line, std::initializer_list<double> values) {
    for (double v : values) {
        line += ' ';
        line += ToolSound_Number(v);
    }
}

// Prints one definition, then its children one level deeper, so a parent's line always comes
// before theirs. The first type that matches decides the line's layout. The casts rely on the task
// sitting at the very start of each definition's struct.
void ToolSound_Print(QTask* task, int depth) {
    std::string line(size_t(depth) * 2, ' ');
    auto quoted = [](const char* text) { return std::string("\"") + text + "\""; };
    if (TaskType_IsA(task->type, SoundDefSound_Type)) {
        const SoundDefSound* s = reinterpret_cast<const SoundDefSound*>(task);
        line += "sound " + quoted(s->name) + " " + quoted(s->sampleName);
        ToolSound_Numbers(line, {s->definitionPosition.x, s->definitionPosition.y, s->definitionPosition.z,
                                 s->volumeA, s->falloffBegin, s->falloffEnd, double(s->volumeChannel),
                                 double(s->pitchChannel), double(s->soundChannel), s->minPlayLength,
                                 double(s->looped)});
    } else if (TaskType_IsA(task->type, SoundDefTriggerOnce_Type)) {
        const SoundDefTriggerOnce* s = reinterpret_cast<const SoundDefTriggerOnce*>(task);
        line += "trigger " + quoted(s->name) + " " + quoted(s->sampleName);
        ToolSound_Numbers(line, {s->position.x, s->position.y, s->position.z, s->volumeA, s->falloffBegin,
                                 s->falloffEnd, s->minPlayLength, double(s->triggerChannel),
                                 double(s->volumeChannel), double(s->pitchChannel), double(s->soundChannel),
                                 double(s->looped), double(s->reversed)});
    } else if (TaskType_IsA(task->type, SoundDefGraph_Type)) {
        const SoundDefGraph* s = reinterpret_cast<const SoundDefGraph*>(task);
        line += "graph " + quoted(s->name) + " " + quoted(s->sampleName);
        ToolSound_Numbers(line, {s->position.x, s->position.y, s->position.z, s->volumeA, s->falloffBegin,
                                 s->falloffEnd, double(s->volumeChannel), double(s->pitchChannel),
                                 double(s->soundChannel), double(s->pitchOffsetChannel)});
        // The envelopes follow on the same line, all volume values first and then all pitch
        // values, as many as the arrays hold.
        for (float v : s->volumeEnvelope) ToolSound_Numbers(line, {v});
        for (float v : s->pitchEnvelope) ToolSound_Numbers(line, {v});
    } else if (TaskType_IsA(task->type, SoundDefGroup_Type)) {
        line += "group " + quoted(reinterpret_cast<const SoundDefGroup*>(task)->name);
    } else {
        // Any other type is still listed by its type name, and its children are visited too.
        line += std::string("task ") + TaskType_GetName(task->type);
    }
    std::printf("%s\n", line.c_str());
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        ToolSound_Print(child, depth + 1);
    }
}

}  // namespace

/*
ToolSoundSys_Start: a new Level for the sound objects (their types are up
through the program's start-up); scripts are run from their text, so that
messages name their lines.
*/
void ToolSoundSys_Start(ToolSoundSys* ts) {
    App_SetCompileScripts(0);
    // The handlers and the zeroed counter are in place before the level is made, so errors from
    // that point on are printed and counted.
    Script_SetErrorHandler(ToolSound_ScriptError, nullptr);
    Script_SetWarningHandler(ToolSound_ScriptMessage, nullptr);
    Script_SetMessageHandler(ToolSound_ScriptMessage, nullptr);
    DebugConsole_SetOutputCallback(ToolSound_ConsoleOutput, nullptr);
    g_soundErrors = 0;
    ts->level = Level_Create(nullptr);
}

void ToolSoundSys_Stop(ToolSoundSys* ts) {
    if (ts->level != nullptr) {
        // Start made the level, and it is given up here. A null level is skipped, and the struct
        // is cleared afterwards, so a second call deletes nothing.
        Task_Delete(ts->level);
    }
    DebugConsole_ClearOutputCallback();
    *ts = {};
}

int ToolSoundSys_Errors() { return g_soundErrors; }

int Tool_SoundSys(int argc, char** argv) {
    const char* folder = nullptr;
    bool save = false;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--save") == 0) {
            save = true;
        } else if (folder == nullptr && std::strncmp(argv[i], "--", 2) != 0) {
            folder = argv[i];
        } else {
            // A second folder or an unknown option clears the name, which leads to the usage error
            // below.
            folder = nullptr;
            break;
        }
    }
    if (folder == nullptr) {
        return Tool_UsageError("soundsys");
    }
    ToolSoundSys ts{};
    ToolSoundSys_Start(&ts);
    QTask* container = SoundSys_Create(ts.level, folder);
    // SoundSys_Create hands back a container; the system itself is its first child, and the
    // definitions are the children of that.
    QTask* system = Task_GetFirstChild(container);
    std::printf("system %s\n", reinterpret_cast<SoundSysDef*>(system)->path);
    for (QTask* def = Task_GetFirstChild(system); def != nullptr; def = Task_GetNextSibling(def)) {
        ToolSound_Print(def, 0);
    }
    if (save) {
        // The count is compared with its value before the save, so errors from loading do not hide
        // a good save. With 2 errors before and 2 after, "saved" is printed, though the command
        // still returns 1.
        int before = ToolSoundSys_Errors();
        // A button press is a flag set on the object followed by the update event that makes the
        // object look at it, so the flag has to come first.
        reinterpret_cast<SoundSysEdit*>(system)->saveSoundDef = 1;
        Task_SendEvent(system, Param_GetUpdateInternalDataEvent(), nullptr);
        if (ToolSoundSys_Errors() == before) {
            std::printf("saved %s\n", reinterpret_cast<SoundSysDef*>(system)->path);
        }
    }
    int result = ToolSoundSys_Errors() == 0 ? 0 : 1;
    ToolSoundSys_Stop(&ts);
    return result;
}
