// The loading screen: what the player sees while a mission loads, restarts
// or is left: the mission picture, the red progress bar, the level tips, in
// multiplayer the mission's name and the current step's text, and between
// two single-player missions the score table of the one just completed.
// A plain record, not a task: every call draws a whole frame and presents
// it, since the frame loop does not run while a step loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/viewport.h"

struct QTask;
struct Sprite;
struct TextObj;

// Room for a load-font name ("LOCAL:common/fonts/loadfont" + size + width class + ".fnt").
constexpr int LOADINGSCREEN_FONT_NAME_SIZE = 260;
// Longest mission title kept for the multiplayer heading.
constexpr int LOADINGSCREEN_TITLE_MAX = 255;

struct LoadingScreen {
    int32_t stepCount;    // progress steps (10 a mission load, 5 a restart, 1 a mission change)
    int32_t currentStep;  // steps done; the bar is filled to current / count
    TextObj* picture;     // the mission picture, or NULL
    Sprite* smallFont;    // the "small" load font for the screen width
    Sprite* bigFont;      // the "big" load font (multiplayer only)
    TextObj* statusText;  // the step text
    TextObj* titleText;   // the mission name in capitals (multiplayer only)
    Viewport viewport;    // the whole screen
    QTask* hints;         // the HintsScreen with the level tips, or NULL
};

// A loading screen of `steps` progress steps for a mission (0: none: no
// picture, no tips, no title), with the level tips when `withHints`. Drawn
// three times before it returns. Never NULL: a dedicated server gets a
// record too, which never draws.
LoadingScreen* LoadingScreen_New(int steps, int missionID, int withHints);
// Draws and presents one frame (nothing on a dedicated server or without a display).
void LoadingScreen_Draw(LoadingScreen* screen);
// Adds n to the current step and draws.
void LoadingScreen_Advance(LoadingScreen* screen, int n);
// Multiplayer only: sets the step text and draws three times.
void LoadingScreen_SetMessage(LoadingScreen* screen, const char* text);
// The step text's colour from three factors 0..1.
void LoadingScreen_SetTextColour(LoadingScreen* screen, float r, float g, float b);
// Frees the record and everything it made (NULL allowed).
void LoadingScreen_Delete(LoadingScreen* screen);

// The load-font name of a size ("small", "big") for a screen width:
// "common/fonts/loadfont" + size + "640" below 800 pixels, "800" below
// 1024, "1024" below 1280, "1280" from 1280 up, + ".fnt".
void Game_MakeLoadFontName(char* out, size_t outSize, const char* size, int width);
// The same name on the device the file layer gives a name without one
// ("LOCAL:"), which is the name the font cache and the resources know it by.
void Game_MakeLoadFontPath(char* out, size_t outSize, const char* size, int width);

// The mission score screen kept between two missions: the loading screen
// draws it while the next mission loads. Setting one releases the
// reference to the previous one (without deleting it); Delete deletes the
// task when it still exists and forgets it.
void Game_SetMissionScoreScreen(QTask* scoreScreen);
QTask* Game_GetMissionScoreScreen();
void Game_DeleteMissionScoreScreen();
