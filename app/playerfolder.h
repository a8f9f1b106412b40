// The player's folder: where the program keeps what belongs to the player
// rather than to the game (options and profiles, save games and mission
// carry-over, the multiplayer settings, the logs). Every such file is named
// through the file layer's "PLAYER:" alias; this module decides what the
// alias stands for.
//
// The program (the window entry and the dedicated server) uses the `Home:`
// switch's folder when given, else $TESSAVOOR_HOME, else
// $XDG_DATA_HOME/tessavoor (by default ~/.local/share/tessavoor). The
// program's headless start (the tool's play, tests, benchmarks) and the
// tool's other commands use the game folder unless the `Home:` switch names
// another. A folder is made on first use, and the game folder's copies of
// the options and the multiplayer settings become its first ones.
#pragma once

enum PlayerFolderKind {
    PLAYERFOLDER_GAME,  // the game folder (the current folder), unless `Home:` is given
    PLAYERFOLDER_HOME,  // the player's own folder
};

// Chooses the folder from the stored command line (and for the player's own,
// the environment) before the engine starts; it is put in place by the
// start-up row below.
void PlayerFolder_Choose(PlayerFolderKind kind);

// The start-up row after the file layer: makes the chosen folder, copies the
// game folder's defaults into it and points "PLAYER:" at it. A folder that
// cannot hold files is a warning, never a failure: the player's files of the
// run are then kept in memory only. The undoing points "PLAYER:" back at the
// game folder, keeps the logs again and forgets the choice.
void PlayerFolder_Start();
void PlayerFolder_Stop();
