// Map computer objectives, log and plan screens.
#include "game/computerobjectives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/ptrarray.h"
#include "core/resource.h"
#include "core/qtask_core.h"
#include "game/computer.h"
#include "game/computeritems.h"
#include "game/computermap.h"
#include "game/missionobjectives.h"
#include "game/gamestate.h"
#include "net/localmode.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menuitem.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "sound/soundinst.h"
#include "game/netmission.h"

// Runs the map computer's objectives, log and plan pages, keeps the log lines and the list of
// plans, and supplies the word wrap the pages draw with. A page is a task whose create handler
// stores it in a file-level pointer; its button callbacks find it again there, because they
// receive a menu item and no page. The callbacks change a scroll offset, an index or the requested
// page, and the draw handlers read the offset and index at the next draw. A type must be
// registered before its tasks are created, and the log and plan registrations also set up their
// lists.
uint16_t ComputerObjectives_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerLog_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerPlan_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerPlanMenu_Type = QTASK_TYPE_UNDEFINED;
// Owns its entries: each is a Mem_Alloc copy made by ComputerLog_AddLine and freed by
// ComputerLog_Clear. It is null until the first registration or added line, and again after
// ComputerLog_DeleteArrayAndType; ComputerLog_GetCount treats null as empty.
PtrArray* ComputerLog_Array = nullptr;

