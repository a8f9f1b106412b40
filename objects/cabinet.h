// Cabinet: furniture the player searches (a filing cabinet, a desk, a
// locker). While the search animation plays its drawers slide out and back;
// when the search time has run out it counts as searched ("%s.isSearched").
// Magic vertex 0 of its model is where the searcher stands before it. The
// drawers slide along their own y axis, 0 shut to 0.2 m open, and reach
// either end on the first step after a request.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "world/editrigidobj.h"
#include "world/magicobj.h"

constexpr int CABINET_SOUND_NAME_SIZE = 32;
// The cabinet's activation kind (GetActivate).
constexpr int32_t CABINET_ACTIVATE_KIND = 3;
// The open drawer's slide (world units, 0.2 m) and a drawer's step.
constexpr float CABINET_DRAWER_OPEN = 819.2f;
constexpr float CABINET_DRAWER_STEP = 671088.625f;
// Activated within this many level steps: still in use.
constexpr int32_t CABINET_IN_USE_HOLD = 2;

struct Cabinet {
    EditRigidObj object;
    float searchTime;                             // "Search Time (s)"
    char activateSound[CABINET_SOUND_NAME_SIZE];  // "Activate Sound"
    uint8_t isAborted, isChanged;                 // set by the searcher: broken off / drawer flags changed
    uint8_t isOpenDrawer, isCloseDrawer;          // the drawers are opening / closing
    uint8_t isSearched;
    uint8_t isInUse, isLastInUse;
    uint8_t isOpenNow, isCloseNow;                // the drawers jump to their end on the next step
    uint8_t isDrawersMoving;
    uint8_t isSymbolsRegistered;
    uint8_t seenOpenDrawer, seenCloseDrawer, seenAborted;  // the searcher's flags as last acted on
    int32_t nLastInUseTick;                       // level step of the last activation
    float drawerSlide;                            // 0 shut .. CABINET_DRAWER_OPEN open
};

// A drawer: a magic object of the cabinet's model (a definition of type
// TASKTYPE_DRAWER). It sits at its base (the magic point, kept as the
// cabinet moves) and slides out along its own y axis by the cabinet's slide.
// A definition whose model is missing makes a drawer without model.
struct Drawer {
    MagicObj magic;                               // its owner is the cabinet
    Vec3d basePosition;                           // the shut drawer
    Vec3 slide;                                   // in its own frame; only y moves
};
extern uint16_t Drawer_Type;

// The cabinet a task is; NULL for any other task.
Cabinet* Cabinet_FromTask(QTask* task);
// What the searcher calls: the drawers start opening, start closing, shut at once.
void Cabinet_OpenDrawers(QTask* cabinet);
void Cabinet_CloseDrawers(QTask* cabinet);
void Cabinet_ShutDrawers(QTask* cabinet);
float Cabinet_GetSearchTime(QTask* cabinet);
const char* Cabinet_GetActivateSound(QTask* cabinet);
void Cabinet_SetSearched(QTask* cabinet);
uint16_t Cabinet_GetTypeID();
