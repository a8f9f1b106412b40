// The status screen (see statusscreen.h).
#include "menus/statusscreen.h"

#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/inputport.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/computer.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/levelflow.h"
#include "game/statusmessage.h"
#include "humans/humancamera.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerstates.h"
#include "menus/actionmenu.h"
#include "menus/language.h"
#include "menus/textscroller.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/netlog.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/viewport.h"
#include "script/textbuffer.h"
#include "sound/soundinst.h"
#include "weapons/weapontype.h"
#include "game/netmission.h"

// Runs the in-game status display as one task that owns its sprites, fonts and text objects.
// Creation loads them and makes the children; each run steps the blink and the radar range; each
// draw submits the viewport, draws the children, sends the record to the viewed human through
// StatusDisplay and adds the multiplayer texts. Other code reaches the current screen through
// statusscreen_current, and the access functions answer NULL or skip the screen when there is
// none. StatusScreen_Register must run first: it creates the type and event and sets the path
// alias that loading needs.
uint16_t StatusDisplay_Event = QTASK_EVENT_UNDEFINED;
// Stays undefined until registration; StatusScreen_New and StatusScreen_Task test for that before
// they use it.
uint16_t StatusScreen_Type = QTASK_TYPE_UNDEFINED;

// The prefix is the alias set in StatusScreen_Register, so this name resolves only after
// registration.
static constexpr const char* STATUSSCREEN_ARCHIVE = "STATUSSCREEN:status.res";
static constexpr const char* STATUSSCREEN_FONT1 = "LOCAL:common/fonts/font1.fnt";
static constexpr const char* STATUSSCREEN_FONT3 = "LOCAL:common/fonts/font3.fnt";
static constexpr const char* STATUSSCREEN_FONTMP = "LOCAL:common/fonts/fontmp.fnt";
static constexpr int32_t STATUSSCREEN_QUEUES = 6;
// Colours here run to 128, not 255: StatusScreen_SetChatInputColour scales a range of 0 to 1 by
// 128.
static constexpr float STATUSSCREEN_WHITE = 128.0f;
static constexpr float STATUSSCREEN_GREY127 = 127.0f;
// The local multiplayer modes the HUD tells apart.
static constexpr int32_t STATUSSCREEN_MODE_SPECTATE = 2;
// These numbers are compared with the result of NetManager_GetLocalMode and must stay equal to its
// modes.
static constexpr int32_t STATUSSCREEN_MODE_SHOP = 3;
static constexpr int32_t STATUSSCREEN_MODE_RADIO = 4;
static constexpr int32_t STATUSSCREEN_MODE_PLAY = 7;
static constexpr int32_t STATUSSCREEN_MODE_SPAWN = 5;
static constexpr int32_t STATUSSCREEN_MODE_DEAD = 8;
static constexpr int32_t STATUSSCREEN_MODE_ROUNDOVER = 9;
static constexpr int32_t STATUSSCREEN_MODE_BRIEFING = 10;
// The scrollers: a line stays 410 steps, five show.
static constexpr int32_t STATUSSCREEN_SCROLLER_LIFETIME = 410;
static constexpr int32_t STATUSSCREEN_SCROLLER_LINES = 5;

// The task: its header, the record StatusDisplay carries and what only the task keeps.
struct StatusScreenTask {
    // Has to stay the first member, because the handlers cast the QTask pointer straight to this
    // struct.
    QTask header;
    StatusScreen record;
    Viewport viewport;
    // Storage for the sprites. The record's pointers lead in here, and only for those that loaded;
    // a NULL pointer there means the sprite was not found.
    Sprite spriteRecords[STATUSSPRITE_COUNT];
    Sprite* font1;
    Sprite* font3;
    int32_t ownArchive;   // this screen loaded the archive and gives it back
    uint8_t fontTaken[3]; // the references this screen holds: fontmp, font 1, font 3
};

// Set early in creation, and cleared in deletion if it still names the task being deleted.
static QTask* statusscreen_current;
// Counts the StatusDisplay events sent. It is not reset when a new screen is made.
static int32_t statusscreen_displays;

// The sprites in the order they load, with the record index each goes to.
struct StatusSpriteName {
    const char* name;
    int32_t index;
};
static const StatusSpriteName statusscreen_named[] = {
    {"STATUSSCREEN:stance_crouching.spr", STATUSSPRITE_STANCE_CROUCHING},
    {"STATUSSCREEN:stance_flying.spr", STATUSSPRITE_STANCE_FLYING},
    {"STATUSSCREEN:stance_lying.spr", STATUSSPRITE_STANCE_LYING},
    {"STATUSSCREEN:stance_running.spr", STATUSSPRITE_STANCE_RUNNING},
    {"STATUSSCREEN:stance_standing.spr", STATUSSPRITE_STANCE_STANDING},
    {"STATUSSCREEN:cross.spr", STATUSSPRITE_CROSS},
    {"STATUSSCREEN:powerbarbackground.spr", STATUSSPRITE_POWERBAR_BACKGROUND},
    {"STATUSSCREEN:powerbar.spr", STATUSSPRITE_POWERBAR},
    {"STATUSSCREEN:visibilitymeter.spr", STATUSSPRITE_VISIBILITY_METER},
    {"STATUSSCREEN:visibilitybar.spr", STATUSSPRITE_VISIBILITY_BAR},
    {"STATUSSCREEN:visibilityalert.spr", STATUSSPRITE_VISIBILITY_ALERT},
};
// The position in this list is added to STATUSSPRITE_INFO_FIRST, so the order decides which record
// entry a sprite gets.
static const char* const statusscreen_infoNames[STATUSSCREEN_INFO_SPRITES] = {
    "STATUSSCREEN:iska.spr", "STATUSSCREEN:note.spr", "STATUSSCREEN:ammo.spr", "STATUSSCREEN:weapon.spr"};
// The position is the action number given to StatusScreen_GetActionSprite; moving an entry changes
// the picture of an action.
static const char* const statusscreen_actionConstants[STATUSSCREEN_ACTION_SPRITES] = {
    "STATUSSCREEN:action_searchcab.spr", "STATUSSCREEN:action_comput.spr", "STATUSSCREEN:action_picklock.spr",
    "STATUSSCREEN:a_gun.spr",            "STATUSSCREEN:action_pressbutton.spr", "STATUSSCREEN:a_door.spr",
    "STATUSSCREEN:a_fence.spr",          "STATUSSCREEN:a_ladder.spr",      "STATUSSCREEN:a_wire.spr",
    "STATUSSCREEN:a_c4.spr",             "STATUSSCREEN:action_throwaway.spr", "STATUSSCREEN:a_sabotage.spr",
    "STATUSSCREEN:a_senddata.spr",       "STATUSSCREEN:a_turnwheel.spr",   "STATUSSCREEN:a_reload.spr",
    "STATUSSCREEN:a_codepad.spr",        "STATUSSCREEN:a_gps.spr",         "STATUSSCREEN:a_lasercutter.spr",
    "STATUSSCREEN:a_audioplayback.spr",  "STATUSSCREEN:a_silent.spr",      "STATUSSCREEN:a_drag.spr",
};
// The table as registered (copied from the constants at registration).
static const char* statusscreen_actionNames[STATUSSCREEN_ACTION_SPRITES];

