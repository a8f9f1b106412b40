// The modules a headless drawing benchmark starts once its display is up:
// the files, resources, script symbols and task types (the display brought
// the memory manager up), then palettes, textures (uncompressed), the vertex
// queue, transform contexts, the sorted render list and dynamic geometry.
#pragma once
#include "engine_start.h"
#include "render/dyngeom.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"

namespace tv {

inline void StartDrawModules() {
    Engine_Start(ENGINE_CORE & ~ENGINE_MEM);
    Palette_Init();
    Texture_Init();
    Texture_SetCompression(0);
    QVertex_Init();
    TransContext_Init();
    SortRender_Init();
    DynGeom_Init();
}

}  // namespace tv
