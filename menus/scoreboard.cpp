// The scoreboard, the radar and the network statistics overlay (see scoreboard.h).
#include "menus/scoreboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/inputport.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "game/computer.h"
#include "game/computerhilight.h"
#include "game/computerobjectives.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/netmission.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "menus/statusscreen.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/network.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/replication.h"
#include "net/spawnarea.h"
#include "net/teammanager.h"
#include "render/draw2d.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "script/textbuffer.h"
#include "weapons/weaponhandler.h"
#include "world/qobj.h"

namespace {

// Colour parts count 128 as full intensity, not 255 or 1: the 51.2 in SCOREBOARD_DEAD is 0.4 of
// full.
constexpr float SCOREBOARD_WHITE = 128.0f;
constexpr float SCOREBOARD_HEADING[3] = {128.0f, 128.0f, 16.0f};
constexpr float SCOREBOARD_GREEN[3] = {16.0f, 96.0f, 16.0f};
constexpr float SCOREBOARD_DEAD[3] = {128.0f, 51.2f, 38.4f};
constexpr uint32_t SCOREBOARD_SCORES_BIT = 0x10000;  // `Scores` in the second action word
constexpr const char* BOMB_WEAPON = "WEAPON_ID_C4BOMB";
// The statistics window and its drawing.
constexpr int32_t NETSTATS_WINDOW_MS = 3000;
// The graph runs from x0 + 10 to x0 + 270, and 260 pixels / 3000 ms gives this factor. Change it
// together with the window length or the graph's width.
constexpr float NETSTATS_PIXELS_PER_MS = 0.08666667f;
constexpr int32_t NETSTATS_BAR_MAX = 50;

// The overlay: flag, texts and ring (globals; the flag survives levels).
int32_t netstats_flag;
TextObj* netstats_texts[NETSTATS_LINES];
// Kept beside the text objects so that StatusScreen_GetNetStatsLine can answer even when there was
// no font to make an object from.
char netstats_lines[NETSTATS_LINES][SCOREBOARD_CELL_BYTES];
// Separate from the send and receive rings that the overlay draws: StatusScreen_RecordNetSample
// fills it and StatusScreen_GetNetSamples hands it out.
NetStatsRecord netstats_ring[NETSTATS_RING];
int32_t netstats_ringIndex;

// Cuts toward zero to a whole pixel: 30.72 becomes 30 and -0.5 becomes 0.
inline float Trunc(float value) { return float(int32_t(value)); }

StatusScreen* CurrentRecord() { return StatusScreen_GetRecord(StatusScreen_GetCurrent()); }

// Null gives an empty string, and longer text is cut to size - 1 characters.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

// Without a font the result is null. ShowText, FreeText and the overlay's line helpers accept
// that, so a screen without fonts still computes its layout and draws no text.
TextObj* MakeText(Sprite* font, const char* text, const float* colour) {
    if (font == nullptr) return nullptr;
    TextObj* object = TextObj_Create(font, 0.0f, 0.0f, text);
    if (colour != nullptr) TextObj_SetRGB(object, colour[0], colour[1], colour[2]);
    return object;
}

// Takes the pointer by reference and clears it, so freeing the same slot twice does nothing the
// second time.
void FreeText(TextObj*& object) {
    if (object != nullptr) TextObj_Free(object);
    object = nullptr;
}

// Sets, places and draws a text object (centred or from its left edge).
void ShowText(TextObj* object, const char* text, float x, float y, bool centred, const float* colour) {
    if (object == nullptr) return;
    // Null text or a null colour keeps what the object had from an earlier call.
    if (text != nullptr) TextObj_SetText(object, text);
    TextObj_SetFlags(object, TEXTBUFFER_CENTRED, centred ? TEXTBUFFER_CENTRED : 0);
    if (colour != nullptr) TextObj_SetRGB(object, colour[0], colour[1], colour[2]);
    TextObj_SetPosition(object, Trunc(x), Trunc(y));
    TextObj_Draw(object);
}

NetworkClient* ClientOf(QTask* task) { return NetworkClient_FromTask(task); }

// Null when there is no client or its reference yields no task. The cast relies on a Human
// starting with its QTask.
Human* HumanOf(const NetworkClient* client) {
    QTask* task = client != nullptr ? QTaskRef_GetTask(client->human) : nullptr;
    return reinterpret_cast<Human*>(task);
}

// The living task's own flag wins; the client's copy serves while there is no human. The client
// itself must not be null, since the fallback reads it.
bool IsDead(const NetworkClient* client) {
    const Human* human = HumanOf(client);
    return human != nullptr ? human->isDead != 0 : client->isDead != 0;
}

// Finding the weapon entry is not enough: its carried count must be non-zero too.
bool CarriesBomb(const Human* human) {
    if (human == nullptr || human->pWeaponHandler == nullptr) return false;
    const WeaponItem* item = WeaponHandler_FindWeapon(human->pWeaponHandler, BOMB_WEAPON);
    return item != nullptr && item->carried != 0;
}

// The heading of an orientation (its turn about the vertical axis).
float HeadingOf(const Matrix33& orientation) {
    float heading = 0.0f;
    Matrix_ToAngles(orientation, nullptr, nullptr, &heading);
    return heading;
}

// The multiplayer mission's time left in network ms (0 without times).
int32_t MissionTimeLeft() {
    // Turns negative once the end time has passed, so callers have to test for more than 0 and not
    // for non-zero.
    int32_t start = 0, end = 0;
    if (!NetMission_GetTimes(&start, &end)) return 0;
    return end - NetManager_GetNetTime();
}

// --- The scoreboard ---------------------------------------------------------------------------

// The rows of one team, in list order, at most 16 (more: a log line once).
void LayOutTeam(StatusScreen& r, int32_t table, float left, float cx, float w, float y, float lineHeight,
                const NetworkClient* local) {
    StatusScoreboard& s = r.scoreboard;
    const int32_t bombTeam = NetworkMission_GetAttackingTeam();
    // Counts the rows laid out, while i walks the list shared by both teams. The two drift apart
    // as entries of the other team are passed over, so rows and text objects are indexed by n.
    int32_t n = 0;
    bool overflow = false;
    for (int32_t i = 0; i < s.count && i < SCOREBOARD_LIST_MAX; i++) {
        const NetworkClient* c = ClientOf(s.clients[i]);
        // Table 0 takes team 0 and table 1 takes every other team number, so no client is left out
        // for an unexpected team.
        if (c == nullptr || (table == 0 ? c->team != 0 : c->team == 0)) continue;
        if (n >= SCOREBOARD_ROWS) {
            overflow = true;
            continue;
        }
        ScoreboardRow& row = s.rows[table][n];
        row.clientId = c->id;
        const Human* human = HumanOf(c);
        const bool dead = IsDead(c);
        const char* mark = "  ";
        // Death outranks the bomb, so a dead carrier shows "S ". The bomb mark appears just to a
        // local player of the attacking team; the other side gets the blank mark and learns
        // nothing about the carrier.
        if (dead) {
            mark = "S ";
        } else if (local != nullptr && local->team == bombTeam && CarriesBomb(human)) {
            mark = "B ";
        }
        // Two characters of mark, two brackets, two digits and the terminator make seven bytes, as
        // in "S [12]". A longer id is cut by snprintf: 123 gives "S [123".
        char label[7];
        std::snprintf(label, sizeof(label), "%s[%d]", mark, c->id);
        const float* colour = nullptr;
        const float white[3] = {SCOREBOARD_WHITE, SCOREBOARD_WHITE, SCOREBOARD_WHITE};
        // Being the local player outranks being dead, so one's own row stays light blue and only
        // the mark tells of the death.
        if (c == local) {
            colour = STATUSSCREEN_LIGHTBLUE;
        } else if (dead) {
            colour = SCOREBOARD_DEAD;
        } else {
            colour = white;
        }
        TextObj** objects = s.cells[table][n];
        CopyText(row.cells[SCORECELL_ID].text, SCOREBOARD_CELL_BYTES, label);
        CopyText(row.cells[SCORECELL_NAME].text, SCOREBOARD_CELL_BYTES, c->name);
        std::snprintf(row.cells[SCORECELL_KILLS].text, SCOREBOARD_CELL_BYTES, "%d/%d", c->stats.frags, c->stats.deaths);
        // With the statistics on, the cell adds the low, middle and high round trips after the
        // latest one, for example "40[30][45][90]/1.5%" instead of "40/1.5%".
        if (netstats_flag) {
            std::snprintf(row.cells[SCORECELL_PING].text, SCOREBOARD_CELL_BYTES, "%d[%d][%d][%d]/%2.1f%s",
                          c->stats.rttLatest, c->stats.rttLow, c->stats.rttMiddle, c->stats.rttHigh,
                          double(c->stats.lossPercent), "%");
        } else {
            std::snprintf(row.cells[SCORECELL_PING].text, SCOREBOARD_CELL_BYTES, "%d/%2.1f%s", c->stats.rttLatest,
                          double(c->stats.lossPercent), "%");
        }
        std::snprintf(row.cells[SCORECELL_OBJECTIVES].text, SCOREBOARD_CELL_BYTES, "%d", c->stats.objectives);
        // The id label first: its width places the name.
        if (objects[SCORECELL_ID] != nullptr) TextObj_SetText(objects[SCORECELL_ID], label);
        const float labelWidth = objects[SCORECELL_ID] != nullptr ? float(TextObj_GetWidth(objects[SCORECELL_ID])) : 0.0f;
        // Indexed by the SCORECELL values in the order name, ping, kills, id, objectives, like
        // cellTexts in Scoreboard_Create; the centred flags below follow the same order. At a
        // width of 1024, cx is 512 and the ping column sits at 512 + 256 = 768.
        const float xs[SCORECELL_COUNT] = {left + labelWidth + 20.0f, cx + 0.25f * w, cx + 0.14f * w, left,
                                           cx + 0.02f * w};
        const bool centred[SCORECELL_COUNT] = {false, true, true, false, true};
        for (int32_t k = 0; k < SCORECELL_COUNT; k++) {
            ScoreboardCellState& cell = row.cells[k];
            cell.x = Trunc(xs[k]);
            cell.y = Trunc(y);
            std::memcpy(cell.rgb, colour, sizeof(cell.rgb));
            // A client without objectives gets an empty space instead of "0"; the text and
            // position are recorded all the same.
            cell.drawn = k != SCORECELL_OBJECTIVES || c->stats.objectives > 0;
            if (cell.drawn) ShowText(objects[k], cell.text, cell.x, cell.y, centred[k], colour);
        }
        y += lineHeight + 8.0f;
        n++;
    }
    // Rows from n on keep what an earlier draw left in them, so readers must stop at this count.
    s.rowCount[table] = n;
    // Logs on the change from fitting to overflowing. The flag falls back to 0 once the team fits
    // again, so a later overflow is logged anew and not on each frame.
    if (overflow && !s.overflowLogged[table]) {
        NetManager_Log("Scoreboard: team %d has more than %d players, the rest are not shown\n", table,
                       SCOREBOARD_ROWS);
    }
    s.overflowLogged[table] = overflow ? 1 : 0;
}

void DrawTeamBlock(StatusScreen& r, int32_t team, float left, float cx, float w, float y, float lineHeight,
                   const NetworkClient* local) {
    StatusScoreboard& s = r.scoreboard;
    ShowText(s.titles[team], nullptr, left, y, false, nullptr);  // the title keeps its text from creation
    std::snprintf(s.scoreText[team], SCOREBOARD_CELL_BYTES, "%s: %d", Language_GetText("mp/Score"),
                  TeamManager_GetScore(team));
    // Replaces the "Score1" or "Score2" the object was created with.
    ShowText(s.scores[team], s.scoreText[team], cx + 0.25f * w, y, true, nullptr);
    const float y1 = y + lineHeight + 8.0f;
    // The same fractions of the width as the row columns in LayOutTeam, in the order of
    // headerKeys; move both together or headings and figures part.
    const float headerX[4] = {left, Trunc(cx + 0.02f * w), Trunc(cx + 0.14f * w), Trunc(cx + 0.25f * w)};
    static const char* const headerKeys[4] = {"mp/Name", "computer/OBJECTIVES", "mp/Kills/Deaths", "mp/Ping/PL"};
    // One set of heading objects serves both teams: it is placed and drawn once per block. The
    // first heading starts at the left edge, the others are centred.
    for (int32_t i = 0; i < 4; i++) ShowText(s.headers[i], Language_GetText(headerKeys[i]), headerX[i], y1, i > 0, nullptr);
    LayOutTeam(r, team, left, cx, w, y1 + 2.0f * lineHeight, lineHeight, local);
}

}  // namespace

