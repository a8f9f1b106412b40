// The loading screen (see loadingscreen.h).
#include "game/loadingscreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "menus/hints.h"
#include "menus/missionscore.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/textbuffer.h"

// The archive of the mission pictures, and the pictures' names.
static const char* const LOADINGSCREEN_ARCHIVE = "LOCAL:menusystem/loadingscreen.res";
static const char* const LOADINGSCREEN_PICTURE = "LOCAL:menusystem/loading%02d.jpg";
static const char* const LOADINGSCREEN_DEFAULT_PICTURE = "LOCAL:menusystem/loading.jpg";
// The language archive that holds the level tips.
static const char* const LOADINGSCREEN_TIPS_ARCHIVE = "LANGUAGE:menusystem.res";
// The load fonts' folder, without a device, as the name the loading screen builds.
static const char* const LOADINGSCREEN_FONT_STEM = "common/fonts/loadfont";
// The device of a name that has none: the file layer's default.
static const char* const LOADINGSCREEN_DEFAULT_DEVICE = "LOCAL:";
// A frame is drawn this many times where every buffer of the swap chain must show it.
constexpr int LOADINGSCREEN_REPEAT = 3;
// The game mode of a network game.
constexpr int32_t LOADINGSCREEN_MULTIPLAYER = 1;
// Half-transparent black behind texts.
constexpr float LOADINGSCREEN_BOX_ALPHA = 0.5f;

static QTaskRef* loadingscreen_scoreRef;

static bool LoadingScreen_IsMultiplayer() { return Game_GetMode() == LOADINGSCREEN_MULTIPLAYER; }

// The screen's size in pixels: the display mode's, 640 by 480 without one.
static void LoadingScreen_GetScreenSize(float* width, float* height) {
    const DisplayMode* mode = Display_IsModeSet() ? Display_GetMode() : nullptr;
    *width = static_cast<float>(mode != nullptr && mode->width > 0 ? mode->width : 640);
    *height = static_cast<float>(mode != nullptr && mode->height > 0 ? mode->height : 480);
}

void Game_MakeLoadFontName(char* out, size_t outSize, const char* size, int width) {
    const char* widthClass = width < 800 ? "640" : width < 1024 ? "800" : width < 1280 ? "1024" : "1280";
    std::snprintf(out, outSize, "%s%s%s.fnt", LOADINGSCREEN_FONT_STEM, size, widthClass);
}

/*
Game_MakeLoadFontPath: the load-font name has no device. The file layer
opens such a name on its default device, but the resource manager and the
font cache compare whole names, so a font packed into an archive as
"LOCAL:common/fonts/..." would not be found under the bare name; the name
is therefore given the default device here, once, for every user.
*/
void Game_MakeLoadFontPath(char* out, size_t outSize, const char* size, int width) {
    char name[LOADINGSCREEN_FONT_NAME_SIZE];
    Game_MakeLoadFontName(name, sizeof(name), size, width);
    std::snprintf(out, outSize, "%s%s", LOADINGSCREEN_DEFAULT_DEVICE, name);
}

// Font_Get for a load font; a font that cannot be had gives its counted reference back.
static Sprite* LoadingScreen_GetFont(const char* size, int width) {
    char path[LOADINGSCREEN_FONT_NAME_SIZE];
    Game_MakeLoadFontPath(path, sizeof(path), size, width);
    Sprite* font = Font_Get(path);
    if (font == nullptr) {
        Font_ReleaseByName(path);
    }
    return font;
}

/*
LoadingScreen_FindOrLoadArchive: the archive's node, loading the file when
no archive of the name is registered; a missing or unreadable archive is
fatal. *loadedBefore says whether it was there already.
*/
static void LoadingScreen_FindOrLoadArchive(const char* name, bool* loadedBefore) {
    ResourceNode* node = nullptr;
    *loadedBefore = Resource_Find(name, &node) != 0;
    if (*loadedBefore) {
        return;
    }
    // The network manager is not run from here: the game's loading steps do that.
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr || Resource_ParseFile(data, size, name) == nullptr || !Resource_Find(name, nullptr)) {
        PC_Fatal("Failed to load resource: '%s'", name);
    }
}