// --- Helpers -------------------------------------------------------------------------------------
static StatusScreenTask* StatusScreen_Task(QTask* task) {
    // Gives NULL for no task, for a task of another type and before registration, so callers can
    // pass whatever they hold.
    if (task == nullptr || StatusScreen_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, StatusScreen_Type)) {
        return nullptr;
    }
    return reinterpret_cast<StatusScreenTask*>(task);
}

// Each side falls back by itself, to 640 or 480, when there is no display mode or its size is not
// positive.
static void StatusScreen_DisplaySize(float* w, float* h) {
    DisplayMode* mode = Display_GetMode();
    *w = float(mode != nullptr && mode->width > 0 ? mode->width : 640);
    *h = float(mode != nullptr && mode->height > 0 ? mode->height : 480);
}

// Cuts toward zero so that texts sit on whole pixels: 0.01 of a width of 1024 is 10.24 and becomes
// 10.
static inline float Trunc(float value) { return float(int32_t(value)); }

// A text object in a font (NULL when the font is missing), light blue unless told.
static TextObj* StatusScreen_MakeText(Sprite* font, float x, float y, const char* text, const float* colour) {
    // A NULL result is normal when a font is absent, so users of r.texts have to allow for it.
    // Without a colour the object keeps the one TextObj_Create gave it.
    if (font == nullptr) return nullptr;
    TextObj* object = TextObj_Create(font, Trunc(x), Trunc(y), text);
    if (colour != nullptr) TextObj_SetRGB(object, colour[0], colour[1], colour[2]);
    return object;
}

// Sets a HUD text, cut to the longest HUD line.
static void StatusScreen_SetText(TextObj* object, const char* text) {
    if (object == nullptr) return;
    // NULL text is shown as an empty line, and longer text is cut to fit the buffer.
    char line[STATUSSCREEN_LINE_MAX + 1];
    std::snprintf(line, sizeof(line), "%s", text != nullptr ? text : "");
    TextObj_SetText(object, line);
}

static void StatusScreen_ShowText(TextObj* object, float x, float y) {
    if (object == nullptr) return;
    TextObj_SetPosition(object, Trunc(x), Trunc(y));
    TextObj_Draw(object);
}

// Loads the archive only when it is not there yet. ownArchive records which case it was, so that
// deletion frees just what this screen loaded and leaves an archive that was already loaded in
// place.
static void StatusScreen_FindOrLoadArchive(StatusScreenTask* screen) {
    screen->ownArchive = 0;
    if (Resource_Find(STATUSSCREEN_ARCHIVE, nullptr)) return;
    // The network is polled before the load, which may hold up the game for a while.
    Game_PollNetworkWhileLoading("Resource_Load...");
    size_t size = 0;
    void* data = File_Load(STATUSSCREEN_ARCHIVE, &size);
    // Three things must succeed in turn: reading the file, parsing it, and finding it afterwards
    // under its name. The sprites below depend on it, hence the fatal error.
    if (data == nullptr || Resource_ParseFile(data, size, STATUSSCREEN_ARCHIVE) == nullptr ||
        !Resource_Find(STATUSSCREEN_ARCHIVE, nullptr)) {
        PC_Fatal("Failed to load resource: '%s'", STATUSSCREEN_ARCHIVE);
    }
    screen->ownArchive = 1;
}

// A font from the cache when its file or archive member is there (a missing one draws nothing).
static Sprite* StatusScreen_TakeFont(const char* name, uint8_t* taken) {
    *taken = Resource_Exists(name) ? 1 : 0;
    // The flag follows the existence test, and the delete handler releases just the fonts whose
    // flag is set.
    return *taken ? Font_Get(name) : nullptr;
}

// A file that is absent or does not load leaves the record's pointer at NULL, without an error.
static void StatusScreen_LoadSprite(StatusScreenTask* screen, const char* name, int32_t index) {
    if (!Resource_Exists(name)) return;
    if (Sprite_Load(&screen->spriteRecords[index], name) != nullptr) {
        screen->record.sprites[index] = &screen->spriteRecords[index];
    }
}

// Gives the chat's top edge as a share of the screen height. Listed heights must match exactly;
// others get 0.4 below 480, 0.74 above 1200 and 0.55 in between. A height of 1080 is not listed
// and gives 0.55, so the chat starts at 594.
float StatusScreen_GetChatFactor(int32_t height) {
    static const struct {
        int32_t height;
        float factor;
    } known[] = {{480, 0.51f}, {600, 0.6f}, {768, 0.6f}, {864, 0.66f}, {900, 0.56f}, {960, 0.68f}, {1024, 0.7f},
                 {1200, 0.74f}};
    for (const auto& entry : known) {
        if (entry.height == height) return entry.factor;
    }
    if (height < 480) return 0.4f;
    if (height > 1200) return 0.74f;
    return 0.55f;
}