// Bubble sort of the stored list itself, by objectives and then by frags, highest first: 2
// objectives with 3 frags go before 1 with 9, which go before 1 with 4. An order that already
// holds costs a single pass.
void StatusScreen_SortScoreboard(QTask* statusScreen) {
    StatusScreen* r = StatusScreen_GetRecord(statusScreen);
    if (r == nullptr) return;
    StatusScoreboard& s = r->scoreboard;
    const int32_t count = s.count < SCOREBOARD_LIST_MAX ? s.count : SCOREBOARD_LIST_MAX;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int32_t i = 0; i + 1 < count; i++) {
            const NetworkClient* a = ClientOf(s.clients[i]);
            const NetworkClient* b = ClientOf(s.clients[i + 1]);
            // An entry that is no client is never exchanged, so it stays put and entries do not
            // move across it.
            if (a == nullptr || b == nullptr) continue;
            // Strictly greater on purpose: equal clients keep their order, and a test that also
            // held for equals would exchange them for ever.
            const bool later = b->stats.objectives > a->stats.objectives ||
                               (b->stats.objectives == a->stats.objectives && b->stats.frags > a->stats.frags);
            if (later) {
                QTask* t = s.clients[i];
                s.clients[i] = s.clients[i + 1];
                s.clients[i + 1] = t;
                exchanged = true;
            }
        }
    }
}

