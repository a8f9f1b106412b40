// The game's display mode: the active profile's screen mode and device.
#pragma once

// Opens the display in the active profile's mode (1024 x 768 x 32 without a
// profile) in the "Direct3D" mode with the game's clear colour. Without a
// window (tests, tools, a dedicated server) there is nothing to open.
void Game_SetDisplayModeFromProfile();
