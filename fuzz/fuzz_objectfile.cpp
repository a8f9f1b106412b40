// Fuzz entry: arbitrary bytes as an object file, loaded under a Level task
// through Task_LoadObjectFile (the engine up through the program's whole
// start-up, as the tool brings it up, so that every registered type and its
// parameters are there; the dictionary of their names is made by
// `tessavoor-tool paramdict` at build time), then written back by the object-file writer,
// loaded again and written again: the second file must hold exactly the
// statements the first did (every value, non-finite reals, orientations, long
// texts and nested tasks included), so a saved file reads back to what was
// saved (once per saved text: one read back before is not read again). The
// header declares every type in the tree, those of tasks the save leaves out
// too; those tasks are not in the file, so the second header may only lack
// some of the first's declarations.
#include <cstdio>
#include <string>

#include "fuzz_objects_support.h"
#include "fuzz_live.h"
#include "fuzz_seen.h"
#include "script/objectfile_load.h"

// Every file an input makes: the input, the two saves and the writer's backup.
static constexpr std::initializer_list<const char*> kObjectFiles = {"RAM:fuzz.qsc", "RAM:fuzz_out.qsc",
                                                                     "RAM:fuzz_again.qsc", "RAM:temptask.txt"};

// Where a written file's statements begin: the first line that starts a
// task; what comes before is its header of declarations.
static size_t ObjectFileFuzz_BodyStart(const std::string& text) {
    if (text.compare(0, 9, "Task_New(") == 0) {
        return 0;
    }
    size_t at = text.find("\nTask_New(");
    return at == std::string::npos ? text.size() : at + 1;
}

// A spawn point's heading is not the file's: each load turns it to face its
// objective's highlight, as the tasks already loaded show it (and by a step
// of the level's random generator between two highlights), so a saved file
// whose highlighted task comes after the spawn points, or one with two
// highlights, reads back with other headings. The saves are compared with
// every spawn point's heading left out.
static std::string ObjectFileFuzz_WithoutHeadings(const std::string& text) {
    static const std::string kSpawnPoint = "\"SpawnPoint\", \"";
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(kSpawnPoint); at != std::string::npos; at = text.find(kSpawnPoint, at + 1)) {
        size_t i = at + kSpawnPoint.size();
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;  // the task's name
        // The name, then the position's three values: the heading follows the fourth comma.
        int commas = 0;
        while (i < text.size() && commas < 4) commas += text[i++] == ',' ? 1 : 0;
        if (commas < 4) break;
        size_t end = i;
        while (end < text.size() && text[end] != ',' && text[end] != ')') end++;
        out.append(text, copied, i - copied);
        out += " *";
        copied = end;
        at = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The second save holds the first's statements, and its header only
// declarations the first's header holds, in the same order.
static bool ObjectFileFuzz_SameSave(const std::string& first, const std::string& second) {
    size_t firstBody = ObjectFileFuzz_BodyStart(first);
    size_t secondBody = ObjectFileFuzz_BodyStart(second);
    if (first.compare(firstBody, std::string::npos, second, secondBody, std::string::npos) != 0) {
        return false;
    }
    size_t from = 0;
    size_t at = 0;
    while (at < secondBody) {
        size_t end = second.find("Task_DeclareParameters(", at + 1);
        if (end == std::string::npos || end > secondBody) {
            end = secondBody;
        }
        size_t found = first.find(second.substr(at, end - at), from);
        if (found == std::string::npos || found + (end - at) > firstBody) {
            return false;
        }
        from = found + (end - at);
        at = end;
    }
    return true;
}

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::FullStartup() = true;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* level = nullptr;
    bool reloading = false;
    try {
        fuzzobj::WriteRamFile("RAM:fuzz.qsc", data, size);
        level = Level_Create(nullptr);
        Task_LoadObjectFile("RAM:fuzz.qsc", level, 0);
        Task_SetUseLevelQTaskIDs(1);
        if (!Task_SaveObjectFile("RAM:fuzz_out.qsc", level, 0, 1)) {
            __builtin_trap();  // RAM: files do not fail
        }
        std::string first = fuzzobj::ReadRamFile("RAM:fuzz_out.qsc");
        Task_Delete(level);
        level = nullptr;
        LevelQTaskID_ClearAllDefined();
        // A saved file read back once before needs no second reading.
        if (!fuzzseen::SeenBefore(first)) {
            level = Level_Create(nullptr);
            reloading = true;
            Task_LoadObjectFile("RAM:fuzz_out.qsc", level, 0);
            reloading = false;
            if (!Task_SaveObjectFile("RAM:fuzz_again.qsc", level, 0, 1)) {
                __builtin_trap();
            }
            std::string second = fuzzobj::ReadRamFile("RAM:fuzz_again.qsc");
            if (!ObjectFileFuzz_SameSave(first, second) &&
                !ObjectFileFuzz_SameSave(ObjectFileFuzz_WithoutHeadings(first), ObjectFileFuzz_WithoutHeadings(second))) {
                std::fprintf(stderr, "saved:\n%s\nread back and saved again:\n%s\n", first.c_str(),
                             second.c_str());
                __builtin_trap();
            }
            Task_Delete(level);
            level = nullptr;
            LevelQTaskID_ClearAllDefined();
        }
    } catch (const fuzzobj::Fatal& fatal) {
        if (reloading) {
            // A file the writer made does not load.
            std::fprintf(stderr, "%s\nsaved:\n%s\n", fatal.text.c_str(),
                         fuzzobj::ReadRamFile("RAM:fuzz_out.qsc").c_str());
            __builtin_trap();
        }
        // When the input's traces cannot all be undone, the engine starts again before the next input.
        restart = !fuzzobj::Recover(level, kObjectFiles);
    }
    fuzzobj::DeleteRamFiles(kObjectFiles);
    // The loader keeps the last file's declarations until the next load: they are not the input's leftovers.
    ObjectFile_ClearAllDeclarations();
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