void StatusScreen_DrawScoreboard(QTask* statusScreen) {
    StatusScreen* r = StatusScreen_GetRecord(statusScreen);
    if (r == nullptr) return;
    const NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return;
    // LayOutTeam shows rows in list order and drops those past the limit, so sorting first also
    // makes sure the best players are the ones kept.
    StatusScreen_SortScoreboard(statusScreen);
    const float w = float(r->viewWidth), h = float(r->viewHeight);
    const float cx = 0.5f * w;
    const float left = Trunc(cx - 0.3f * w);
    const TextObj* nameHeader = r->scoreboard.headers[0];
    // Taken from the name heading and used for all rows. Without that object it is 0, and the
    // spacing falls to the fixed 8 pixels between rows.
    const float lineHeight = nameHeader != nullptr ? float(TextObj_GetHeight(nameHeader)) : 0.0f;
    // On a 1024 by 768 view, left is 204 and the two blocks start at y 30 and 394.
    DrawTeamBlock(*r, 0, left, cx, w, Trunc(0.5f * h - 0.46f * h), lineHeight, local);
    DrawTeamBlock(*r, 1, left, cx, w, Trunc(0.5f * h + 0.01f * w), lineHeight, local);
}

// Stores the task pointer in the current status screen's list without owning it. A null client or
// one already listed is ignored. StatusScreen_RemoveClient has to be called before the client goes
// away, because sorting and drawing follow these pointers.
void StatusScreen_AddClient(QTask* client) {
    StatusScreen* r = CurrentRecord();
    if (r == nullptr || client == nullptr) return;
    StatusScoreboard& s = r->scoreboard;
    for (int32_t i = 0; i < s.count; i++) {
        if (s.clients[i] == client) return;
    }
    if (s.count >= SCOREBOARD_LIST_MAX) {
        const NetworkClient* c = ClientOf(client);
        NetManager_Log("Scoreboard: list full (%d), client %d not listed\n", SCOREBOARD_LIST_MAX, c != nullptr ? c->id : -1);
        return;
    }
    s.clients[s.count++] = client;
}