namespace {

// Holds the living plan tasks without owning them: Plan_Create adds a task and Plan_Delete takes
// it out, so an entry does not outlive its plan.
PtrArray* computerplan_array = nullptr;
ParamList* computerplan_params = nullptr;
// These three name the page a button callback works on. A delete handler clears its pointer only
// if it still names the task being deleted, so a page created before the old one goes keeps its
// pointer.
QTask* computerlog_current = nullptr;
QTask* computerplan_menu = nullptr;
QTask* computerobjectives_page = nullptr;

// The black lies 20 units behind the text, which keeps the page's lines in front of it.
constexpr float PAGES_BLACK_DEPTH = 542.48f;
constexpr float PAGES_TEXT_DEPTH = 522.48f;
constexpr float PAGES_TITLE_Y = 0.078125f;
// A fixed width, not scaled with the screen as the columns' x positions are.
constexpr float PAGES_COLUMN_WIDTH = 400.0f;
constexpr uint32_t PAGES_DRAW_FLAGS = 0x40000 | 0x80000;

// --- Shared pieces -----------------------------------------------------------------------
int Pages_Language() {
    // The active profile's language wins over the global one, which serves when no profile is
    // active.
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return profile != nullptr ? profile->language : Language_GetCurrent();
}

const char* Pages_Text(const char* key) {
    // A missing entry shows its key instead, so the result can be drawn without a test as long as
    // the key is not null.
    const char* text = Language_LookupText(key, Pages_Language(), 1);
    return text != nullptr ? text : key;
}

void Pages_Play(const char* name) { Sound_PlaySample(nullptr, 0, name); }

// A computer font by file name ("font1.fnt" .. "font4.fnt"); NULL without resources.
Sprite* Pages_Font(const char* name) {
    ComputerResources* resources = ComputerMenu_GetResources();
    if (resources == nullptr || name == nullptr) return nullptr;
    // The first digit from 1 to 4 in the name picks the font: "font3.fnt" gives '3' - '1' = index
    // 2. A name without such a digit gives null, so the index stays within 0 to 3.
    const char* digit = std::strpbrk(name, "1234");
    if (digit == nullptr) return nullptr;
    return resources->fonts[*digit - '1'];
}

void Pages_ScreenSize(float* w, float* h) { Computer_GetScreenSize(w, h); }

// The title of a page: centred left of the screen's middle by its width, as the pages place it.
TextObj* Pages_Title(const char* key) {
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    Sprite* font = Pages_Font("font3.fnt");
    if (font == nullptr) return nullptr;
    // Created at x 0 first, since the width that sets the final x is measured on the finished
    // object. With W 640 and a title 100 wide, x becomes 320 - 100 = 220. The caller owns the
    // result.
    TextObj* title = TextObj_Create(font, 0.0f, PAGES_TITLE_Y * H, key != nullptr ? Pages_Text(key) : "");
    if (title != nullptr) {
        TextObj_SetPosition(title, W / 2.0f - static_cast<float>(TextObj_GetWidth(title)), PAGES_TITLE_Y * H);
        TextObj_SetDepth(title, PAGES_TEXT_DEPTH);
        const float* c = Computer_GetTextColour(3);
        TextObj_SetRGB(title, c[0], c[1], c[2]);
    }
    return title;
}

// The black behind a page, drawn at once before anything else of the page: a
// depth-tested fill would be sorted and drawn after the overlay, the pointer
// and the buttons, which are drawn at once, and would hide them.
void Pages_Black(float W, float H) {
    Draw2D_RectDepth(0.0f, 0.0f, W, H, 0.0f, 0.0f, 0.0f, 0, -1, PAGES_BLACK_DEPTH);
}

/*
Pages_ButtonHeld: the shared pattern of the pages' button callbacks: the
pending beep; for this button, whether select is held now (and whether it
was on the last step); true on the first step of a hold.
*/
bool Pages_ButtonHeld(MenuItem* item, const MenuActivation* record, uint8_t* held) {
    // The beep comes before the id test, so it also sounds when the record is missing or belongs
    // to another item.
    if (item->item.pending && !item->item.active) Pages_Play("mapcomp_05");
    if (record == nullptr || record->id != item->item.id) return false;
    // The old value must be read before held is overwritten, as the result is the change from 0 to
    // 1. Select held for three steps gives true, false, false, while mapcomp_01 is started on all
    // three. A record for another item has returned already and leaves held as it was.
    const uint8_t before = *held;
    *held = (record->buttons & COMPUTER_BUTTON_SELECT) != 0 ? 1 : 0;
    if (*held) Pages_Play("mapcomp_01");
    return *held && !before;
}

// --- Objectives page ----------------------------------------------------------------------
ComputerObjectives* Objectives_Of(QTask* task) { return reinterpret_cast<ComputerObjectives*>(task); }

void Objectives_OnButton(MenuItem* item, const MenuActivation* record) {
    if (computerobjectives_page == nullptr) return;
    ComputerObjectives* page = Objectives_Of(computerobjectives_page);
    // Ids count from 5, so button 7 is objective index 2. The range test must come before held[n]
    // is touched.
    const int32_t n = item->item.id - COMPUTERPAGE_FIRST_BUTTON;
    if (n < 0 || n >= COMPUTEROBJECTIVES_BUTTONS) return;
    if (!Pages_ButtonHeld(item, record, &page->held[n])) return;
    const ComputerObjective* objective = ComputerObjective_GetCurrent(n);
    // A link of -1 means the objective has no task to show. An id that resolves to no task ends
    // the same way, with held already updated.
    if (objective == nullptr || objective->link == -1) return;
    QTask* linked = LevelQTaskID_GetTask(objective->link);
    if (linked == nullptr) return;
    // The centre is set before the map page is asked for, so the target is in place when that page
    // opens.
    ComputerMap_SetCentreTask(linked);
    ComputerMenu_SetRequestedPage(COMPUTER_PAGE_MAP);
}

void Objectives_Create(QTask* task, void*) {
    ComputerObjectives* page = Objectives_Of(task);
    computerobjectives_page = task;
    int32_t first = 0;
    int32_t last = 0;
    // The holder becomes the parent of the buttons. If it is null the page still shows its title
    // and texts, just without buttons.
    MenuItemTask* holder = ComputerMenu_Show(task, &first, &last, COMPUTER_PAGE_OBJECTIVES);
    page->title = Pages_Title("computer/OBJECTIVES");
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    ComputerResources* resources = ComputerMenu_GetResources();
    if (Computer_IsMapOn() && holder != nullptr && resources != nullptr) {
        for (int32_t n = 0; n < COMPUTEROBJECTIVES_BUTTONS; ++n) {
            // Buttons start far outside the screen (x -21760 at W 640) because their places are
            // known only when Objectives_Draw lays out the texts. It moves those whose objective
            // has a text; the others stay out of sight.
            page->buttons[n] = ComputerButtonItem_New(
                &holder->task, COMPUTERPAGE_FIRST_BUTTON + n, 0, 0, 0, 0, 0, -34.0f * W, 2.0f * H, 0, nullptr, "",
                resources->objective[0], resources->objective[1], resources->objective[1], Objectives_OnButton);
        }
    }
}

void Objectives_Delete(QTask* task, void*) {
    ComputerObjectives* page = Objectives_Of(task);
    // The title is freed here because the page made it. The buttons are tasks under the menu's
    // holder and are not freed by this handler.
    if (page->title != nullptr) TextObj_Free(page->title);
    page->title = nullptr;
    if (computerobjectives_page == task) computerobjectives_page = nullptr;
}

void Objectives_Run(QTask* task, void*) { Task_RunChildren(task); }

// Draws one text at (x, y) in a colour with a font; returns its width.
float Objectives_Text(const char* text, float x, float y, int32_t colour, const char* fontName) {
    // Makes a text object for a single draw. Its width is read before it is freed; a missing font
    // or object gives width 0, so a text placed after it starts at the same x.
    Sprite* font = Pages_Font(fontName);
    if (font == nullptr) return 0.0f;
    TextObj* object = TextObj_Create(font, x, y, text);
    if (object == nullptr) return 0.0f;
    const float* c = Computer_GetTextColour(colour);
    TextObj_SetRGB(object, c[0], c[1], c[2]);
    TextObj_SetDepth(object, PAGES_TEXT_DEPTH);
    TextObj_Draw(object);
    const float width = static_cast<float>(TextObj_GetWidth(object));
    TextObj_Free(object);
    return width;
}

void Objectives_Draw(QTask* task, void*) {
    ComputerObjectives* page = Objectives_Of(task);
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    Pages_Black(W, H);
    if (page->title != nullptr) TextObj_Draw(page->title);
    const bool mapOn = Computer_IsMapOn() != 0;
    const bool multiplayer = Game_IsMultiplayer() != 0;
    const float x = ComputerObjectives_ColumnX(W, mapOn);
    float y = 0.12083333f * H;
    const int32_t localTeam = NetManager_GetLocalTeam();
    // In multiplayer a negative local team leaves no side to judge the objectives for, so the list
    // is left out while the title and children are still drawn.
    if (!(multiplayer && localTeam < 0)) {
        for (int32_t n = 0; n < COMPUTEROBJECTIVES_BUTTONS; ++n) {
            const ComputerObjective* objective = ComputerObjective_GetCurrent(n);
            // An undefined objective takes no space but keeps its number: with indexes 0 and 2
            // defined, the page lists 1 and 3.
            if (objective == nullptr || objective->textResource[0] == '\0') continue;
            // The button follows its text down the page, 34 units left of the column. Its y
            // depends on how many lines the objectives above wrapped to, so it is set again at
            // each draw.
            if (mapOn && page->buttons[n] != nullptr) ComputerButtonItem_SetPosition(page->buttons[n], x - 34.0f, y + 2.0f);
            char header[128];
            std::snprintf(header, sizeof(header), "%s %d: ", Pages_Text("OBJECTIVE"), n + 1);
            const float width = Objectives_Text(header, x, y, 3, "font3.fnt");
            // The attacking team is passed as the owner of the objectives, so in multiplayer a
            // completed one reads as done to the attackers and as failed to the other side.
            const ComputerObjectiveState state =
                ComputerObjectives_State(objective, multiplayer, NetworkMission_GetAttackingTeam() == localTeam);
            Objectives_Text(Pages_Text(state.word), x + width, y, state.colour, "font3.fnt");
            Sprite* font3 = Pages_Font("font3.fnt");
            // Steps past the header line before the text is wrapped below it. With a header font
            // 12 high, a text font 10 high and two wrapped lines, the next objective starts 12 +
            // 20 + 8 = 40 further down.
            y += font3 != nullptr ? static_cast<float>(Font_GetHeight(font3)) : 0.0f;
            y = Computer_DrawWrappedText(1, y, x, PAGES_TEXT_DEPTH, PAGES_COLUMN_WIDTH,
                                         Pages_Text(objective->textResource), "font4.fnt");
            y += 8.0f;
        }
    }
    // The children are drawn last, so the black drawn at the start cannot cover them, and after
    // the loop above has placed the buttons.
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

// --- Log page ---------------------------------------------------------------------------
ComputerLog* Log_Of(QTask* task) { return reinterpret_cast<ComputerLog*>(task); }

void Log_OnButton(MenuItem* item, const MenuActivation* record) {
    if (computerlog_current == nullptr) return;
    ComputerLog* page = Log_Of(computerlog_current);
    // Id 5 is the up arrow (0, newer) and id 6 the down arrow (1, older). A press moves the log by
    // one entry however long it is held, as Pages_ButtonHeld is true just on the first step of a
    // hold.
    const int32_t which = item->item.id - COMPUTERPAGE_FIRST_BUTTON;
    if (which < 0 || which > 1) return;
    if (!Pages_ButtonHeld(item, record, &page->held[which])) return;
    page->scroll = which == 0 ? ComputerLog_ScrollNewer(page->scroll)
                              : ComputerLog_ScrollOlder(page->scroll, ComputerLog_GetCount());
}

// The two arrow buttons of the log and plan pages.
void Pages_Arrows(MenuItemTask* holder, MenuItemCallback callback) {
    ComputerResources* resources = ComputerMenu_GetResources();
    if (holder == nullptr || resources == nullptr) return;
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    // On a 640 by 480 screen the arrows sit at (94, 68) and (94, 104). The callbacks turn their
    // ids into 0 and 1, so the up arrow must keep the lower id.
    const float x = 0.146875f * W;
    const float y = 0.14166667f * H;
    ComputerButtonItem_New(&holder->task, COMPUTERPAGE_FIRST_BUTTON, 0, 0, 0, 0, 0, x, y, 0, nullptr, "",
                           resources->arrowUp[0], resources->arrowUp[1], resources->arrowUp[2], callback);
    ComputerButtonItem_New(&holder->task, COMPUTERPAGE_FIRST_BUTTON + 1, 0, 0, 0, 0, 0, x, y + 36.0f, 0, nullptr, "",
                           resources->arrowDown[0], resources->arrowDown[1], resources->arrowDown[2], callback);
}

void Log_Create(QTask* task, void*) {
    ComputerLog* page = Log_Of(task);
    computerlog_current = task;
    // The offset counts back from the newest entry, so the page opens at the latest lines, and
    // while it stays 0 an added line appears at the top by itself.
    page->scroll = 0;
    int32_t first = 0;
    int32_t last = 0;
    MenuItemTask* holder = ComputerMenu_Show(task, &first, &last, COMPUTER_PAGE_LOG);
    page->title = Pages_Title("computer/LOG");
    Pages_Arrows(holder, Log_OnButton);
}

void Log_Delete(QTask* task, void*) {
    ComputerLog* page = Log_Of(task);
    if (page->title != nullptr) TextObj_Free(page->title);
    page->title = nullptr;
    if (computerlog_current == task) computerlog_current = nullptr;
}

void Log_Draw(QTask* task, void*) {
    ComputerLog* page = Log_Of(task);
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    Pages_Black(W, H);
    if (page->title != nullptr) TextObj_Draw(page->title);
    const float x = 0.228125f * W;
    // Entries flow down from the top of the screen, each starting where the wrapped one before it
    // ended, so a long entry pushes the older ones down.
    float y = 0.0f;
    const int32_t count = ComputerLog_GetCount();
    for (int32_t row = 0; row < COMPUTERLOG_PAGE_ENTRIES; ++row) {
        const int32_t entry = ComputerLog_RowEntry(row, page->scroll, count);
        // Entry numbers fall by one per row, so once a row has no entry the rows below it have
        // none either.
        if (entry < 0) break;
        y = Computer_DrawWrappedText(1, y, x, PAGES_TEXT_DEPTH, PAGES_COLUMN_WIDTH, ComputerLog_GetLine(entry),
                                     "font1.fnt");
        const float from[3] = {48.0f, 96.0f, 48.0f};
        const float to[3] = {0.0f, 16.0f, 0.0f};
        Draw2D_Line(x, y + 2.0f, PAGES_TEXT_DEPTH, x + 100.0f, y + 2.0f, PAGES_TEXT_DEPTH, from, to, 1.0f, 1.0f,
                    PAGES_DRAW_FLAGS, -1);
    }
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

// --- Plans ------------------------------------------------------------------------------
ComputerPlan* Plan_Of(QTask* task) { return reinterpret_cast<ComputerPlan*>(task); }

void Plan_Create(QTask* task, void*) {
    ComputerPlan* plan = Plan_Of(task);
    // Both fields get a value before the task joins the list, so a plan found through
    // ComputerPlan_Get can be drawn at once: with a null picture it draws nothing.
    plan->picture = nullptr;
    plan->fileName[0] = '\0';
    if (computerplan_array != nullptr) PtrArray_Add(computerplan_array, task);
}

void Plan_FreePicture(ComputerPlan* plan) {
    // Picture and font were made together and go together. Clearing the pointer lets this run
    // repeatedly, on a reload and later on the delete.
    if (plan->picture != nullptr) TextObj_FreeWithFont(plan->picture);
    plan->picture = nullptr;
}

void Plan_Delete(QTask* task, void*) {
    Plan_FreePicture(Plan_Of(task));
    // The null test covers a plan deleted after ComputerPlan_Unregister has dropped the list.
    if (computerplan_array != nullptr) PtrArray_Remove(computerplan_array, task);
}

// The picture is loaded again from the file name (a missing file leaves no picture).
void Plan_UpdateInternalData(QTask* task, void*) {
    ComputerPlan* plan = Plan_Of(task);
    // The name is filled from outside through the parameter list, so its end is forced before it
    // is read as a string; at most 255 characters count.
    plan->fileName[sizeof(plan->fileName) - 1] = '\0';
    // The old picture goes first, so a changed or emptied name cannot leave the previous picture
    // on screen.
    Plan_FreePicture(plan);
    // A name that is neither a loaded resource nor a file leaves the plan without a picture.
    if (plan->fileName[0] != '\0' && Resource_Exists(plan->fileName)) {
        plan->picture = TextObj_CreateWithFont(plan->fileName);
    }
}

// data points at the caller's ParamList pointer, which receives the shared list. The list stays
// owned here and is freed by ComputerPlan_Unregister, so the caller must not free it.
void Plan_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = computerplan_params; }

void Plan_Draw(QTask* task, void*) {
    ComputerPlan* plan = Plan_Of(task);
    if (plan->picture == nullptr) return;
    float W = 0.0f;
    float H = 0.0f;
    Pages_ScreenSize(&W, &H);
    Draw2D_TileMap(plan->picture, 0.0f, 0.0f, W, H, -1);
}

ComputerPlanMenu* PlanMenu_Of(QTask* task) { return reinterpret_cast<ComputerPlanMenu*>(task); }

void PlanMenu_OnButton(MenuItem* item, const MenuActivation* record) {
    if (computerplan_menu == nullptr) return;
    ComputerPlanMenu* menu = PlanMenu_Of(computerplan_menu);
    const int32_t which = item->item.id - COMPUTERPAGE_FIRST_BUTTON;
    if (which < 0 || which > 1) return;
    if (!Pages_ButtonHeld(item, record, &menu->held[which])) return;
    // The count is read at the press, so plans added after the menu opened can be reached too.
    menu->index = which == 0 ? ComputerPlanMenu_Previous(menu->index)
                             : ComputerPlanMenu_Next(menu->index, ComputerPlan_GetCount());
}

void PlanMenu_Create(QTask* task, void*) {
    ComputerPlanMenu* menu = PlanMenu_Of(task);
    computerplan_menu = task;
    menu->index = 0;
    int32_t first = 0;
    int32_t last = 0;
    // Shown under the map's page number, as the plans take the map's place. No title is made,
    // which is why the delete handler has nothing to free.
    MenuItemTask* holder = ComputerMenu_Show(task, &first, &last, COMPUTER_PAGE_MAP);
    Pages_Arrows(holder, PlanMenu_OnButton);
}

void PlanMenu_Delete(QTask* task, void*) {
    if (computerplan_menu == task) computerplan_menu = nullptr;
}

void PlanMenu_Draw(QTask* task, void*) {
    ComputerPlanMenu* menu = PlanMenu_Of(task);
    // The plan gets the draw event directly and ahead of the children, so its picture cannot cover
    // the arrows. An index outside the list, as when there are no plans, gives null and draws no
    // picture.
    if (QTask* plan = ComputerPlan_Get(menu->index)) Task_SendEvent(plan, Screen_GetDrawEvent(), nullptr);
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

void Pages_RunChildren(QTask* task, void*) { Task_RunChildren(task); }

uint16_t Pages_Type(const char* name, int32_t size, QTaskHandler create, QTaskHandler del, QTaskHandler draw) {
    // size must be that of the whole page struct, because the page handlers use the members that
    // follow the QTask at its start.
    const uint16_t type = TaskType_Create(0, size, name, QTask_GetTypeID());
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, del);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, Pages_RunChildren);
    TaskType_SetHandler(type, Screen_GetDrawEvent(), draw);
    return type;
}

}  // namespace

