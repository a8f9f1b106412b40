// Occlusion coverage: a coarse screen-space bitmap of 64 columns by 48 rows,
// covering 1.2 times the view each way, cleared every frame. A cube of the
// visible-cube walk is tested against the bits already set and, when seen,
// adds the projections of its occluding faces.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

constexpr int OCCLUSION_COLUMNS = 64;
constexpr int OCCLUSION_ROWS = 48;
// Cube faces: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z; corner k has +x, +y, +z where bit 0, 1, 2 is set.
constexpr int OCCLUSION_FACES = 6;
constexpr int OCCLUSION_CORNERS = 8;

// The tables and the OcclusionDraw event (no task type of the world answers it).
void OcclusionDraw_Init();
void OcclusionDraw_Quit();
uint16_t OcclusionDraw_GetEvent();

// The frame's start: the bitmap cleared, the grid scales and the root
// cube's extents taken from the camera.
void Occlusion_BeginFrame();
// Projects a camera-space point into corner slot k (0..7) of the cube being tested.
void Occlusion_ProjectCorner(int k, const Vec3& point);
// Sets the inner rectangle of four projected corners.
void Occlusion_FillQuad(int a, int b, int c, int d);
// 1 when at least one bit of columns [x0, x1) and rows [y0, y1) is clear.
int Occlusion_IsRectVisible(int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// 0 when the cube (depth below the root, octant, six face flags, camera-space
// centre) is hidden; else 1, after adding its occluding faces.
int Occlusion_TestCube(int level, int octant, uint32_t faceFlags, const Vec3& centre);

// The bitmap: row r is words 2r (columns 0..31) and 2r + 1, column c is bit c mod 32.
int Occlusion_IsSet(int column, int row);
// The tables: the face masks of an octant for a 6-bit mask, the corners a face mask uses.
uint8_t Occlusion_FirstMask(int octant, uint32_t mask);
uint8_t Occlusion_SecondMask(int octant, uint32_t mask);
uint8_t Occlusion_FaceCorners(uint32_t faceMask);
