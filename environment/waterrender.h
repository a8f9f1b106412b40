// The water renderer: the render method "DrawWater". Each frame a visible
// water body hands it a draw request; the body's square is tessellated
// into a view-dependent triangle mesh by recursive edge splitting, with
// the body's surface function evaluated at every new vertex, and drawn in
// one indexed call with one of three vertex shaders: two textures at
// detail level 0, a Fresnel reflection of a plane or cube map at level 1.
// It also owns the water detail level the graphics options set.
#pragma once

#include <cstdint>

struct WaterDrawRequest;

// The mesh's capacity: a refinement that would pass either stops
// splitting (the triangles it has are drawn as they are).
constexpr int32_t WATERRENDER_MAX_VERTICES = 15000;
constexpr int32_t WATERRENDER_MAX_INDICES = 45000;
// Position, normal, see-through factor: the vertex buffer's stride.
constexpr int32_t WATERRENDER_VERTEX_FLOATS = 7;
constexpr int32_t WATERRENDER_VERTEX_BYTES = WATERRENDER_VERTEX_FLOATS * 4;
// Edges up to this squared length (2048 units, half a metre) are never split.
constexpr float WATERRENDER_MIN_SPLIT_SQUARED = 4194304.0f;

// Claims "DrawWater" in the Direct3D mode, appends the three state
// entries and links the device callbacks; WaterRender_Quit undoes it.
void WaterRender_Init();
void WaterRender_Quit();
int32_t WaterRender_GetMethod();

// The water detail level: the set stores min(level, highest supported)
// and returns the highest supported level (1 with cube textures, else 0).
int32_t WaterRender_SetDetail(int32_t level);
int32_t WaterRender_GetDetail();
int32_t WaterRender_GetMaxDetail();

// The "DrawWater" method handler: 1 when the body was drawn.
int WaterRender_Draw(void* request);

// --- The mesh alone (tests and benchmarks) -------------------------------------------------
// What the clip codes are taken against: the camera's rotation rows
// (right, down, forward), its view tangents and the near distance.
struct WaterRenderView {
    float rotation[9];
    float tangentX, tangentY;
    float nearDistance;
};
struct WaterRenderStats {
    int32_t vertices;       // vertices written
    int32_t indices;        // indices written
    int32_t side;           // +1 camera above the surface, -1 below
    int32_t stoppedSplits;  // triangles left unsplit for the capacity
};
// Tessellates the request as seen through `view` into the module's vertex
// array and `indices` (WATERRENDER_MAX_INDICES entries).
void WaterRender_BuildMesh(const WaterDrawRequest* request, const WaterRenderView* view, uint16_t* indices);
const WaterRenderStats* WaterRender_GetStats();
// The vertex array of the last build: WATERRENDER_VERTEX_FLOATS per vertex.
const float* WaterRender_GetVertices();
// The active transform context as a view.
void WaterRender_ActiveView(WaterRenderView* out);
// The cull mode of the last draw (D3DCULL_CW above the surface, D3DCULL_CCW below).
uint32_t WaterRender_GetCullMode();
