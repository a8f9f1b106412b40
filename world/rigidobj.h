// Rigid objects: world objects drawn with one rigid model. A
// RigidDynCubeObj chooses the level of detail that queries use, keeps its
// static-lightmap record, files itself with a radius taken from its model
// and answers the world's geometric queries against its model's triangles.
#pragma once

#include <cstdint>

#include "world/modelobj.h"

// The class-flag bit of rigid objects; world queries select them by it.
constexpr uint32_t RIGIDOBJ_CLASS_FLAG = 0x8000000u;
// The tolerance band of triangle traces (0.01 m).
constexpr float RIGIDOBJ_TOLERANCE = 40.96f;
constexpr double RIGIDOBJ_TOLERANCE_D = 40.96;

struct RigidDynCubeObj {
    ModelObj model;
    int32_t lodIndex;    // the level queries use; -1: none
    int32_t word2;       // 2 at creation
    int32_t directDraw;  // draw once with the current view, skipping sector handling
    int32_t lightmap[5];
    void* lightmapSet;   // the object's static-lightmap set (first word of the record), or NULL
    void* lightmapSets[5];  // the drawing's lightmap set (a LightmapSet) per level; NULL: none
};

// The SetPosition record.
struct SetPositionRecord {
    Vec3d position;
    Matrix33 orientation;
};

// The camera-target record of GetCameraTarget.
struct CameraTargetRecord {
    Vec3d position;
    int32_t words[3];
    Matrix33 orientation;
    float radius;
    char* name;  // may be NULL
};

// BspGenerationSize and BspGenerationList records.
struct BspSizeRecord {
    int32_t vertexCount;
    int32_t indexCount;
};
struct BspListRecord {
    Vec3d* vertices;
    int32_t* indices;
    uint8_t* flags;
    float* normals;  // three per triangle
    int32_t vertexTotal;
    int32_t indexTotal;
    int32_t vertexCounter;
    int32_t indexCounter;
};

extern uint16_t RigidDynCubeObj_Type;
extern uint16_t RenderStartEvent_Event;
void RigidDynCubeObj_Register();
void RigidDynCubeObj_Unregister();
uint16_t RigidDynCubeObj_GetTypeID();
uint16_t RigidDynCubeObj_GetRenderStartEvent();
Vec3d* RigidDynCubeObj_GetPosition(QTask* task);
// The name of the object's model, or NULL without one.
const char* RigidDynCubeObj_GetModelName(QTask* task);
int32_t RigidObj_GetLodIndex(QTask* task);

void RigidObj_Reset(RigidDynCubeObj* object, CubeWorld* world);
void RigidObj_RunChildren(QTask* task);
VirModel* RigidObj_SetModel(VirModel* model, RigidDynCubeObj* object);
// The radius the object is filed with: how far the model reaches from its origin times the largest scale.
float RigidObj_GetRadius(const RigidDynCubeObj* object);

// The geometric answers.
void RigidObj_TraceLines(QTask* task, void* data);
// RigidObj_TraceLines for one object asked many times in new poses (a forest's trees): the
// collision set is looked up once (false: the object has none to trace), then each segment i of q
// is traced against the object as it stands, the caller having made the tag and early-out box tests.
struct Mesh;
struct CollisionSet;
struct SegmentQuery;
struct RigidTraceSet {
    Mesh* mesh;
    const CollisionSet* set;
};
bool RigidObj_TraceSet(QTask* task, int variant, RigidTraceSet* out);
void RigidObj_TracePosed(QTask* task, const RigidTraceSet& set, const SegmentQuery* q, int i);
void RigidObj_LineOfSight(QTask* task, void* data);
void RigidObj_CollisionEval(QTask* task, void* data);
void RigidObj_GetMaterial(QTask* task, void* data);
void RigidObj_BspGenerationSize(QTask* task, void* data);
void RigidObj_BspGenerationList(QTask* task, void* data);