// --- The multiplayer parts ---------------------------------------------------------------------
static void StatusScreen_CreateMultiplayer(StatusScreenTask* screen, float w, float h) {
    StatusScreen& r = screen->record;
    Sprite* mp = r.fontmp;
    // Screens lower than 768 use the other font for the input line. CreateScrollers applies the
    // same limit, so typed and received chat look alike; change both together.
    Sprite* chatFont = h < 768.0f ? screen->font1 : mp;
    const float* blue = STATUSSCREEN_LIGHTBLUE;
    const float L = r.lineHeight;
    r.texts[STATUSTEXT_MP_MAPSTATE] = StatusScreen_MakeText(mp, 0.0f, 0.0f, "", nullptr);
    r.texts[STATUSTEXT_MP_CHATINPUT] = StatusScreen_MakeText(chatFont, 0.01f * w, h - 115.0f, "", nullptr);
    // The NULL tests in this function are needed because each text is absent when its font is.
    if (r.texts[STATUSTEXT_MP_CHATINPUT] != nullptr) TextObj_SetQueue(r.texts[STATUSTEXT_MP_CHATINPUT], 0);
    r.texts[STATUSTEXT_MP_MONEY] = StatusScreen_MakeText(mp, 0.8f * w, h - 35.0f, "", blue);
    if (r.texts[STATUSTEXT_MP_MONEY] != nullptr) TextObj_SetQueue(r.texts[STATUSTEXT_MP_MONEY], 3);
    r.texts[STATUSTEXT_MP_SPAWN] = StatusScreen_MakeText(mp, 0.5f * w, 0.85f * h - 20.0f, "", blue);
    if (TextObj* spawn = r.texts[STATUSTEXT_MP_SPAWN]) {
        TextObj_SetFlags(spawn, 0, TEXTBUFFER_CENTRED);
        TextObj_SetQueue(spawn, 3);
    }
    r.texts[STATUSTEXT_MP_SHOP] = StatusScreen_MakeText(mp, 0.0234375f * w, 0.375f * h, "", blue);
    // Starting heights only: StatusScreen_Message places the three texts anew whenever it shows
    // them.
    const float messageY[3] = {0.3f * h, 0.4f * h, 0.4f * h};
    for (int32_t i = 0; i < 3; i++) {
        TextObj* message = StatusScreen_MakeText(mp, 0.5f * w, messageY[i], "Multiplayer Mode", nullptr);
        if (message != nullptr) TextObj_SetFlags(message, 0, TEXTBUFFER_CENTRED);
        r.texts[STATUSTEXT_MP_MESSAGE1 + i] = message;
    }
    r.texts[STATUSTEXT_MP_NAMELABEL] = StatusScreen_MakeText(screen->font1, 0.5f * w, 0.4f * h, "Player name", nullptr);
    if (r.texts[STATUSTEXT_MP_NAMELABEL] != nullptr) {
        TextObj_SetFlags(r.texts[STATUSTEXT_MP_NAMELABEL], 0, TEXTBUFFER_CENTRED);
    }
    // Nine rows: one heading and eight lines for the wrapped description. Rows are one line height
    // plus 3 apart, and the first lies two rows below a tenth of the screen height, inside the
    // panel DrawBriefing draws.
    for (int32_t i = 0; i < 9; i++) {
        r.texts[STATUSTEXT_MP_BRIEFING + i] =
            StatusScreen_MakeText(mp, 0.5f * w - 280.0f, float(i + 2) * (L + 3.0f) + 0.1f * h, "", blue);
    }
    // Two columns of seven rows, lined up with the two lower panels that DrawBriefing draws from
    // 0.57 of the height less 15.
    for (int32_t i = 0; i < 7; i++) {
        const float y = float(i) * (L + 3.0f) + 0.57f * h;
        r.texts[STATUSTEXT_MP_OBJECTIVE_LEFT + i] = StatusScreen_MakeText(mp, 0.5f * w - 295.0f, y, "", blue);
        r.texts[STATUSTEXT_MP_OBJECTIVE_RIGHT + i] = StatusScreen_MakeText(mp, 0.5f * w + 20.0f, y, "", blue);
    }
    r.texts[STATUSTEXT_MP_OBJECTIVE] = StatusScreen_MakeText(mp, 0.5f * w, 0.45f * h, "Current complete", blue);
    if (r.texts[STATUSTEXT_MP_OBJECTIVE] != nullptr) TextObj_SetQueue(r.texts[STATUSTEXT_MP_OBJECTIVE], 0);
    r.texts[STATUSTEXT_MP_RANGE] = StatusScreen_MakeText(screen->font1, 0.91f * w, 0.115f * h, "1 x Zoom", blue);
}

// Makes both scrollers children of the screen. It needs the fonts, so it has to run after they
// have been taken.
static void StatusScreen_CreateScrollers(StatusScreenTask* screen, float w, float h) {
    StatusScreen& r = screen->record;
    TextScrollerCreateData status{0.03f * w, 0.07f * h, STATUSSCREEN_SCROLLER_LIFETIME, STATUSSCREEN_SCROLLER_LINES,
                                  r.fontmp};
    r.statusScroller = TextScroller_New(&screen->header, &status);
    TextScrollerCreateData chat{0.01f * w, h * StatusScreen_GetChatFactor(int32_t(h)), STATUSSCREEN_SCROLLER_LIFETIME,
                                STATUSSCREEN_SCROLLER_LINES, h < 768.0f ? screen->font1 : r.fontmp};
    r.chatScroller = TextScroller_New(&screen->header, &chat);
}

// --- Handlers ----------------------------------------------------------------------------------
/*
StatusScreen_DrawClientLines: the local player's account ("$N"), the spawn
line while the human is dead (its cost, or free; dark red when the account
cannot pay it; "?NO PLAYER" without a human) and the shop line while the
shop may be opened in play.
*/
static void StatusScreen_DrawClientLines(StatusScreen& r, NetworkClient* client, int32_t mode) {
    // The client must not be NULL; StatusScreen_DrawMultiplayer tests it before the call.
    char line[STATUSSCREEN_LINE_MAX + 1];
    if (TextObj* money = r.texts[STATUSTEXT_MP_MONEY]) {
        std::snprintf(line, sizeof(line), "$%d", int(client->account));
        StatusScreen_SetText(money, line);
        TextObj_Draw(money);
    }
    if (TextObj* spawn = r.texts[STATUSTEXT_MP_SPAWN]) {
        // The task is NULL both when the client has no human reference and when the reference
        // leads to no task.
        const QTask* task = client->human != nullptr ? QTaskRef_GetTask(client->human) : nullptr;
        const float red[3] = {96.0f, 16.0f, 16.0f};
        const float* colour = STATUSSCREEN_LIGHTBLUE;
        if (task == nullptr) {
            std::snprintf(line, sizeof(line), "?NO PLAYER");
        } else if (Human_IsDead(reinterpret_cast<const Human*>(task))) {
            const int32_t cost = NetworkClient_GetSpawnCost(client);
            // A cost of 0 or less shows the free text without a number.
            if (cost > 0) {
                std::snprintf(line, sizeof(line), "%s: %d", Language_GetText("mp/SPAWNCOST"), int(cost));
            } else {
                std::snprintf(line, sizeof(line), "%s", Language_GetText("mp/SPAWNFREE"));
            }
            if (!NetworkClient_CanAffordSpawn(client)) colour = red;
        } else {
            // A living human needs no spawn line; the empty text replaces what was shown while he
            // was dead.
            line[0] = '\0';
        }
        StatusScreen_SetText(spawn, line);
        // The colour is set at each draw, otherwise the dark red would remain once the account can
        // pay again.
        TextObj_SetRGB(spawn, colour[0], colour[1], colour[2]);
        TextObj_Draw(spawn);
    }
    if (TextObj* shop = r.texts[STATUSTEXT_MP_SHOP]) {
        // Both conditions are needed: the shop is allowed at this moment and the local mode is
        // play. Otherwise the line is emptied.
        const bool open = Netshop_IsShopAllowed() && mode == STATUSSCREEN_MODE_PLAY;
        StatusScreen_SetText(shop, open ? Language_GetText("mp/SHOPOPEN") : "");
        TextObj_Draw(shop);
    }
}

