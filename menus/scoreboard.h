// The multiplayer displays of the status screen: the two-team scoreboard
// with the map-state and objective lines, the radar in the top right corner
// with its markers and range line, and the network statistics overlay with
// the script native "netstats". The status screen owns the text objects and
// the scoreboard list (they live in its record); drawing writes into them and
// allocates nothing.
#pragma once

#include <cstdint>

struct QTask;
struct Sprite;
struct StatusScreen;
struct TextObj;

// Bounds: the list holds 32 clients, each team's table 16 rows. The server
// gives out network ids 1 to 34, so more clients than that can exist; they
// are left out with a log line and nothing is written past either bound.
constexpr int32_t SCOREBOARD_LIST_MAX = 32;
constexpr int32_t SCOREBOARD_ROWS = 16;
constexpr int32_t SCOREBOARD_CELL_BYTES = 64;

// The five cells of a row, in the order they are created.
enum ScoreboardCell : int32_t {
    SCORECELL_NAME = 0,
    SCORECELL_PING = 1,
    SCORECELL_KILLS = 2,
    SCORECELL_ID = 3,
    SCORECELL_OBJECTIVES = 4,
    SCORECELL_COUNT = 5,
};

// One cell as last drawn: its text, where, in what colour, and whether it was drawn.
struct ScoreboardCellState {
    char text[SCOREBOARD_CELL_BYTES];
    float x, y;
    float rgb[3];
    uint8_t drawn;
};

struct ScoreboardRow {
    int32_t clientId;
    ScoreboardCellState cells[SCORECELL_COUNT];
};

// A radar marker as last drawn: kind 1 bomb, 2 highlight, 3 team-mate, 4 spawn area.
constexpr int32_t RADAR_MARKERS_MAX = 64;
struct RadarMarker {
    int32_t kind;
    float x, y;          // screen pixels (top left of the marker)
    float dx, dy;        // the turned offset in radar ranges (length at most 1)
    float rgb[3];
};

// The scoreboard's part of the status screen record.
struct StatusScoreboard {
    TextObj* titles[2];
    TextObj* scores[2];
    TextObj* headers[4];   // name, objectives, kills/deaths, ping/loss
    TextObj* cells[2][SCOREBOARD_ROWS][SCORECELL_COUNT];
    // The list: `count` clients (NetworkClient tasks) in display order.
    int32_t count;
    QTask* clients[SCOREBOARD_LIST_MAX];
    // The last drawing, per team table.
    ScoreboardRow rows[2][SCOREBOARD_ROWS];
    int32_t rowCount[2];
    char scoreText[2][SCOREBOARD_CELL_BYTES];
    uint8_t overflowLogged[2];
    // The last radar drawing.
    RadarMarker markers[RADAR_MARKERS_MAX];
    int32_t markerCount;
    char rangeText[SCOREBOARD_CELL_BYTES];
    char objectiveText[256];
};

// --- The status screen's calls ---------------------------------------------------------------
// Multiplayer creation: the statistics callback, the scoreboard texts (fontmp),
// an empty list, the statistics texts (font 1).
void Scoreboard_Create(StatusScreen* screen, Sprite* font1);
// Deletion: the callback goes, every text object is freed.
void Scoreboard_Delete(StatusScreen* screen);
// The end of a multiplayer draw: the scoreboard when shown, the objective
// line, the statistics overlay when on.
void Scoreboard_DrawEnd(StatusScreen* screen, float w, float h);

// --- The scoreboard list ----------------------------------------------------------------------
// Appends a client to the current status screen's list (each client once).
void StatusScreen_AddClient(QTask* client);
// Removes a client, closing the gap (no status screen: nothing).
void StatusScreen_RemoveClient(QTask* client);
void StatusScreen_SortScoreboard(QTask* statusScreen);
void StatusScreen_DrawScoreboard(QTask* statusScreen);
void StatusScreen_DrawRadar(QTask* statusScreen);
void StatusScreen_DrawNetStats();

// --- Network statistics -------------------------------------------------------------------------
// The network clock's observer while the HUD exists (low, middle and high
// round trip, latest round trip): "%d [%d] [%d] [%d]" with d, a, b, c.
void StatusScreen_SetNetFigures(int32_t a, int32_t b, int32_t c, int32_t d);
// The overlay flag (0 off).
int32_t StatusScreen_GetNetStats();
void StatusScreen_SetNetStats(int32_t flag);
// Inverts the flag (0 becomes 1, anything else 0); the new value.
int32_t StatusScreen_ToggleNetStats();
// The overlay's lines as last set (receive, frame rate, figures, loss, send, choke).
enum NetStatsLine : int32_t {
    NETSTATS_RECEIVE = 0,
    NETSTATS_FRAMERATE = 1,
    NETSTATS_FIGURES = 2,
    NETSTATS_LOSS = 3,
    NETSTATS_SEND = 4,
    NETSTATS_CHOKE = 5,
    NETSTATS_LINES = 6,
};
const char* StatusScreen_GetNetStatsLine(int32_t line);
// The statistics ring: 256 records of (time ms, size bytes, status code).
constexpr int32_t NETSTATS_RING = 256;
struct NetStatsRecord {
    int32_t time;
    int32_t size;
    int32_t status;
};
void StatusScreen_RecordNetSample(int32_t time, int32_t size, int32_t status);
const NetStatsRecord* StatusScreen_GetNetSamples(int32_t* writeIndex);
// The rate of a datagram ring in bytes per second over the last 3000 ms.
struct NetworkRingEntry;
float NetStats_RingRate(const NetworkRingEntry* ring, int32_t size, int32_t writeIndex, uint32_t now);

// --- The native ----------------------------------------------------------------------------------
void StatusScreen_RegisterNetstats();
void StatusScreen_RemoveNetstats();
