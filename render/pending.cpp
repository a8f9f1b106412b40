// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"

#include "core/qtask.h"

void RenderMode_Reset() {}
void RenderMode_FreeMethod(int32_t id) {}
void RenderMode_Deselect() {}
void RenderScratch_Init(uint32_t size) {}
void RenderScratch_Quit() {}
void Display_Init() {}
void Display_Close() {}
int Display_IsModeSet() { return 0; }
void Display_CallUnsetMode(int argument) {}
void Display_SetModeIndex(int index) {}
void Display_SetModeFlag(int flag) {}

void Palette_Init() {}
void Palette_FreeMethods() {}
void Texture_Init() {}
void Texture_Quit() {}
void Font_Init() {}
void Font_Quit() {}
void QVertex_Init() {}
void QVertex_FreeMethods() {}
void Viewport_ClearFrameList() {}
void TransContext_Init() {}
void TransContext_FreeMethods() {}
void SortRender_Init() {}
void SortRender_Quit() {}
void DynGeom_Init() {}
void DynGeom_Quit() {}
void VirModel_SetStartupCount() {}

uint16_t Screen_Type = QTASK_TYPE_UNDEFINED;
uint16_t ScreenGrab_Type = QTASK_TYPE_UNDEFINED;
static uint16_t screen_drawEvent = QTASK_EVENT_UNDEFINED;

void Screen_Register() {
    Screen_Type = TaskType_Create(0, sizeof(QTask), "Screen", QTask_GetTypeID());
    ScreenGrab_Type = TaskType_Create(0, sizeof(QTask), "ScreenGrab", QTask_GetTypeID());
    screen_drawEvent = TaskEvent_CreateNoArg(Screen_Type, "Draw");
}

void Screen_Unregister() {
    TaskEvent_DeleteAndClear(&screen_drawEvent);
    TaskType_DeleteAndClear(&ScreenGrab_Type);
    TaskType_DeleteAndClear(&Screen_Type);
}

uint16_t Screen_GetDrawEvent() { return screen_drawEvent; }
int ScreenGrab_IsRecording() { return 0; }

void MTP_SetPathPrefix(const char* prefix) {}
MTPModel* MTP_Load(const char* name) { return nullptr; }
void MTP_Free(MTPModel* package) {}

static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }
