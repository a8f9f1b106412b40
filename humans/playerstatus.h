// Humans: the local player's own part of the head-up display. Each frame
// the status screen sends StatusDisplay to the player; the player draws the
// health bar, the visibility meter with its spotted sign, the stance icon,
// the action menu, the weapon bar along the top left, the progress bar of a
// timed activity and the damage and flash-grenade screen effects, and passes
// the event on to its weapon handler (crosshair, zoom overlay) and, in a
// scripted camera, to the object it is attached to. Two smaller handlers
// draw the player's marker on the map computer and the weapon pictures of a
// pickup offer in the action menu.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"

struct StatusScreen;
struct WeaponHandler;
struct WeaponItem;

// --- Figures (screen pixels; colours on the 0..128 scale) ------------------------------------
// The HUD blue, the highlighted weapon name and the spotted sign's alert colour.
constexpr float PLAYERSTATUS_BLUE[3] = {51.2f, 76.8f, 128.0f};
constexpr float PLAYERSTATUS_NAME_HELD[3] = {115.2f, 115.2f, 128.0f};
constexpr float PLAYERSTATUS_ALERT[3] = {102.4f, 51.2f, 64.0f};
// Draw queues of the HUD viewport: pictures and texts, and the dark boxes behind them.
constexpr int32_t PLAYERSTATUS_QUEUE = 3;
constexpr int32_t PLAYERSTATUS_QUEUE_BOXES = 5;
// Vertex-alpha flag of the bars' quads and the boxes.
constexpr uint32_t PLAYERSTATUS_ALPHA_FLAGS = 0x80000;
// The weapon bar starts 5 pixels in from the top left; a column head is 56 high.
constexpr float PLAYERSTATUS_BAR_MARGIN = 5.0f;
constexpr float PLAYERSTATUS_COLUMN_HEAD = 56.0f;
// The progress bar: box, fill and frame as shares of the screen.
constexpr float PLAYERSTATUS_PROGRESS_X = 0.3125f;
constexpr float PLAYERSTATUS_PROGRESS_Y = 0.8333333f;
constexpr float PLAYERSTATUS_PROGRESS_W = 0.375f;
constexpr float PLAYERSTATUS_PROGRESS_H = 0.01875f;
constexpr float PLAYERSTATUS_FILL_X = 0.315625f;
constexpr float PLAYERSTATUS_FILL_Y = 0.8375f;
constexpr float PLAYERSTATUS_FILL_W = 0.36875f;
constexpr float PLAYERSTATUS_FILL_H = 0.010416667f;
// The weapon whose column shows its second fire type's pool after a slash.
constexpr const char* PLAYERSTATUS_TWO_POOL_WEAPON = "WEAPON_ID_M16A2";
// The map computer's marker of the player: style and colour.
constexpr int32_t PLAYERSTATUS_MARKER_STYLE = 1;
constexpr int32_t PLAYERSTATUS_MARKER_COLOUR = 2;
// Local multiplayer mode after a round in which the HUD still shows (the network code's).
constexpr int32_t PLAYERSTATUS_MODE_ROUND_END = 4;

// --- The weapon bar's columns ---------------------------------------------------------------
struct WeaponBarEntry {
    int32_t category;     // WeaponCategory
    bool showsAmmo;
    bool poolOnly;
    int32_t width;        // pixels
    const char* keyLabel;
};
constexpr int32_t PLAYERSTATUS_BAR_ENTRIES = 10;
// The grenade group: places 3, 4 and 5 share one column.
constexpr int32_t PLAYERSTATUS_GROUP_FIRST = 3;
constexpr int32_t PLAYERSTATUS_GROUP_SIZE = 3;
const WeaponBarEntry* PlayerStatus_GetBarEntries();

// One column entry the bar drew (for tests and the tool): the entry's
// category, the column's left edge and the top of the weapon's name row,
// whether the entry opened a column of its own, the ammunition text ("" when
// none) and the weapon's name as shown.
struct PlayerStatusBarCell {
    int32_t category;
    float x, nameY;
    bool columnHead;
    char ammo[32];
    char name[64];
};
// What the last drawn weapon bar showed: its cells in drawing order.
int32_t PlayerStatus_GetBarCellCount();
const PlayerStatusBarCell* PlayerStatus_GetBarCell(int32_t index);

// --- Handlers (the HumanPlayer type's) --------------------------------------------------------
void HumanPlayer_StatusDisplayHandler(QTask* task, void* data);        // StatusDisplay: StatusScreen
void HumanPlayer_DrawComputerObjectHandler(QTask* task, void* data);   // DrawComputerObject: ComputerObjectDrawInfo
void HumanPlayer_DrawActionItemHandler(QTask* task, void* data);       // DrawActionItem: ActionItemDrawRecord
// Binds the three handlers to the HumanPlayer type (at its registration).
void PlayerStatus_InstallHandlers(uint16_t type);

// --- Parts of the display ---------------------------------------------------------------------
// The mode of the current camera: the game's human camera's last placement;
// without one, the mode the player's own human asks for.
int32_t HumanPlayer_GetCurrentCameraMode(const HumanPlayer* player);
// Whether the status block (health, visibility, stance, action menu and
// weapon bar) shows: always in single player; in a network game in the
// local modes play and 4, and in the shop while the player lives.
bool PlayerStatus_ShowsStatusBlock(const HumanPlayer* player);
// The health bar, visibility meter, spotted sign, meter labels and stance icon.
void PlayerStatus_DrawStatusBlock(HumanPlayer* player, StatusScreen* screen);
// The weapon columns along the top left.
void PlayerStatus_DrawWeaponBar(HumanPlayer* player, StatusScreen* screen);
// The progress bar of a timed activity on a width x height screen.
void PlayerStatus_DrawProgressBar(const HumanPlayer* player, float width, float height);
// The health bar's colour for the share h of health left (0..1).
void PlayerStatus_HealthColour(float health, float colour[3]);
// The visibility bar's colour for a visibility factor.
void PlayerStatus_VisibilityColour(float visibility, float colour[3]);
// The column text of an item: "%d/%d" for the two-pool weapon, else "%d".
void PlayerStatus_FormatAmmo(WeaponHandler* handler, WeaponItem* item, bool poolOnly, char* out, int size);
