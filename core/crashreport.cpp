// The crash report's text: exception, fault address, registers, modules and
// the stack walk. Runs inside the fault handler, so it formats with its own
// bounded printf into static buffers and writes through the crash layer.
#include <cstring>

#include "core/crash.h"
#include "platform/crash.h"

// With -1 set, lines are still formatted but written nowhere. CrashHandler_Filter sets the file
// just before the report and puts -1 back before closing it, so a later CrashReport_Printf cannot
// write to a closed file.
static int report_file = -1;
// One buffer shared by all CrashReport_Printf calls. Each call writes its text out before
// returning, so calls must not overlap.
static char report_line[CRASH_PRINTF_BUFFER];

void CrashReport_SetFile(int file) { report_file = file; }

// ---------------------------------------------------------------------------
// Formatting without the heap

namespace {
// The output cursor of one format call. `used` counts the stored characters without the
// terminator, and for a nonzero size it stays at or below size - 1.
struct FormatOut {
    char* out;
    size_t size;
    size_t used;
    void Put(char c) {
        // Keeps the last byte for the terminator: with size 4, three characters are stored and the
        // rest dropped. Written as used + 1 < size because size - 1 would wrap to a huge limit
        // when size is 0.
        if (used + 1 < size) {
            out[used] = c;
            used++;
        }
    }
    // A zero or negative count writes nothing, so callers can pass width minus length without
    // clamping it.
    void Repeat(char c, int count) {
        for (int i = 0; i < count; i++) {
            Put(c);
        }
    }
};
}  // namespace

