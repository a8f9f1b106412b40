// Crash layer: fault signals on an alternate stack, registers from the saved
// context, the stack walk through the unwinder, symbols through the dynamic
// loader, and writes with plain system calls. Everything reachable from the
// signal handler avoids the heap, locks of its own and buffered output.
#include "platform/crash.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

static constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
static constexpr int CRASH_SIGNAL_COUNT = sizeof(crash_signals) / sizeof(crash_signals[0]);
static constexpr size_t CRASH_ALT_STACK_SIZE = 256 * 1024;
static constexpr unsigned CRASH_WATCHDOG_SECONDS = 20;

static Plat_CrashFilter crash_filter;
static struct sigaction crash_previous[CRASH_SIGNAL_COUNT];
static bool crash_installed;
static stack_t crash_previousStack;
static bool crash_stackSet;
alignas(16) static char crash_altStack[CRASH_ALT_STACK_SIZE];
static int crash_inHandler;
static char crash_exePath[4096];
static ucontext_t crash_hereContext;

/*
Crash_CopyText: bounded copy that always terminates; no library call that
could allocate.
*/
static void Crash_CopyText(char* out, size_t size, const char* text) {
    if (size == 0) {
        return;
    }
    size_t i = 0;
    if (text != nullptr) {
        for (; i + 1 < size && text[i] != '\0'; i++) {
            out[i] = text[i];
        }
    }
    out[i] = '\0';
}

static void Crash_ReadExecutablePath() {
    ssize_t n = readlink("/proc/self/exe", crash_exePath, sizeof(crash_exePath) - 1);
    crash_exePath[n > 0 ? n : 0] = '\0';
}

size_t Plat_GetExecutablePath(char* out, size_t size) {
    if (crash_exePath[0] == '\0') {
        Crash_ReadExecutablePath();
    }
    Crash_CopyText(out, size, crash_exePath);
    return size > 0 ? std::strlen(out) : 0;
}

// ---------------------------------------------------------------------------
// Fault signals

static int Crash_SignalIndex(int sig) {
    for (int i = 0; i < CRASH_SIGNAL_COUNT; i++) {
        if (crash_signals[i] == sig) {
            return i;
        }
    }
    return -1;
}

/*
Crash_ExceptionCode: the exception code that the report gives a signal,
refined by the signal's code where the system tells more.
*/
static uint32_t Crash_ExceptionCode(int sig, int code, uintptr_t dataAddress, uintptr_t stackPointer) {
    switch (sig) {
    case SIGSEGV: {
        // An access just beside the stack pointer is the guard page below a
        // stack that has run out.
        uintptr_t distance = dataAddress > stackPointer ? dataAddress - stackPointer : stackPointer - dataAddress;
        if (code == SEGV_MAPERR && stackPointer != 0 && distance <= 65536) {
            return CRASH_STACK_OVERFLOW;
        }
        return CRASH_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return code == BUS_ADRALN ? CRASH_DATATYPE_MISALIGNMENT : CRASH_IN_PAGE_ERROR;
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? CRASH_PRIV_INSTRUCTION : CRASH_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return CRASH_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return CRASH_INT_OVERFLOW;
        case FPE_FLTDIV: return CRASH_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return CRASH_FLT_OVERFLOW;
        case FPE_FLTUND: return CRASH_FLT_UNDERFLOW;
        case FPE_FLTRES: return CRASH_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return CRASH_ARRAY_BOUNDS_EXCEEDED;
        default: return CRASH_FLT_INVALID_OPERATION;
        }
    case SIGTRAP:
        return CRASH_BREAKPOINT;
    default:
        return CRASH_NONCONTINUABLE_EXCEPTION;
    }
}