// Gives back an archive this screen loaded; Resource_Free leaves members and static resources alone.
static void LoadingScreen_ReleaseArchive(const char* name) { Resource_Free(name); }

// The mission picture: "loading<id>.jpg" when there is one, else the common "loading.jpg".
static TextObj* LoadingScreen_LoadPicture(int missionID) {
    char name[FILE_NAME_MAX];
    std::snprintf(name, sizeof(name), LOADINGSCREEN_PICTURE, missionID);
    if (!Resource_Exists(name)) {
        std::snprintf(name, sizeof(name), "%s", LOADINGSCREEN_DEFAULT_PICTURE);
    }
    return TextObj_CreateWithFont(name);
}

/*
LoadingScreen_New: the archives are found or loaded before anything is
made, so that a missing one ends the program with nothing half built.
*/
LoadingScreen* LoadingScreen_New(int steps, int missionID, int withHints) {
    bool pictureArchiveLoaded = false;
    bool tipsArchiveLoaded = false;
    if (missionID != 0) {
        LoadingScreen_FindOrLoadArchive(LOADINGSCREEN_ARCHIVE, &pictureArchiveLoaded);
        if (withHints) {
            LoadingScreen_FindOrLoadArchive(LOADINGSCREEN_TIPS_ARCHIVE, &tipsArchiveLoaded);
        }
    }
    LoadingScreen* screen = static_cast<LoadingScreen*>(Mem_Alloc(alignof(LoadingScreen), sizeof(LoadingScreen)));
    std::memset(screen, 0, sizeof(*screen));
    const MissionDef* mission = Mission_Find(missionID);
    float width;
    float height;
    LoadingScreen_GetScreenSize(&width, &height);
    Viewport_Setup(&screen->viewport, 1);
    ViewportRect rect{0.0f, 0.0f, width, height};
    Viewport_SetRect(&screen->viewport, &rect);
    screen->stepCount = steps;
    screen->currentStep = 0;
    const int screenWidth = static_cast<int>(width);

    if (missionID != 0) {
        screen->picture = LoadingScreen_LoadPicture(missionID);
        // An archive someone else had loaded stays theirs.
        if (!pictureArchiveLoaded) {
            LoadingScreen_ReleaseArchive(LOADINGSCREEN_ARCHIVE);
        }
        if (withHints) {
            char fontPath[LOADINGSCREEN_FONT_NAME_SIZE];
            Game_MakeLoadFontPath(fontPath, sizeof(fontPath), "small", screenWidth);
            screen->hints = HintsScreen_New(fontPath, nullptr, 0.05f * width, 0.75f * height, missionID);
            if (!tipsArchiveLoaded) {
                LoadingScreen_ReleaseArchive(LOADINGSCREEN_TIPS_ARCHIVE);
            }
        }
        if (LoadingScreen_IsMultiplayer()) {
            screen->bigFont = LoadingScreen_GetFont("big", screenWidth);
            if (screen->bigFont != nullptr) {
                char title[LOADINGSCREEN_TITLE_MAX + 1];
                std::snprintf(title, sizeof(title), "%s", mission != nullptr ? mission->name : "");
                for (char* c = title; *c != '\0'; c++) {
                    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
                }
                screen->titleText = TextObj_Create(screen->bigFont, 0.5f * width, 0.2f * height, title);
                TextObj_SetFlags(screen->titleText, 0, TEXTBUFFER_CENTRED);
            }
        }
    }
    screen->smallFont = LoadingScreen_GetFont("small", screenWidth);
    if (screen->smallFont != nullptr) {
        screen->statusText = TextObj_Create(screen->smallFont, 20.0f, 0.92f * height, "");
        TextObj_SetRGB(screen->statusText, 128.0f, 128.0f, 128.0f);
    }
    for (int i = 0; i < LOADINGSCREEN_REPEAT; i++) {
        LoadingScreen_Draw(screen);
    }
    return screen;
}