/*
StatusScreen_CreateHandler: current first; the action menu child; the HUD
viewport; the archive (fatal when missing); the sprites; the fonts and the
text objects; in multiplayer the multiplayer texts; the message child; the
weapons' HUD sprites; in multiplayer the two scrollers.
*/
static void StatusScreen_CreateHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    // Zeroing comes before anything is loaded: the draw and delete code takes a NULL pointer to
    // mean that a text or sprite does not exist.
    std::memset(&screen->record, 0, sizeof(screen->record));
    std::memset(&screen->viewport, 0, sizeof(screen->viewport));
    std::memset(screen->spriteRecords, 0, sizeof(screen->spriteRecords));
    screen->font1 = screen->font3 = nullptr;
    std::memset(screen->fontTaken, 0, sizeof(screen->fontTaken));
    StatusScreen& r = screen->record;
    r.self = task;
    // From here on StatusScreen_Get answers this task, even while the children below are being
    // created.
    statusscreen_current = task;
    // The action menu is left out when its type has not been registered.
    if (ActionMenuScreen_Type != QTASK_TYPE_UNDEFINED) Task_Create(ActionMenuScreen_Type, task, nullptr);
    float w = 0.0f, h = 0.0f;
    StatusScreen_DisplaySize(&w, &h);
    r.viewWidth = int32_t(w);
    r.viewHeight = int32_t(h);
    // The viewport is set up for the display size read just above and covers the whole of it; its
    // size is not renewed at later draws.
    Viewport_Setup(&screen->viewport, STATUSSCREEN_QUEUES);
    ViewportRect rect{0.0f, 0.0f, w, h};
    Viewport_SetRect(&screen->viewport, &rect);
    // Must precede the sprite loads, whose names lie under the same prefix.
    StatusScreen_FindOrLoadArchive(screen);
    for (const StatusSpriteName& named : statusscreen_named) StatusScreen_LoadSprite(screen, named.name, named.index);
    for (int32_t i = 0; i < STATUSSCREEN_INFO_SPRITES; i++) {
        StatusScreen_LoadSprite(screen, statusscreen_infoNames[i], STATUSSPRITE_INFO_FIRST + i);
    }
    for (int32_t i = 0; i < STATUSSCREEN_ACTION_SPRITES; i++) {
        // Falls back to the constant name when the registered table has no entry.
        const char* name = statusscreen_actionNames[i] != nullptr ? statusscreen_actionNames[i] : statusscreen_actionConstants[i];
        StatusScreen_LoadSprite(screen, name, STATUSSPRITE_ACTION_FIRST + i);
    }
    r.fontmp = StatusScreen_TakeFont(STATUSSCREEN_FONTMP, &screen->fontTaken[0]);
    // Read before the multiplayer texts are made, as their rows are spaced by it. Without the font
    // it is 0 and rows lie 3 apart.
    r.lineHeight = r.fontmp != nullptr ? float(Font_GetHeight(r.fontmp)) : 0.0f;
    screen->font1 = StatusScreen_TakeFont(STATUSSCREEN_FONT1, &screen->fontTaken[1]);
    screen->font3 = StatusScreen_TakeFont(STATUSSCREEN_FONT3, &screen->fontTaken[2]);
    const float* blue = STATUSSCREEN_LIGHTBLUE;
    r.texts[STATUSTEXT_NAME] = StatusScreen_MakeText(screen->font1, 320.0f, 240.0f, "Test", blue);
    r.texts[STATUSTEXT_SMALL] = StatusScreen_MakeText(screen->font1, 320.0f, 240.0f, "Test", blue);
    r.texts[STATUSTEXT_METER_LABEL_1] = StatusScreen_MakeText(screen->font1, 0.0f, 0.0f, "50m", blue);
    r.texts[STATUSTEXT_METER_LABEL_2] = StatusScreen_MakeText(screen->font1, 0.0f, 0.0f, "0m", blue);
    const float white[3] = {STATUSSCREEN_WHITE, STATUSSCREEN_WHITE, STATUSSCREEN_WHITE};
    r.texts[STATUSTEXT_CENTRE] = StatusScreen_MakeText(screen->font3, 0.0f, 0.0f, "", white);
    if (r.texts[STATUSTEXT_CENTRE] != nullptr) TextObj_SetQueue(r.texts[STATUSTEXT_CENTRE], 3);
    r.texts[STATUSTEXT_COUNTER] = StatusScreen_MakeText(screen->font1, 320.0f, 240.0f, "Test", blue);
    // Fixed at creation. Drawing and deletion test this field and not the game mode, so they match
    // what was created here.
    r.multiplayer = Game_GetMode() == 1 ? 1 : 0;
    if (r.multiplayer) {
        StatusScreen_CreateMultiplayer(screen, w, h);
        // Scoreboard_Delete in the delete handler is the counterpart, under the same multiplayer
        // test.
        Scoreboard_Create(&r, screen->font1);
    }
    r.messageScreen = StatusMessageScreen_New(task);
    r.blink = 0.0f;
    r.scoreboardShown = 0;
    r.holdOff = 0;
    r.radarRange = STATUSSCREEN_RADAR_MIN;
    WeaponType_LoadAllSprites();
    // In single player the scrollers stay NULL, and the functions that add lines allow for that.
    if (r.multiplayer) StatusScreen_CreateScrollers(screen, w, h);
}

// Steps the screen's counters and the radar range, then runs the children, which get no run event
// from here before that.
static void StatusScreen_RunHandler(QTask* task, void*) {
    StatusScreen& r = reinterpret_cast<StatusScreenTask*>(task)->record;
    // The phase rises by 1/15 per run and restarts once it passes 2, which makes a cycle of about
    // 30 runs.
    r.blink += 1.0f / 15.0f;
    if (r.blink > 2.0f) r.blink = 0.0f;
    // Counts down to 0 and stays there.
    if (r.holdOff > 0) r.holdOff--;
    if (HumanPlayer* player = HumanPlayer_GetLocal()) {
        // Zooming in makes the range smaller and zooming out makes it larger, one step per press,
        // held between the minimum and the maximum.
        if (HPState_Pressed(&player->human, HPCHANNEL_ZOOM_IN)) {
            r.radarRange -= STATUSSCREEN_RADAR_STEP;
            if (r.radarRange < STATUSSCREEN_RADAR_MIN) r.radarRange = STATUSSCREEN_RADAR_MIN;
        }
        if (HPState_Pressed(&player->human, HPCHANNEL_ZOOM_OUT)) {
            r.radarRange += STATUSSCREEN_RADAR_STEP;
            if (r.radarRange > STATUSSCREEN_RADAR_MAX) r.radarRange = STATUSSCREEN_RADAR_MAX;
        }
    }
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
}