// Writes one integer as blanks, sign, prefix, zeros and digits, or with the blanks last when
// `left` is set. The caller passes the magnitude and the sign apart; a negative precision means
// that none was given.
static void Format_Number(FormatOut& o, unsigned long long value, bool negative, int base, bool upper, bool left,
                          bool zeroPad, char signChar, int width, int precision, const char* prefix) {
    // Room enough for the longest case, a 64-bit value in octal with 22 digits. Zeros asked for by
    // precision or width are only counted, not stored here, so a large precision cannot overrun
    // the array.
    char digits[32];
    int count = 0;
    const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are written back to front below. A value of 0 leaves the
    // loop with no digits at all.
    while (value != 0) {
        digits[count++] = table[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    }
    // Zero prints as "0" unless the precision is explicitly 0, where it prints no digits, as
    // standard printf does.
    if (count == 0 && precision != 0) {
        digits[count++] = '0';
    }
    int zeros = precision > count ? precision - count : 0;
    char sign = negative ? '-' : signChar;
    int prefixLength = prefix != nullptr ? static_cast<int>(std::strlen(prefix)) : 0;
    int length = count + zeros + (sign != 0 ? 1 : 0) + prefixLength;
    int pad = width > length ? width - length : 0;
    // Zero padding moves the blanks behind the sign and prefix: -42 with "%08d" has length 3 and
    // pad 5, giving "-0000042". Left alignment or a given precision turns it off: 42 with "%8.5d"
    // has three zeros and three blanks, giving "   00042".
    if (zeroPad && !left && precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!left) {
        o.Repeat(' ', pad);
    }
    if (sign != 0) {
        o.Put(sign);
    }
    for (int i = 0; i < prefixLength; i++) {
        o.Put(prefix[i]);
    }
    o.Repeat('0', zeros);
    while (count > 0) {
        o.Put(digits[--count]);
    }
    if (left) {
        o.Repeat(' ', pad);
    }
}

/*
CrashReport_FormatV: the printf subset the report uses, cut to `size`
(always terminated). Returns the number of characters stored.
*/
size_t CrashReport_FormatV(char* out, size_t size, const char* format, va_list args) {
    FormatOut o{out, size, 0};
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            o.Put(*p);
            continue;
        }
        p++;
        bool left = false;
        bool zeroPad = false;
        char signChar = 0;
        // Flags may come in any order and repeat. A '0' here is the padding flag and not part of
        // the width, so "%016lX" reads as zero padding with width 16. '+' wins over a blank
        // whichever comes first.
        for (;; p++) {
            if (*p == '-') {
                left = true;
            } else if (*p == '0') {
                zeroPad = true;
            } else if (*p == '+') {
                signChar = '+';
            } else if (*p == ' ') {
                if (signChar == 0) {
                    signChar = ' ';
                }
            } else if (*p == '#') {
                // accepted, no effect
            } else {
                break;
            }
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            // A negative width taken from the arguments means left alignment with its absolute
            // value, as in standard printf.
            if (width < 0) {
                left = true;
                width = -width;
            }
            p++;
        } else {
            while (*p >= '0' && *p <= '9') {
                width = width * 10 + (*p - '0');
                p++;
            }
        }
        // -1 stands for no precision and differs from 0: "%.s" prints an empty string, while "%s"
        // prints all of it. A negative precision from '*' also counts as none, since the tests
        // below ask only for precision < 0.
        int precision = -1;
        if (*p == '.') {
            p++;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                p++;
            } else {
                while (*p >= '0' && *p <= '9') {
                    precision = precision * 10 + (*p - '0');
                    p++;
                }
            }
        }
        int longs = 0;
        bool sizeT = false;
        // The size letters decide how much va_arg reads below, so they must match the argument
        // passed. One l, z, j or t reads a long, two l read a long long, and h changes nothing
        // because short arguments arrive promoted to int.
        while (*p == 'l' || *p == 'h' || *p == 'z' || *p == 'j' || *p == 't') {
            if (*p == 'l') {
                longs++;
            } else if (*p == 'z' || *p == 'j' || *p == 't') {
                sizeT = true;
            }
            p++;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long long v;
            if (longs >= 2) {
                v = va_arg(args, long long);
            } else if (longs == 1 || sizeT) {
                v = va_arg(args, long);
            } else {
                v = va_arg(args, int);
            }
            // Negated as unsigned, because the lowest long long has no positive counterpart:
            // -9223372036854775808 becomes the magnitude 9223372036854775808 without signed
            // overflow.
            unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                                 : static_cast<unsigned long long>(v);
            Format_Number(o, magnitude, v < 0, 10, false, left, zeroPad, signChar, width, precision, nullptr);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            if (longs >= 2) {
                v = va_arg(args, unsigned long long);
            } else if (longs == 1 || sizeT) {
                v = va_arg(args, unsigned long);
            } else {
                v = va_arg(args, unsigned int);
            }
            int base = *p == 'u' ? 10 : (*p == 'o' ? 8 : 16);
            Format_Number(o, v, false, base, *p == 'X', left, zeroPad, 0, width, precision, nullptr);
            break;
        }
        // Always lower-case hexadecimal with "0x" in front. The '0' flag and any precision are
        // ignored, and a null pointer prints as "0x0".
        case 'p': {
            uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            Format_Number(o, v, false, 16, false, left, false, 0, width, -1, "0x");
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            if (!left) {
                o.Repeat(' ', width - 1);
            }
            o.Put(c);
            if (left) {
                o.Repeat(' ', width - 1);
            }
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) {
                s = "(null)";
            }
            int length = 0;
            // The precision is tested before the next character can matter, and at most precision
            // + 1 characters are looked at. CrashHandler_MakeFileName relies on the cut with
            // "%.*s" to copy only the part of a path before its extension.
            while (s[length] != '\0' && (precision < 0 || length < precision)) {
                length++;
            }
            if (!left) {
                o.Repeat(' ', width - length);
            }
            for (int i = 0; i < length; i++) {
                o.Put(s[i]);
            }
            if (left) {
                o.Repeat(' ', width - length);
            }
            break;
        }
        case '%':
            o.Put('%');
            break;
        case '\0':
            // Steps back so that the loop's own p++ lands on the terminator again and ends the
            // scan; without it the loop would read past the end of the format. The unfinished
            // conversion prints nothing.
            p--;  // a lone '%' at the end
            break;
        default:
            // An unknown conversion is shown as '%' and its letter, and no argument is taken for
            // it. Flags, width and precision before it are lost from the output.
            o.Put('%');
            o.Put(*p);
            break;
        }
    }
    // With size 0 nothing is written at all, not even a terminator.
    if (size > 0) {
        out[o.used] = '\0';
    }
    return o.used;
}