// --- Registration -------------------------------------------------------------------------
void ComputerObjectives_Register() {
    ComputerObjectives_Type = Pages_Type("ComputerObjectives", sizeof(ComputerObjectives), Objectives_Create,
                                         Objectives_Delete, Objectives_Draw);
    (void)Objectives_Run;
}
void ComputerObjectives_DeleteType() { TaskType_DeleteAndClear(&ComputerObjectives_Type); }

void ComputerLog_Register() {
    ComputerLog_Type = Pages_Type("ComputerLog", sizeof(ComputerLog), Log_Create, Log_Delete, Log_Draw);
    // An existing list is kept, since ComputerLog_AddLine makes one itself when needed and may
    // have stored lines before this runs.
    if (ComputerLog_Array == nullptr) ComputerLog_Array = PtrArray_Create(COMPUTERLOG_CAPACITY, COMPUTERLOG_GROW, 1);
}

// The log list empties and goes with the type.
void ComputerLog_DeleteArrayAndType() {
    // Clearing reads the list to free its entries, so it must come before the list is destroyed.
    // The null afterwards makes the count 0 and lets a later ComputerLog_AddLine start a new list.
    ComputerLog_Clear();
    PtrArray_Destroy(ComputerLog_Array);
    ComputerLog_Array = nullptr;
    TaskType_DeleteAndClear(&ComputerLog_Type);
}

