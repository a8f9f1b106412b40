// Camera cubes: each frame the cube world is walked from the camera, every
// object of a visible cube is queued Enter on its draw queue (0 to 15), and
// the queues are run in pass order with a network step before each; objects
// whose sphere holds the camera are told before the first pass and after
// the last.
#pragma once

#include <cstdint>

struct CubeWorld;
struct DynCubeObj;
struct EventQueue;

constexpr int CAMERACUBE_QUEUES = 16;
// Draw distance floor of the viewport.
constexpr float CAMERACUBE_MIN_DRAW_DISTANCE = 70.0f;

extern uint16_t GetSector_Event;
extern uint16_t GetClosestVertex_Event;

void CameraCube_Init();
void CameraCube_Quit();
uint16_t CameraCube_GetSectorEvent();
uint16_t CameraCube_GetClosestVertexEvent();

// The split-pass flag (queue 12 drawn after pass 5, queue 13 dropped) and
// the second near distance used for culling.
void CameraCube_SetSplitPass(int flag);
int CameraCube_GetSplitPass();
float CameraCube_GetCullNear();
void CameraCube_SetCullNear(float distance);

EventQueue* CameraCube_GetQueue(int index);
void DynCubeObj_QueueEnter(DynCubeObj* object);
// The frame's draw distance for a base distance and the horizontal zoom.
float CameraCube_DrawDistance(float base, float zoom);
void CameraCube_SetupFrame(CubeWorld* world);
void CameraCube_DrawPasses(CubeWorld* world);
// One frame of world drawing; with the update flag clear nothing is delivered.
void Viewport_DrawWorld(CubeWorld* world, int update, void* cameraSector);
// Objects queued by the last visible-cube walk.
int CameraCube_GetQueuedCount();