/*
LoadingScreen_ClearDisplay: presents the frame before and clears to black;
the configured clear colour is kept aside meanwhile.
*/
static void LoadingScreen_ClearDisplay() {
    int red;
    int green;
    int blue;
    Display_GetClearColour(&red, &green, &blue);
    Display_SetClearColour(0, 0, 0);
    Display_SwapBuffers();
    Display_SetClearColour(red, green, blue);
}

static void LoadingScreen_DrawBox(float x, float y, float width, float height) {
    Draw2D_RectAlpha(x, y, width, height, 0.0f, 0.0f, 0.0f, LOADINGSCREEN_BOX_ALPHA, QVERTEX_VERTEX_ALPHA, 0);
}

/*
LoadingScreen_Draw: the layers from the bottom are the picture, the bar,
the step text on its box, the multiplayer title on its box, the tips on
their box and the score table. A viewport's draw queue paints the record
queued last first, so the layers are queued from the top down.
*/
void LoadingScreen_Draw(LoadingScreen* screen) {
    if (screen == nullptr || App_IsDedicated() || !Display_IsModeSet()) {
        return;
    }
    float width;
    float height;
    LoadingScreen_GetScreenSize(&width, &height);
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    if (screen->picture != nullptr) {
        screen->picture->red = screen->picture->green = screen->picture->blue = 128.0f;
        screen->picture->alpha = 1.0f;
        screen->picture->x = static_cast<float>((w - TextObj_GetWidth(screen->picture)) / 2);
        screen->picture->y = static_cast<float>((h - TextObj_GetHeight(screen->picture)) / 2);
    }
    LoadingScreen_ClearDisplay();
    ViewportRect rect{0.0f, 0.0f, width, height};
    Viewport_SetRect(&screen->viewport, &rect);
    Viewport_Submit(&screen->viewport, 1);

    // Tips and score table: the tips centred, under the table when there is one.
    QTask* score = Game_GetMissionScoreScreen();
    float scoreTop = 0.0f;
    float scoreHeight = 0.0f;
    bool hasScore = score != nullptr && MissionScoreScreen_GetTopAndHeight(score, &scoreTop, &scoreHeight);
    if (score != nullptr) {
        Task_SendEventNoArg(score, Screen_GetDrawEvent());
    }
    if (screen->hints != nullptr) {
        float hintsX = 0.0f;
        float hintsY = 0.0f;
        float hintsWidth = 0.0f;
        float hintsHeight = 0.0f;
        HintsScreen_GetPosition(&hintsX, &hintsY);
        HintsScreen_GetSize(&hintsWidth, &hintsHeight);
        hintsX = 0.5f * width - 0.5f * hintsWidth;
        if (hasScore) {
            hintsY = scoreTop + scoreHeight + 0.05f * height;
        }
        HintsScreen_SetPosition(hintsX, hintsY);
        Task_SendEventNoArg(screen->hints, Screen_GetDrawEvent());
        if (!hasScore || scoreHeight == 0.0f) {
            LoadingScreen_DrawBox(hintsX - 0.025f * width, hintsY - 0.05f * height, hintsWidth + 0.05f * width,
                                  hintsHeight + 0.1f * height);
        }
    }

    // The multiplayer title on its box.
    if (LoadingScreen_IsMultiplayer() && screen->titleText != nullptr) {
        TextObj_Draw(screen->titleText);
        float lineHeight = static_cast<float>(TextObj_GetHeight(screen->titleText));
        float titleWidth = static_cast<float>(TextObj_GetWidth(screen->titleText));
        float boxHeight = 1.4f * lineHeight;
        float boxWidth = 1.2f * titleWidth;
        LoadingScreen_DrawBox(screen->titleText->x - 0.5f * boxWidth, screen->titleText->y + 0.5f * lineHeight -
                              0.5f * boxHeight, boxWidth, boxHeight);
    }

    // The step text, on a box when it has any.
    const float barLeft = (width - 0.8f * width) / 2.0f;
    if (screen->statusText != nullptr) {
        screen->statusText->x = static_cast<float>(static_cast<int32_t>(0.01f * width + barLeft));
        screen->statusText->y = static_cast<float>(static_cast<int32_t>(0.92f * height));
        TextObj_Draw(screen->statusText);
        int32_t textWidth = TextObj_GetWidth(screen->statusText);
        if (textWidth > 0) {
            LoadingScreen_DrawBox(barLeft, screen->statusText->y - 0.005f * height,
                                  static_cast<float>(textWidth) + 0.02f * width,
                                  static_cast<float>(TextObj_GetHeight(screen->statusText)) + 0.01f * height);
        }
    }

    // The progress bar: the part done over its background. A count of 0 or
    // more steps done than counted fill nothing or the whole bar.
    const float barTop = 0.92f * height + 0.035f * height;
    const float barWidth = 0.8f * width;
    const float barHeight = 0.02f * height;
    float done = screen->stepCount > 0 ? static_cast<float>(screen->currentStep) / static_cast<float>(screen->stepCount)
                                       : 0.0f;
    done = std::clamp(done, 0.0f, 1.0f);
    if (done > 0.0f) {
        Draw2D_Rect(barLeft, barTop, barWidth * done, barHeight, 128.0f, 0.0f, 0.0f, 0, 0);
    }
    Draw2D_Rect(barLeft, barTop, barWidth, barHeight, 38.4f, 12.8f, 12.8f, 0, 0);

    if (screen->picture != nullptr) {
        TextObj_Draw(screen->picture);
    }
    Display_FlushFrame();
}

