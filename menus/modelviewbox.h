// Model view boxes: a menu window that shows one model in a small world of
// its own through a 3D view of its own, offering its camera for the frame.
// The box draws only its outline; the view draws the model.
#pragma once

#include <cstdint>

#include "menus/menuwindow.h"
#include "world/qobj.h"

struct CubeWorld;
struct VirModel;

// The model the box shows, from the common package.
constexpr const char* MODELVIEWBOX_MODEL = "minefield";
// Node pool of the box's world; the camera's offer priority.
constexpr int MODELVIEWBOX_WORLD_NODES = 4096;
constexpr float MODELVIEWBOX_PRIORITY = 300.0f;

struct ModelViewBox {
    MenuWindow window;
    uint8_t symbolsRegistered;
    CubeWorld* world;
    QTaskRef* view;          // the ViewportQTask (under the menu manager's parent)
    FirstPersonView camera;  // the view record the 3D view draws from
    VirModel* model;
    QTaskRef* object;        // the RigidDynCubeObj holding the model
};

void ModelViewBox_Register();
void ModelViewBox_Unregister();
uint16_t ModelViewBox_GetTypeID();
// The box's 3D view and model object (NULL when there is none).
QTask* ModelViewBox_GetView(ModelViewBox* box);
QTask* ModelViewBox_GetObject(ModelViewBox* box);
