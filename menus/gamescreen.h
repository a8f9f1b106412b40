// The game screen: the on-screen side of a running level. It holds the main
// 3D view over the whole screen (with the two fade tasks under it), the HUD
// status screen and the in-game menu manager, which rests idle until Escape
// or a failed level opens it. It also gives the area criterion
// CRITERIA_CAMERA: an area counts when the view's camera stands inside it.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct CubeWorld;
struct FirstPersonView;
struct MenuManager;

// The in-game menu script the game screen loads.
constexpr const char* GAMESCREEN_MENU_SCRIPT = "LOCAL:menusystem/ingamemenu.qsc";

struct GameScreen {
    QTask task;
    QTask* statusScreen;
    QTask* view;            // the main 3D view (a ViewportQTask)
    QTaskRef* menuManager;  // the in-game menu manager
};

extern uint16_t GameScreen_Type;
void GameScreen_Register();
void GameScreen_Unregister();
uint16_t GameScreen_GetTypeID();
// The criterion's bit (0 before registration).
uint32_t GameScreen_GetCameraCriteria();

// A game screen under the parent showing the world through the view record.
QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view);
// The main 3D view (NULL for no game screen).
QTask* GameScreen_GetView(QTask* gameScreen);
QTask* GameScreen_GetViewport(QTask* gameScreen);
// The in-game menu manager, NULL once it is gone.
MenuManager* GameScreen_GetMenuManager(QTask* gameScreen);
QTask* GameScreen_GetStatusScreen(QTask* gameScreen);
// The view's sound listener (NULL: none).
void GameScreen_SetListener(QTask* gameScreen, QTask* microphone);
// The area test of CRITERIA_CAMERA: the record (an AreaActivateCount) counts
// one more when the current game's view camera stands in its box.
int GameScreen_CameraCriteriaTest(QTask* area, void* record);
