// Mission score: the player's statistics of a finished single-player
// mission rated against the rank targets the level designer placed in the
// level (MissionScoreSettings), the best result per mission kept in the
// active profile, the score table shown at the end of a mission
// (MissionScoreScreen) and the menu widget that shows a stored table again
// (MenuStatsScreen).
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "menus/config.h"
#include "menus/menuwindow.h"

struct Sprite;
struct Human;

// Categories and ranks of the targets, target[rank][category].
enum : int32_t {
    MISSIONSCORE_TIME = 0,
    MISSIONSCORE_SPOTTED = 1,
    MISSIONSCORE_LOADS = 2,  // never checked
    MISSIONSCORE_HEALTH = 3,
    MISSIONSCORE_ACCURACY = 4,
};
constexpr int MISSIONSCORE_UNRANKED = -1;
// Score-screen creation flags.
constexpr int32_t MISSIONSCORESCREEN_CALLER_VIEWPORT = 1;  // no own viewport
constexpr int32_t MISSIONSCORESCREEN_NO_BOX = 2;           // no background box and frame
constexpr int32_t MISSIONSCORESCREEN_PLACED = 4;           // at the given x, y, width and height
constexpr int32_t MISSIONSCORESCREEN_NO_TITLE = 8;
// The table: columns Category, Achieved, Target; rows header, time, times
// spotted, health, accuracy, rank.
constexpr int MISSIONSCORESCREEN_COLUMNS = 3;
constexpr int MISSIONSCORESCREEN_ROWS = 6;
constexpr int MISSIONSCORESCREEN_CELL_TEXT = 64;
constexpr int MISSIONSCORESCREEN_COLUMN_GAP = 30;
constexpr int MISSIONSCORESCREEN_TITLE_GAP = 16 + 7;

struct MissionScoreSettings {
    QTask task;
    float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES];
};

struct MissionScoreCell {
    char text[MISSIONSCORESCREEN_CELL_TEXT];
    float red, green, blue;  // 0..128
    float x, y;              // screen pixels
};

struct MissionScoreScreen {
    QTask task;
    Sprite* titleFont;
    Sprite* cellFont;
    char titleFontName[256];
    char cellFontName[256];
    char title[MISSIONSCORESCREEN_CELL_TEXT];  // "" without a title
    float titleX, titleY;
    MissionScoreCell cells[MISSIONSCORESCREEN_ROWS][MISSIONSCORESCREEN_COLUMNS];
    float x, y, width, height;  // the table with its title, screen pixels
    int32_t rank;
    int32_t targetRank;  // -1: none (rank 2 reached)
    uint8_t ownViewport, box, placed, titled;
};

extern uint16_t MissionScoreSettings_Type;
extern uint16_t MissionScoreScreen_Type;
extern uint16_t MenuStatsScreen_Type;
void MissionScoreSettings_Register();
void MissionScoreSettings_Unregister();
void MissionScoreScreen_Register();
void MissionScoreScreen_DeleteType();
void MenuStatsScreen_Register();
void MenuStatsScreen_Unregister();

// The rank a record reaches against the targets (0 to 2, or -1); `pass`
// (five flags, may be NULL) receives the checks against the next better
// rank, the one whose targets the table shows.
int MissionScore_Compute(const MissionScoreRecord* record, const float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES],
                         int32_t pass[MISSIONSCORE_CATEGORIES]);
// The language key of a rank at a difficulty: "Unranked", "Rank1" ... "Rank9".
const char* MissionScore_RankKey(int rank, int difficulty);
// The level's MissionScoreSettings: a direct child of the current level, or NULL.
MissionScoreSettings* MissionScore_FindSettings();
// A Human's live statistics as a record (targets zero).
void MissionScore_FromHuman(const Human* human, MissionScoreRecord* record);
// Stores the record in the active profile when it is better than the one
// kept (a record whose time is 0 is never stored). 1 when stored.
int MissionScore_Keep(const MissionScoreRecord* record);
// Records the mission score of a human's statistics (the player's, at the
// end of a mission): MissionScore_Keep of its record. Nothing for a task
// that is no Human.
void MissionScore_Record(QTask* human);
// Deletes the score screen kept since the previous mission, when there is one.
void MissionScoreScreen_DeleteKept();

// A score screen under `parent` (NULL when both record and targets are NULL).
QTask* MissionScoreScreen_New(int32_t flags, QTask* parent, const MissionScoreRecord* record,
                              const float* targets, int32_t x, int32_t y, int32_t width, int32_t height,
                              const char* titleFontName, const char* cellFontName);
// Draws the screen (what its Draw handler does).
void MissionScoreScreen_Draw(QTask* screen);
// The top and height (pixels) of the table with its title, which the
// loading screen puts the level tips under: 1 for a score screen, else 0.
int MissionScoreScreen_GetTopAndHeight(QTask* screen, float* top, float* height);

// MenuStatsScreen's chosen mission.
int MenuStatsScreen_GetActiveMissionID();
void MenuStatsScreen_SetActiveMissionID(int missionID);

struct MenuStatsScreen {
    MenuWindow window;
    char font[256];
    QTaskRef* scoreScreen;
};