size_t CrashReport_Format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = CrashReport_FormatV(out, size, format, args);
    va_end(args);
    return n;
}

/*
CrashReport_Printf: one formatted part of the report, cut to 1024
characters. A failed write is passed over: nothing can be shown from inside
the fault handler, and the rest of the report may still get through.
*/
void CrashReport_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is the number of characters stored, not the length the full text would have had
    // as with snprintf, so a cut line still gives a valid count for the write below.
    size_t n = CrashReport_FormatV(report_line, sizeof(report_line), format, args);
    va_end(args);
    if (report_file >= 0) {
        Plat_CrashWrite(report_file, report_line, n);
    }
}

// ---------------------------------------------------------------------------
// Exception names

namespace {
struct ExceptionName {
    uint32_t code;
    const char* name;
};
// Searched from the top by CrashReport_GetExceptionName, which returns the first match, so a code
// should appear once.
constexpr ExceptionName report_exceptionNames[] = {
    {CRASH_ACCESS_VIOLATION, "ACCESS_VIOLATION"},
    {CRASH_DATATYPE_MISALIGNMENT, "DATATYPE_MISALIGNMENT"},
    {CRASH_BREAKPOINT, "BREAKPOINT"},
    {CRASH_SINGLE_STEP, "SINGLE_STEP"},
    {CRASH_ARRAY_BOUNDS_EXCEEDED, "ARRAY_BOUNDS_EXCEEDED"},
    {CRASH_FLT_DENORMAL_OPERAND, "FLT_DENORMAL_OPERAND"},
    {CRASH_FLT_DIVIDE_BY_ZERO, "FLT_DIVIDE_BY_ZERO"},
    {CRASH_FLT_INEXACT_RESULT, "FLT_INEXACT_RESULT"},
    {CRASH_FLT_INVALID_OPERATION, "FLT_INVALID_OPERATION"},
    {CRASH_FLT_OVERFLOW, "FLT_OVERFLOW"},
    {CRASH_FLT_STACK_CHECK, "FLT_STACK_CHECK"},
    {CRASH_FLT_UNDERFLOW, "FLT_UNDERFLOW"},
    {CRASH_INT_DIVIDE_BY_ZERO, "INT_DIVIDE_BY_ZERO"},
    {CRASH_INT_OVERFLOW, "INT_OVERFLOW"},
    {CRASH_PRIV_INSTRUCTION, "PRIV_INSTRUCTION"},
    {CRASH_IN_PAGE_ERROR, "IN_PAGE_ERROR"},
    {CRASH_ILLEGAL_INSTRUCTION, "ILLEGAL_INSTRUCTION"},
    {CRASH_NONCONTINUABLE_EXCEPTION, "NONCONTINUABLE_EXCEPTION"},
    {CRASH_STACK_OVERFLOW, "STACK_OVERFLOW"},
    {CRASH_INVALID_DISPOSITION, "INVALID_DISPOSITION"},
    {CRASH_GUARD_PAGE, "GUARD_PAGE"},
    {CRASH_INVALID_HANDLE, "INVALID_HANDLE"},
};
}  // namespace

/*
CrashReport_GetExceptionName: the code's name without its "EXCEPTION_"
prefix. This system has no message table for other codes, so they read as
unknown.
*/
const char* CrashReport_GetExceptionName(uint32_t code) {
    for (const ExceptionName& entry : report_exceptionNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "Unknown exception";
}

// When this returns false, the callers in this file use none of the outputs: CrashReport_Write
// prints the absolute address and Report_Frame goes on to the symbol lookup.
bool CrashReport_GetLogicalAddress(uintptr_t address, char* modulePath, size_t pathSize, uint32_t* section,
                                   uint64_t* offset) {
    return Plat_CrashGetLogicalAddress(address, modulePath, pathSize, section, offset);
}

// ---------------------------------------------------------------------------
// Modules

namespace {
constexpr int REPORT_MAX_MODULES = 256;
struct ModuleRecord {
    char path[512];
    // Points into this record's own `path`, so a record must not be copied or moved without
    // setting it again.
    const char* name;   // inside path
    uintptr_t base;
    uint64_t size;
};
ModuleRecord report_modules[REPORT_MAX_MODULES];
int report_moduleCount;
}  // namespace

static const char* Report_BaseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (*p == '/') {
            name = p + 1;
        }
    }
    return name;
}