// Counts 30 ticks as a second and drops the rest: 3750 ticks are 125 seconds and give "2 minutes,
// 5 seconds". The s is left off for exactly 1.
void StatusScreen_FormatTimeLimit(int32_t ticksLeft, char* line, size_t size) {
    const int32_t t = ticksLeft / 30;
    const int32_t minutes = t / 60;
    const int32_t seconds = t % 60;
    std::snprintf(line, size, "Until map change: %d minute%s, %d second%s", int(minutes), minutes == 1 ? "" : "s",
                  int(seconds), seconds == 1 ? "" : "s");
}

static void StatusScreen_DrawTimeLimit(StatusScreen& r, float w, float h) {
    char line[STATUSSCREEN_LINE_MAX + 1];
    StatusScreen_FormatTimeLimit(LevelFlow_GetTicksLeft(), line, sizeof(line));
    StatusScreen_SetText(r.texts[STATUSTEXT_CENTRE], line);
    StatusScreen_ShowText(r.texts[STATUSTEXT_CENTRE], 0.5f * w, 0.91f * h);
}

// Fills, places and draws one of the three shared message texts; n runs from 0 to 2. A NULL colour
// leaves the colour from the last use. The modes share these texts, so each must set its own
// wording.
static void StatusScreen_Message(StatusScreen& r, int32_t n, const char* text, float x, float y, const float* colour) {
    TextObj* message = r.texts[STATUSTEXT_MP_MESSAGE1 + n];
    if (message == nullptr) return;
    StatusScreen_SetText(message, text);
    if (colour != nullptr) TextObj_SetRGB(message, colour[0], colour[1], colour[2]);
    StatusScreen_ShowText(message, x, y);
}

// Wraps `text` at blanks into `count` line objects while a line stays narrower than `limit` pixels.
static void StatusScreen_Wrap(StatusScreen& r, int32_t first, int32_t count, const char* text, float limit) {
    char line[STATUSSCREEN_LINE_MAX + 1];
    int32_t n = 0;
    const char* p = text;
    // Sets all the lines asked for, even after the text has run out, so that unused ones become
    // empty and show nothing from before. Text beyond the last line is not shown.
    while (n < count) {
        int32_t length = 0;
        line[0] = '\0';
        while (*p == ' ') p++;
        while (*p != '\0') {
            const char* end = p;
            while (*end != '\0' && *end != ' ') end++;
            char trial[2 * (STATUSSCREEN_LINE_MAX + 1)];
            // One character of the line is kept back for the blank that joins the next word.
            const int32_t room = STATUSSCREEN_LINE_MAX - length - 1;
            const int32_t take = int32_t(end - p) < room ? int32_t(end - p) : (room > 0 ? room : 0);
            std::snprintf(trial, sizeof(trial), "%s%s%.*s", line, length > 0 ? " " : "", int(take), p);
            if (take == 0) break;
            // The width is tested only when the line already holds a word. A single word wider
            // than the limit therefore still gets a line, and the loop moves on through the text.
            if (length > 0 && r.fontmp != nullptr && float(Font_GetStringWidth(r.fontmp, trial)) >= limit) break;
            // The trial line becomes the real one only after it has passed the width test; on a
            // break the word stays at p for the next line.
            std::memcpy(line, trial, sizeof(line) - 1);
            line[sizeof(line) - 1] = '\0';
            length = int32_t(std::strlen(line));
            p = end;
            while (*p == ' ') p++;
        }
        StatusScreen_SetText(r.texts[first + n], line);
        n++;
    }
}

static void StatusScreen_DrawBriefing(StatusScreen& r, float w, float h) {
    const float grey[3] = {STATUSSCREEN_GREY127, STATUSSCREEN_GREY127, STATUSSCREEN_GREY127};
    const float heading[3] = {115.2f, 115.2f, 128.0f};
    char key[64];
    // The text keys carry the mission number with at least two digits: mission 3 looks up "Mission
    // 03 Name".
    std::snprintf(key, sizeof(key), "Mission %02d Name", Game_GetMissionID());
    StatusScreen_Message(r, 0, Language_GetText(key), 0.5f * w, 0.1f * h, grey);
    StatusScreen_Message(r, 1, Language_GetText("mp/pressfire"), 0.5f * w, 0.85f * h, grey);
    const float L = r.lineHeight;
    // A dark panel 600 wide and 13 rows high, starting one row above a tenth of the height. With a
    // line height of 13 a row is 16, so the panel is 208 high.
    Draw2D_RectAlpha(0.5f * w - 300.0f, 0.1f * h - (L + 3.0f), 600.0f, 13.0f * (L + 3.0f), 0.0f, 0.0f, 0.0f, 0.25f, 0, 5);
    if (TextObj* first = r.texts[STATUSTEXT_MP_BRIEFING]) {
        StatusScreen_SetText(first, Language_GetText("mp/missiondesc"));
        TextObj_SetRGB(first, heading[0], heading[1], heading[2]);
    }
    std::snprintf(key, sizeof(key), "Mission %02d Desc", Game_GetMissionID());
    // Holds up to 1024 characters of the description; a longer text is cut.
    char description[1024 + 1];
    std::snprintf(description, sizeof(description), "%s", Language_GetText(key));
    // Starts one row after the heading. The text begins 20 inside the panel and is limited to 550,
    // so it ends before the panel's right edge.
    StatusScreen_Wrap(r, STATUSTEXT_MP_BRIEFING + 1, 8, description, 550.0f);
    for (int32_t i = 0; i < 9; i++) TextObj_Draw(r.texts[STATUSTEXT_MP_BRIEFING + i]);
    // Two panels of 305 each with a gap of 10 around the middle, one behind each column of
    // objectives.
    Draw2D_RectAlpha(0.5f * w - 310.0f, 0.57f * h - 15.0f, 305.0f, 8.0f * (L + 3.0f), 0.0f, 0.0f, 0.0f, 0.25f, 0, 5);
    Draw2D_RectAlpha(0.5f * w + 5.0f, 0.57f * h - 15.0f, 305.0f, 8.0f * (L + 3.0f), 0.0f, 0.0f, 0.0f, 0.25f, 0, 5);
    // Row 0 of each column is its heading. The other six rows are drawn as they stand; their texts
    // are not set here.
    StatusScreen_SetText(r.texts[STATUSTEXT_MP_OBJECTIVE_LEFT], Language_GetText("mp/varnexobj"));
    StatusScreen_SetText(r.texts[STATUSTEXT_MP_OBJECTIVE_RIGHT], Language_GetText("mp/conobj"));
    for (int32_t i = 0; i < 7; i++) {
        TextObj_Draw(r.texts[STATUSTEXT_MP_OBJECTIVE_LEFT + i]);
        TextObj_Draw(r.texts[STATUSTEXT_MP_OBJECTIVE_RIGHT + i]);
    }
}