void StatusScreen_RemoveClient(QTask* client) {
    StatusScreen* r = CurrentRecord();
    if (r == nullptr) return;
    StatusScoreboard& s = r->scoreboard;
    for (int32_t i = 0; i < s.count; i++) {
        if (s.clients[i] != client) continue;
        // Later entries move down one place, which keeps the sorted order and leaves no gap: A, B,
        // C without A becomes B, C and a null slot, with count 2.
        for (int32_t j = i; j + 1 < s.count; j++) s.clients[j] = s.clients[j + 1];
        s.clients[s.count - 1] = nullptr;
        s.count--;
        return;
    }
}

// --- The radar -------------------------------------------------------------------------------

namespace {

// What the markers of one radar drawing share, built anew by StatusScreen_DrawRadar. The range is
// the world distance that falls on the rim, and s scales sizes laid out for a height of 768.
struct RadarFrame {
    StatusScreen* r;
    Vec3d centre;
    float heading;
    float range;
    float cx, cy, s, markerW, markerH;
};

void RadarMarkerAt(RadarFrame& f, const Vec3d& at, int32_t kind, float red, float green, float blue) {
    StatusScoreboard& s = f.r->scoreboard;
    // Only x and y count; a difference in height does not move a marker.
    const double ddx = at.x - f.centre.x, ddy = at.y - f.centre.y;
    const float c = std::cos(f.heading), sn = std::sin(f.heading);
    // Turns the offset into the radar's heading and divides by the range, so that length 1 means
    // the rim. With heading 0, range 1000 and a target 500 along y, dy is 0.5, which at scale 1
    // lands 29.5 pixels above the centre.
    float dx = float(c * ddx + sn * ddy) / f.range;
    float dy = float(-sn * ddx + c * ddy) / f.range;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Targets out of range are pulled back to the rim in their true direction instead of being
    // left out.
    if (length > 1.0f) {
        dx /= length;
        dy /= length;
    }
    // dy is subtracted because screen y grows downwards.
    const float x = f.cx + dx * f.s * 59.0f, y = f.cy - dy * f.s * 59.0f;
    Draw2D_RectAlphaDepth(x, y, f.markerW, f.markerH, red, green, blue, 1.0f, 0.0f, 0x40000, kind);
    // Tested after the drawing, so markers past the limit still appear on screen and are just
    // missing from the recorded list.
    if (s.markerCount >= RADAR_MARKERS_MAX) return;
    RadarMarker& m = s.markers[s.markerCount++];
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.dx = dx;
    m.dy = dy;
    m.rgb[0] = red;
    m.rgb[1] = green;
    m.rgb[2] = blue;
}

// A sprite on the quad of (x0, y0)-(x1, y1) about (ox, oy), turned by `angle`.
void DrawTurnedSprite(const Sprite* sprite, float ox, float oy, float x0, float y0, float x1, float y1, float angle,
                      uint32_t flags, int32_t queue) {
    if (sprite == nullptr) return;
    const float c = std::cos(angle), sn = std::sin(angle);
    // Row by row, the order in which the quad's points are passed. Since screen y grows downwards,
    // a positive angle turns the sprite clockwise.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    float points[8];
    for (int32_t i = 0; i < 4; i++) {
        points[2 * i] = ox + c * corners[i][0] - sn * corners[i][1];
        points[2 * i + 1] = oy + sn * corners[i][0] + c * corners[i][1];
    }
    Draw2D_SpriteQuad(sprite, points, SCOREBOARD_WHITE, SCOREBOARD_WHITE, SCOREBOARD_WHITE, 0, flags, queue);
}

}  // namespace

