// Script loading, the compile cache and running: a script file is loaded by
// name into a program that runs either from its source text on the tree
// interpreter or as a compiled QVM image. A ".qvm" image is used while it is
// not older than its ".qsc" source; otherwise the source is compiled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file.h"

struct QVMContext;

constexpr int SCRIPT_PATH_SIZE = 128;
// Loop passes (or taken branches of an image) that one run of a data file
// loaded with Script_LoadSource may make. Object and state files are
// straight-line records; a loop that runs this long is a fault in the file,
// and without a bound `while (1) 0;` in one would hang the loader.
constexpr int64_t SCRIPT_DATA_LOOP_LIMIT = 10000000;

struct ScriptProgram {
    char path[SCRIPT_PATH_SIZE];
    const char* source;     // the source resource (source mode)
    size_t sourceSize;
    int32_t reserved;
    QVMContext* qvm;        // NULL in source mode
    uint8_t compiled;
    int64_t loopLimit;      // bound on loop passes while it runs (0: the one set globally)
};

ScriptProgram* Script_Load(const char* name);
// Loads a script for the source interpreter whatever the compile flags say:
// the source text when it exists (never compiled, so reals pass as 64-bit
// doubles), else its image. Object and state files load this way, since
// they carry positions that a 32-bit bytecode real would round. Such a
// program runs with SCRIPT_DATA_LOOP_LIMIT.
ScriptProgram* Script_LoadSource(const char* name);
// Runs the program from its start; 1 when it ran to its end without an
// error (every failure is also reported through Script_Error), else 0.
int Script_Run(ScriptProgram* program);
void Script_Free(ScriptProgram* program);
void Script_CompileToFile(const char* sourceName, const char* outputName, const char* programName);
void Script_Precompile(const char* sourceName);
void Script_DeleteCompiled(const char* name);
const char* Script_GetProgramName(ScriptProgram* program);
// Lists the scripts of a folder: sources and images by the compile flags,
// and sub-folders. Returns what File_DirList returns.
int Script_DirList(const char* directory, DirListFn callback, void* user);
int Script_DirListCallback(const DirEntry* entry, void* user);
// The same, handing each listed file's name to a path callback (folders are left out).
void Script_DirList(const char* directory, void (*callback)(const char* path));
// The ".qvm" or ".qas" name of a script name: everything from the last point
// replaced. 0 (and an empty name) when it does not fit in size bytes: a cut
// name would be another file's.
int Script_DerivedName(const char* name, const char* extension, char* out, size_t size);