// The multiplayer texts of the local mode (the network side offers no client data yet).
static void StatusScreen_DrawMultiplayer(StatusScreen& r, float w, float h) {
    const int32_t mode = NetManager_GetLocalMode();
    const float grey[3] = {STATUSSCREEN_GREY127, STATUSSCREEN_GREY127, STATUSSCREEN_GREY127};
    const float white[3] = {STATUSSCREEN_WHITE, STATUSSCREEN_WHITE, STATUSSCREEN_WHITE};
    const float orange[3] = {128.0f, 96.0f, 0.0f};
    if (TextObj* centre = r.texts[STATUSTEXT_CENTRE]) {
        // The warm-up's countdown while it runs, else the mission's state.
        char line[STATUSSCREEN_MISSION_LINE];
        // A negative number of seconds means that no countdown is running, so 0 still shows as
        // "00".
        const int32_t seconds = NetMission_GetSecondsLeft();
        if (seconds >= 0) {
            std::snprintf(line, sizeof(line), "%s: %02d", Language_GetText("mp/Countdown"), int(seconds));
        } else {
            NetMission_FormatStatus(line, int32_t(sizeof(line)));
        }
        StatusScreen_SetText(centre, line);
        // The text was made without centring, so the flag is set before it is placed at the middle
        // of the width.
        TextObj_SetFlags(centre, 0, TEXTBUFFER_CENTRED);
        StatusScreen_ShowText(centre, 0.5f * w, 0.91f * h);
    }
    if (mode != STATUSSCREEN_MODE_BRIEFING) {
        HumanPlayer* player = HumanPlayer_GetLocal();
        const bool alive = player != nullptr && !player->human.isDead;
        // In spawn mode the radar is drawn even for a dead player. In play, radio and shop modes
        // he must be alive, and in other modes there is none.
        if (player != nullptr && (mode == STATUSSCREEN_MODE_SPAWN ||
                                  (alive && (mode == STATUSSCREEN_MODE_PLAY || mode == STATUSSCREEN_MODE_RADIO ||
                                             mode == STATUSSCREEN_MODE_SHOP)))) {
            StatusScreen_DrawRadar(r.self);
        }
        if (NetworkClient* client = NetManager_GetLocalClient()) StatusScreen_DrawClientLines(r, client, mode);
    }
    if (mode == STATUSSCREEN_MODE_ROUNDOVER) {
        // The same two messages serve both endings: the map's end announces the next map, a
        // round's end the restart.
        const bool over = MapControl_IsMapOver() != 0;
        StatusScreen_Message(r, 0, Language_GetText(over ? "mp/MapFinished" : "mp/RoundFinished"), 0.5f * w,
                             0.44f * h, white);
        StatusScreen_Message(r, 1, Language_GetText(over ? "mp/NextMap" : "mp/RestartingMap"), 0.5f * w,
                             0.44f * h + 30.0f, white);
    }
    switch (mode) {
        case STATUSSCREEN_MODE_SPECTATE: {
            // The player watched and how to change whom and how; nothing while no such client is known.
            const NetworkClient* watched = NetManager_FindClient(NetManager_GetSpectatedClientID());
            if (watched == nullptr) {
                // Empties the shared messages so that no text of an earlier mode is left in them.
                for (int32_t i = 0; i < 3; i++) StatusScreen_SetText(r.texts[STATUSTEXT_MP_MESSAGE1 + i], "");
                break;
            }
            char line[STATUSSCREEN_LINE_MAX + 1];
            std::snprintf(line, sizeof(line), "%s %s\n", Language_GetText("mp/Spectating"), watched->name);
            const float green[3] = {16.0f, 96.0f, 16.0f};
            StatusScreen_Message(r, 0, line, 0.5f * w, 0.67f * h, green);
            StatusScreen_Message(r, 1, Language_GetText("mp/switchplayer"), 0.5f * w, 0.7f * h, grey);
            StatusScreen_Message(r, 2, Language_GetText("mp/switchview"), 0.5f * w, 0.73f * h, grey);
            break;
        }
        case STATUSSCREEN_MODE_SPAWN:
            // The hints would lie over the scoreboard, so they are left out while it is shown.
            if (r.scoreboardShown) break;
            StatusScreen_Message(r, 1, Language_GetText("mp/selectspawn"), 0.5f * w, 0.55f * h, nullptr);
            StatusScreen_Message(r, 2, Language_GetText("mp/presscancel"), 0.5f * w, 0.58f * h, nullptr);
            break;
        case STATUSSCREEN_MODE_DEAD:
            // Only the first message gets a colour here; the second keeps the one it already has.
            StatusScreen_Message(r, 0, Language_GetText("mp/YouDied"), 0.5f * w, 0.45f * h, orange);
            StatusScreen_Message(r, 1, Language_GetText("mp/gotospec"), 0.5f * w, 0.55f * h, nullptr);
            break;
        case STATUSSCREEN_MODE_BRIEFING: StatusScreen_DrawBriefing(r, w, h); break;
        default: break;
    }
}

/*
StatusScreen_DrawHandler: the HUD viewport; the children; the chat input
line; StatusDisplay to the viewed human; unless the player looks through a
zoomed view, the level's time-limit line and the multiplayer texts.
*/
static void StatusScreen_DrawViewed(StatusScreen& r, float w, float h) {
    // The map computer covers the screen: none of the viewed human's HUD.
    if (Computer_GetCurrent() != nullptr) return;
    // Comes before the tests below, so the viewed human gets the event even when there is no local
    // player or he is looking through a zoomed view.
    StatusScreen_SendStatusDisplay(&r);
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (player == nullptr) return;
    const HumanView* view = reinterpret_cast<const HumanView*>(player->human.pHumanView);
    // Ends the frame's HUD for a zoomed view and also when the player has no view at all.
    if (view == nullptr || view->isZoomMode) return;
    LevelFlow* flow = LevelFlow_GetCurrent();
    // Depends on the level's own switch and works in single player too.
    if (flow != nullptr && flow->interfaceTimerEnabled) StatusScreen_DrawTimeLimit(r, w, h);
    if (r.multiplayer) StatusScreen_DrawMultiplayer(r, w, h);
}