void ComputerPlan_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(ComputerPlan), "ComputerPlan", QTask_GetTypeID());
    ComputerPlan_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, Plan_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Plan_Delete);
    TaskType_SetHandler(type, Screen_GetDrawEvent(), Plan_Draw);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Plan_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Plan_UpdateInternalData);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The list must exist before the first plan is created: Plan_Create skips a missing list, and
    // the menu would then not find that plan.
    computerplan_array = PtrArray_Create(COMPUTERPLAN_GROW, COMPUTERPLAN_GROW, 0);
    computerplan_params = ParamList_Create(1);
    // The offset ties the parameter to fileName; Plan_UpdateInternalData later turns the name into
    // a picture.
    ParamList_Add(computerplan_params, "Picture filename", ParamType_GetString256(),
                  static_cast<int>(offsetof(ComputerPlan, fileName)), PARAM_FLAG_SAVE, nullptr);
}

void ComputerPlan_Unregister() {
    TaskType_DeleteAndClear(&ComputerPlan_Type);
    PtrArray_Destroy(computerplan_array);
    // With the pointer cleared, ComputerPlan_GetCount gives 0 and ComputerPlan_Get gives null
    // instead of reaching into the destroyed list.
    computerplan_array = nullptr;
    if (computerplan_params != nullptr) ParamList_Free(computerplan_params);
    computerplan_params = nullptr;
}