// Called by the platform layer for each module it lists. It prints the module at once and also
// records it, so that CrashReport_LoadModuleSymbols can go through the modules a second time.
static void Report_AddModule(const Plat_CrashModule* m, void*) {
    const char* name = Report_BaseName(m->path);
    // The name column is both padded and cut to 15 characters; the full path follows it.
    CrashReport_Printf("%016lXh %6lu %-15.15s %s\n", static_cast<unsigned long>(m->base),
                       static_cast<unsigned long>(m->size), name, m->path);
    // The line is already printed at this point, so modules beyond the 256th still appear in the
    // list and only miss their "Symbols loaded" line.
    if (report_moduleCount >= REPORT_MAX_MODULES) {
        return;
    }
    ModuleRecord& record = report_modules[report_moduleCount++];
    CrashReport_Format(record.path, sizeof(record.path), "%s", m->path);
    // Taken from the copied path and not from `name` above, which points into the caller's string.
    // A path of 512 characters or more is cut, and the base name is then that of the cut path.
    record.name = Report_BaseName(record.path);
    record.base = m->base;
    record.size = m->size;
}

bool CrashReport_ListModulesToolhelp() {
    return Plat_CrashListModulesLoader(Report_AddModule, nullptr) > 0;
}

bool CrashReport_ListModulesPsapi() {
    return Plat_CrashListModulesMaps(Report_AddModule, nullptr) > 0;
}

/*
CrashReport_LoadModuleSymbols: lists the modules from the loader, or from
the memory map when the loader lists none. The loader already holds every
module's exported symbols, so each one reads as loaded.
*/
void CrashReport_LoadModuleSymbols() {
    // Starts afresh for each report, since the filter can run more than once in a process and
    // would otherwise add the modules again.
    report_moduleCount = 0;
    // Both sources feed Report_AddModule. The second runs only when the first listed nothing, so
    // no module is printed by both.
    if (!CrashReport_ListModulesToolhelp()) {
        CrashReport_ListModulesPsapi();
    }
    for (int i = 0; i < report_moduleCount; i++) {
        CrashReport_Printf("Symbols loaded: \"%s\"\n", report_modules[i].name);
    }
}

// ---------------------------------------------------------------------------
// Stack walk

static char report_symbolPath[8192];
// Scratch text: first the current directory for the search path, then the map-file name of each
// frame. Each use is finished before the next begins.
static char report_text[1024];
// Scratch path shared by CrashReport_Write, the search path and the frames. The fault address line
// must be printed before the stack walk starts, because the walk overwrites the module path.
static char report_module[CRASH_PATH_MAX];

// Adds a part and a ';' after it. When the buffer is full the part is cut, and the ';' may be lost
// with it; the remaining size is at least 1, because the text is always terminated.
static void Report_AppendPath(const char* part) {
    size_t used = std::strlen(report_symbolPath);
    CrashReport_Format(report_symbolPath + used, sizeof(report_symbolPath) - used, "%s;", part);
}

