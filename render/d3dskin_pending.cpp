// Neutral handlers for the skinned and spline mesh drawing until that
// drawing is built: nothing is drawn and no hit is marked.
#include "render/d3dmesh.h"

int D3DMesh_DrawBoneMesh(void*) { return 1; }
int D3DMesh_DrawSplineMesh(void*) { return 1; }
int D3DMesh_MarkBoneHit(void*) { return 1; }
void D3DMesh_SplineGetClosestVertex(QTask*, void*) {}
void D3DMesh_InstallSplineHandlers() {}