void StatusScreen_DrawRadar(QTask* statusScreen) {
    StatusScreen* r = StatusScreen_GetRecord(statusScreen);
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (r == nullptr || player == nullptr) return;
    StatusScoreboard& s = r->scoreboard;
    // The recorded markers describe the latest drawing alone, so the list starts empty each time.
    s.markerCount = 0;
    const float w = float(r->viewWidth), h = float(r->viewHeight);
    const int32_t mode = NetManager_GetLocalMode();
    Human& me = player->human;
    RadarFrame f{};
    f.r = r;
    f.centre = me.bone.model.base.obj.position;
    const float ownHeading = HeadingOf(me.bone.model.orientation);
    f.heading = ownHeading;
    // While spawning, the markers turn with the spawn area's camera plus the player's look yaw.
    // The centre stays at the player's own position.
    if (mode == NETMANAGER_MODE_SPAWN) {
        if (const SpawnArea* area = SpawnArea_GetCurrent()) {
            float yaw = 0.0f, pitch = 0.0f;
            NetManager_GetSpawnView(&yaw, &pitch);
            f.heading = HeadingOf(area->cameraOrientation) + yaw;
        }
    }
    // An unset range falls back to the smallest step; left at 0 it would make RadarMarkerAt divide
    // by zero.
    f.range = r->radarRange > 0.0f ? r->radarRange : STATUSSCREEN_RADAR_MIN;
    f.cx = 0.91f * w;
    f.cy = 0.115f * h;
    f.s = h / 768.0f;
    // Whole-number division: a view of 1024 by 768 gives markers of 3 by 3 pixels, and 640 by 480
    // gives 2 by 2.
    f.markerW = float(int32_t(w) / 320);
    f.markerH = float(int32_t(h) / 240);
    const NetworkClient* local = NetManager_GetLocalClient();
    const int32_t localTeam = local != nullptr ? local->team : NetManager_GetLocalTeam();
    // The bomb, pulsing once a second.
    QTask* bomb = PlacedBomb_GetPlaced();
    // The type is checked before the cast to QObj below. The marker is kept to the attacking team
    // and to normal play.
    if (bomb != nullptr && TaskType_IsA(bomb->type, QObj_GetTypeID()) && localTeam == NetworkMission_GetAttackingTeam() &&
        mode == NETMANAGER_MODE_PLAY) {
        // 0.20943952 is a thirtieth of a full turn, so the pulse repeats every 30 steps. Red stays
        // at 128 while g falls from 80 at step 0 to 0 at step 15 and rises again.
        const float g = (std::cos(float(Game_GetStepCount() % 30) * 0.20943952f) + 1.0f) * 0.5f * 80.0f;
        RadarMarkerAt(f, reinterpret_cast<QObj*>(bomb)->position, 1, 128.0f, g, g);
    }
    // Team-mates.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c == local || c->team != localTeam) continue;
        Human* human = HumanOf(c);
        // Comparing with the player's own human as well keeps it off the map when there is no
        // local client to compare with.
        if (human == nullptr || human == &me) continue;
        float shade = SCOREBOARD_WHITE;
        if (const HumanRemote* remote = HumanRemote_FromTask(&human->bone.model.base.obj.task)) {
            if (!remote->isInPlay) continue;
            const int32_t n = remote->nRadioTicks, period = remote->nRadioTicksTotal;
            if (n > 0 && period > 0) {
                // 25.132742 is eight times pi and the cosine is squared, so the marker flashes
                // eight times over the period. At n = period the shade is 0, at 15/16 of it 128,
                // and at 14/16 it is 0 again.
                const float k = std::cos(float(n) * 25.132742f / float(period));
                shade = (1.0f - k * k) * 128.0f;
            }
        }
        RadarMarkerAt(f, human->bone.model.base.obj.position, 3, shade, shade, shade);
    }
    // The spawn areas of the objectives.
    const int32_t k = NetMission_GetCurrentObjective();
    if (k > 0) {
        const bool attacking = localTeam == NetworkMission_GetAttackingTeam();
        for (int32_t number = 1; number <= 3; number++) {
            // Attackers see the areas of objectives 1 to 3, the others just those up to the
            // current one: with k = 2 a defender sees 1 and 2.
            if (!attacking && number > k) continue;
            SpawnArea* areas[16];
            const int32_t count = SpawnArea_GetObjectiveAreas(number, localTeam, areas, 16);
            for (int32_t i = 0; i < count; i++) RadarMarkerAt(f, areas[i]->position, 4, 128.0f, 128.0f, 0.0f);
        }
    }
    // The map computer's highlights of the current objective.
    Vec3d first{}, second{};
    // The returned count tells how many of the two positions are filled, so each is drawn only
    // when the count reaches it.
    const int32_t found = ComputerHilight_GetPositionsById(&first, &second, k);
    const float* blue = STATUSSCREEN_LIGHTBLUE;
    if (found >= 1) RadarMarkerAt(f, first, 2, blue[0], blue[1], blue[2]);
    if (found >= 2) RadarMarkerAt(f, second, 2, blue[0], blue[1], blue[2]);
    // The frame and the turning ring.
    if (const ComputerResources* res = ComputerMenu_GetResources()) {
        const float ox = f.cx + 1.0f, oy = f.cy + 1.0f;
        DrawTurnedSprite(res->hud[0], ox, oy, -64.0f * f.s, -64.0f * f.s, 64.0f * f.s, 64.0f * f.s, 0.0f, 0x10c0000, 5);
        // Turned by the player's own heading even while spawning, when the markers use the
        // camera's heading instead.
        DrawTurnedSprite(res->hud[1], ox, oy, -76.0f * f.s, -75.5f * f.s, 77.0f * f.s, 77.5f * f.s, ownHeading, 0x10c0000,
                         0);
    }
    // The range line.
    std::snprintf(s.rangeText, sizeof(s.rangeText), "%s %d/%d: %dm", Language_GetText("mp/Range"),
                  1 + int32_t((f.range - STATUSSCREEN_RADAR_MIN) / STATUSSCREEN_RADAR_STEP), 5, int32_t(f.range / 4096.0f));
    ShowText(r->texts[STATUSTEXT_MP_RANGE], s.rangeText, 0.91f * w, 0.115f * h + 77.0f * f.s + 6.0f, true,
             STATUSSCREEN_LIGHTBLUE);
}

// --- The network statistics ------------------------------------------------------------------

