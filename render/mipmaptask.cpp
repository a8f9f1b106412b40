// MipMapControl: its type, parameter list and script constants, and the
// texture-stage bias it sets on the Direct3D device.
#include "render/mipmaptask.h"

#include <bit>
#include <cstddef>

#include "core/objectfile.h"
#include "core/qtask_core.h"
#include "core/param.h"
#include "render/direct3d.h"
#include "render/rendermode.h"
#include "script/script_symbols.h"

// Registers a task type whose objects carry mipmap settings, and pushes one of them, the standard
// bias, to the Direct3D device. Registration creates the type, hooks its event handlers and builds
// one parameter list that describes the fields by offset. Creation fills in defaults, and the
// update event then sends the bias to texture stage 0. The type id and the list are file-wide
// state shared by every object, so registration has to come before any other use.
static uint16_t mipmaptask_type = QTASK_TYPE_UNDEFINED;
static ParamList* mipmaptask_params;

static const char* const mipmaptask_constants[] = {"GR_MIPMAP_DISABLE", "GR_MIPMAP_NEAREST", "GR_MIPMAP_NEAREST_DITHER"};

static void MipMapControl_Create(QTask* task, void* data) {
    // The cast holds because the QTask is the struct's first member, so both share one address.
    MipMapControl* control = reinterpret_cast<MipMapControl*>(task);
    control->standardBias = 0.9f;
    control->trilinearBias = 0.2f;
    control->mode = 0;
    control->lodBlend = 1;
}

/*
MipMapControl_UpdateInternalData: only the Direct3D mode has a device to
set; the other values are kept and saved with the object.
*/
static void MipMapControl_UpdateInternalData(QTask* task, void* data) {
    // The second test matters when both indices are negative: -1 would equal -1 and pass the
    // first.
    if (RenderMode_GetCurrent() != Direct3D_GetModeIndex() || Direct3D_GetModeIndex() < 0) {
        return;
    }
    const MipMapControl* control = reinterpret_cast<const MipMapControl*>(task);
    // The state value is a 32-bit word holding the float's bits, so 0.9 goes out as 0x3F666666; a
    // numeric conversion would send 0.
    GfxResult result = Plat_GfxDeviceSetTextureStageState(Direct3D.device, 0, D3DTSS_MIPMAPLODBIAS,
                                                          std::bit_cast<uint32_t>(control->standardBias));
    if (result != GFX_OK) {
        Direct3D_FatalResultIn("Couldn't set texturestagestate", result, "mipmaptask", 98);
    }
}

// Hands back the shared list through the event's data pointer; the caller must not free it, since
// unregistering does.
static void MipMapControl_GetParameterList(QTask* task, void* data) { *static_cast<ParamList**>(data) = mipmaptask_params; }

void MipMapControl_Register() {
    mipmaptask_type = TaskType_Create(0, sizeof(MipMapControl), "MipMapControl", QTask_GetTypeID());
    // Handlers attach to the id just created, so the type must come first.
    TaskType_SetHandlerNoArg(mipmaptask_type, QTASK_EVENT_CREATE, MipMapControl_Create);
    TaskType_SetHandler(mipmaptask_type, Param_GetUpdateInternalDataEvent(), MipMapControl_UpdateInternalData);
    TaskType_SetHandler(mipmaptask_type, Param_GetParameterListEvent(), MipMapControl_GetParameterList);
    TaskType_SetHandler(mipmaptask_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    mipmaptask_params = ParamList_Create(4);
    ParamList_Add(mipmaptask_params, "LOD blend", ParamType_GetBool8(), offsetof(MipMapControl, lodBlend), 7, nullptr);
    // The range 0 to 2 matches the three script constants registered below.
    ParamList_AddRanged(mipmaptask_params, offsetof(MipMapControl, mode), ParamType_GetInt32(), "MipMap mode", 7, 0.0, 2.0);
    ParamList_AddRanged(mipmaptask_params, offsetof(MipMapControl, standardBias), ParamType_GetReal32(),
                        "LOD bias (Standard MipMapping)", 7, -8.0, 7.75);
    ParamList_AddRanged(mipmaptask_params, offsetof(MipMapControl, trilinearBias), ParamType_GetReal32(),
                        "LOD bias (Trilinear MipMapping)", 7, -8.0, 7.75);
    for (int32_t i = 0; i < 3; i++) {
        // A name's place in the array is its script value, so reordering the array changes what
        // scripts mean.
        Script_RegisterIntConstant(mipmaptask_constants[i], i);
    }
}

void MipMapControl_Unregister() {
    for (const char* name : mipmaptask_constants) {
        Script_RemoveSymbol(name);
    }
    if (mipmaptask_params != nullptr) {
        ParamList_Free(mipmaptask_params);
        mipmaptask_params = nullptr;
    }
    if (mipmaptask_type != QTASK_TYPE_UNDEFINED) {
        TaskType_DeleteAndClear(&mipmaptask_type);
    }
}

uint16_t MipMapControl_GetTypeID() { return mipmaptask_type; }
