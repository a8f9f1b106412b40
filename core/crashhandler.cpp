// The crash handler: installs the fault filter, names the report file, and
// keeps the crash callbacks that run once when the process dies.
#include <cstdio>
#include <cstring>

#include "core/crash.h"
#include "core/list.h"
#include "platform/crash.h"

namespace {
struct CrashCallbackNode {
    ListNode node;
    CrashCallback callback;
    void* user;
    int32_t inUse;
};
CrashCallbackNode crash_callbackSlots[CRASH_CALLBACK_SLOTS];
ListHeader crash_callbacks;
bool crash_callbacksReady;
volatile int32_t crash_callbacksRun;
char crash_reportName[CRASH_PATH_MAX];
}  // namespace

static void CrashHandler_ResetCallbacks() {
    std::memset(crash_callbackSlots, 0, sizeof(crash_callbackSlots));
    List_Init(&crash_callbacks);
    crash_callbacksReady = true;
}

/*
CrashHandler_MakeFileName: the extension of the file-name part is replaced,
or appended when the name has none. A '.' in a folder name is never taken
for an extension, and the result is never the executable's own path.
*/
void CrashHandler_MakeFileName(const char* exePath, const char* extension, char* out, size_t size) {
    if (size == 0) {
        return;
    }
    const char* name = exePath;
    for (const char* p = exePath; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    const char* dot = std::strrchr(name, '.');
    size_t keep = dot != nullptr && dot != name ? static_cast<size_t>(dot - exePath) : std::strlen(exePath);
    CrashReport_Format(out, size, "%.*s.%s", static_cast<int>(keep), exePath, extension);
}

int CrashHandler_Install() {
    char exe[CRASH_PATH_MAX];
    if (Plat_GetExecutablePath(exe, sizeof(exe)) > 0) {
        CrashHandler_MakeFileName(exe, "RPT", crash_reportName, sizeof(crash_reportName));
    } else {
        crash_reportName[0] = '\0';
    }
    CrashHandler_ResetCallbacks();
    crash_callbacksRun = 0;
    if (!Plat_CrashInstall(CrashHandler_Filter)) {
        std::printf("CrashHandler_Install(): the fault handlers could not be installed.\n");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

void CrashHandler_Remove() { Plat_CrashRemove(); }

const char* CrashHandler_GetReportFileName() { return crash_reportName; }

void CrashHandler_SetReportFileName(const char* path) {
    CrashReport_Format(crash_reportName, sizeof(crash_reportName), "%s", path != nullptr ? path : "");
}

void CrashHandler_AddCallback(CrashCallback callback, void* user) {
    if (!crash_callbacksReady) {
        CrashHandler_ResetCallbacks();
    }
    for (CrashCallbackNode& slot : crash_callbackSlots) {
        if (!slot.inUse) {
            slot.callback = callback;
            slot.user = user;
            slot.inUse = 1;
            List_AddTail(&slot.node, &crash_callbacks);
            return;
        }
    }
    // All 16 slots in use: the call is ignored.
}

void CrashHandler_RemoveCallback(CrashCallback callback) {
    if (!crash_callbacksReady) {
        return;
    }
    ListNode* node = crash_callbacks.head;
    while (node->ptNext != nullptr) {
        ListNode* next = node->ptNext;
        CrashCallbackNode* slot = reinterpret_cast<CrashCallbackNode*>(node);
        if (slot->callback == callback) {
            List_Remove(node);
            slot->callback = nullptr;
            slot->user = nullptr;
            slot->inUse = 0;
        }
        node = next;
    }
}

/*
CrashHandler_Filter: writes the report (overwriting an earlier one), then
runs the callbacks, at most once per process.
*/
void CrashHandler_Filter(const Plat_CrashInfo* info) {
    if (crash_reportName[0] != '\0') {
        int file = Plat_CrashOpenReport(crash_reportName);
        if (file >= 0) {
            CrashReport_SetFile(file);
            CrashReport_Write(info);
            CrashReport_Printf("\r\nEnd.\r\n");
            CrashReport_SetFile(-1);
            Plat_CrashClose(file);
        }
    }
    if (crash_callbacksRun == 0 && crash_callbacksReady) {
        crash_callbacksRun = 1;
        LIST_FOREACH(node, &crash_callbacks) {
            CrashCallbackNode* slot = reinterpret_cast<CrashCallbackNode*>(node);
            slot->callback(slot->user);
        }
    }
}

void CrashHandler_ReportFatal() {
    if (crash_reportName[0] == '\0') {
        char exe[CRASH_PATH_MAX];
        if (Plat_GetExecutablePath(exe, sizeof(exe)) > 0) {
            CrashHandler_MakeFileName(exe, "RPT", crash_reportName, sizeof(crash_reportName));
        }
    }
    Plat_CrashInfo info;
    Plat_CrashCaptureHere(&info, CRASH_BREAKPOINT);
    CrashHandler_Filter(&info);
}
