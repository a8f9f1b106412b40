// The graphics device layer: the probe of whether the device can open on this
// machine, asked once before the engine relies on it.
#pragma once

// 1 when the graphics device can open on this machine: a window system is
// reachable and gives an OpenGL 3.3 core context. The answer is taken once
// and kept.
int Plat_CanOpenGraphicsDevice();