float NetStats_RingRate(const NetworkRingEntry* ring, int32_t size, int32_t writeIndex, uint32_t now) {
    // Gives bytes per second over the last 3000 ms. The walk starts at the write index, the slot
    // to be overwritten next, so entries are met oldest first and the first fresh one marks the
    // start of the span.
    if (ring == nullptr || size <= 0) return 0.0f;
    double sum = 0.0;
    bool complete = true;
    uint32_t oldest = now;
    bool haveOldest = false;
    for (int32_t n = 0; n < size; n++) {
        const NetworkRingEntry& e = ring[(writeIndex + n) % size];
        // Unsigned subtraction read as signed stays right when the millisecond counter wraps. A
        // time stamp later than now comes out negative and is rejected below.
        const int32_t age = int32_t(now - e.time);
        if (age > NETSTATS_WINDOW_MS || age < 0) {
            complete = false;
            continue;
        }
        if (!haveOldest) {
            oldest = e.time;
            haveOldest = true;
        }
        sum += double(e.bytes);
    }
    const int32_t span = int32_t(now - oldest);
    // If all entries are fresh, the ring may not reach back three seconds, so the true span is
    // used: 6000 bytes over 1500 ms give 4000 per second. Otherwise the sum is spread over the
    // whole window, 6000 / 3 = 2000. A span of 0 goes that way too, which avoids a division by
    // zero.
    if (complete && span > 0) return float(sum * 1000.0 / double(span));
    return float(sum / 3.0);
}

namespace {

// The bars of one ring: sent ones age to the right from x0 + 10 below 105,
// received ones to the left from x0 + 270 below 80.
void DrawRingBars(const NetworkRingEntry* ring, int32_t size, int32_t writeIndex, uint32_t now, float x0, bool sent) {
    for (int32_t n = 0; n < size; n++) {
        const NetworkRingEntry& e = ring[(writeIndex + n) % size];
        const int32_t age = int32_t(now - e.time);
        if (age > NETSTATS_WINDOW_MS || age < 0) continue;
        // One pixel for 18 bytes: 360 bytes give a bar of 20, and 918 bytes give 51, which is cut
        // to 50 and drawn blue.
        int32_t height = e.bytes / 18;
        const bool capped = height > NETSTATS_BAR_MAX;
        if (capped) height = NETSTATS_BAR_MAX;
        float colour[3] = {127.0f, 127.0f, 0.0f};
        // A non-zero status turns the bar red and outranks the blue of a capped one; the rest are
        // yellow.
        if (e.status != 0) {
            colour[0] = 127.0f, colour[1] = 0.0f, colour[2] = 0.0f;
        } else if (capped) {
            colour[0] = 0.0f, colour[1] = 0.0f, colour[2] = 127.0f;
        }
        const float offset = float(age) * NETSTATS_PIXELS_PER_MS;
        // The two directions run against each other. At age 0 a sent bar stands at x0 + 10 and a
        // received one at x0 + 270; at 1500 ms the offset is 130 and both stand at x0 + 140.
        const float x = sent ? x0 + 10.0f + offset : x0 + 10.0f + 260.0f - offset;
        const float base = sent ? 105.0f : 80.0f;
        Draw2D_Line(x, base - float(height), 0.0f, x, base, 0.0f, colour, colour, 1.0f, 1.0f, 0, 0);
    }
}

// Keeps the text even when the line has no object. The index is not checked, so pass one of the
// NETSTATS line constants.
void SetLine(int32_t line, const char* text) {
    CopyText(netstats_lines[line], SCOREBOARD_CELL_BYTES, text);
    if (netstats_texts[line] != nullptr) TextObj_SetText(netstats_texts[line], netstats_lines[line]);
}

// Draws whatever text the line was last given, so a line can be placed here without being set in
// the same frame.
void PlaceLine(int32_t line, float x, float y) {
    if (netstats_texts[line] == nullptr) return;
    TextObj_SetPosition(netstats_texts[line], Trunc(x), Trunc(y));
    TextObj_Draw(netstats_texts[line]);
}

}  // namespace

void StatusScreen_DrawNetStats() {
    float w = 640.0f;
    if (const StatusScreen* r = CurrentRecord()) w = float(r->viewWidth);
    const float x0 = w - 303.0f;
    // Read once, so that bars and rates of both rings are measured against the same moment.
    const uint32_t now = Timer_GetTime();
    const float black[3] = {0.0f, 0.0f, 0.0f};
    Draw2D_Line(x0 + 10.0f, 80.0f, 0.0f, x0 + 270.0f, 80.0f, 0.0f, black, black, 1.0f, 1.0f, 0, 0);
    Draw2D_Line(x0 + 10.0f, 105.0f, 0.0f, x0 + 270.0f, 105.0f, 0.0f, black, black, 1.0f, 1.0f, 0, 0);
    int32_t sendIndex = 0, receiveIndex = 0, size = 0;
    const NetworkRingEntry* sent = Network_GetSendRing(&sendIndex, &size);
    DrawRingBars(sent, size, sendIndex, now, x0, true);
    const float sendRate = NetStats_RingRate(sent, size, sendIndex, now);
    // Overwrites size, so the bars and the rate of the send ring have to be finished before this
    // call.
    const NetworkRingEntry* received = Network_GetReceiveRing(&receiveIndex, &size);
    DrawRingBars(received, size, receiveIndex, now, x0, false);
    const float receiveRate = NetStats_RingRate(received, size, receiveIndex, now);
    char text[SCOREBOARD_CELL_BYTES];
    std::snprintf(text, sizeof(text), "%.1f kBps IN", double(receiveRate / 1024.0f));
    SetLine(NETSTATS_RECEIVE, text);
    PlaceLine(NETSTATS_RECEIVE, x0 + 15.0f, 60.0f);
    // When no frame rate text is available the line keeps its previous one and is still drawn.
    if (NetManager_GetFPSText(text, int(sizeof(text)))) SetLine(NETSTATS_FRAMERATE, text);
    PlaceLine(NETSTATS_FRAMERATE, x0 + 210.0f, 60.0f);
    // Only placed here: StatusScreen_SetNetFigures supplies the text whenever the clock observer
    // is called.
    PlaceLine(NETSTATS_FIGURES, x0 + 130.0f, 60.0f);
    const NetworkClient* local = NetManager_GetLocalClient();
    std::snprintf(text, sizeof(text), "%2.1f%s", local != nullptr ? double(local->stats.lossPercent) : 0.0, "%");
    SetLine(NETSTATS_LOSS, text);
    PlaceLine(NETSTATS_LOSS, x0 + 130.0f, 85.0f);
    const NetManager* manager = NetManager_Get();
    // The measured rate is turned from bytes into kilobytes, while the manager's own figure is
    // printed as it stands.
    std::snprintf(text, sizeof(text), "%.1f - %.1f kBps OUT", double(sendRate / 1024.0f),
                  manager != nullptr ? double(manager->sendRate) : 0.0);
    SetLine(NETSTATS_SEND, text);
    PlaceLine(NETSTATS_SEND, x0 + 15.0f, 85.0f);
    // The empty text removes the mark again once choking ends.
    SetLine(NETSTATS_CHOKE, NetManager_IsChoking() ? "C" : "");
    PlaceLine(NETSTATS_CHOKE, x0 + 185.0f, 85.0f);
}