// Prints one frame of the walk. `user` points to the frame counter in CrashReport_StackWalk, which
// is printed and then raised, so below this line the first frame reads as 1. The name comes from
// the map file if it has one, else from the loader's symbols.
static void Report_Frame(const Plat_CrashFrame* frame, void* user) {
    int* number = static_cast<int*>(user);
    CrashReport_Printf("\n%3d %c%c %016lx %016lx %016lx %016lx ", *number, '.', '.',
                       static_cast<unsigned long>(frame->pc), static_cast<unsigned long>(frame->returnAddress),
                       static_cast<unsigned long>(frame->framePointer),
                       static_cast<unsigned long>(frame->stackPointer));
    (*number)++;
    // Handled before any lookup, since taking 1 from a zero pc would wrap to the highest address.
    // The frame has already been counted, so numbering goes on correctly.
    if (frame->pc == 0) {
        CrashReport_Printf("(-nosymbols- PC == 0)\n");
        return;
    }
    // A return address names the instruction after the call; look up the
    // call itself so that a call ending its function finds that function.
    uintptr_t pc = *number > 1 ? frame->pc - 1 : frame->pc;
    uint32_t section = 0;
    uint64_t offset = 0;
    bool mapped = false;
    // Two steps: the address becomes a module path, section and offset, and the map file turns
    // those into a name. If either fails, `mapped` stays false and the loader's symbol is printed
    // instead.
    if (CrashReport_GetLogicalAddress(pc, report_module, sizeof(report_module), &section, &offset) &&
        MapFile_Lookup(report_module, section, offset, report_text, sizeof(report_text))) {
        CrashReport_Printf("\n    DbgMap: %s\n", report_text);
        mapped = true;
    }
    Plat_CrashSymbol symbol;
    // Needed even when the map file has named the frame, because the module lines below take their
    // path and base from it.
    Plat_CrashFindSymbol(pc, &symbol);
    if (!mapped) {
        if (symbol.name != nullptr) {
            // Measured from the frame's real pc, not the one lowered for the lookup. If a function
            // starts at 0x1000 and ends with a call returning to 0x1020, the lookup uses 0x101f
            // and finds it, and the line shows " +32 bytes".
            long displacement = static_cast<long>(frame->pc - symbol.symbolAddress);
            CrashReport_Printf("%s", symbol.name);
            if (displacement != 0) {
                CrashReport_Printf(" %+ld bytes", displacement);
            }
            CrashReport_Printf("\n");
            CrashReport_Printf("    Sig:  %s\n", symbol.name);
            // Demangling needs the heap, which the fault may have left locked
            // or broken: the declaration is given as the symbol reads.
            CrashReport_Printf("    Decl: %s\n", symbol.name);
        } else {
            CrashReport_Printf("(-nosymbols-)\n");
        }
    }
    if (symbol.modulePath != nullptr) {
        CrashReport_Printf("    Mod:  %s [%s], base: %016lxh\n", Report_BaseName(symbol.modulePath), symbol.modulePath,
                           static_cast<unsigned long>(symbol.moduleBase));
        // The type tells whether the loader found a symbol, not whether the map file did, so a
        // frame with a DbgMap line can still read "-nosymbols-" here.
        CrashReport_Printf("    Sym:  type: %s, file: %s\n", symbol.name != nullptr ? "-exported-" : "-nosymbols-",
                           symbol.modulePath);
    } else {
        CrashReport_Printf("SymGetModuleInfo): no module holds %016lx\n", static_cast<unsigned long>(frame->pc));
    }
}

