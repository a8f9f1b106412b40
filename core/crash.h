// The crash report: when the process dies of a fault, a report is written
// beside the executable ("<name>.RPT") with the exception, the fault address
// as module, load segment and offset, the registers, the loaded modules and a
// stack walk named through the loader's symbols and, for frames inside the
// executable, through its map file ("<name>.MAP", written by the build).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct Plat_CrashInfo;

using CrashCallback = void (*)(void* user);

constexpr int CRASH_CALLBACK_SLOTS = 16;
constexpr size_t CRASH_PRINTF_BUFFER = 1024;
constexpr size_t CRASH_PATH_MAX = 4096;

// --- Crash handler (core/crashhandler.cpp) -------------------------------------
// 0: installed; 1: the system refused the fault handlers (said on stdout).
int CrashHandler_Install();
void CrashHandler_Remove();
void CrashHandler_AddCallback(CrashCallback callback, void* user);
void CrashHandler_RemoveCallback(CrashCallback callback);
// The fault filter: writes the report, then runs the callbacks once per process.
void CrashHandler_Filter(const Plat_CrashInfo* info);
// Writes the report for a fatal error from ordinary code (no fault), as the
// after-fatal handler does when the crash-on-fatal flag is set.
void CrashHandler_ReportFatal();
const char* CrashHandler_GetReportFileName();
// Test seam: writes the report to another file than the one beside the executable.
void CrashHandler_SetReportFileName(const char* path);
// Builds a report or map file name from the executable's path: the file-name
// part's extension is replaced by `extension`, or it is appended when the
// file name has none.
void CrashHandler_MakeFileName(const char* exePath, const char* extension, char* out, size_t size);

// --- Report (core/crashreport.cpp) ---------------------------------------------
void CrashReport_Write(const Plat_CrashInfo* info);
void CrashReport_StackWalk(const Plat_CrashInfo* info);
const char* CrashReport_GetExceptionName(uint32_t code);
bool CrashReport_GetLogicalAddress(uintptr_t address, char* modulePath, size_t pathSize, uint32_t* section,
                                   uint64_t* offset);
void CrashReport_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CrashReport_LoadModuleSymbols();
bool CrashReport_ListModulesToolhelp();
bool CrashReport_ListModulesPsapi();
// The file the report lines go to (-1: none).
void CrashReport_SetFile(int file);
// Bounded printf without the heap, for use inside the fault handler: flags
// - 0 + blank, width, precision, length h l ll z, conversions d i u x X c s p %.
size_t CrashReport_FormatV(char* out, size_t size, const char* format, va_list args);
size_t CrashReport_Format(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// --- Map file (core/mapfile.cpp) -------------------------------------------------
// A symbol name or object file name of this many characters or more drops its line.
constexpr size_t MAPFILE_NAME_MAX = 256;
// One symbol. The names live in the table's string store (freed with the
// table), so that an entry is a few words and not two 256-character fields:
// a debug build's map holds tens of thousands of symbols.
struct MapFileEntry {
    const char* name;
    const char* object;
    uint32_t segment;
    uint32_t offset;
};

void MapFile_Init();
// MapFile_Init for the executable at `exePath`.
void MapFile_InitFrom(const char* exePath);
bool MapFile_Load(const char* path);
bool MapFile_ParseLine(const char* line);
bool MapFile_Lookup(const char* modulePath, uint32_t section, uint64_t offset, char* out, size_t size);
void MapFile_Free();
int MapFile_GetCount();
const MapFileEntry* MapFile_GetEntry(int index);
// The executable path the lookups compare module paths with.
void MapFile_SetExecutablePath(const char* path);
