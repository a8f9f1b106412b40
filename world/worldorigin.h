// Four small placed types: Container groups world objects and passes their
// world events on; Origo is the world-origin reference that keeps
// coordinates near zero around a moving point; CubeModifier designates one
// cube of the octree at a level with an expression; PushButton is a menu
// item that draws a text and registers its hit box.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/param.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct TextObj;

struct Container {
    QTask task;
    int8_t excludeFromLightmaps;
};

struct Origo {
    RigidDynCubeObj rigid;
    CubeWorld* world;
    Vec3d position;
    int32_t evenPosition[3];
    int32_t firstOrigin[3];
    uint8_t initialised;
};

constexpr int CUBEMODIFIER_MAX = 100;
struct CubeModifier {
    QTask task;
    CubeWorld* world;
    Vec3d position;
    Vec3d cubeMin;  // relative to the origin
    Vec3d cubeMax;
    int32_t level;
    char expression[256];
};

// A hit box a menu item registers: list links, a rectangle and its owner.
struct HitBoxNode {
    ListNode node;
    float rect[4];
    QTask* owner;
};

struct PushButton {
    QTask task;
    int32_t x, y, w, h;
    void* pointer;
    uint8_t byte;
    uint8_t zero[2];
    void* pointer2;
    HitBoxNode hitBox;
    TextObj* text;
};

// The world-origin shift the ObjectPos print handler applies: the address
// of the origin's own position (printed unchanged) and the three shift words,
// held by the parameter layer and set here.
inline const double*& Origo_PositionAddress = Param_OriginPosition;
inline int32_t (&Origo_WorldOffset)[3] = Param_OriginOffset;

// The even integer a coordinate files by: truncated toward zero, lowest bit
// cleared, held within +-2^30 so that the origin offset and the filed
// coordinates it shifts stay 32-bit integers.
int32_t Origo_EvenCoordinate(double value);

void Container_Register();
void Container_Unregister();
uint16_t Container_GetTypeID();
QTask* Container_New(QTask* parent);

void Origo_Register();
void Origo_Unregister();
uint16_t Origo_GetTypeID();

void CubeModifier_Register();
void CubeModifier_Unregister();
uint16_t CubeModifier_GetTypeID();
int CubeModifier_GetCount();
CubeModifier* CubeModifier_Get(int slot);

void PushButton_Register();
void PushButton_Unregister();
uint16_t PushButton_GetTypeID();
QTask* PushButton_New(int32_t x, int32_t y, int32_t w, int32_t h, void* pointer, uint8_t byte, void* pointer2,
                      TextObj* text);