void ComputerPlanMenu_Register() {
    ComputerPlanMenu_Type =
        Pages_Type("ComputerPlanMenu", sizeof(ComputerPlanMenu), PlanMenu_Create, PlanMenu_Delete, PlanMenu_Draw);
}
void ComputerPlanMenu_DeleteType() { TaskType_DeleteAndClear(&ComputerPlanMenu_Type); }

// --- The log list -------------------------------------------------------------------------
void ComputerLog_AddLine(const char* text) {
    if (ComputerLog_Array == nullptr) ComputerLog_Array = PtrArray_Create(COMPUTERLOG_CAPACITY, COMPUTERLOG_GROW, 1);
    // A null text is stored as an empty entry, so the count still goes up by one. The extra byte
    // is for the terminator: "abc" allocates and copies 4 bytes.
    const char* source = text != nullptr ? text : "";
    const size_t length = std::strlen(source);
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, source, length + 1);
    PtrArray_Add(ComputerLog_Array, copy);
}

void ComputerLog_Clear() {
    if (ComputerLog_Array == nullptr) return;
    for (int32_t i = 0; i < ComputerLog_Array->count; ++i) Mem_Free(ComputerLog_Array->items[i]);
    // The list itself stays for new lines. The count is reset because the pointers left in it lead
    // to freed memory.
    ComputerLog_Array->count = 0;
}