// Called through the clock observer set in Scoreboard_Create. The last argument is printed first:
// 10, 20, 30, 15 gives "15 [10] [20] [30]". Without a text object and a current screen the call is
// ignored.
void StatusScreen_SetNetFigures(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (netstats_texts[NETSTATS_FIGURES] == nullptr && CurrentRecord() == nullptr) return;
    char text[SCOREBOARD_CELL_BYTES];
    std::snprintf(text, sizeof(text), "%d [%d] [%d] [%d]", d, a, b, c);
    SetLine(NETSTATS_FIGURES, text);
}

int32_t StatusScreen_GetNetStats() { return netstats_flag; }
void StatusScreen_SetNetStats(int32_t flag) { netstats_flag = flag; }

// Any non-zero flag counts as on, so a value such as 5 from StatusScreen_SetNetStats toggles to 0
// and then to 1.
int32_t StatusScreen_ToggleNetStats() {
    netstats_flag = netstats_flag == 0 ? 1 : 0;
    return netstats_flag;
}

// An index out of range gives an empty string, not null. The pointer leads into the shared buffer,
// so its text changes with the next update of that line.
const char* StatusScreen_GetNetStatsLine(int32_t line) {
    return line >= 0 && line < NETSTATS_LINES ? netstats_lines[line] : "";
}

// The index names the next slot to write and wraps at NETSTATS_RING, so once the ring is full each
// new sample replaces the oldest.
void StatusScreen_RecordNetSample(int32_t time, int32_t size, int32_t status) {
    netstats_ring[netstats_ringIndex] = NetStatsRecord{time, size, status};
    netstats_ringIndex = (netstats_ringIndex + 1) % NETSTATS_RING;
}

// Hands out the ring itself, not a copy. After it has wrapped, the write index is also the oldest
// sample; before that, slots from there on are still zero.
const NetStatsRecord* StatusScreen_GetNetSamples(int32_t* writeIndex) {
    if (writeIndex != nullptr) *writeIndex = netstats_ringIndex;
    return netstats_ring;
}

// --- The status screen's calls ------------------------------------------------------------------

void Scoreboard_Create(StatusScreen* screen, Sprite* font1) {
    if (screen == nullptr) return;
    // The figures line shows the clock's round trips after each answered ping.
    NetManager_SetClockObserver(StatusScreen_SetNetFigures);
    StatusScoreboard& s = screen->scoreboard;
    // Wipes the text pointers without freeing them, so a screen that already has its texts must go
    // through Scoreboard_Delete first. It also empties the client list.
    std::memset(&s, 0, sizeof(s));
    Sprite* mp = screen->fontmp;
    for (int32_t team = 0; team < 2; team++) {
        char title[SCOREBOARD_CELL_BYTES];
        std::snprintf(title, sizeof(title), "%s: %s", Language_GetText("mp/Team"), NetManager_TeamBaseName(team));
        s.titles[team] = MakeText(mp, title, SCOREBOARD_HEADING);
        s.scores[team] = MakeText(mp, team == 0 ? "Score1" : "Score2", SCOREBOARD_GREEN);
    }
    static const char* const headerKeys[4] = {"mp/Name", "computer/OBJECTIVES", "mp/Kills/Deaths", "mp/Ping/PL"};
    for (int32_t i = 0; i < 4; i++) s.headers[i] = MakeText(mp, Language_GetText(headerKeys[i]), SCOREBOARD_HEADING);
    static const char* const cellTexts[SCORECELL_COUNT] = {"Name", "Ping/PL", "Kills/Deaths", "ID", "Objectives"};
    // All cell objects are made in advance, so drawing a frame changes texts and positions but
    // creates nothing.
    for (auto& table : s.cells) {
        for (auto& row : table) {
            for (int32_t k = 0; k < SCORECELL_COUNT; k++) row[k] = MakeText(mp, cellTexts[k], nullptr);
        }
    }
    const float grey[3] = {127.0f, 127.0f, 127.0f};
    for (int32_t line = 0; line < NETSTATS_LINES; line++) {
        // These objects are global and not part of the screen that was just cleared, so any left
        // from an earlier screen are freed here first.
        FreeText(netstats_texts[line]);
        netstats_lines[line][0] = '\0';
        netstats_texts[line] = MakeText(font1, "", grey);
        // PlaceLine does not touch the flags, so centring is settled once at creation.
        const bool centred = line == NETSTATS_FRAMERATE || line == NETSTATS_FIGURES || line == NETSTATS_LOSS;
        if (netstats_texts[line] != nullptr && centred) TextObj_SetFlags(netstats_texts[line], 0, TEXTBUFFER_CENTRED);
    }
}