void LoadingScreen_Advance(LoadingScreen* screen, int n) {
    if (screen == nullptr) {
        return;
    }
    screen->currentStep += n;
    LoadingScreen_Draw(screen);
}

void LoadingScreen_SetMessage(LoadingScreen* screen, const char* text) {
    if (screen == nullptr || !LoadingScreen_IsMultiplayer()) {
        return;
    }
    if (screen->statusText != nullptr) {
        TextObj_SetText(screen->statusText, text != nullptr ? text : "");
    }
    for (int i = 0; i < LOADINGSCREEN_REPEAT; i++) {
        LoadingScreen_Draw(screen);
    }
}

void LoadingScreen_SetTextColour(LoadingScreen* screen, float r, float g, float b) {
    if (screen == nullptr || screen->statusText == nullptr) {
        return;
    }
    TextObj_SetRGB(screen->statusText, r * 128.0f, g * 128.0f, b * 128.0f);
}

void LoadingScreen_Delete(LoadingScreen* screen) {
    if (screen == nullptr) {
        return;
    }
    Viewport_Free(&screen->viewport);
    TextObj_FreeWithFont(screen->picture);
    TextObj_Free(screen->statusText);
    Font_Release(screen->smallFont);
    TextObj_Free(screen->titleText);
    Font_Release(screen->bigFont);
    if (screen->hints != nullptr) {
        Task_Delete(screen->hints);
    }
    Mem_Free(screen);
}

// ---------------------------------------------------------------------------
// The score table kept between two missions

void Game_SetMissionScoreScreen(QTask* scoreScreen) {
    if (loadingscreen_scoreRef != nullptr) {
        Task_ReleaseRef(loadingscreen_scoreRef);
        loadingscreen_scoreRef = nullptr;
    }
    if (scoreScreen != nullptr) {
        loadingscreen_scoreRef = Task_NewRef(scoreScreen);
    }
}

QTask* Game_GetMissionScoreScreen() { return QTaskRef_GetTask(loadingscreen_scoreRef); }

void Game_DeleteMissionScoreScreen() {
    if (loadingscreen_scoreRef != nullptr) {
        Task_DeleteRef(&loadingscreen_scoreRef);
        loadingscreen_scoreRef = nullptr;
    }
}
