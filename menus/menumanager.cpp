// The menu manager task: loading a menu, its resources, the item and edit
// lists, the key queue, the screen stack, fades, popups, the demo timer,
// its script natives and the hand-over to the flow.
#include "menus/menumanager.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/app.h"
#include "core/file.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/levelflow.h"
#include "game/mission.h"
#include "humans/humanplayer.h"
#include "menus/config.h"
#include "menus/cursor.h"
#include "menus/dialogwindow.h"
#include "menus/gfxoptions.h"
#include "menus/menuwindow.h"
#include "net/session.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "sound/soundres.h"

// Runs one menu as a state machine: requests from widgets, script natives and C++ callers only set
// an action code, usually with a follow-up code, and the run handler acts on it in its next step.
// A typical change of screen fades out, takes the follow-up code, shows the new screen and fades
// in until keys and mouse reach the widgets again. Draw and run depend on each other, because the
// draw handler carries the fade values that let a fade end. Most outside calls go through one
// global manager pointer, set on creation and cleared on deletion, so they must allow for null.
static uint16_t menumanager_type = QTASK_TYPE_UNDEFINED;
static ParamList* menumanager_params;
static MenuManager* menumanager_global;
static int32_t menumanager_requestedEvent;

// Folder names under LOCAL:language/. The archives of all six are loaded with the menu, whichever
// language is active.
static const char* const menumanager_languages[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
static const char* const menumanager_boundNames[7] = {"items", "tab stops", "fonts", "sprites",
                                                       "pictures", "archive nodes", "stacked screens"};
// Each value indexes both menumanager_boundNames and the manager's boundWarned flags, so the order
// here and the order of the names must stay the same, and a new list needs an entry in both.
enum { BOUND_ITEMS, BOUND_EDITS, BOUND_FONTS, BOUND_SPRITES, BOUND_PICTURES, BOUND_ARCHIVES, BOUND_STACK };

MenuManager* MenuManager_Get() { return menumanager_global; }
int MenuManager_Exists() { return menumanager_global != nullptr ? 1 : 0; }
uint16_t MenuManager_GetTypeID() { return menumanager_type; }
// Open means any action other than idle, so this also answers 1 while the manager is suspended,
// disabled or still fading out.
int MenuManager_IsOpen() { return menumanager_global != nullptr && menumanager_global->action != MENUMANAGER_IDLE; }

/*
MenuManager_RequestFlowEvent: hands a flow event to the flow (when one
runs) and keeps it for the tool and the tests, which read it once.
*/
static void MenuManager_RequestFlowEvent(int event) {
    // Only static state is touched here, which is why MenuManager_DeleteAndRequest can call this
    // after the manager is gone. A second request before the first is taken replaces it.
    menumanager_requestedEvent = event;
    Flow_SetRequestedEvent(event);
}

// Reading clears the value, so a second call returns 0 until another event is requested; 0
// therefore stands for no event.
int MenuManager_TakeRequestedFlowEvent() {
    int event = menumanager_requestedEvent;
    menumanager_requestedEvent = 0;
    return event;
}

// A fixed list is full: the addition is refused, with one warning per list and manager.
static void MenuManager_BoundReached(MenuManager* m, int list, const char* what) {
    if (!m->boundWarned[list]) {
        // MenuManager_RefreshItems walks the items again on every step, so without this flag a
        // screen with too many items would repeat the warning on each one.
        m->boundWarned[list] = 1;
        PC_Warning("MenuManager: more than %d %s in '%s'; '%s' left out", list == BOUND_ITEMS     ? MENUMANAGER_MAX_ITEMS
                                                                      : list == BOUND_EDITS    ? MENUMANAGER_MAX_EDITS
                                                                      : list == BOUND_FONTS    ? MENUMANAGER_MAX_FONTS
                                                                      : list == BOUND_SPRITES  ? MENUMANAGER_MAX_SPRITES
                                                                      : list == BOUND_PICTURES ? MENUMANAGER_MAX_PICTURES
                                                                      : list == BOUND_ARCHIVES ? MENUMANAGER_MAX_ARCHIVES
                                                                                               : MENUMANAGER_MAX_STACK,
                   menumanager_boundNames[list], m->taskPath, what != nullptr ? what : "");
    }
}

static void MenuManager_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

int MenuManager_GetCursorMoved(MenuManager* m) {
    return m->cursor != nullptr ? reinterpret_cast<Cursor*>(m->cursor)->moved : 0;
}

void MenuManager_ClearCursorMoved(MenuManager* m) {
    if (m->cursor != nullptr) {
        reinterpret_cast<Cursor*>(m->cursor)->moved = 0;
    }
}

void MenuManager_SendGetSize(MenuManager* m) {
    if (m->currentScreen != nullptr) {
        Task_SendEventNoArg(m->currentScreen, MenuWindow_GetSizeEvent());
    }
}

// A screen id names a live task of the id table.
static QTask* MenuManager_ScreenTask(int id) { return id >= 0 ? LevelQTaskID_GetTask(id) : nullptr; }

// ---------------------------------------------------------------------------
// Resources

static const char* MenuManager_FileName(const char* path) {
    // The name starts after the last '/', ':' or '\\'. "LOCAL:menusystem/pointer.spr" gives
    // "pointer.spr", and a path without separators comes back whole. The result points into the
    // argument and lives only as long as it does.
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (*p == '/' || *p == ':' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

// Stores the bare file name, cut to MENUMANAGER_NAME_SIZE with its terminator. The Resource_Find
// functions compare against this form, so callers look up "pointer.spr" and not a full path.
static void MenuManager_CopyName(char* out, const char* path) {
    std::snprintf(out, MENUMANAGER_NAME_SIZE, "%s", MenuManager_FileName(path));
}

// Finds a loaded archive or loads it; a missing one is fatal.
static ResourceNode* MenuManager_FindOrLoadArchive(const char* name) {
    ResourceNode* node = nullptr;
    // An archive that is already registered is used as it is. The manager keeps no note of whether
    // it found or loaded a node; MenuManager_FreeArchive decides by the node's kind instead.
    if (Resource_Find(name, &node)) {
        return node;
    }
    Game_PollNetworkWhileLoading("Resource_Load...");
    size_t size = 0;
    void* data = File_Load(name, &size);
    node = nullptr;
    // The node comes from a second lookup by name after parsing, so an archive that parses but
    // does not register under this name also counts as a failure.
    if (data == nullptr || Resource_ParseFile(data, size, name) == nullptr || !Resource_Find(name, &node)) {
        PC_Fatal("Failed to load resource: '%s'", name);
    }
    return node;
}

static void MenuManager_AddArchiveNode(MenuManager* m, ResourceNode* node, const char* name) {
    if (m->languageArchiveCount >= MENUMANAGER_MAX_ARCHIVES) {
        MenuManager_BoundReached(m, BOUND_ARCHIVES, name);
        return;
    }
    m->languageArchives[m->languageArchiveCount++] = node;
}

/*
MenuManager_AddResourceFile: a file of the menu folder by its last three
characters: sprites, pictures and fonts; other files are ignored.
*/
static int MenuManager_AddResourceFile(const DirEntry* entry, void* user) {
    // Every path returns 1, also for skipped, failed and refused files, so one bad file does not
    // end the loading of the others.
    MenuManager* m = static_cast<MenuManager*>(user);
    if (entry->isDirectory || entry->name == nullptr) {
        return 1;
    }
    size_t length = std::strlen(entry->name);
    // The suffix is taken by stepping back three characters from the end, which would point before
    // a shorter name.
    if (length < 3) {
        return 1;
    }
    const char* suffix = entry->name + length - 3;
    if (strcasecmp(suffix, "SPR") == 0) {
        if (m->spriteCount >= MENUMANAGER_MAX_SPRITES) {
            MenuManager_BoundReached(m, BOUND_SPRITES, entry->name);
            return 1;
        }
        MenuSpriteEntry* e = &m->sprites[m->spriteCount];
        // The slot may still hold a sprite freed by an earlier MenuManager_FreeResources, so it is
        // zeroed before loading. The count goes up only on success, and a file that fails leaves
        // its slot to the next one.
        std::memset(&e->sprite, 0, sizeof(e->sprite));
        if (Sprite_Load(&e->sprite, entry->name) != nullptr) {
            MenuManager_CopyName(e->name, entry->name);
            m->spriteCount++;
        }
    } else if (strcasecmp(suffix, "PIC") == 0 || strcasecmp(suffix, "JPG") == 0) {
        if (m->pictureCount >= MENUMANAGER_MAX_PICTURES) {
            MenuManager_BoundReached(m, BOUND_PICTURES, entry->name);
            return 1;
        }
        TextObj* picture = TextObj_CreateWithFont(entry->name);
        if (picture != nullptr) {
            MenuPictureEntry* e = &m->pictures[m->pictureCount++];
            MenuManager_CopyName(e->name, entry->name);
            e->picture = picture;
        }
    } else if (strcasecmp(suffix, "FNT") == 0) {
        if (m->fontCount >= MENUMANAGER_MAX_FONTS) {
            MenuManager_BoundReached(m, BOUND_FONTS, entry->name);
            return 1;
        }
        Sprite* font = Font_Get(entry->name);
        if (font != nullptr) {
            MenuFontEntry* e = &m->fonts[m->fontCount++];
            MenuManager_CopyName(e->name, entry->name);
            e->font = font;
        }
    }
    return 1;
}

static void MenuManager_AddCachedFont(const FontInfo* info, void* user) {
    // Adds fonts that are already in the font cache, so that widgets can find them by name even
    // when the menu folder has no such file. Fonts taken from the folder are recognised by pointer
    // and skipped.
    MenuManager* m = static_cast<MenuManager*>(user);
    if (info->name == nullptr) {
        return;
    }
    for (int i = 0; i < m->fontCount; i++) {
        if (m->fonts[i].font == info->font) {
            return;
        }
    }
    if (m->fontCount >= MENUMANAGER_MAX_FONTS) {
        MenuManager_BoundReached(m, BOUND_FONTS, info->name);
        return;
    }
    // The manager gets the font through Font_Get here too, instead of keeping info->font, because
    // MenuManager_FreeResources calls Font_Release once for each entry in the list.
    Sprite* font = Font_Get(info->name);
    if (font != nullptr) {
        MenuFontEntry* e = &m->fonts[m->fontCount++];
        MenuManager_CopyName(e->name, info->name);
        e->font = font;
    }
}

/*
MenuManager_FreeArchive: releases an archive node the manager found or
loaded, unless it is a member of another archive or a static resource:
those belong to whoever registered them, and freeing one would take it from
its archive (a second menu would then look for a file that is not there).
*/
static void MenuManager_FreeArchive(ResourceNode* node) {
    if (node->kind != RESOURCE_MEMBER && node->kind != RESOURCE_STATIC) {
        Resource_FreeNode(node);
    }
}

// Releases everything MenuManager_LoadResources gathered, the sprites, fonts and pictures before
// the archives. Counts and pointers are reset on the way, so a second call finds nothing to do;
// both a reload and the delete handler rely on that.
static void MenuManager_FreeResources(MenuManager* m) {
    for (int i = 0; i < m->spriteCount; i++) {
        Sprite_Free(&m->sprites[i].sprite);
    }
    m->spriteCount = 0;
    for (int i = 0; i < m->fontCount; i++) {
        Font_Release(m->fonts[i].font);
    }
    m->fontCount = 0;
    for (int i = 0; i < m->pictureCount; i++) {
        TextObj_FreeWithFont(m->pictures[i].picture);
    }
    m->pictureCount = 0;
    if (m->soundsLoaded) {
        SoundRes_FreeArchive("LOCAL:menusystem/sound/sounds.res");
        m->soundsLoaded = 0;
        // Clearing musicLooked with the sound archive makes MenuManager_UpdateMusic open its
        // handle again after a reload, instead of using one opened from the archive that was just
        // freed.
        m->musicLooked = 0;
    }
    if (m->resourceArchive != nullptr) {
        MenuManager_FreeArchive(m->resourceArchive);
        m->resourceArchive = nullptr;
    }
    if (m->missionSpriteArchive != nullptr) {
        MenuManager_FreeArchive(m->missionSpriteArchive);
        m->missionSpriteArchive = nullptr;
    }
    for (int i = 0; i < m->languageArchiveCount; i++) {
        MenuManager_FreeArchive(m->languageArchives[i]);
    }
    m->languageArchiveCount = 0;
}

// Adds one archive for each language. With the two files the caller asks for that makes 6 x 2 = 12
// nodes, so MENUMANAGER_MAX_ARCHIVES has to grow with the languages or the files. A missing
// archive in any language is fatal, not only in the active one.
static void MenuManager_LoadLanguageArchives(MenuManager* m, const char* file) {
    for (const char* language : menumanager_languages) {
        char name[MENUMANAGER_PATH_SIZE];
        std::snprintf(name, sizeof(name), "LOCAL:language/%s/%s", language, file);
        ResourceNode* node = MenuManager_FindOrLoadArchive(name);
        MenuManager_AddArchiveNode(m, node, name);
    }
}

/*
MenuManager_LoadResources: the menu's sounds, its archive and the files of
its folder, the cached fonts, the mission sprites and the language archives.
*/
static void MenuManager_LoadResources(MenuManager* m) {
    char folder[MENUMANAGER_PATH_SIZE];
    std::snprintf(folder, sizeof(folder), "%s", m->resourcePath);
    // The folder is the resource path up to its last slash: "LOCAL:menusystem/menu.res" gives
    // "LOCAL:menusystem". A path without a slash is kept whole.
    char* slash = std::strrchr(folder, '/');
    if (slash != nullptr) {
        *slash = '\0';
    }
    // Old resources go first, so a reload fills empty lists. Sprite pointers handed out before are
    // stale from here on, since Resource_FindSprite returns addresses inside the manager's own
    // array.
    MenuManager_FreeResources(m);
    if (!App_IsDedicated()) {
        m->soundsLoaded = static_cast<uint8_t>(SoundRes_LoadArchive("LOCAL:menusystem/sound/sounds.res") != 0);
    }
    m->resourceArchive = MenuManager_FindOrLoadArchive(m->resourcePath);
    Resource_DirList(folder, MenuManager_AddResourceFile, m);
    // The cached fonts come after the folder's files. When a font is in both, its entry keeps the
    // name of the folder file, and a full list refuses cached fonts before the menu's own.
    Font_ForEach(MenuManager_AddCachedFont, m);
    m->missionSpriteArchive = MenuManager_FindOrLoadArchive("LOCAL:menusystem/missionsprites.res");
    // The 20 extra bytes hold "/missionsprites": 15 characters and the terminator need 16, so even
    // the longest folder name is not cut.
    char missionFolder[MENUMANAGER_PATH_SIZE + 20];
    std::snprintf(missionFolder, sizeof(missionFolder), "%s/missionsprites", folder);
    Resource_DirList(missionFolder, MenuManager_AddResourceFile, m);
    MenuManager_LoadLanguageArchives(m, "menusystem.res");
    MenuManager_LoadLanguageArchives(m, "missions.res");
}

// Looks a font up by bare file name, ignoring case; the first match wins. Null is the answer for a
// missing manager or name and for an unknown font. The manager keeps its reference, so the font is
// on loan until the resources are freed.
Sprite* Resource_FindFont(MenuManager* m, const char* name) {
    if (m == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m->fontCount; i++) {
        if (strcasecmp(m->fonts[i].name, name) == 0) {
            return m->fonts[i].font;
        }
    }
    return nullptr;
}

// Returns the address of the sprite inside the manager's array. It stays valid until the next
// MenuManager_FreeResources, which is why the cursor is given its sprite again after every load.
Sprite* Resource_FindSprite(MenuManager* m, const char* name) {
    if (m == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m->spriteCount; i++) {
        if (strcasecmp(m->sprites[i].name, name) == 0) {
            return &m->sprites[i].sprite;
        }
    }
    return nullptr;
}

// Unlike the font and sprite lookups this one also turns down an empty name before searching. The
// picture stays the manager's and is freed with the other resources.
TextObj* Resource_FindPicture(MenuManager* m, const char* name) {
    if (m == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    for (int i = 0; i < m->pictureCount; i++) {
        if (strcasecmp(m->pictures[i].name, name) == 0) {
            return m->pictures[i].picture;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Items and the Tab focus

static void MenuManager_SetHighlight(MenuWindow* w, int on) {
    if (w != nullptr) {
        w->highlighted = static_cast<uint8_t>(on);
    }
}

void MenuManager_AddItem(MenuManager* m, MenuWindow* w) {
    if (m->itemCount >= MENUMANAGER_MAX_ITEMS) {
        MenuManager_BoundReached(m, BOUND_ITEMS, TaskType_GetName(w->task.type));
        return;
    }
    m->items[m->itemCount++] = w;
}

void MenuManager_AddEdit(MenuManager* m, MenuWindow* w) {
    if (m->editCount >= MENUMANAGER_MAX_EDITS) {
        MenuManager_BoundReached(m, BOUND_EDITS, TaskType_GetName(w->task.type));
        return;
    }
    m->edits[m->editCount++] = w;
}

// Depth-first in child order; a selectable window is taken whole.
static void MenuManager_WalkItems(MenuManager* m, QTask* root) {
    for (QTask* child = Task_GetFirstChild(root); child != nullptr; child = Task_GetNextSibling(child)) {
        // The walk does not go below a selectable window, so selectable windows nested inside it
        // are not items of their own. Arrow keys visit the items in the order this walk finds
        // them.
        if (MenuWindow_Is(child) && reinterpret_cast<MenuWindow*>(child)->selectable) {
            MenuManager_AddItem(m, reinterpret_cast<MenuWindow*>(child));
            continue;
        }
        MenuManager_WalkItems(m, child);
    }
}

static void MenuManager_WalkEdits(MenuManager* m, QTask* root) {
    for (QTask* child = Task_GetFirstChild(root); child != nullptr; child = Task_GetNextSibling(child)) {
        if (MenuWindow_Is(child) && reinterpret_cast<MenuWindow*>(child)->tabStop) {
            MenuWindow* w = reinterpret_cast<MenuWindow*>(child);
            // Old focus is cleared on each tab stop found, so a screen shown again does not start
            // with the edit focused that had it last time. The walk goes on into the children, so
            // here nested tab stops do count.
            w->tabFocus = 0;
            MenuManager_AddEdit(m, w);
        }
        MenuManager_WalkEdits(m, child);
    }
}

// Rebuilds both lists for a new root and activates the first item. The keyboard owner is dropped,
// because it may be a widget of the screen being left, and its presence would keep
// MenuManager_ProcessKeys from reading keys. A null root leaves both lists empty and no active
// item.
static void MenuManager_CollectItems(MenuManager* m, QTask* root) {
    m->itemCount = 0;
    m->editCount = 0;
    MenuManager_SetKeyboardOwner(m, nullptr);
    if (root != nullptr) {
        MenuManager_WalkItems(m, root);
        MenuManager_WalkEdits(m, root);
    }
    // The old active item may belong to another screen that stays alive, so its highlight is taken
    // off before the pointer is replaced.
    MenuManager_SetHighlight(m->activeItem, 0);
    m->itemIndex = 0;
    m->editIndex = 0;
    m->activeItem = m->itemCount > 0 ? m->items[0] : nullptr;
    MenuManager_SetHighlight(m->activeItem, 1);
}

/*
MenuManager_RefreshItems: the item list again from the popup or screen (a
widget may have changed its selectable flag); an active item that is no
longer selectable gives the activation to the first item.
*/
static void MenuManager_RefreshItems(MenuManager* m) {
    // The caller makes sure there is a current screen, so the root is not null. Only the items are
    // gathered again; tab stops and their focus stay as MenuManager_CollectItems left them.
    QTask* root = m->popup != nullptr ? m->popup : m->currentScreen;
    m->itemCount = 0;
    MenuManager_WalkItems(m, root);
    if (m->activeItem != nullptr && !m->activeItem->selectable) {
        MenuManager_SetHighlight(m->activeItem, 0);
        m->itemIndex = 0;
        m->activeItem = m->itemCount > 0 ? m->items[0] : nullptr;
        MenuManager_SetHighlight(m->activeItem, 1);
        return;
    }
    // The active item may have moved in the list, so its index is looked up again. With no active
    // item, as while a tab stop has the focus, nothing matches and itemIndex keeps its value; it
    // can then lie beyond a list that shrank, hence the range tests before items[itemIndex]
    // elsewhere.
    for (int i = 0; i < m->itemCount; i++) {
        if (m->items[i] == m->activeItem) {
            m->itemIndex = i;
        }
    }
}

void MenuManager_SetActiveItem(MenuManager* m, MenuWindow* w) {
    // Leaving early for the item that is already active keeps the sound from playing again when a
    // widget reports the same item repeatedly.
    if (m == nullptr || w == nullptr || w == m->activeItem) {
        return;
    }
    // A window outside the current list, such as one on the screen behind a popup, is ignored
    // without a sound.
    for (int i = 0; i < m->itemCount; i++) {
        if (m->items[i] == w) {
            MenuManager_SetHighlight(m->activeItem, 0);
            m->activeItem = w;
            m->itemIndex = i;
            MenuManager_SetHighlight(w, 1);
            MenuManager_PlaySound("menu_high");
            return;
        }
    }
}

void MenuManager_NextEditItem(MenuManager* m) {
    // Tab walks from the active item through the tab stops and back. With two stops, the first Tab
    // drops the item and focuses edits[0], the second focuses edits[1], and the third reaches
    // index 2, wraps to 0 and activates items[itemIndex] again. itemIndex is left alone, so the
    // player returns to the item that was active before.
    if (m->editCount == 0) {
        return;
    }
    if (m->activeItem != nullptr) {
        MenuManager_SetHighlight(m->activeItem, 0);
        m->activeItem = nullptr;
        m->editIndex = 0;
        m->edits[0]->tabFocus = 1;
        return;
    }
    if (m->editIndex < m->editCount) {
        m->edits[m->editIndex]->tabFocus = 0;
    }
    m->editIndex++;
    if (m->editIndex >= m->editCount) {
        m->editIndex = 0;
        if (m->itemIndex < m->itemCount) {
            m->activeItem = m->items[m->itemIndex];
            MenuManager_SetHighlight(m->activeItem, 1);
        }
        return;
    }
    m->edits[m->editIndex]->tabFocus = 1;
}

void MenuManager_EndEditItems(MenuManager* m) {
    // Ends the tab focus from any stop at once and gives the activation back to the item
    // remembered in itemIndex, without the sound of a normal move.
    if (m->editIndex < m->editCount) {
        m->edits[m->editIndex]->tabFocus = 0;
    }
    m->editIndex = 0;
    if (m->itemIndex < m->itemCount) {
        m->activeItem = m->items[m->itemIndex];
        MenuManager_SetHighlight(m->activeItem, 1);
    }
}

// The owner is held through a task reference, not a plain pointer. Each reference taken here is
// released on the next change or, through a null task, when the manager is deleted; passing null
// simply clears the owner.
void MenuManager_SetKeyboardOwner(MenuManager* m, QTask* task) {
    if (m->keyboardOwner != nullptr) {
        Task_ReleaseRef(m->keyboardOwner);
        m->keyboardOwner = nullptr;
    }
    if (task != nullptr) {
        m->keyboardOwner = Task_NewRef(task);
    }
}

void MenuManager_SetFocusTask(MenuManager* m, QTask* task) {
    if (m->focusTask != nullptr) {
        Task_ReleaseRef(m->focusTask);
        m->focusTask = nullptr;
    }
    if (task != nullptr) {
        m->focusTask = Task_NewRef(task);
    }
}

QTask* MenuManager_GetKeyboardOwner(MenuManager* m) { return QTaskRef_GetTask(m->keyboardOwner); }
QTask* MenuManager_GetFocusTask(MenuManager* m) { return QTaskRef_GetTask(m->focusTask); }

// ---------------------------------------------------------------------------
// Screens

static void MenuManager_ClearMouseFlags(MenuManager* m) {
    m->mouseHeld = 0;
    m->mousePressed = 0;
    m->mouseReleased = 0;
}

// With all set, the event goes out from the manager to its children, otherwise to the current
// screen alone. The size event follows because new texts can change the sizes of the widgets.
static void MenuManager_BroadcastLanguage(MenuManager* m, int all) {
    if (all) {
        Task_SendEventToChildren(&m->task, MenuWindow_GetChangeLanguageEvent(), nullptr);
    } else if (m->currentScreen != nullptr) {
        Task_SendEventNoArg(m->currentScreen, MenuWindow_GetChangeLanguageEvent());
    }
    MenuManager_SendGetSize(m);
}

// Runs a freshly shown screen (or popup) once with the first-run flag.
static void MenuManager_RunFirst(MenuManager* m, QTask* screen) {
    // firstRun is up only during this one run event, so a widget that reads it can tell its first
    // step on screen from later ones. The demo timer normally samples it as 0.
    m->firstRun = 1;
    Task_SendEventNoArg(screen, QTASK_EVENT_RUN);
    m->firstRun = 0;
}

void MenuManager_ShowScreen(MenuManager* m, int screenID, int init) {
    m->currentScreenId = screenID;
    m->currentScreen = MenuManager_ScreenTask(screenID);
    // When the id names no live task, the list and the active item stay as they were and no events
    // are sent.
    if (m->currentScreen == nullptr) {
        return;
    }
    QTask* screen = m->currentScreen;
    Task_SendEventNoArg(screen, MenuWindow_GetSizeEvent());
    if (init) {
        Task_SendEventNoArg(screen, MenuWindow_GetInitDataEvent());
        // A language set by the script but never applied to the profile is dropped here: the
        // config's active language wins, and all windows fetch their texts again. Without init, as
        // on the way back from a stacked screen, this check is skipped.
        int language = Config_GetActiveLanguage();
        if (language != m->language) {
            m->language = language;
            MenuManager_BroadcastLanguage(m, 1);
        }
    }
    // Items are gathered after the init event, so the lists use the selectable and tabStop flags
    // as that event left them. The mouse flags go before the first run, or the click that left the
    // old screen would also count on the new one.
    MenuManager_CollectItems(m, screen);
    MenuManager_ClearMouseFlags(m);
    MenuManager_RunFirst(m, screen);
}

static void MenuManager_ShowPopup(MenuManager* m) {
    m->popup = MenuManager_ScreenTask(m->popupScreenId);
    if (m->popup == nullptr) {
        return;
    }
    Task_SendEventNoArg(m->popup, MenuWindow_GetInitDataEvent());
    Task_SendEventNoArg(m->popup, MenuWindow_GetSizeEvent());
    MenuManager_CollectItems(m, m->popup);
    if (m->itemCount > 0) {
        // A popup starts on its last item, where a screen starts on its first. With three items
        // MenuManager_CollectItems highlights index 0, and the highlight then moves to index 2.
        MenuManager_SetHighlight(m->activeItem, 0);
        m->itemIndex = m->itemCount - 1;
        m->activeItem = m->items[m->itemIndex];
        MenuManager_SetHighlight(m->activeItem, 1);
    }
    MenuManager_RunFirst(m, m->popup);
}

static void MenuManager_ClosePopup(MenuManager* m) {
    // Called at the end of every fade-out, so having no popup is the normal case. After a popup
    // the lists are built again from the screen behind it, and the activation goes to that
    // screen's first item rather than the one active before.
    if (m->popup == nullptr) {
        return;
    }
    m->popup = nullptr;
    MenuManager_SendGetSize(m);
    MenuManager_CollectItems(m, m->currentScreen);
}

static int MenuManager_EvalDefaultScreen(MenuManager* m) {
    if (m->defaultScreenExpression == nullptr || m->defaultScreenExpression[0] == '\0') {
        return -1;
    }
    int id = Script_EvalIntText(m->defaultScreenExpression);
    // An id counts only when it names a live task. Callers get -1 for an empty expression as well
    // as for a screen that does not exist.
    return MenuManager_ScreenTask(id) != nullptr ? id : -1;
}

/*
MenuManager_ApplyScreenData: the current screen's widgets write their values
back; the manager's language becomes the active profile's, the profile is
applied and, on a change of language, every window fetches its texts again.
*/
static void MenuManager_ApplyScreenData(MenuManager* m) {
    if (m->currentScreen != nullptr) {
        // The widgets write first, since the profile is applied from the values they leave behind.
        // The language event waits until after that, so windows fetch their texts with the new
        // profile in force.
        Task_SendEventNoArg(m->currentScreen, MenuWindow_GetChangeDataEvent());
    }
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    int changed = 0;
    if (profile != nullptr && profile->language != m->language) {
        profile->language = m->language;
        changed = 1;
    }
    Config_ApplyActiveProfile();
    if (changed) {
        MenuManager_BroadcastLanguage(m, 1);
    }
}

// ---------------------------------------------------------------------------
// Navigation

void MenuManager_RequestScreen(MenuManager* m, int screenID, int apply) {
    if (apply) {
        MenuManager_ApplyScreenData(m);
    }
    // Only the id changes now. currentScreen still points at the old screen, which goes on being
    // drawn through the fade-out, and MenuManager_ShowScreen looks the new task up at the end.
    m->currentScreenId = screenID;
    m->action = MENUACTION_FADEOUT;
    m->nextAction = MENUACTION_SHOW;
}

void MenuManager_PushScreen(MenuManager* m, int screenID) {
    if (m->stackDepth >= MENUMANAGER_MAX_STACK) {
        MenuManager_BoundReached(m, BOUND_STACK, "MenuManager_PushScreen");
        return;
    }
    // The id being left goes on the stack, so the pop that follows finds it. A full stack refuses
    // the whole request before anything has changed, and the player stays on the current screen.
    m->stack[m->stackDepth++] = m->currentScreenId;
    m->currentScreenId = screenID;
    m->action = MENUACTION_FADEOUT;
    m->nextAction = MENUACTION_SHOW;
}

// On an empty stack there is nothing to go back to: nothing happens.
void MenuManager_PopScreen(MenuManager* m, int apply) {
    if (apply) {
        // The data is applied before the stack is tested, so the widgets' values are stored even
        // when there is no screen to go back to.
        MenuManager_ApplyScreenData(m);
    }
    if (m->stackDepth <= 0) {
        return;
    }
    m->currentScreenId = m->stack[--m->stackDepth];
    m->action = MENUACTION_FADEOUT;
    // The screen returns without the init event, so its widgets are not told to fetch their data
    // afresh over what they held when another screen was stacked on top.
    m->nextAction = MENUACTION_SHOW_NOINIT;
}

void MenuManager_ActivatePopupScreen(MenuManager* m, int screenID) {
    m->popupScreenId = screenID;
    m->action = MENUACTION_SHOW_POPUP;
}

void MenuManager_DeactivatePopupScreen(MenuManager* m) {
    // Only the popup fades, as the draw handler keeps the screen behind it at full. The popup
    // pointer stays set until the fade-out has ended, so it can still be drawn.
    m->action = MENUACTION_POPUP_FADEOUT;
    m->nextAction = MENUACTION_POPUP_CLOSED;
}

int MenuManager_Leave(int apply, int action, int screenID) {
    MenuManager* m = menumanager_global;
    if (m == nullptr) {
        return 1;
    }
    if (apply) {
        MenuManager_ApplyScreenData(m);
    }
    // A stacked screen takes precedence: one level is popped and the requested action and screen
    // are ignored. With depth 2, two calls only go back, and the third really leaves. Every path
    // returns 1, so the result does not tell which case was met.
    if (m->stackDepth > 0) {
        m->currentScreenId = m->stack[--m->stackDepth];
        m->action = MENUACTION_FADEOUT;
        m->nextAction = MENUACTION_SHOW_NOINIT;
        return 1;
    }
    // A failed single-player level keeps the menu open.
    if (!Game_IsMultiplayer() && LevelFlow_IsLevelFailed() && action == MENUMANAGER_IDLE) {
        return 1;
    }
    m->currentScreenId = screenID;
    m->nextAction = action;
    // Input stays off through the fade and while the menu is closed; Escape alone still gets past
    // that test in MenuManager_ProcessKeys. MenuManager_Idle turns input on again when the menu
    // opens.
    m->inputEnabled = 0;
    // The direct way skips the fade and goes to idle whatever action was asked for. The flag
    // serves one leave only and is cleared here.
    if (m->directIdle) {
        m->action = MENUMANAGER_IDLE;
        m->fadeLevel = 0;
        m->directIdle = 0;
    } else {
        m->action = MENUACTION_FADEOUT;
    }
    return 1;
}

void MenuManager_Push(int screenID, int action, int nextAction) {
    MenuManager* m = menumanager_global;
    if (m == nullptr) {
        return;
    }
    if (m->stackDepth >= MENUMANAGER_MAX_STACK) {
        MenuManager_BoundReached(m, BOUND_STACK, "MenuManager_Push");
        return;
    }
    // Unlike MenuManager_PushScreen, this lets the caller choose both codes. It does not force a
    // fade-out first, so a caller can have the stacked screen shown in the next step.
    m->stack[m->stackDepth++] = m->currentScreenId;
    m->currentScreenId = screenID;
    m->action = action;
    m->nextAction = nextAction;
}

void MenuManager_SetMultiplayerInputFlag() {
    if (menumanager_global != nullptr) {
        // Takes effect at the next MenuManager_Leave that finds an empty stack and is not held
        // back by a failed level; until then the flag waits.
        menumanager_global->directIdle = 1;
    }
}

void MenuManager_Suspend(int flag) {
    MenuManager* m = menumanager_global;
    if (m == nullptr) {
        return;
    }
    if (flag) {
        // A second suspend must not store the suspended code as the action to return to, or the
        // menu could never resume. Run and draw both return at once while suspended, so a fade
        // stops where it is and goes on from there.
        if (m->action != MENUACTION_SUSPENDED) {
            m->savedAction = m->action;
            m->action = MENUACTION_SUSPENDED;
        }
    } else if (m->action == MENUACTION_SUSPENDED) {
        m->action = m->savedAction;
    }
}

// ---------------------------------------------------------------------------
// Keys

static void MenuManager_MoveItem(MenuManager* m, int step) {
    if (m->itemCount <= 0) {
        return;
    }
    // The index wraps at both ends: with five items, Down on index 4 gives 5 and so 0, and Up on
    // index 0 gives -1 and so 4. A list of one item lands on itself and still plays the sound.
    int index = m->itemIndex + step;
    if (index >= m->itemCount) {
        index = 0;
    } else if (index < 0) {
        index = m->itemCount - 1;
    }
    MenuManager_SetHighlight(m->activeItem, 0);
    m->itemIndex = index;
    m->activeItem = m->items[index];
    MenuManager_SetHighlight(m->activeItem, 1);
    MenuManager_PlaySound("menu_high");
}

// A dialog laid out across: Down acts as Right, Up as Left, Right as Down, Left as Up.
static int32_t MenuManager_SwapArrow(int32_t code) {
    switch (code) {
        case KEYCHAR_DOWN:
            return KEYCHAR_RIGHT;
        case KEYCHAR_UP:
            return KEYCHAR_LEFT;
        case KEYCHAR_RIGHT:
            return KEYCHAR_DOWN;
        case KEYCHAR_LEFT:
            return KEYCHAR_UP;
        default:
            return code;
    }
}

static void MenuManager_ProcessKeys(MenuManager* m) {
    m->escape = 0;
    const MouseState* mouse = Mouse_Get();
    uint32_t buttons = mouse != nullptr ? mouse->buttonMask : 0;
    // Wheel up gives -1; otherwise bit 9 of the mask is moved down to give 1 or 0. Up wins if both
    // bits are set.
    m->wheel = (buttons & MOUSE_WHEEL_UP) ? -1 : static_cast<int32_t>((buttons >> 9) & 1u);
    // A widget that owns the keyboard reads the queue itself, so the characters must be left in
    // it. Escape has already been reset and the wheel updated by then, so neither keeps a value
    // from an earlier step.
    if (MenuManager_GetKeyboardOwner(m) != nullptr) {
        return;
    }
    for (int32_t code = Keyboard_PopChar(); code != 0; code = Keyboard_PopChar()) {
        if (!m->inputEnabled && code != KEYCHAR_ESCAPE) {
            // Keys are taken off the queue and dropped while input is off. Left waiting, they
            // would act all at once when input returns.
            continue;
        }
        if (m->popup != nullptr && DialogWindow_GetSwapKeys(m->popup)) {
            code = MenuManager_SwapArrow(code);
        }
        switch (code) {
            case KEYCHAR_DOWN:
                MenuManager_MoveItem(m, 1);
                break;
            case KEYCHAR_UP:
                MenuManager_MoveItem(m, -1);
                break;
            case KEYCHAR_ESCAPE:
                m->escape = 1;
                break;
            case KEYCHAR_LEFT:
            case KEYCHAR_RIGHT:
            case KEYCHAR_RETURN:
                if (m->activeItem != nullptr) {
                    // The item holds one code and acts on it when the screens run later in this
                    // step. If Left and Return both wait in the queue, Return overwrites Left.
                    m->activeItem->inputCode = code;
                }
                break;
            case KEYCHAR_TAB:
                if (m->popup == nullptr) {
                    MenuManager_NextEditItem(m);
                }
                break;
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// Run

static void MenuManager_UpdateMusic(MenuManager* m) {
    if (!m->musicLooked) {
        // The handle is opened once per load of the sounds, and the flag is set whether or not
        // that works, so a missing sample is not looked for on every step. The volume of 48 out of
        // 128 becomes 0.375.
        m->musicLooked = 1;
        SoundHandle_Open("menu_music", &m->music, 0);
        m->musicVolume = 48;
        m->music.params.volume = static_cast<float>(m->musicVolume) / 128.0f;
        m->musicKey = m->music.key;
    }
    if (!Sound_IsSoundOff() && SoundHandle_GetSample(&m->music) != nullptr) {
        SoundHandle_Play(&m->music);
    }
}

// Deletes the manager and asks the flow for the event; the caller returns at once.
static void MenuManager_DeleteAndRequest(MenuManager* m, int event) {
    // The manager is gone after this line, so m must not be used again here or in the caller.
    Task_Delete(&m->task);
    MenuManager_RequestFlowEvent(event);
}

/*
MenuManager_DemoTimer: a step is idle when nothing the player does shows:
the mouse block, the active item and the screen are as in the last step,
no key waits, no widget reported activity and no screen is stacked.
Returns 1 when the manager deleted itself for the demo.
*/
static int MenuManager_DemoTimer(MenuManager* m) {
    MenuMouseBlock current{m->mouseHeld, m->mousePressed, m->mouseReleased, m->firstRun,
                           m->escape,    m->wheel,        m->mouseX,        m->mouseY};
    // memcmp looks at raw bytes, padding included. A member added to MenuMouseBlock that brings
    // padding could make equal states look different, and the demo would then never start.
    bool idle = std::memcmp(&current, &m->lastMouse, sizeof(current)) == 0 && m->activeItem == m->lastActiveItem &&
                m->currentScreen == m->lastScreen && !Keyboard_HasChars() && !m->activity && m->stackDepth == 0;
    if (idle) {
        m->idleSteps++;
        if (m->idleSteps > MENUMANAGER_DEMO_STEPS) {
            // The count starts over even if the expression is empty or answers 0, so the
            // expression is evaluated once per full idle period and not on every step after the
            // limit.
            m->idleSteps = 0;
            if (m->demoExpression != nullptr && m->demoExpression[0] != '\0' &&
                Script_EvalIntText(m->demoExpression) != 0) {
                MenuManager_DeleteAndRequest(m, FLOW_EVENT_INTRO2);
                return 1;
            }
        }
    } else {
        m->idleSteps = 0;
    }
    m->lastMouse = current;
    m->lastActiveItem = m->activeItem;
    m->lastScreen = m->currentScreen;
    m->activity = 0;
    return 0;
}

static void MenuManager_RunScreens(MenuManager* m) {
    // An open popup takes the run event alone, so the screen behind it does not react to keys or
    // mouse.
    QTask* target = m->popup != nullptr ? m->popup : m->currentScreen;
    if (target != nullptr) {
        Task_SendEventNoArg(target, QTASK_EVENT_RUN);
    }
}

// Steps of a failed level (with the player alive) before the menu opens by itself.
constexpr int MENUMANAGER_FAILED_LEVEL_STEPS = 150;

/*
MenuManager_Idle: the in-game menu waits closed. Escape opens it; so does a
failed level once the player has lived through 150 more steps. Opening
pauses the game; while the menu stays closed a paused game runs again.
*/
static void MenuManager_Idle(MenuManager* m) {
    // Only the step in which the key goes down counts, so an Escape still held from closing the
    // menu does not open it again.
    bool open = Keyboard_IsDown(1) && !Keyboard_WasDown(1);
    if (LevelFlow_IsLevelFailed() && !HumanPlayer_IsDead()) {
        // The count is raised before the test, so the menu opens on step 151. MenuManager_OnRun
        // sets it back to 0 on every step in which the menu is not idle.
        if (++m->idleMenuSteps > MENUMANAGER_FAILED_LEVEL_STEPS) {
            m->idleMenuSteps = 0;
            open = true;
        }
    }
    if (!open) {
        if (Game_IsPaused()) {
            Game_SetPaused(0);
        }
        return;
    }
    // Clearing the old screen keeps the draw handler from showing it between this step and the
    // next, when MENUACTION_SHOW looks up the new one. Leaving the menu turned the input off, so
    // it has to be enabled here.
    m->currentScreen = nullptr;
    m->inputEnabled = 1;
    m->currentScreenId = MenuManager_EvalDefaultScreen(m);
    m->action = MENUACTION_SHOW;
    if (!Game_IsPaused()) {
        Game_SetPaused(1);
    }
}

static void MenuManager_SetFades(MenuManager* m, int value) {
    // All three values must move together. If only fadeLevel went to 0, a full value left over in
    // fadeTwoDrawsAgo would end the new fade-in at its first step.
    m->fadeTwoDrawsAgo = m->fadeLastDraw = m->fadeLevel = value;
}

static void MenuManager_OnRun(QTask* task, void*) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    if (!App_IsActive() || m->action == MENUACTION_SUSPENDED) {
        return;
    }
    if (m->currentScreen != nullptr) {
        MenuManager_RefreshItems(m);
    }
    if (m->hasOwnDisplay && m->soundsLoaded) {
        MenuManager_UpdateMusic(m);
    }
    if (m->cursor != nullptr) {
        // The cursor runs before the demo timer and the mouse code, so both work from this step's
        // pointer and buttons.
        Task_SendEventNoArg(m->cursor, QTASK_EVENT_RUN);
    }
    if (m->demoEnabled && MenuManager_DemoTimer(m)) {
        // The timer has deleted the manager; touching m again would read freed memory.
        return;
    }
    if (m->action != MENUMANAGER_IDLE) {
        m->idleMenuSteps = 0;
    }
    // A menu whose script sets isOwnDisplay fades by 1 a step, the menu inside a level by 2, so
    // the latter needs half as many steps.
    int step = m->ownDisplay ? 1 : 2;
    switch (m->action) {
        case MENUACTION_SHOW:
        case MENUACTION_SHOW_NOINIT:
        case MENUACTION_SHOW_NOFADE: {
            int action = m->action;
            MenuManager_ShowScreen(m, m->currentScreenId, action != MENUACTION_SHOW_NOINIT);
            m->action = MENUACTION_FADEIN;
            // With the three values at full, MENUACTION_SHOW_NOFADE passes through the fade-in and
            // turns interactive on the next step. The other two start from 0.
            MenuManager_SetFades(m, action == MENUACTION_SHOW_NOFADE ? MENUMANAGER_FADE_FULL : 0);
            return;
        }
        case MENUACTION_INTERACTIVE: {
            MenuManager_ProcessKeys(m);
            if (m->inputEnabled && m->cursor != nullptr) {
                Cursor* c = reinterpret_cast<Cursor*>(m->cursor);
                // Turns the cursor's screen position into menu space, which lies centred on the
                // screen. If the space were 600 wide and the screen 1000, a cursor at 500 would
                // give 500 + 300 - 500 = 300, the middle of the space.
                m->mouseX = c->x + MENU_SPACE_WIDTH / 2 - MenuWindow_ScreenWidth() / 2;
                m->mouseY = c->y + MENU_SPACE_HEIGHT / 2 - MenuWindow_ScreenHeight() / 2;
                m->mouseHeld = static_cast<uint8_t>(c->button != 0);
                // Pressed and released hold for the one step in which the button changes, while
                // held lasts as long as the button is down. Widgets can then answer a click once.
                m->mousePressed = static_cast<uint8_t>(c->button != 0 && c->previousButton == 0);
                m->mouseReleased = static_cast<uint8_t>(c->button == 0 && c->previousButton != 0);
            }
            MenuManager_RunScreens(m);
            // A widget run just above may have deleted the manager through a script native.
            // Comparing the pointer is still allowed then, and m is only used if it is the live
            // global manager.
            if (menumanager_global == m) {
                MenuManager_ClearCursorMoved(m);
            }
            return;
        }
        case MENUACTION_NOMOUSE:
            MenuManager_ClearMouseFlags(m);
            MenuManager_RunScreens(m);
            return;
        case MENUACTION_LANGUAGE:
            // Reached through the SetLanguage native. Only the current screen fetches its texts
            // again here; the rest follow when the screen data is applied to the profile.
            MenuManager_BroadcastLanguage(m, 0);
            m->action = MENUACTION_FADEIN;
            MenuManager_SetFades(m, 0);
            return;
        case MENUACTION_FADEIN:
        case MENUACTION_POPUP_FADEIN:
            if (m->fadeLevel < MENUMANAGER_FADE_FULL) {
                m->fadeLevel = m->fadeLevel + step > MENUMANAGER_FADE_FULL ? MENUMANAGER_FADE_FULL : m->fadeLevel + step;
            }
            // The fade ends on the value from two draws back, not on fadeLevel. With one draw per
            // step, a level that reaches full in step N is copied by two draws, and step N + 2
            // turns interactive. Without draws the fade would not end.
            if (m->fadeTwoDrawsAgo >= MENUMANAGER_FADE_FULL) {
                m->action = MENUACTION_INTERACTIVE;
                // Keys pressed during the fade are thrown away, or they would act on a screen the
                // player could not yet see properly.
                Keyboard_ClearChars();
            }
            return;
        case MENUACTION_FADEOUT:
        case MENUACTION_POPUP_FADEOUT:
            if (m->fadeLevel > 0) {
                m->fadeLevel = m->fadeLevel - step < 0 ? 0 : m->fadeLevel - step;
            }
            if (m->fadeTwoDrawsAgo <= 0) {
                m->action = m->nextAction;
                // This also runs for a plain fade-out, so leaving or changing screens from inside
                // a popup closes the popup too.
                MenuManager_ClosePopup(m);
            }
            return;
        case MENUMANAGER_IDLE:
            MenuManager_Idle(m);
            return;
        case MENUMANAGER_QUIT:
            MenuManager_DeleteAndRequest(m, FLOW_EVENT_QUIT);
            return;
        case MENUMANAGER_QUITTOMAINMENU:
            // A network game is left through the network layer; a single
            // player game asks the flow for the main menu, which ends it.
            LeaveGame();
            NetManager_Quit();
            if (!Game_IsMultiplayer()) {
                MenuManager_RequestFlowEvent(FLOW_EVENT_MAINMENU);
            }
            m->action = MENUMANAGER_IDLE;
            return;
        case MENUMANAGER_RESTARTLEVEL:
            MenuManager_RequestFlowEvent(FLOW_EVENT_RESTART_GAME);
            m->action = MENUMANAGER_IDLE;
            return;
        case MENUMANAGER_STARTGAME:
            // The game stops the program on a mission id no mission has;
            // from the menus that is a choice the player made, so it is
            // refused here and the menu shows the page it was leaving to.
            // A network game takes its map from the map cycle when the flow
            // starts it, and the flow answers a map that does not exist.
            if (!Game_IsMultiplayer() && Mission_Find(Game_GetMissionID()) == nullptr) {
                PC_Warning("MenuManager: cannot start the game: the mission ID %d does not exist.",
                           Game_GetMissionID());
                // MenuManager_Leave turned the input off and set currentScreenId to the screen it
                // was given, so input comes back on and that screen is shown as an ordinary one.
                m->inputEnabled = 1;
                m->action = MENUACTION_SHOW;
                return;
            }
            MenuManager_DeleteAndRequest(m, FLOW_EVENT_GAME);
            return;
        case MENUMANAGER_JOINGAME:
            MenuManager_DeleteAndRequest(m, FLOW_EVENT_JOIN);
            return;
        case MENUACTION_SHOW_POPUP:
            MenuManager_ShowPopup(m);
            m->action = MENUACTION_POPUP_FADEIN;
            MenuManager_SetFades(m, 0);
            return;
        case MENUACTION_POPUP_CLOSED:
            m->action = MENUACTION_INTERACTIVE;
            // The popup's fade left all values at 0, so they go back to full; otherwise the screen
            // behind it would suddenly be drawn faded out.
            MenuManager_SetFades(m, MENUMANAGER_FADE_FULL);
            return;
        case MENUACTION_ENABLE:
            m->action = MENUMANAGER_IDLE;
            return;
        default:
            // 18 (the menu cannot open) and codes no native sets.
            return;
    }
}

/*
MenuManager_OnDraw: the cursor, the popup and the screen into the menu's
viewport; the fade bookkeeping runs on every draw, so that a fade ends only
once its last level was drawn. Without a display mode nothing is drawn but
the bookkeeping still runs.
*/
static void MenuManager_OnDraw(QTask* task, void*) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    if (m->action == MENUACTION_SUSPENDED) {
        return;
    }
    if (m->currentScreen != nullptr && m->action != MENUMANAGER_IDLE && Display_IsModeSet()) {
        ViewportRect rect{0.0f, 0.0f, static_cast<float>(MenuWindow_ScreenWidth()),
                          static_cast<float>(MenuWindow_ScreenHeight())};
        Viewport_SetRect(&m->viewport, &rect);
        Viewport_Submit(&m->viewport, 1);
        if (m->action == MENUACTION_INTERACTIVE && m->inputEnabled && m->cursor != nullptr) {
            Task_SendEventNoArg(m->cursor, Screen_GetDrawEvent());
        }
        if (m->popup != nullptr) {
            // drawnFade is set anew before each draw event, so the popup can be in the middle of a
            // fade while the screen behind it stays at full in the same draw.
            m->drawnFade = m->fadeLevel;
            Task_SendEventNoArg(m->popup, Screen_GetDrawEvent());
        }
        // MENUACTION_POPUP_CLOSED belongs here because a draw can fall between the end of the
        // fade-out and the next run. fadeLevel is 0 then, and the screen would vanish for that
        // draw.
        bool full = m->action == MENUACTION_POPUP_FADEIN || m->action == MENUACTION_POPUP_FADEOUT ||
                    m->action == MENUACTION_POPUP_CLOSED;
        m->drawnFade = full ? MENUMANAGER_FADE_FULL : m->fadeLevel;
        Task_SendEventNoArg(m->currentScreen, Screen_GetDrawEvent());
    }
    // The older value moves first. In the other order both would take this draw's level, and a
    // fade would end one draw too early.
    m->fadeTwoDrawsAgo = m->fadeLastDraw;
    m->fadeLastDraw = m->fadeLevel;
}

// ---------------------------------------------------------------------------
// Natives: bound to the global manager; without one they do nothing.

static ScriptValue* MenuManager_Ok(ScriptValue* result) {
    // The result is set both as an integer and as a real number, so a script can use it in either
    // kind of expression. Natives answer 1 even without a manager, which means 1 does not prove
    // that anything happened.
    Script_SetIntValue(result, 1);
    result->r = 1.0;
    return result;
}

static ScriptValue* MenuNative_RequestScreen(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        MenuManager_RequestScreen(menumanager_global, Script_GetIntArg(0, ctx), Script_GetIntArg(1, ctx));
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_PushScreen(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        MenuManager_PushScreen(menumanager_global, Script_GetIntArg(0, ctx));
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_PopScreen(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        MenuManager_PopScreen(menumanager_global, Script_GetIntArg(0, ctx));
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_ClearStack(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (menumanager_global != nullptr) {
        // Only the depth is reset and the current screen stays. The next MenuManager_Leave then
        // really leaves instead of going back.
        menumanager_global->stackDepth = 0;
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_LeaveMenus(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int screen = Script_GetIntArg(0, ctx);
    int action = Script_GetIntArg(1, ctx);
    int apply = Script_GetIntArg(2, ctx);
    // Scripts pass screen, action and apply in that order, the reverse of the C++ parameters.
    MenuManager_Leave(apply, action, screen);
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_SetLanguage(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        // Only the manager's copy changes here. The profile gets it when screen data is applied,
        // on a change, pop or leave with the apply argument set.
        menumanager_global->language = Script_GetIntArg(0, ctx);
        menumanager_global->action = MENUACTION_FADEOUT;
        menumanager_global->nextAction = MENUACTION_LANGUAGE;
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_ForceUpdateWindow(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // The id goes straight to the id table, so this can refresh any live window with an id, not
    // only the current screen, and it does not go through the global manager.
    QTask* task = MenuManager_ScreenTask(Script_GetIntArg(0, ctx));
    if (task != nullptr) {
        Task_SendEventNoArg(task, MenuWindow_GetInitDataEvent());
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_ActivatePopup(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        MenuManager_ActivatePopupScreen(menumanager_global, Script_GetIntArg(0, ctx));
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_DeactivatePopup(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (menumanager_global != nullptr) {
        MenuManager_DeactivatePopupScreen(menumanager_global);
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_SetEnabled(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (menumanager_global != nullptr) {
        // This overwrites whatever action is running. Enabling leads to idle one step later; in
        // the disabled state the run handler does nothing, so neither Escape nor a failed level
        // opens the menu.
        menumanager_global->action = Script_GetIntArg(0, ctx) == 1 ? MENUACTION_ENABLE : MENUACTION_DISABLED;
    }
    return MenuManager_Ok(result);
}
static ScriptValue* MenuNative_GetActiveMenuScreen(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    int id = -1;
    if (menumanager_global != nullptr && menumanager_global->currentScreen != nullptr) {
        // The id is looked up from the live task, because currentScreenId already names the next
        // screen while the old one is still fading out. Without a screen the answer is -1.
        id = LevelQTaskID_Find(menumanager_global->currentScreen);
    }
    Script_SetIntValue(result, id);
    result->r = static_cast<double>(id);
    return result;
}

struct MenuNativeRow {
    const char* name;
    ScriptNative fn;
    int32_t args;
};
// Scripts find a native by exactly these strings, MenuManager_DeactivatePopuScreen included, so
// changing a spelling breaks the menus that call it. The last column is the number of arguments
// and must cover the highest index the function reads.
static const MenuNativeRow menumanager_natives[] = {
    {"MenuManager_RequestScreen", MenuNative_RequestScreen, 2},
    {"MenuManager_PushScreen", MenuNative_PushScreen, 1},
    {"MenuManager_PopScreen", MenuNative_PopScreen, 1},
    {"MenuManager_ClearStack", MenuNative_ClearStack, 0},
    {"MenuManager_LeaveMenus", MenuNative_LeaveMenus, 3},
    {"MenuManager_SetLanguage", MenuNative_SetLanguage, 1},
    {"MenuManager_ForceUpdateWindow", MenuNative_ForceUpdateWindow, 1},
    {"MenuManager_ActivatePopupScreen", MenuNative_ActivatePopup, 1},
    {"MenuManager_DeactivatePopuScreen", MenuNative_DeactivatePopup, 0},
    {"MenuManager_SetEnabled", MenuNative_SetEnabled, 1},
    {"MenuManager_GetActiveMenuScreen", MenuNative_GetActiveMenuScreen, 0},
};
struct MenuConstantRow {
    const char* name;
    int32_t value;
};
static const MenuConstantRow menumanager_constants[] = {
    {"MENUMANAGER_IDLE", MENUMANAGER_IDLE},
    {"MENUMANAGER_QUIT", MENUMANAGER_QUIT},
    {"MENUMANAGER_QUITTOMAINMENU", MENUMANAGER_QUITTOMAINMENU},
    {"MENUMANAGER_RESTARTLEVEL", MENUMANAGER_RESTARTLEVEL},
    {"MENUMANAGER_STARTGAME", MENUMANAGER_STARTGAME},
    {"MENUMANAGER_JOINGAME", MENUMANAGER_JOINGAME},
    {"LINEUPMODE_NONE", LINEUPMODE_NONE},
    {"LINEUPMODE_VERT_TOP", LINEUPMODE_VERT_TOP},
    {"LINEUPMODE_VERT_CENTRE", LINEUPMODE_VERT_CENTRE},
    {"LINEUPMODE_VERT_BOTTOM", LINEUPMODE_VERT_BOTTOM},
    {"LINEUPMODE_HOR_LEFT", LINEUPMODE_HOR_LEFT},
    {"LINEUPMODE_HOR_CENTRE", LINEUPMODE_HOR_CENTRE},
    {"LINEUPMODE_HOR_RIGHT", LINEUPMODE_HOR_RIGHT},
    {"LINEUPMODE_VERT_FILLOUT", LINEUPMODE_VERT_FILLOUT},
    {"LINEUPMODE_HOR_FILLOUT", LINEUPMODE_HOR_FILLOUT},
    {"ALIGNMODE_NONE", ALIGNMODE_NONE},
    {"ALIGNMODE_CENTRE", ALIGNMODE_CENTRE},
    {"ALIGNMODE_LEFT", ALIGNMODE_LEFT},
};

// ---------------------------------------------------------------------------
// Handlers

static void MenuManager_OnCreate(QTask* task, void*) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    // Zeroes everything behind the base task, which the task system has already set up and which
    // must stay untouched. Values that may not start at 0 are therefore set further down.
    std::memset(reinterpret_cast<char*>(m) + sizeof(QTask), 0, sizeof(MenuManager) - sizeof(QTask));
    menumanager_global = m;
    if (Keyboard_IsAvailable()) {
        int count = 0;
        const InputBinding* bindings = Config_GetActiveProfileBindings(&count);
        const float t = 1.0f / 300.0f;
        InputPort_DefinePort(0, count, bindings, Mouse_IsPresent() ? 3 : 0, 0.05f, t, t, 0.25f, t, t, 0.05f, t, t,
                             0.25f, t, t);
        InputPort_SetDefined(0, 1);
    }
    Keyboard_InstallCharHook();
    m->keyHookInstalled = 1;
    Viewport_Setup(&m->viewport, 1);
    ViewportRect rect{0.0f, 0.0f, static_cast<float>(MenuWindow_ScreenWidth()),
                      static_cast<float>(MenuWindow_ScreenHeight())};
    Viewport_SetRect(&m->viewport, &rect);
    m->currentScreenId = -1;
    m->popupScreenId = -1;
    // -1 means there is no frequency to restore, since the delete handler treats 0 and above as a
    // saved value.
    m->savedFrequency = -1;
    m->cursor = &Cursor_New(task, m)->task;
    m->inputEnabled = 1;
}

static void MenuManager_OnDelete(QTask* task, void*) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    MenuManager_SetKeyboardOwner(m, nullptr);
    MenuManager_SetFocusTask(m, nullptr);
    // Only a menu with its own display stops every sound. The menu inside a level would otherwise
    // silence the level with it.
    if (m->hasOwnDisplay) {
        Sound_StopAll();
    }
    if (m->keyHookInstalled) {
        Keyboard_RemoveCharHook();
        m->keyHookInstalled = 0;
    }
    // The cursor is a child and went with the children.
    m->cursor = nullptr;
    MenuManager_FreeResources(m);
    Viewport_Free(&m->viewport);
    if (m->savedFrequency >= 0) {
        if (Display_IsModeSet()) {
            int r, g, b;
            Display_GetClearColour(&r, &g, &b);
            // The screen is cleared to black once, so the last picture of the menu does not
            // linger, and the clear colour found before is then put back for whoever draws next.
            Display_SetClearColour(0, 0, 0);
            Display_Clear();
            Display_SetClearColour(r, g, b);
        }
        Flow_SetFrequency(m->savedFrequency);
    }
    if (m->symbolsRegistered) {
        // The event goes to the manager's own task, and its remove handler resets
        // symbolsRegistered, so registration and removal stay in pairs.
        Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    }
    if (m->demoExpression != nullptr) {
        Mem_Free(m->demoExpression);
        m->demoExpression = nullptr;
    }
    if (m->defaultScreenExpression != nullptr) {
        Mem_Free(m->defaultScreenExpression);
        m->defaultScreenExpression = nullptr;
    }
    // If another manager was created in the meantime, the global pointer already names that one
    // and must not be cleared.
    if (menumanager_global == m) {
        menumanager_global = nullptr;
    }
}

static void MenuManager_OnUpdateInternalData(QTask* task, void* data) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    // A non-zero integer behind data means a full load, as MenuManager_Load passes it. Null or 0
    // comes from a mere change of parameters and only has the sizes worked out again.
    if (data != nullptr && *static_cast<int32_t*>(data) != 0) {
        MenuManager_LoadResources(m);
    } else {
        MenuManager_SendGetSize(m);
    }
    m->currentScreen = MenuManager_ScreenTask(m->currentScreenId);
    if (m->cursor != nullptr) {
        Cursor_SetSprite(reinterpret_cast<Cursor*>(m->cursor), Resource_FindSprite(m, "pointer.spr"));
    }
    m->language = Config_GetActiveLanguage();
}

static void MenuManager_OnUpdateAfterLoad(QTask* task, void*) {
    MenuManager* m = reinterpret_cast<MenuManager*>(task);
    int id = MenuManager_EvalDefaultScreen(m);
    // A valid default expression overrides the script's "Current menuscreen" value. With -1 the
    // screen chosen from that value stays.
    if (id >= 0) {
        m->currentScreenId = id;
        m->currentScreen = MenuManager_ScreenTask(id);
    }
}

static void MenuManager_OnRegisterSymbols(QTask* task, void*) {
    reinterpret_cast<MenuManager*>(task)->symbolsRegistered = 1;
}
static void MenuManager_OnRemoveSymbols(QTask* task, void*) {
    reinterpret_cast<MenuManager*>(task)->symbolsRegistered = 0;
}
// Hands out the one list shared by all managers. It stays owned here and is freed in
// MenuManager_Unregister, so receivers must not free it.
static void MenuManager_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = menumanager_params;
}

/*
MenuManager_Load: runs the menu script under the parent; the manager it
built loads its resources, every widget builds its data, and the first
screen shows at once or the manager waits idle.
*/
MenuManager* MenuManager_Load(QTask* parent, const char* path, int ownDisplay, int show, int demo) {
    if (ownDisplay && App_GetWindow() != nullptr) {
        DisplayMode mode{};
        mode.width = MENU_SPACE_WIDTH;
        mode.height = MENU_SPACE_HEIGHT;
        mode.flagWord = 1;
        mode.bits = 16;
        mode.flagA = 1;
        mode.flagB = 1;
        mode.renderMode = Direct3D_GetModeIndex();
        Display_SetMode(&mode);
        // The first menu with a display of its own gives the Screen its mode.
        if (!Screen_IsModeStored()) {
            Screen_StoreMode(&mode);
        }
        Config_ApplyGraphicOptions();
    }
    // The script runs from its source, or from its compiled image when only that ships.
    char image[MENUMANAGER_PATH_SIZE];
    // The && order matters: image is filled by Script_DerivedName and may be read only if that
    // succeeded.
    bool hasImage = Script_DerivedName(path, ".qvm", image, sizeof(image)) && Resource_Exists(image);
    if (!Resource_Exists(path) && !hasImage) {
        PC_Fatal("Failed to load menumanager: '%s'", path);
    }
    Task_LoadObjectFile(path, parent, 0);
    MenuManager* m = reinterpret_cast<MenuManager*>(Task_FindChild(parent, menumanager_type));
    if (m == nullptr) {
        PC_Fatal("Failed to load menumanager: '%s'", path);
    }
    // The path is stored before the load events go out, because the warnings about full lists,
    // which loading can cause, name the menu by it. m is used without another test, so this counts
    // on PC_Fatal not returning.
    std::snprintf(m->taskPath, sizeof(m->taskPath), "%s", path);
    int32_t loading = 1;
    // Resources and widget data come first, and the default screen is evaluated in the second
    // broadcast. Only then is the action set, so the first step shows the screen picked there.
    Task_BroadcastEvent(&m->task, Param_GetUpdateInternalDataEvent(), &loading);
    Task_BroadcastEventNoArg(&m->task, QTask_GetUpdateInternalDataAfterLoadEvent());
    m->action = show ? MENUACTION_SHOW : MENUMANAGER_IDLE;
    if (ownDisplay) {
        // The old frequency is kept so that the delete handler can put it back; a menu with its
        // own display runs at 60. hasOwnDisplay follows this argument, whereas ownDisplay is read
        // from the script.
        m->savedFrequency = Flow_GetFrequency();
        Flow_SetFrequency(60);
        m->hasOwnDisplay = 1;
    } else {
        m->savedFrequency = -1;
    }
    m->demoEnabled = static_cast<uint8_t>(demo != 0);
    m->musicKey = 0;
    return m;
}

void MenuManager_Register() {
    // The type must exist before the handlers, the id range and the parameters below can refer to
    // it.
    menumanager_type = TaskType_Create(0, sizeof(MenuManager), "MenuManager", QTask_GetTypeID());
    TaskType_SetHandler(menumanager_type, QTASK_EVENT_CREATE, MenuManager_OnCreate);
    TaskType_SetHandlerNoArg(menumanager_type, QTASK_EVENT_RUN, MenuManager_OnRun);
    TaskType_SetHandlerNoArg(menumanager_type, QTASK_EVENT_DELETE, MenuManager_OnDelete);
    TaskType_SetHandlerNoArg(menumanager_type, Screen_GetDrawEvent(), MenuManager_OnDraw);
    TaskType_SetHandler(menumanager_type, Param_GetUpdateInternalDataEvent(), MenuManager_OnUpdateInternalData);
    TaskType_SetHandler(menumanager_type, QTask_GetUpdateInternalDataAfterLoadEvent(), MenuManager_OnUpdateAfterLoad);
    TaskType_SetHandler(menumanager_type, Param_GetParameterListEvent(), MenuManager_OnGetParameterList);
    TaskType_SetHandler(menumanager_type, QTask_GetRegisterLevelScriptSymbolsEvent(), MenuManager_OnRegisterSymbols);
    TaskType_SetHandler(menumanager_type, QTask_GetRemoveLevelScriptSymbolsEvent(), MenuManager_OnRemoveSymbols);
    LevelQTaskID_DeclareRange(menumanager_type, MENUMANAGER_FIRST_ID, MENUMANAGER_END_ID);
    // The 7 matches the seven ParamList_Add calls that follow. Each row ties a script parameter to
    // a member by its offset, so the parameter type must fit the member's size and kind.
    menumanager_params = ParamList_Create(7);
    ParamList_Add(menumanager_params, "Save", ParamType_GetPushButton(), offsetof(MenuManager, save), 6, nullptr);
    ParamList_Add(menumanager_params, "Default menuscreen expression", ParamType_GetVarString(),
                  offsetof(MenuManager, defaultScreenExpression), 7, nullptr);
    ParamList_Add(menumanager_params, "Current menuscreen", ParamType_GetInt32(),
                  offsetof(MenuManager, currentScreenId), 7, nullptr);
    ParamList_Add(menumanager_params, "Resource path", ParamType_GetString256(), offsetof(MenuManager, resourcePath), 7,
                  nullptr);
    ParamList_Add(menumanager_params, "Task path", ParamType_GetString256(), offsetof(MenuManager, taskPath), 6,
                  nullptr);
    ParamList_Add(menumanager_params, "isOwnDisplay", ParamType_GetBool8(), offsetof(MenuManager, ownDisplay), 7,
                  nullptr);
    ParamList_Add(menumanager_params, "Enable demo expression", ParamType_GetVarString(),
                  offsetof(MenuManager, demoExpression), 7, nullptr);
    for (const MenuNativeRow& row : menumanager_natives) {
        Script_RegisterFunction(row.name, row.fn, row.args);
    }
    for (const MenuConstantRow& row : menumanager_constants) {
        Script_RegisterIntConstant(row.name, row.value);
    }
}

void MenuManager_Unregister() {
    // Symbols are removed first, so no script name leads to a native once the parameter list and
    // the task type are gone. Both tables are walked again, so a row added to either is cleaned up
    // without further changes.
    for (const MenuConstantRow& row : menumanager_constants) {
        Script_RemoveSymbol(row.name);
    }
    for (const MenuNativeRow& row : menumanager_natives) {
        Script_RemoveSymbol(row.name);
    }
    ParamList_Free(menumanager_params);
    menumanager_params = nullptr;
    TaskType_DeleteAndClear(&menumanager_type);
    menumanager_global = nullptr;
}
