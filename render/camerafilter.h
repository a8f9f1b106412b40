// Camera filters: full-view effects drawn over a viewport.
#pragma once

// The filters' types; undone by CameraFilter_Unregister.
void CameraFilter_Register();
void CameraFilter_Unregister();