static void Crash_ReadRegisters(const ucontext_t* uc, Plat_CrashRegisters* r) {
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r->rax = static_cast<uint64_t>(g[REG_RAX]);
    r->rbx = static_cast<uint64_t>(g[REG_RBX]);
    r->rcx = static_cast<uint64_t>(g[REG_RCX]);
    r->rdx = static_cast<uint64_t>(g[REG_RDX]);
    r->rsi = static_cast<uint64_t>(g[REG_RSI]);
    r->rdi = static_cast<uint64_t>(g[REG_RDI]);
    r->rbp = static_cast<uint64_t>(g[REG_RBP]);
    r->rsp = static_cast<uint64_t>(g[REG_RSP]);
    r->r8 = static_cast<uint64_t>(g[REG_R8]);
    r->r9 = static_cast<uint64_t>(g[REG_R9]);
    r->r10 = static_cast<uint64_t>(g[REG_R10]);
    r->r11 = static_cast<uint64_t>(g[REG_R11]);
    r->r12 = static_cast<uint64_t>(g[REG_R12]);
    r->r13 = static_cast<uint64_t>(g[REG_R13]);
    r->r14 = static_cast<uint64_t>(g[REG_R14]);
    r->r15 = static_cast<uint64_t>(g[REG_R15]);
    r->rip = static_cast<uint64_t>(g[REG_RIP]);
    r->flags = static_cast<uint64_t>(g[REG_EFL]);
    // cs, gs and fs packed in one word; the kernel keeps ss in the top 16 bits.
    uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    r->cs = static_cast<uint16_t>(segments);
    r->gs = static_cast<uint16_t>(segments >> 16);
    r->fs = static_cast<uint16_t>(segments >> 32);
    r->ss = static_cast<uint16_t>(segments >> 48);
    r->ds = 0;
    r->es = 0;
#else
    std::memset(r, 0, sizeof(*r));
#endif
}

/*
Crash_SignalHandler: runs on the alternate stack of the faulting thread. The
handler is installed with SA_RESETHAND and with all four fault signals
masked, so a fault inside it ends the process instead of re-entering.
*/
static void Crash_SignalHandler(int sig, siginfo_t* si, void* context) {
    int index = Crash_SignalIndex(sig);
    // One report per process: a second thread faulting meanwhile goes
    // straight on to the default action.
    if (__atomic_exchange_n(&crash_inHandler, 1, __ATOMIC_SEQ_CST) == 0 && crash_filter != nullptr) {
        // A report that cannot finish (a lock held by the faulting code)
        // must not keep the process alive: the alarm's default action ends it.
        alarm(CRASH_WATCHDOG_SECONDS);
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
        Plat_CrashInfo info;
        std::memset(&info, 0, sizeof(info));
        info.signal = sig;
        info.signalCode = si != nullptr ? si->si_code : 0;
        if (uc != nullptr) {
            Crash_ReadRegisters(uc, &info.regs);
            info.hasRegisters = 1;
            info.address = static_cast<uintptr_t>(info.regs.rip);
            info.context = uc;
        }
        // Only a fault the kernel raised has an access address; a signal
        // sent by another process carries the sender instead.
        if (si != nullptr && si->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS)) {
            info.dataAddress = reinterpret_cast<uintptr_t>(si->si_addr);
            info.hasDataAddress = 1;
        }
        info.code = Crash_ExceptionCode(sig, info.signalCode, info.dataAddress,
                                        static_cast<uintptr_t>(info.regs.rsp));
        crash_filter(&info);
    }

    // The previous handler's turn, as the system would have given it.
    if (index >= 0) {
        const struct sigaction& previous = crash_previous[index];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(sig, si, context);
            return;
        }
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
            previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
            previous.sa_handler(sig);
            return;
        }
    }
    // Default action: a fault re-runs the instruction and dies of it; a
    // signal that was sent rather than raised by a fault is sent again.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigaction(sig, &defaultAction, nullptr);
    if (si == nullptr || si->si_code <= 0) {
        raise(sig);
    }
}