int32_t ComputerLog_GetCount() { return ComputerLog_Array != nullptr ? ComputerLog_Array->count : 0; }

const char* ComputerLog_GetLine(int32_t index) {
    if (index < 0 || index >= ComputerLog_GetCount()) return nullptr;
    return static_cast<const char*>(ComputerLog_Array->items[index]);
}

int32_t ComputerLog_ScrollNewer(int32_t scroll) { return scroll > 0 ? scroll - 1 : 0; }
int32_t ComputerLog_ScrollOlder(int32_t scroll, int32_t count) {
    // With 20 entries and 15 rows the offset stops at 5. With 15 entries or fewer, count - 15 is 0
    // or negative and an offset of 0 stays put.
    return scroll < count - COMPUTERLOG_PAGE_ENTRIES ? scroll + 1 : scroll;
}
int32_t ComputerLog_RowEntry(int32_t row, int32_t scroll, int32_t count) {
    if (row < 0 || row >= COMPUTERLOG_PAGE_ENTRIES) return -1;
    // Row 0 is the newest. With count 20 and scroll 5, row 0 shows entry 14 and row 14 shows entry
    // 0. With count 3 and scroll 0, row 3 comes to -1, no entry.
    const int32_t entry = count - scroll - row - 1;
    return entry >= 0 && entry < count ? entry : -1;
}

