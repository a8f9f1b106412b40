// Camera filters. Until the filters themselves are built their registration
// defines nothing.
#include "render/camerafilter.h"

void CameraFilter_Register() {}
void CameraFilter_Unregister() {}