bool Plat_CrashInstall(Plat_CrashFilter filter) {
    Crash_ReadExecutablePath();
    // The unwinder and the loader's symbol lookup set themselves up on first
    // use; do that here rather than inside the handler.
    Plat_CrashSymbol warm;
    Plat_CrashFindSymbol(reinterpret_cast<uintptr_t>(&Plat_CrashInstall), &warm);
    Plat_CrashInfo none;
    std::memset(&none, 0, sizeof(none));
    Plat_CrashWalkStack(&none, 1, [](const Plat_CrashFrame*, void*) {}, nullptr);

    crash_filter = filter;
    __atomic_store_n(&crash_inHandler, 0, __ATOMIC_SEQ_CST);
    if (!crash_stackSet) {
        stack_t stack;
        stack.ss_sp = crash_altStack;
        stack.ss_size = sizeof(crash_altStack);
        stack.ss_flags = 0;
        if (sigaltstack(&stack, &crash_previousStack) != 0) {
            std::printf("sigaltstack(): errno = %d\n", errno);
            return false;
        }
        crash_stackSet = true;
    }
    if (!crash_installed) {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = Crash_SignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int sig : crash_signals) {
            sigaddset(&action.sa_mask, sig);
        }
        for (int i = 0; i < CRASH_SIGNAL_COUNT; i++) {
            if (sigaction(crash_signals[i], &action, &crash_previous[i]) != 0) {
                std::printf("sigaction(%d): errno = %d\n", crash_signals[i], errno);
                for (int j = 0; j < i; j++) {
                    sigaction(crash_signals[j], &crash_previous[j], nullptr);
                }
                return false;
            }
        }
        crash_installed = true;
    }
    return true;
}

void Plat_CrashRemove() {
    if (crash_installed) {
        for (int i = 0; i < CRASH_SIGNAL_COUNT; i++) {
            sigaction(crash_signals[i], &crash_previous[i], nullptr);
        }
        crash_installed = false;
    }
    if (crash_stackSet) {
        stack_t current;
        // Only give the old stack back when ours is still the one in place.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == crash_altStack &&
            (current.ss_flags & SS_ONSTACK) == 0) {
            if ((crash_previousStack.ss_flags & SS_DISABLE) != 0 || crash_previousStack.ss_sp == nullptr) {
                stack_t off;
                std::memset(&off, 0, sizeof(off));
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                sigaltstack(&crash_previousStack, nullptr);
            }
        }
        crash_stackSet = false;
    }
    crash_filter = nullptr;
}

void Plat_CrashCaptureHere(Plat_CrashInfo* info, uint32_t code) {
    std::memset(info, 0, sizeof(*info));
    info->code = code;
    if (getcontext(&crash_hereContext) == 0) {
        Crash_ReadRegisters(&crash_hereContext, &info->regs);
        info->hasRegisters = 1;
        info->address = static_cast<uintptr_t>(info->regs.rip);
    }
    // No saved context: the walk starts at its caller.
    info->context = nullptr;
}

// ---------------------------------------------------------------------------
// Raw output