// --- Plans --------------------------------------------------------------------------------
int32_t ComputerPlan_GetCount() { return computerplan_array != nullptr ? computerplan_array->count : 0; }
QTask* ComputerPlan_Get(int32_t index) {
    // The range test also covers a missing list, whose count is 0, so the list is not touched in
    // that case.
    if (index < 0 || index >= ComputerPlan_GetCount()) return nullptr;
    return static_cast<QTask*>(computerplan_array->items[index]);
}
int32_t ComputerPlanMenu_Previous(int32_t index) { return index > 0 ? index - 1 : 0; }
// Without plans count - 1 is -1, so an index of 0 stays 0.
int32_t ComputerPlanMenu_Next(int32_t index, int32_t count) { return index < count - 1 ? index + 1 : index; }

// --- Objectives ---------------------------------------------------------------------------
ComputerObjectiveState ComputerObjectives_State(const ComputerObjective* objective, bool multiplayer,
                                                bool localTeamIsOwner) {
    // Multiplayer looks at isComplete alone; in single player a failure wins if both flags are
    // set. The words are string literals, so the returned pointer stays valid.
    if (multiplayer) {
        if (objective->isComplete) return localTeamIsOwner ? ComputerObjectiveState{"COMPLETE", 2}
                                                           : ComputerObjectiveState{"FAILED", 0};
        return {"INCOMPLETE", 4};
    }
    if (objective->isFailed) return {"FAILED", 0};
    if (objective->isComplete) return {"COMPLETE", 2};
    return {"INCOMPLETE", 4};
}

// At W 640 this is 200 with the map on and 98 without it.
float ComputerObjectives_ColumnX(float width, bool mapOn) { return (mapOn ? 0.3125f : 0.153125f) * width; }

/*
ComputerObjectives_GetSummary: multiplayer only, with a local player: a tag
per defined objective by its state and the local team; the first open
objective after a finished one (or the first) is the current text while
the local player spawns or plays.
*/
void ComputerObjectives_GetSummary(char* tags, size_t size, char* current, size_t currentSize) {
    // Both buffers are emptied before the early return below, so a caller can show them without
    // knowing whether there was a summary.
    if (tags != nullptr && size > 0) tags[0] = '\0';
    if (current != nullptr && currentSize > 0) current[0] = '\0';
    const int32_t team = NetManager_GetLocalTeam();
    if (!Game_IsMultiplayer() || team < 0 || tags == nullptr || size == 0) return;
    // Starts true so that the first defined objective can become the current one. With the states
    // done, open, open, the second is taken and clears the flag, so the third is passed over.
    bool previousDone = true;
    for (int32_t n = 0; n < COMPUTEROBJECTIVES_BUTTONS; ++n) {
        const ComputerObjective* objective = ComputerObjective_GetCurrent(n);
        // An undefined objective is skipped without touching previousDone, so a gap in the list
        // does not change which text is picked.
        if (objective == nullptr || objective->textResource[0] == '\0') continue;
        const char* tag = "[ - ] ";
        // The tag depends on the outcome and the local team. A failed objective gives [VARNEX] for
        // team 1 and [ZIR] otherwise; a completed one gives [VARNEX] for team 0 and [ZIR]
        // otherwise. An open one keeps the dash.
        if (objective->isFailed) {
            tag = team == 1 ? "[VARNEX] " : "[ZIR] ";
        } else if (objective->isComplete) {
            tag = team != 0 ? "[ZIR] " : "[VARNEX] ";
        } else if (previousDone && current != nullptr && currentSize > 0) {
            std::snprintf(current, currentSize, "%s", Pages_Text(objective->textResource));
        }
        // Each tag is written at the current end. snprintf terminates within the room it is given,
        // so used stays below size and a full buffer cuts the tags short.
        const size_t used = std::strlen(tags);
        std::snprintf(tags + used, size - used, "%s", tag);
        previousDone = objective->isFailed || objective->isComplete;
    }
}