void CrashReport_StackWalk(const Plat_CrashInfo* info) {
    // Symbol search path: the current directory, the executable's folder,
    // then the variables a symbol server would read.
    report_symbolPath[0] = '\0';
    if (Plat_CrashGetCurrentDirectory(report_text, sizeof(report_text))) {
        Report_AppendPath(report_text);
    }
    // A second name for the scratch buffer. The size below is taken from report_module, as
    // sizeof(exe) would give only the size of a pointer.
    char* exe = report_module;
    if (Plat_GetExecutablePath(exe, sizeof(report_module)) > 0) {
        char* cut = nullptr;
        for (char* p = exe; *p != '\0'; p++) {
            if (*p == '/' || *p == '\\' || *p == ':') {
                cut = p;
            }
        }
        if (cut != nullptr && cut != exe) {
            // Cuts the file name off and keeps the folder: "/opt/game/run" becomes "/opt/game". A
            // ':' is kept, so "C:run" becomes "C:". An executable directly under the root, where
            // the cut would leave an empty string, adds nothing.
            cut[*cut == ':' ? 1 : 0] = '\0';
            Report_AppendPath(exe);
        }
    }
    static const char* const variables[] = {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH", "SYSTEMROOT"};
    for (const char* name : variables) {
        const char* value = Plat_CrashGetEnv(name);
        if (value != nullptr) {
            Report_AppendPath(value);
        }
    }
    size_t length = std::strlen(report_symbolPath);
    // Drops the separator after the last part: "/a;/b;" becomes "/a;/b". The test for ';' matters
    // when the text was cut to the buffer, because the last character may then belong to a path.
    if (length > 0 && report_symbolPath[length - 1] == ';') {
        report_symbolPath[length - 1] = '\0';
    }
    CrashReport_Printf("symbols path: %s\n", report_symbolPath);

    CrashReport_LoadModuleSymbols();

    CrashReport_Printf("\n--# FV RIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n");
    // Lives here and is handed to every Report_Frame call, so numbering starts at 0 for each walk.
    int number = 0;
    Plat_CrashWalkStack(info, 128, Report_Frame, &number);
}

/*
CrashReport_Write: the report body, from the exception line to the stack
walk. The caller adds the closing line.
*/
void CrashReport_Write(const Plat_CrashInfo* info) {
    // From here on everything goes through CrashReport_Printf in the order of the report, so a
    // second fault part-way would leave the earlier lines already handed to the write call.
    CrashReport_Printf("UNHANDLED EXCEPTION\n\n");
    CrashReport_Printf("Exception code: %08X %s\n", info->code, CrashReport_GetExceptionName(info->code));

    uint32_t section = 0;
    uint64_t offset = 0;
    if (CrashReport_GetLogicalAddress(info->address, report_module, sizeof(report_module), &section, &offset)) {
        CrashReport_Printf("Fault address:  %016lX %02X:%016lX %s\n", static_cast<unsigned long>(info->address),
                           section, static_cast<unsigned long>(offset), report_module);
    } else {
        // In no module: the absolute address in segment 0.
        CrashReport_Printf("Fault address:  %016lX %02X:%016lX %s\n", static_cast<unsigned long>(info->address), 0u,
                           static_cast<unsigned long>(info->address), "(no module)");
    }
    // Printed only when the platform layer supplied a data address; otherwise the line is left out
    // instead of showing a meaningless value.
    if (info->hasDataAddress) {
        CrashReport_Printf("Data address:   %016lX\n", static_cast<unsigned long>(info->dataAddress));
    }

    CrashReport_Printf("\nRegisters:\n");
    // The heading is printed either way, and the stack walk below runs even without registers.
    if (info->hasRegisters) {
        const Plat_CrashRegisters& r = info->regs;
        CrashReport_Printf("RAX:%016lX\nRBX:%016lX\nRCX:%016lX\nRDX:%016lX\nRSI:%016lX\nRDI:%016lX\n",
                           static_cast<unsigned long>(r.rax), static_cast<unsigned long>(r.rbx),
                           static_cast<unsigned long>(r.rcx), static_cast<unsigned long>(r.rdx),
                           static_cast<unsigned long>(r.rsi), static_cast<unsigned long>(r.rdi));
        CrashReport_Printf("R8: %016lX\nR9: %016lX\nR10:%016lX\nR11:%016lX\nR12:%016lX\nR13:%016lX\nR14:%016lX\n"
                           "R15:%016lX\n",
                           static_cast<unsigned long>(r.r8), static_cast<unsigned long>(r.r9),
                           static_cast<unsigned long>(r.r10), static_cast<unsigned long>(r.r11),
                           static_cast<unsigned long>(r.r12), static_cast<unsigned long>(r.r13),
                           static_cast<unsigned long>(r.r14), static_cast<unsigned long>(r.r15));
        CrashReport_Printf("CS:RIP:%04X:%016lX\n", r.cs, static_cast<unsigned long>(r.rip));
        CrashReport_Printf("SS:RSP:%04X:%016lX  RBP:%016lX\n", r.ss, static_cast<unsigned long>(r.rsp),
                           static_cast<unsigned long>(r.rbp));
        CrashReport_Printf("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", r.ds, r.es, r.fs, r.gs);
        CrashReport_Printf("Flags:%08X\n\n", static_cast<unsigned>(r.flags));
    } else {
        CrashReport_Printf("(not available)\n\n");
    }

    CrashReport_StackWalk(info);
}