static void StatusScreen_DrawHandler(QTask* task, void* data) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    StatusScreen& r = screen->record;
    // Submitted before anything is drawn, since the children and the texts belong to this
    // viewport.
    Viewport_Submit(&screen->viewport, 1);
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), data);
    float w = 0.0f, h = 0.0f;
    StatusScreen_DisplaySize(&w, &h);
    // Drawn outside StatusScreen_DrawViewed, so the line being typed stays visible over the map
    // computer and in a zoomed view.
    if (r.multiplayer && r.texts[STATUSTEXT_MP_CHATINPUT] != nullptr) TextObj_Draw(r.texts[STATUSTEXT_MP_CHATINPUT]);
    StatusScreen_DrawViewed(r, w, h);
    // The scoreboard, the objective line and the statistics, whatever the camera and view.
    if (r.multiplayer) Scoreboard_DrawEnd(&r, w, h);
}

/*
StatusScreen_DeleteHandler: the weapons' HUD sprites, every text object,
the sprites, the font references, the archive when this screen loaded it,
the viewport; current cleared last.
*/
static void StatusScreen_DeleteHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    StatusScreen& r = screen->record;
    // Undoes the WeaponType_LoadAllSprites of the create handler.
    WeaponType_UnloadAllSprites();
    // Runs while the texts, sprites and fonts still exist.
    if (r.multiplayer) Scoreboard_Delete(&r);
    // The references let the loop clear the record's own pointers. Texts go before the fonts they
    // were made with.
    for (TextObj*& text : r.texts) {
        if (text != nullptr) TextObj_Free(text);
        text = nullptr;
    }
    // Only loaded sprites have a pointer here. Their records are part of the task, so there is no
    // separate memory for them to give back in this handler.
    for (Sprite*& sprite : r.sprites) {
        if (sprite != nullptr) Sprite_Free(sprite);
        sprite = nullptr;
    }
    // The order must be that of fontTaken: fontmp, font 1, font 3. Otherwise the wrong font would
    // be released when one of them was absent.
    const char* const fonts[3] = {STATUSSCREEN_FONTMP, STATUSSCREEN_FONT1, STATUSSCREEN_FONT3};
    for (int32_t i = 0; i < 3; i++) {
        if (screen->fontTaken[i]) Font_ReleaseByName(fonts[i]);
        screen->fontTaken[i] = 0;
    }
    r.fontmp = screen->font1 = screen->font3 = nullptr;
    // An archive that was already loaded before this screen was made is left alone.
    if (screen->ownArchive) Resource_Free(STATUSSCREEN_ARCHIVE);
    screen->ownArchive = 0;
    Viewport_Free(&screen->viewport);
    // The handler only forgets these children; it does not delete them itself.
    r.chatScroller = r.statusScroller = r.messageScreen = nullptr;
    // The test keeps a newer screen current if that one was made before this one is deleted.
    if (statusscreen_current == task) statusscreen_current = nullptr;
}

// --- Registration --------------------------------------------------------------------------------

void StatusScreen_Register() {
    // The event is created here as well, so that StatusScreen_SendStatusDisplay can send it; until
    // then it sends nothing.
    StatusDisplay_Event = TaskEvent_Create(QTask_GetTypeID(), "StatusDisplay");
    StatusScreen_Type = TaskType_Create(0, sizeof(StatusScreenTask), "StatusScreen", QTask_GetTypeID());
    TaskType_SetHandler(StatusScreen_Type, QTASK_EVENT_CREATE, StatusScreen_CreateHandler);
    TaskType_SetHandlerNoArg(StatusScreen_Type, QTASK_EVENT_RUN, StatusScreen_RunHandler);
    TaskType_SetHandlerNoArg(StatusScreen_Type, QTASK_EVENT_DELETE, StatusScreen_DeleteHandler);
    // The draw event must exist by now. If it is undefined no draw handler is set, and the screen
    // then runs without drawing.
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(StatusScreen_Type, Screen_GetDrawEvent(), StatusScreen_DrawHandler);
    }
    // Archive and sprite names begin with this alias, so it has to be in place before a screen is
    // created.
    File_RegisterAlias("STATUSSCREEN:", "LOCAL:screens/game/status/");
    // Fills the table that creation reads. Entries are NULL before this, which is why creation has
    // a fallback.
    for (int32_t i = 0; i < STATUSSCREEN_ACTION_SPRITES; i++) statusscreen_actionNames[i] = statusscreen_actionConstants[i];
    StatusScreen_RegisterNetstats();
}

// Sets both ids back, after which StatusScreen_New answers NULL and no StatusDisplay is sent.
void StatusScreen_DeleteEventAndType() {
    TaskEvent_DeleteAndClear(&StatusDisplay_Event);
    TaskType_DeleteAndClear(&StatusScreen_Type);
}

void StatusScreen_RemoveAlias() { File_RemoveAlias("STATUSSCREEN:"); }

// Undoes StatusScreen_Register: event and type, then the net statistics, then the alias.
void StatusScreen_Unregister() {
    StatusScreen_DeleteEventAndType();
    StatusScreen_RemoveNetstats();
    StatusScreen_RemoveAlias();
}

