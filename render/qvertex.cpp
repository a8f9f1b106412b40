// 2D strips: the two method ids, their handlers in the Direct3D and
// OffscreenBuffer modes, and the current texture and palette.
#include "render/qvertex.h"

#include "render/direct3d.h"
#include "render/offscreen.h"
#include "render/sprite.h"
#include "render/rendermode.h"
#include "render/strip.h"

Texture* QVertex_CurrentTexture;
Palette* QVertex_CurrentPalette;
int32_t QVertex_StageStatesEntry = -1;
int32_t QVertex_BlendStatesEntry = -1;
int32_t QVertex_RenderStatesEntry = -1;

static int32_t qvertex_registerStrip = -1;
static int32_t qvertex_drawStrip = -1;
// Set between QVertex_BeginImmediateRun and QVertex_EndImmediateRun.
static int qvertex_immediateRun;

/*
QVertex_Init: claims "QVertex:RegisterStrip" and then "QVertex:DrawStrip"
(a full method table is fatal in RenderMode_CreateMethod) and installs the
handlers of both modes and the Direct3D mode's three state entries. The
modes exist once the display is up; without them only the ids are claimed.
*/
void QVertex_Init() {
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
    qvertex_registerStrip = RenderMode_CreateMethod("QVertex:RegisterStrip");
    qvertex_drawStrip = RenderMode_CreateMethod("QVertex:DrawStrip");
    int32_t offscreen = OffscreenBuffer_GetMode();
    RenderMode_SetMethod(offscreen, qvertex_registerStrip, OffscreenStrip_Register);
    RenderMode_SetMethod(offscreen, qvertex_drawStrip, OffscreenStrip_Draw);
    int32_t direct3d = Direct3D_GetModeIndex();
    RenderMode_SetMethod(direct3d, qvertex_registerStrip, Direct3DStrip_Register);
    RenderMode_SetMethod(direct3d, qvertex_drawStrip, Direct3DStrip_Draw);
    // The switches belong to the device layer, which a core without a display lacks.
    if (Direct3D_StageSwitch != nullptr && Direct3D_BlendSwitch != nullptr && Direct3D_MaterialSwitch != nullptr) {
        QVertex_StageStatesEntry = StateSwitch_Register(Direct3D_StageSwitch, Direct3DStrip_StageStates);
        QVertex_BlendStatesEntry = StateSwitch_Register(Direct3D_BlendSwitch, Direct3DStrip_BlendStates);
        QVertex_RenderStatesEntry = StateSwitch_Register(Direct3D_MaterialSwitch, Direct3DStrip_RenderStates);
    }
}

/*
QVertex_Quit: releases both method ids; the state entries go with the
switches when the device layer closes.
*/
void QVertex_Quit() {
    RenderMode_FreeMethod(qvertex_drawStrip);
    RenderMode_FreeMethod(qvertex_registerStrip);
    qvertex_drawStrip = -1;
    qvertex_registerStrip = -1;
    QVertex_StageStatesEntry = -1;
    QVertex_BlendStatesEntry = -1;
    QVertex_RenderStatesEntry = -1;
}

int32_t QVertex_GetRegisterStripMethod() { return qvertex_registerStrip; }
int32_t QVertex_GetDrawStripMethod() { return qvertex_drawStrip; }

/*
QVertex_RegisterStrip: one call of the current mode's method; with no mode
current, or a mode without the handler, the strip is not drawn rather than
called through NULL.
*/
void QVertex_RegisterStrip(QVertexStrip* strip) {
    int32_t id = qvertex_registerStrip;
    if (RenderMode_GetCurrent() < 0 || id < 0 || RenderMode_Dispatch.handlers[id] == nullptr) {
        return;
    }
    RenderMode_Dispatch.handlers[id](strip);
}

void QVertex_BeginImmediateRun() { qvertex_immediateRun = 1; }

/*
QVertex_EndImmediateRun: the batch the run kept open is drawn now, through
the current mode's "QVertex:DrawStrip" with NULL, as every immediate strip
outside a run ends its own.
*/
void QVertex_EndImmediateRun() {
    if (!qvertex_immediateRun) {
        return;
    }
    qvertex_immediateRun = 0;
    int32_t id = qvertex_drawStrip;
    if (RenderMode_GetCurrent() >= 0 && id >= 0 && RenderMode_Dispatch.handlers[id] != nullptr) {
        RenderMode_Dispatch.handlers[id](nullptr);
    }
}

int QVertex_InImmediateRun() { return qvertex_immediateRun; }