// --- Text ---------------------------------------------------------------------------------
/*
Computer_WrapText: words keep their blank; a word that is not narrower than
the room left starts a new line, except as the first word of a line, so a
word wider than the column stands on a line of its own and no line is left
empty.
*/
int32_t Computer_WrapText(const char* text, float columnWidth, ComputerWrapMeasure measure, ComputerWrapPlace place,
                          void* context) {
    if (text == nullptr || text[0] == '\0') return 0;
    int32_t line = 0;
    float x = 0.0f;
    float room = columnWidth;
    bool lineEmpty = true;
    const char* p = text;
    while (*p != '\0') {
        // A pass takes a word with the blanks after it, or just the blanks if the text begins with
        // them. Either way end moves past p, so the loop comes to an end.
        const char* end = p;
        while (*end != '\0' && *end != ' ') ++end;
        while (*end == ' ') ++end;
        const size_t length = static_cast<size_t>(end - p);
        const float width = measure(p, length, context);
        if (width >= room && !lineEmpty) {
            ++line;
            x = 0.0f;
            room = columnWidth;
        }
        place(p, length, x, line, context);
        x += width;
        room -= width;
        // Stays false from here on: a new line receives its word at once, so it already holds one
        // when the next word is tested.
        lineEmpty = false;
        p = end;
    }
    return line + 1;
}

namespace {
// The state the two wrap callbacks share during one Computer_DrawWrappedText call, handed through
// as the context. x and y are the column's top left corner.
struct WrapDraw {
    TextObj* object;
    Sprite* font;
    float x, y;
    float lineHeight;
    char buffer[512];
};
float Wrap_Measure(const char* word, size_t length, void* context) {
    WrapDraw* d = static_cast<WrapDraw*>(context);
    // The buffer takes 511 characters and the terminator. Wrap_Place cuts at the same length, so
    // the width measured belongs to the text that is drawn.
    const size_t n = std::min(length, sizeof(d->buffer) - 1);
    std::memcpy(d->buffer, word, n);
    d->buffer[n] = '\0';
    return static_cast<float>(Font_GetStringWidth(d->font, d->buffer));
}
void Wrap_Place(const char* word, size_t length, float x, int32_t line, void* context) {
    WrapDraw* d = static_cast<WrapDraw*>(context);
    const size_t n = std::min(length, sizeof(d->buffer) - 1);
    std::memcpy(d->buffer, word, n);
    d->buffer[n] = '\0';
    // One object serves the whole text, so a word must be drawn before the next one replaces it.
    // The x passed in is relative to the column.
    TextObj_SetText(d->object, d->buffer);
    TextObj_SetPosition(d->object, d->x + x, d->y + static_cast<float>(line) * d->lineHeight);
    TextObj_Draw(d->object);
}
}  // namespace

float Computer_DrawWrappedText(int32_t colour, float y, float x, float depth, float columnWidth, const char* text,
                               const char* font) {
    Sprite* sprite = Pages_Font(font);
    if (sprite == nullptr || text == nullptr) return y;
    WrapDraw d{};
    d.font = sprite;
    d.x = x;
    d.y = y;
    d.lineHeight = static_cast<float>(Font_GetHeight(sprite));
    d.object = TextObj_Create(sprite, x, y, "");
    if (d.object == nullptr) return y;
    TextObj_SetDepth(d.object, depth);
    const float* c = Computer_GetTextColour(colour);
    TextObj_SetRGB(d.object, c[0], c[1], c[2]);
    const int32_t lines = Computer_WrapText(text, columnWidth, Wrap_Measure, Wrap_Place, &d);
    TextObj_Free(d.object);
    // An empty text has 0 lines but still takes the height of one: from y 100 with a height of 10,
    // three lines return 130 and an empty text 110. A null text or a missing font has returned y
    // unchanged above.
    return y + static_cast<float>(std::max(lines, 1) - 1) * d.lineHeight + d.lineHeight;
}