// --- Access ----------------------------------------------------------------------------------------
QTask* StatusScreen_New(QTask* parent) {
    // Without a registered type there is nothing to create, so the caller has to expect NULL.
    if (StatusScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_Create(StatusScreen_Type, parent, nullptr);
}

QTask* StatusScreen_Get() { return statusscreen_current; }
QTask* StatusScreen_GetCurrent() { return statusscreen_current; }

// The access functions below go through here. It accepts NULL, so they can pass
// statusscreen_current without testing it first.
StatusScreen* StatusScreen_GetRecord(QTask* task) {
    StatusScreenTask* screen = StatusScreen_Task(task);
    return screen != nullptr ? &screen->record : nullptr;
}

uint16_t StatusScreen_GetDisplayEvent() { return StatusDisplay_Event; }

// Gives NULL without a current screen and also in single player, where no scroller is made.
QTask* StatusScreen_GetStatusScroller() {
    StatusScreen* r = StatusScreen_GetRecord(statusscreen_current);
    return r != nullptr ? r->statusScroller : nullptr;
}

QTask* StatusScreen_GetChatScroller() {
    StatusScreen* r = StatusScreen_GetRecord(statusscreen_current);
    return r != nullptr ? r->chatScroller : nullptr;
}

const char* const* StatusScreen_GetInfoSpriteNames() { return statusscreen_infoNames; }
// Returns the constant names, not the table copied at registration.
const char* const* StatusScreen_GetActionSpriteNames() { return statusscreen_actionConstants; }

// NULL can mean no screen, an action number out of range or a sprite that was not loaded.
Sprite* StatusScreen_GetActionSprite(int32_t action) {
    StatusScreen* r = StatusScreen_GetRecord(statusscreen_current);
    if (r == nullptr || action < 0 || action >= STATUSSCREEN_ACTION_SPRITES) return nullptr;
    return r->sprites[STATUSSPRITE_ACTION_FIRST + action];
}

// Puts the phase back to the start of its cycle; a NULL or foreign task is ignored.
void StatusScreen_ResetBlink(QTask* statusScreen) {
    if (StatusScreen* r = StatusScreen_GetRecord(statusScreen)) r->blink = 0.0f;
}

// The human the game's camera follows; the local player's when there is no such camera or it follows none.
static QTask* StatusScreen_GetViewedHuman() {
    // The type is tested before the cast, because the game's camera need not be a human camera.
    QTask* camera = Game_GetHumanCamera();
    if (camera != nullptr && TaskType_IsA(camera->type, HumanCamera_GetTypeID())) {
        if (QTask* target = QTaskRef_GetTask(reinterpret_cast<HumanCamera*>(camera)->human)) return target;
    }
    HumanPlayer* player = HumanPlayer_GetLocal();
    // Takes the address of the task embedded in the player, so the result is valid only as long as
    // the player exists.
    return player != nullptr ? &player->human.bone.model.base.obj.task : nullptr;
}

/*
StatusScreen_SendStatusDisplay: the frame's viewport size into the record,
then StatusDisplay with the record to the local player, who draws its part
of the HUD and passes the event on to its weapon handler.
*/
void StatusScreen_SendStatusDisplay(StatusScreen* screen) {
    if (screen == nullptr || StatusDisplay_Event == QTASK_EVENT_UNDEFINED) return;
    // The current viewport is preferred; the display size stands in when there is none or its
    // width is 0. The record's size is thus renewed before the receiver reads it.
    Viewport* viewport = Viewport_GetCurrent();
    if (viewport != nullptr && viewport->clip.window.width > 0.0f) {
        screen->viewWidth = int32_t(viewport->clip.window.width);
        screen->viewHeight = int32_t(viewport->clip.window.height);
    } else {
        float w = 0.0f, h = 0.0f;
        StatusScreen_DisplaySize(&w, &h);
        screen->viewWidth = int32_t(w);
        screen->viewHeight = int32_t(h);
    }
    QTask* viewed = StatusScreen_GetViewedHuman();
    if (viewed == nullptr) return;
    // Counted only when there is someone to send to.
    statusscreen_displays++;
    Task_SendEvent(viewed, StatusDisplay_Event, screen);
}

int32_t StatusScreen_GetDisplayCount() { return statusscreen_displays; }

// --- HUD lines -------------------------------------------------------------------------------------
void StatusScreen_AddChatLine(const char* text, int32_t colourCode) {
    if (text == nullptr) return;
    if (QTask* chat = StatusScreen_GetChatScroller()) TextScroller_Add(text, chat, colourCode);
    NetManager_Log("%s\r\n", text);
}

// As for chat, but with a sound and the status scroller. The sound and the log entry come even
// when there is no scroller.
void StatusScreen_AddStatusMessage(const char* text, int32_t colourCode) {
    if (text == nullptr) return;
    Sound_PlaySample(nullptr, 0, "statusmessage");
    if (QTask* status = StatusScreen_GetStatusScroller()) TextScroller_Add(text, status, colourCode);
    NetManager_Log("%s\r\n", text);
}

// Differs from StatusScreen_AddStatusMessage in the log alone: the text goes to
// NetManager_MonitorLog, and no line end is added.
void StatusScreen_AddLoggedMessage(const char* text, int32_t colourCode) {
    if (text == nullptr) return;
    Sound_PlaySample(nullptr, 0, "statusmessage");
    if (QTask* status = StatusScreen_GetStatusScroller()) TextScroller_Add(text, status, colourCode);
    NetManager_MonitorLog(text);
}

// Only stores the text; the draw handler shows it at the next draw.
void StatusScreen_SetChatInput(const char* text) {
    StatusScreen* r = StatusScreen_GetRecord(statusscreen_current);
    if (r != nullptr) StatusScreen_SetText(r->texts[STATUSTEXT_MP_CHATINPUT], text);
}

// Takes colours from 0 to 1 and scales them to the 128 used for texts, so 0.5 becomes 64. It also
// makes the line fully opaque.
void StatusScreen_SetChatInputColour(float red, float green, float blue) {
    StatusScreen* r = StatusScreen_GetRecord(statusscreen_current);
    if (r == nullptr || r->texts[STATUSTEXT_MP_CHATINPUT] == nullptr) return;
    TextObj_SetRGB(r->texts[STATUSTEXT_MP_CHATINPUT], red * 128.0f, green * 128.0f, blue * 128.0f);
    TextObj_SetAlpha(r->texts[STATUSTEXT_MP_CHATINPUT], 1.0f);
}

// Shows a name at a point given as shares of the screen, using one text object that is overwritten
// by each call. Unlike StatusScreen_SetChatInputColour it passes the colour on unscaled.
void StatusScreen_PlaceLabel(const char* text, QTask* statusScreen, float fx, float fy, float alpha, float red,
                             float green, float blue) {
    StatusScreen* r = StatusScreen_GetRecord(statusScreen);
    TextObj* label = r != nullptr ? r->texts[STATUSTEXT_MP_NAMELABEL] : nullptr;
    if (label == nullptr) return;
    float w = 0.0f, h = 0.0f;
    StatusScreen_DisplaySize(&w, &h);
    StatusScreen_SetText(label, text);
    const float lineHeight = label->buffer != nullptr && label->buffer->font != nullptr
                                 ? float(Font_GetHeight(label->buffer->font)) : 0.0f;
    // Raised by one line height so that the name stands above the point: fy 0.5 at a height of 768
    // with a line height of 14 gives 384 - 14 = 370. The text is centred on x.
    TextObj_SetPosition(label, Trunc(fx * w), Trunc(fy * h) - lineHeight);
    TextObj_SetRGB(label, red, green, blue);
    TextObj_SetDepth(label, 0.0f);
    TextObj_SetFlags(label, 0, TEXTOBJ_VERTEX_ALPHA);
    TextObj_SetAlpha(label, alpha);
    TextObj_Draw(label);
}

// Fades over the last tenth of a/b. At 0.1 or more the result stays at 1; at 0.05, f is 0.95 and
// the result 0.5; at 0 it reaches 0. A b of 0 gives 1 and avoids the division.
float StatusScreen_GetFadeFactor(float a, float b) {
    if (b == 0.0f) return 1.0f;
    const float f = 1.0f - a / b;
    if (f < 0.9f) return 1.0f;
    float fade = 1.0f - (f - 0.9f) * 10.0f;
    return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}
