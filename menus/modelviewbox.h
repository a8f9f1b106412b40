// Model view boxes: a menu window that shows one model in a small world of
// its own through a 3D view of its own, offering its camera for the frame.
// The box draws only its outline; the view draws the model.
#pragma once

#include <cstdint>

#include "menus/menuwindow.h"
#include "world/qobj.h"

struct CubeWorld;
struct VirModel;
struct MTPFile;

// The model the box shows, from the common package.
constexpr const char* MODELVIEWBOX_MODEL = "minefield";
// Node pool of the box's world; the camera's offer priority.
constexpr int MODELVIEWBOX_WORLD_NODES = 4096;
constexpr float MODELVIEWBOX_PRIORITY = 300.0f;
// The camera looks down on the model by this angle (radians, 30 degrees);
// a box without a model is aimed at a sphere of this radius (1 m).
constexpr double MODELVIEWBOX_PITCH = 0.5235987755982988;
constexpr double MODELVIEWBOX_DEFAULT_RADIUS = 4096.0;
// Where the model's package is, when no level has loaded it.
constexpr const char* MODELVIEWBOX_COMMON_PREFIX = "LOCAL:common/";
constexpr const char* MODELVIEWBOX_COMMON_PACKAGE = "common";
constexpr const char* MODELVIEWBOX_COMMON_FILE = "LOCAL:common/common.mtp";

struct ModelViewBox {
    MenuWindow window;
    uint8_t symbolsRegistered;
    CubeWorld* world;
    QTaskRef* view;          // the ViewportQTask (under the menu manager's parent)
    FirstPersonView camera;  // the view record the 3D view draws from
    VirModel* model;
    QTaskRef* object;        // the RigidDynCubeObj holding the model
    MTPFile* common;         // the common package the box loaded itself (NULL when a level holds it)
    uint8_t commonTried;     // the box looked for the package once
};

void ModelViewBox_Register();
void ModelViewBox_Unregister();
uint16_t ModelViewBox_GetTypeID();
// The box's 3D view and model object (NULL when there is none).
QTask* ModelViewBox_GetView(ModelViewBox* box);
QTask* ModelViewBox_GetObject(ModelViewBox* box);