void Scoreboard_Delete(StatusScreen* screen) {
    // Removed only while it is still this function, so an observer set by other code is left
    // alone.
    if (NetManager_GetClockObserver() == StatusScreen_SetNetFigures) NetManager_SetClockObserver(nullptr);
    // Comes before the null test because these texts belong to no particular screen and must go in
    // either case.
    for (TextObj*& text : netstats_texts) FreeText(text);
    if (screen == nullptr) return;
    StatusScoreboard& s = screen->scoreboard;
    for (TextObj*& text : s.titles) FreeText(text);
    for (TextObj*& text : s.scores) FreeText(text);
    for (TextObj*& text : s.headers) FreeText(text);
    for (auto& table : s.cells) {
        for (auto& row : table) {
            for (TextObj*& text : row) FreeText(text);
        }
    }
    // The clients are only forgotten, since the list does not own them.
    s.count = 0;
}

// Decides on each call what lies over the view: the scoreboard while `Scores` is held or after the
// map has ended, the objective line under its own conditions, and the statistics whenever their
// flag is set, with or without the scoreboard.
void Scoreboard_DrawEnd(StatusScreen* screen, float w, float h) {
    if (screen == nullptr) return;
    StatusScreen& r = *screen;
    const int32_t mode = NetManager_GetLocalMode();
    const InputPortState* port = InputPort_GetState(0);
    const bool held = port != nullptr && (port->bits & SCOREBOARD_SCORES_BIT) != 0;
    // Cleared first, so it tells whether this very call showed the scoreboard; the objective test
    // below depends on that.
    r.scoreboardShown = 0;
    if (held || (mode == LOCALMODE_MODE_MAPOVER && r.holdOff == 0)) {
        r.scoreboardShown = 1;
        MenuManager* menus = MenuManager_Get();
        // An open menu gives way to the held scoreboard. A menu that is idle or already suspended
        // is left alone, and so is one shown at the end of the map.
        if (menus != nullptr && menus->action != MENUMANAGER_IDLE && menus->action != MENUACTION_SUSPENDED &&
            mode != LOCALMODE_MODE_MAPOVER) {
            MenuManager_Suspend(1);
        }
        char state[STATUSSCREEN_LINE_MAX + 1];
        MapControl_GetStateText(state, int32_t(sizeof(state)));
        ShowText(r.texts[STATUSTEXT_MP_MAPSTATE], state, 0.5f * w, 0.0099999905f * h, true, SCOREBOARD_GREEN);
        StatusScreen_DrawScoreboard(r.self);
        Draw2D_RectAlphaDepth(0.18f * w, 0.006f * h, 0.64f * w, 0.988f * h, 0.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0x10000000, 0);
    }
    // The line goes with the scoreboard except in the start, map over and team selection modes;
    // while spawning it appears without the scoreboard as well.
    const bool allowed = (r.scoreboardShown && mode != LOCALMODE_MODE_START && mode != LOCALMODE_MODE_MAPOVER &&
                          mode != NETMANAGER_MODE_SELECTTEAM) ||
                         mode == NETMANAGER_MODE_SPAWN;
    // Emptied before the test, so no old objective lingers when the line is not shown or the
    // mission time has run out.
    r.scoreboard.objectiveText[0] = '\0';
    if (allowed && MissionTimeLeft() > 0) {
        char tags[128], current[STATUSSCREEN_LINE_MAX + 1];
        ComputerObjectives_GetSummary(tags, sizeof(tags), current, sizeof(current));
        // The precisions bound each part to 64 and 160 characters, so a long translated heading
        // cannot crowd out the objective.
        std::snprintf(r.scoreboard.objectiveText, sizeof(r.scoreboard.objectiveText), "%.64s %d: %.160s",
                      Language_GetText("Objective"), NetMission_GetCurrentObjective(), current);
        ShowText(r.texts[STATUSTEXT_MP_OBJECTIVE], r.scoreboard.objectiveText, 0.5f * w, 0.955f * h, true, nullptr);
    }
    if (netstats_flag) StatusScreen_DrawNetStats();
}

// --- The native ------------------------------------------------------------------------------------

namespace {
// With one argument it sets the flag, otherwise it just reports it. The argument is cut to its low
// byte and read as signed: 255 becomes -1, which is on, and 256 becomes 0, which is off.
ScriptValue* Scoreboard_NativeNetstats(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) == 1) netstats_flag = int32_t(int8_t(uint8_t(Script_GetIntArg(0, ctx) & 0xff)));
    return NetworkCommand_ResultBool(result, netstats_flag != 0);
}
}  // namespace

void StatusScreen_RegisterNetstats() { Script_RegisterFunction("netstats", Scoreboard_NativeNetstats, 1); }
void StatusScreen_RemoveNetstats() { Script_RemoveSymbol("netstats"); }
