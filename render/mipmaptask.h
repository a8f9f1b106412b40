// MipMapControl: a settings object placed in a level that chooses the
// mipmap mode and the level-of-detail bias of texture filtering, and
// applies the bias to texture stage 0 whenever its parameters are set.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct MipMapControl {
    QTask task;
    float standardBias;   // LOD bias for standard mipmapping
    float trilinearBias;  // LOD bias for trilinear mipmapping
    int32_t mode;         // GR_MIPMAP_*
    int32_t lodBlend;     // boolean
};

void MipMapControl_Register();
void MipMapControl_Unregister();
uint16_t MipMapControl_GetTypeID();
