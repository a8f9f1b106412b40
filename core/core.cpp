// Core start-up and shutdown.
#include "core/core.h"

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"

bool Core_Start() {
    PC_ClearHandlers();
    PC_SetupMessageHandlers();
    PC_SetDebugEnabled(1);
    Mem_Init();
    WarningLog_Init();
    QTask_Init();
    return true;
}

void Core_Stop() {
    QTask_Quit();
    WarningLog_Write();
    Mem_FreeAll();
}