int Plat_CrashOpenReport(const char* path) {
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool Plat_CrashWrite(int file, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(file, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void Plat_CrashClose(int file) {
    if (file >= 0) {
        close(file);
    }
}

bool Plat_CrashGetCurrentDirectory(char* out, size_t size) {
    if (size == 0) {
        return false;
    }
    if (getcwd(out, size) == nullptr) {
        out[0] = '\0';
        return false;
    }
    return true;
}

const char* Plat_CrashGetEnv(const char* name) {
    size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Stack walk

namespace {
constexpr int CRASH_MAX_FRAMES = 128;
struct WalkState {
    uintptr_t seed;      // the faulting pc; 0 when the walk starts at the caller
    int skip;            // frames to drop before the first one kept
    bool started;
    int count;
    int max;
    uintptr_t pc[CRASH_MAX_FRAMES];
    uintptr_t cfa[CRASH_MAX_FRAMES];
};
}  // namespace

static _Unwind_Reason_Code Crash_WalkCallback(struct _Unwind_Context* context, void* user) {
    WalkState* state = static_cast<WalkState*>(user);
    int beforeInstruction = 0;
    uintptr_t ip = static_cast<uintptr_t>(_Unwind_GetIPInfo(context, &beforeInstruction));
    if (!state->started) {
        if (state->seed != 0) {
            if (ip != state->seed) {
                return _URC_NO_REASON;
            }
        } else if (state->skip > 0) {
            state->skip--;
            return _URC_NO_REASON;
        }
        state->started = true;
    }
    if (state->count >= state->max || (ip == 0 && state->count > 0)) {
        // The outermost frame's return address is 0: the walk ends there.
        return _URC_END_OF_STACK;
    }
    state->pc[state->count] = ip;
    state->cfa[state->count] = static_cast<uintptr_t>(_Unwind_GetCFA(context));
    state->count++;
    return _URC_NO_REASON;
}

int Plat_CrashWalkStack(const Plat_CrashInfo* info, int maxFrames,
                        void (*frame)(const Plat_CrashFrame* f, void* user), void* user) {
    WalkState state;
    state.seed = (info != nullptr && info->context != nullptr) ? info->address : 0;
    state.skip = 1;  // this function itself
    state.started = false;
    state.count = 0;
    state.max = maxFrames < CRASH_MAX_FRAMES ? maxFrames : CRASH_MAX_FRAMES;
    _Unwind_Backtrace(Crash_WalkCallback, &state);
    if (state.count == 0 && state.seed != 0) {
        // The fault left no frame the unwinder could find (a jump to 0, a
        // smashed stack): show the faulting pc alone, then what can be walked.
        state.pc[0] = state.seed;
        state.cfa[0] = info->hasRegisters ? static_cast<uintptr_t>(info->regs.rsp) : 0;
        state.count = 1;
    }
    for (int i = 0; i < state.count; i++) {
        Plat_CrashFrame f;
        f.pc = state.pc[i];
        f.returnAddress = i + 1 < state.count ? state.pc[i + 1] : 0;
        f.framePointer = state.cfa[i];
        if (i == 0) {
            f.stackPointer = (info != nullptr && info->hasRegisters && info->context != nullptr)
                                 ? static_cast<uintptr_t>(info->regs.rsp)
                                 : state.cfa[i];
        } else {
            f.stackPointer = state.cfa[i - 1];
        }
        frame(&f, user);
    }
    return state.count;
}

// ---------------------------------------------------------------------------
// Modules and symbols

namespace {
struct FindModule {
    uintptr_t address;
    bool found;
    uint32_t section;
    uint64_t offset;
    uintptr_t base;
    const char* path;
};
}  // namespace

static const char* Crash_ModuleName(const struct dl_phdr_info* info) {
    // The loader names the main program with an empty text.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') {
        if (crash_exePath[0] == '\0') {
            Crash_ReadExecutablePath();
        }
        return crash_exePath;
    }
    return info->dlpi_name;
}

static int Crash_FindModuleCallback(struct dl_phdr_info* info, size_t, void* user) {
    FindModule* find = static_cast<FindModule*>(user);
    uint32_t loadIndex = 0;
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        loadIndex++;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < lowest) {
            lowest = start;
        }
        if (!find->found && find->address >= start && find->address < start + ph.p_memsz) {
            find->found = true;
            find->section = loadIndex;
            find->offset = find->address - start;
            find->path = Crash_ModuleName(info);
        }
    }
    if (find->found) {
        find->base = lowest;
        return 1;
    }
    return 0;
}

bool Plat_CrashGetLogicalAddress(uintptr_t address, char* modulePath, size_t pathSize, uint32_t* section,
                                 uint64_t* offset) {
    FindModule find;
    std::memset(&find, 0, sizeof(find));
    find.address = address;
    dl_iterate_phdr(Crash_FindModuleCallback, &find);
    if (!find.found) {
        return false;
    }
    Crash_CopyText(modulePath, pathSize, find.path);
    *section = find.section;
    *offset = find.offset;
    return true;
}

bool Plat_CrashFindSymbol(uintptr_t pc, Plat_CrashSymbol* out) {
    std::memset(out, 0, sizeof(*out));
    FindModule find;
    std::memset(&find, 0, sizeof(find));
    find.address = pc;
    dl_iterate_phdr(Crash_FindModuleCallback, &find);
    if (find.found) {
        out->modulePath = find.path;
        out->moduleBase = find.base;
    }
    Dl_info dl;
    if (dladdr(reinterpret_cast<void*>(pc), &dl) != 0 && dl.dli_sname != nullptr) {
        out->name = dl.dli_sname;
        out->symbolAddress = reinterpret_cast<uintptr_t>(dl.dli_saddr);
    }
    return out->name != nullptr;
}

namespace {
struct ListState {
    void (*module)(const Plat_CrashModule* m, void* user);
    void* user;
    int count;
};
}  // namespace

static int Crash_ListCallback(struct dl_phdr_info* info, size_t, void* user) {
    ListState* state = static_cast<ListState*>(user);
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < lowest) {
            lowest = start;
        }
        if (start + ph.p_memsz > highest) {
            highest = start + ph.p_memsz;
        }
    }
    if (highest == 0) {
        return 0;
    }
    Plat_CrashModule m;
    m.path = Crash_ModuleName(info);
    m.base = lowest;
    m.size = highest - lowest;
    state->module(&m, state->user);
    state->count++;
    return 0;
}

