// Crash layer: fault signals, the faulting thread's registers, stack frames,
// loaded modules and symbols, and raw writing that is safe inside a signal
// handler. The crash report (core/crash.h) is built on these calls only.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes of the report; each fault signal is given one of them.
constexpr uint32_t CRASH_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t CRASH_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr uint32_t CRASH_BREAKPOINT = 0x80000003u;
constexpr uint32_t CRASH_SINGLE_STEP = 0x80000004u;
constexpr uint32_t CRASH_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr uint32_t CRASH_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr uint32_t CRASH_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t CRASH_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr uint32_t CRASH_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t CRASH_FLT_OVERFLOW = 0xC0000091u;
constexpr uint32_t CRASH_FLT_STACK_CHECK = 0xC0000092u;
constexpr uint32_t CRASH_FLT_UNDERFLOW = 0xC0000093u;
constexpr uint32_t CRASH_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t CRASH_INT_OVERFLOW = 0xC0000095u;
constexpr uint32_t CRASH_PRIV_INSTRUCTION = 0xC0000096u;
constexpr uint32_t CRASH_IN_PAGE_ERROR = 0xC0000006u;
constexpr uint32_t CRASH_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t CRASH_NONCONTINUABLE_EXCEPTION = 0xC0000025u;
constexpr uint32_t CRASH_STACK_OVERFLOW = 0xC00000FDu;
constexpr uint32_t CRASH_INVALID_DISPOSITION = 0xC0000026u;
constexpr uint32_t CRASH_GUARD_PAGE = 0x80000001u;
constexpr uint32_t CRASH_INVALID_HANDLE = 0xC0000008u;

// The registers of the faulting thread (x86-64 names).
struct Plat_CrashRegisters {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, flags;
    uint16_t cs, ss, ds, es, fs, gs;
};

// What the report learns about one fault (the "exception pointers").
struct Plat_CrashInfo {
    int signal;                   // 0 when the report is asked for without a fault
    int signalCode;               // the signal's si_code
    uint32_t code;                // exception code (above)
    uintptr_t address;            // address of the faulting instruction
    uintptr_t dataAddress;        // the address the access went to (SIGSEGV, SIGBUS)
    int hasDataAddress;
    int hasRegisters;
    Plat_CrashRegisters regs;
    const void* context;          // the platform's saved context, for the stack walk
};

// Called on the faulting thread, on the alternate signal stack.
using Plat_CrashFilter = void (*)(const Plat_CrashInfo* info);

// Installs the fault handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE on an
// alternate stack; false (with the reason on standard output) when the
// system refuses. The previous handlers are kept and chained to afterwards.
bool Plat_CrashInstall(Plat_CrashFilter filter);
// Puts the previous handlers back.
void Plat_CrashRemove();
// Fills `info` with the calling thread's own registers (no fault) for a
// report asked for from ordinary code.
void Plat_CrashCaptureHere(Plat_CrashInfo* info, uint32_t code);

// The executable's full path; 0 when unknown. Usable inside the handler
// once Plat_CrashInstall has run (the path is read at install).
size_t Plat_GetExecutablePath(char* out, size_t size);

// Report file: create or truncate, write through; -1 on failure.
int Plat_CrashOpenReport(const char* path);
bool Plat_CrashWrite(int file, const char* data, size_t length);
void Plat_CrashClose(int file);
// The current directory and an environment variable without allocating.
bool Plat_CrashGetCurrentDirectory(char* out, size_t size);
const char* Plat_CrashGetEnv(const char* name);

// One frame of the stack walk.
struct Plat_CrashFrame {
    uintptr_t pc;
    uintptr_t returnAddress;   // the caller's pc, 0 for the last frame
    uintptr_t framePointer;    // canonical frame address of this frame
    uintptr_t stackPointer;    // stack pointer inside this frame
};
// Walks the stack from the fault (or from the caller when the info holds no
// saved context); calls `frame` for each, at most `maxFrames`.
int Plat_CrashWalkStack(const Plat_CrashInfo* info, int maxFrames,
                        void (*frame)(const Plat_CrashFrame* f, void* user), void* user);

// The exported symbol nearest below pc and the module holding pc.
struct Plat_CrashSymbol {
    const char* name;             // NULL when no symbol was found
    uintptr_t symbolAddress;
    const char* modulePath;       // NULL when no module holds pc
    uintptr_t moduleBase;
};
bool Plat_CrashFindSymbol(uintptr_t pc, Plat_CrashSymbol* out);

// Module path, load-segment number (1-based) and offset within that segment.
bool Plat_CrashGetLogicalAddress(uintptr_t address, char* modulePath, size_t pathSize, uint32_t* section,
                                 uint64_t* offset);

// Loaded modules: from the loader's list, or from the process's memory map.
struct Plat_CrashModule {
    const char* path;
    uintptr_t base;
    uint64_t size;
};
int Plat_CrashListModulesLoader(void (*module)(const Plat_CrashModule* m, void* user), void* user);
int Plat_CrashListModulesMaps(void (*module)(const Plat_CrashModule* m, void* user), void* user);
