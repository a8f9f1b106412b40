// EditorMagicObj: the editor's magic object, a model spun about its z axis
// by (first frame x rotation speed) radians; its parameters come from the
// tag items of its configuration.
#pragma once

#include <cstdint>

#include "world/magicobj.h"

struct EditorMagicObjParameters {
    float rotationSpeed;
    int32_t firstFrame;
    int32_t lastFrame;
};

struct EditorMagicObj {
    MagicObj magic;
    const VirModel* drawnModel;  // the model its render data belongs to
};

extern uint16_t EditorMagicObj_Type;
void EditorMagicObj_Register();
void EditorMagicObj_Unregister();
// The spin of the parameters: first frame x speed, or 0 when the frames are equal.
float EditorMagicObj_Angle(const EditorMagicObjParameters* parameters);