int Plat_CrashListModulesLoader(void (*module)(const Plat_CrashModule* m, void* user), void* user) {
    ListState state{module, user, 0};
    dl_iterate_phdr(Crash_ListCallback, &state);
    return state.count;
}

/*
Plat_CrashListModulesMaps: the process's memory map, one module per run of
consecutive mappings of the same file.
*/
int Plat_CrashListModulesMaps(void (*module)(const Plat_CrashModule* m, void* user), void* user) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    static char chunk[4096];
    static char line[1024];
    static char current[1024];
    size_t lineLength = 0;
    bool overlong = false;
    uintptr_t base = 0;
    uintptr_t end = 0;
    int count = 0;
    current[0] = '\0';

    auto flush = [&]() {
        if (current[0] != '\0') {
            Plat_CrashModule m;
            m.path = current;
            m.base = base;
            m.size = end - base;
            module(&m, user);
            count++;
            current[0] = '\0';
        }
    };
    auto parseLine = [&]() {
        // start-end perms offset dev inode path
        uintptr_t start = 0;
        uintptr_t stop = 0;
        const char* p = line;
        auto hex = [&](uintptr_t* value) {
            *value = 0;
            while (true) {
                char c = *p;
                int digit = (c >= '0' && c <= '9') ? c - '0'
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (digit < 0) {
                    break;
                }
                *value = (*value << 4) | static_cast<uintptr_t>(digit);
                p++;
            }
        };
        hex(&start);
        if (*p != '-') {
            return;
        }
        p++;
        hex(&stop);
        const char* path = std::strchr(p, '/');
        if (path == nullptr) {
            return;
        }
        if (current[0] != '\0' && std::strcmp(current, path) == 0 && start == end) {
            end = stop;
            return;
        }
        flush();
        Crash_CopyText(current, sizeof(current), path);
        base = start;
        end = stop;
    };

    while (true) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n; i++) {
            char c = chunk[i];
            if (c == '\n') {
                line[lineLength] = '\0';
                if (!overlong) {
                    parseLine();
                }
                lineLength = 0;
                overlong = false;
            } else if (lineLength + 1 < sizeof(line)) {
                line[lineLength++] = c;
            } else {
                overlong = true;
            }
        }
    }
    close(fd);
    flush();
    return count;
}
