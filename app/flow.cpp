// The Flow root task and frame scheduling.
#include "app/flow.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/commandline.h"
#include "core/pc_error.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/objectfile.h"
#include "core/levelid.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "game/cutscene.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "net/localmode.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "net/consoled.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/network.h"
#include "net/replication.h"
#include "net/serverlist.h"
#include "net/teammanager.h"
#include "game/statusmessage.h"
#include "game/video.h"
#include "humans/humanaiconfig.h"
#include "humans/humanplayer.h"
#include "menus/menumanager.h"
#include "menus/introscreen.h"
#include "menus/config.h"
#include "menus/language.h"
#include "game/mission.h"
#include "game/displaymode.h"
#include "game/loadingscreen.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/objectfile_load.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"
#include "world/gamematerial.h"
#include "world/physicsobjtype.h"
#include "world/animtrigger.h"
#include "world/screengrab.h"
#include "world/magicobjconfig.h"
#include "world/lodsettings.h"

// The flow task the accessors below read. It is set in Flow_CreateHandler and cleared in
// Flow_DeleteHandler, so accessors called before or after the task's life return defaults and
// setters do nothing.
static FlowTask* flow_root;
static uint16_t flow_type = QTASK_TYPE_UNDEFINED;
// Stays at the undefined value until Flow_Init creates the event, and returns to being cleared in
// Flow_Unregister.
static uint16_t flow_drawInterpolateEvent = QTASK_EVENT_UNDEFINED;
// Tasks that receive the interpolation event before an in-between frame. The list belongs to this
// module: created in Flow_Init, deleted in Flow_Unregister.
static QTaskList* flow_drawList;
// Set when the flow is created and whenever a flow event is carried out. While it is set no frame
// is drawn; Flow_Step clears it once the trees have run, so the first picture after a change of
// state shows tasks that have had a step.
static uint8_t flow_eventFlag;
// Copy of stepCount taken at the end of Flow_RunHandler. During a run it still holds the value
// from the run before, and it stays readable when no flow task exists.
static int32_t flow_publishedStepCount;
static uint8_t flow_credits;
// Profile index to activate at the next creation of the flow; -1 leaves the profile that the
// configuration file selects.
static int32_t flow_startProfile = -1;
static uint8_t flow_screenshot;
// While a video plays the flow takes a step and a frame per frame of the
// clip, counted from the step at which the pace began.
struct FlowVideoPace {
    int active;
    // Time at which step baseStep was due. The two are always set together, since
    // Flow_VideoDueTime measures from the pair.
    uint32_t baseTime;
    int32_t baseStep;
    double interval;  // ms
};
static FlowVideoPace flow_videoPace;

static const char* const flow_introPictures[4] = {"harrowlight.jpg", "tessavoor.jpg", "congratulations.jpg",
                                                   "splashscreen_end.jpg"};

// ---------------------------------------------------------------------------
// Clock seams

// Times are 32-bit milliseconds that wrap: compare by signed difference.
static inline int32_t Flow_TimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// ---------------------------------------------------------------------------
// Script natives

static ScriptValue* Flow_RequestEventNative(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    // The event is stored without a range check and carried out at the end of a flow run. The
    // script gets 1 back even when no flow exists to take the request.
    Flow_SetRequestedEvent(Script_GetIntArg(0, ctx));
    return Script_SetIntValue(result, 1);
}

static ScriptValue* Flow_IsPlayCreditsNative(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    // Asking consumes the flag: a second call from a script gets 0 until the credits are requested
    // again.
    return Script_SetIntValue(result, Flow_IsPlayCredits());
}

static void Flow_OnScreenshotSwitch(const char* value) { flow_screenshot = 1; }

// ---------------------------------------------------------------------------
// Registration

/*
Flow_Init: the type with its three handlers, the interpolation event, the
draw list, the script constants and natives, and the screenshot switch.
*/
void Flow_Init() {
    // The type has to exist first, because the handlers and the interpolation event below are all
    // attached to its ID.
    flow_type = TaskType_Create(0, sizeof(FlowTask), "Flow", QTask_GetTypeID());
    TaskType_SetHandler(flow_type, QTASK_EVENT_CREATE, Flow_CreateHandler);
    TaskType_SetHandlerNoArg(flow_type, QTASK_EVENT_RUN, Flow_RunHandler);
    TaskType_SetHandlerNoArg(flow_type, QTASK_EVENT_DELETE, Flow_DeleteHandler);
    flow_drawInterpolateEvent = TaskEvent_CreateNoArg(flow_type, "Flow-DrawInterpolate");
    flow_drawList = QTaskList_New(FLOW_DRAWLIST_CAPACITY);
    Script_RegisterIntConstant("FLOW_EVENT_QUIT", FLOW_EVENT_QUIT);
    Script_RegisterIntConstant("FLOW_EVENT_INTRO", FLOW_EVENT_INTRO);
    Script_RegisterIntConstant("FLOW_EVENT_MAINMENU", FLOW_EVENT_MAINMENU);
    Script_RegisterIntConstant("FLOW_EVENT_GAME", FLOW_EVENT_GAME);
    Script_RegisterIntConstant("FLOW_EVENT_RESTART_GAME", FLOW_EVENT_RESTART_GAME);
    Script_RegisterIntFunction("Flow_RequestEvent", Flow_RequestEventNative, 1);
    Script_RegisterIntFunction("Flow_IsPlayCredits", Flow_IsPlayCreditsNative, 0);
    CommandLine_ParseStoredSwitch(Flow_OnScreenshotSwitch, "screenshot");
}

void Flow_Unregister() {
    // The pointer is cleared after the delete because Flow_DrawTurn and callers of
    // Flow_GetDrawList read it; the drawing loop tests it for null.
    QTaskList_Delete(flow_drawList);
    flow_drawList = nullptr;
    TaskEvent_DeleteAndClear(&flow_drawInterpolateEvent);
    TaskType_DeleteAndClear(&flow_type);
}

// ---------------------------------------------------------------------------
// Timing

void Flow_SetFrequency(int stepsPerSecond) {
    FlowTask* flow = flow_root;
    // A frequency of 0 or less would divide by zero in the schedule.
    if (stepsPerSecond < 1) {
        stepsPerSecond = 1;
    }
    if (flow != nullptr) {
        // The due time is computed from startTime, timeOffset, stepCount and frequency together,
        // so all four restart at once. Keeping the old stepCount with a new startTime would put
        // the next step far in the future: 3000 steps at 30 per second would mean a wait of 100
        // seconds.
        flow->startTime = Flow_GetTime();
        flow->timeOffset = 0;
        flow->stepCount = 0;
        flow->frameCount = 0;
        flow->frequency = stepsPerSecond;
        // Marks the current state as already drawn, so a drawing turn before the first new step
        // shows nothing unless interpolation is allowed.
        flow->drawnSinceStep = 1;
    }
    // The sound system gets the rate even when there is no flow task, with the same lower limit of
    // 1.
    Sound_SetFrequency(stepsPerSecond);
}


// ---------------------------------------------------------------------------
// Accessors

uint16_t Flow_GetTypeID() { return flow_type; }
FlowTask* Flow_GetRoot() { return flow_root; }
int Flow_GetFrequency() { return flow_root != nullptr ? flow_root->frequency : GAME_FREQUENCY; }
QTask* Flow_GetScreen() { return flow_root != nullptr ? flow_root->screen : nullptr; }
QTask* Flow_GetInputPort() { return flow_root != nullptr ? flow_root->inputPort : nullptr; }
QTask* Flow_GetNetManager() { return flow_root != nullptr ? flow_root->netManager : nullptr; }
int Flow_HasNetManager() { return (flow_root != nullptr && flow_root->netManager != nullptr) ? 1 : 0; }
int Flow_GetState() { return flow_root != nullptr ? flow_root->state : 0; }

void Flow_SetRequestedEvent(int event) {
    if (flow_root != nullptr) {
        // One slot, no queue: a later request replaces an earlier one that has not been carried
        // out. 0 means no request, so setting 0 cancels a pending one.
        flow_root->requestedEvent = event;
    }
}

int Flow_GetRequestedEvent() { return flow_root != nullptr ? flow_root->requestedEvent : 0; }
int Flow_GetFrameCount() { return flow_root != nullptr ? flow_root->frameCount : 0; }
QTaskList* Flow_GetDrawList() { return flow_drawList; }
uint16_t Flow_GetDrawInterpolateEvent() { return flow_drawInterpolateEvent; }

void Flow_SetInterpolation(int flag) {
    if (flow_root != nullptr) {
        flow_root->interpolationAllowed = (flag != 0) ? 1 : 0;
    }
}

int Flow_IsInterpolating() { return (flow_root != nullptr && flow_root->interpolating) ? 1 : 0; }
void Flow_SetStartProfile(int index) { flow_startProfile = index; }
int Flow_GetStartProfile() { return flow_startProfile; }

void Flow_RunNetManager() {
    if (flow_root != nullptr && flow_root->netManager != nullptr) {
        Task_SendEventNoArg(flow_root->netManager, QTASK_EVENT_RUN);
    }
}

void Flow_RunNetworkInterrupt() { NetManager_RunNetworkInterrupt(); }
int Flow_GetEventFlag() { return flow_eventFlag; }
int Flow_GetPublishedStepCount() { return flow_publishedStepCount; }
int Flow_IsScreenshot() { return flow_screenshot; }
const char* const* Flow_GetIntroPictures() { return flow_introPictures; }

int Flow_IsPlayCredits() {
    // Reading clears the flag, so one credits event gives a single 1, to whichever caller asks
    // first.
    if (flow_credits) {
        flow_credits = 0;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Create and delete

static void Flow_EmptyActivation(int active, void* user) {}

void Flow_CreateHandler(QTask* task, void* data) {
    FlowTask* flow = reinterpret_cast<FlowTask*>(task);
    flow->drawnSinceStep = 0;
    flow->interpolationAllowed = 0;
    flow->interpolating = 0;
    // Has to come before Flow_SetFrequency below, which works on flow_root and would otherwise
    // leave the task's schedule unset.
    flow_root = flow;
    // The clock receives pointers to fields inside this task, so Flow_DeleteHandler must detach
    // them before the task's memory goes away.
    FlowClock_Attach(&flow->stepCount, &flow->timeOffset);
    flow_eventFlag = 1;
    flow->loadingScreen = nullptr;

    // This tree has no parent, so events sent to the flow's children do not reach it.
    // Flow_RunTrees runs it separately and Flow_DeleteHandler deletes it explicitly.
    flow->detachedTree = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask_SetDetachedRoot(flow->detachedTree);

    Flow_SetFrequency(GAME_FREQUENCY);
    flow->stepsSinceDraw = 0;
    flow->timeOffset = 0;
    // With a duration of 0, the first interpolated frame is accepted whenever the next step is
    // still ahead.
    flow->lastDrawDuration = 0;
    flow->drawsSinceStep = 0;

    Config_Load(CONFIG_FILE);
    // Checked only after the configuration is loaded, because the number of profiles comes from
    // it. An index outside the list is ignored and the loaded profile stays active.
    if (flow_startProfile >= 0 && flow_startProfile < Config_GetProfileCount()) {
        Config_SetActiveProfile(flow_startProfile);
    }
    // The choice is used once; a flow created later starts with the configuration's own profile
    // unless a new index is set.
    flow_startProfile = -1;
    // The display opens in the profile's mode until the menus open their own.
    Game_SetDisplayModeFromProfile();

    AmmoType_LoadDefinitions(task);
    WeaponType_LoadDefinitions(task);

    GameMaterial_LoadParameters();

    MagicObjConfigContainer_Load("magicobjconfig.qsc", task);
    MagicObjConfigContainer_Load("editormagicobjconfig.qsc", task);

    Script_DirList("LOCAL:animtrigger", AnimTrigger_ParseConfigFile);
    Script_DirList("LOCAL:physicsobj", PhysicsObjType_ParseConfigFile);

    Task_Create(ModelLODSettingsContainer_Type, task, nullptr);
    HumanAIConfig_LoadSettings(task);

    HumanPlayerConfig_Load(task);

    flow->state = 0;
    flow->requestedEvent = 0;
    // The pace is file state and outlives a flow task, so a pace left active by an earlier task
    // must not carry its old base step into this one.
    flow_videoPace = FlowVideoPace{};

    flow->screen = Task_Create(Screen_GetTypeID(), task, nullptr);
    if (flow_screenshot) {
        Task_Create(ScreenGrab_Type, flow->screen, nullptr);
    }
    flow->inputPort = Task_Create(InputPort_Type, task, nullptr);
    flow->netManager = Task_Create(NetManager_Type, task, nullptr);
    NetManager_PushInterruptState(flow->netManager, 0);
    Task_Create(SoundSysController_Type, task, nullptr);

    // Needs the configuration loaded above for the bindings and comes after the input port task is
    // created.
    Flow_DefinePlayerPort();
    // The callback does nothing, as the flow asks for the activation state itself, through
    // Flow_ScreenInactive, each time it decides whether to draw.
    App_SetActivationCallback(Flow_EmptyActivation, nullptr);
}

/*
Flow_DefinePlayerPort: the player's input port 0 from the active
profile's bindings, with the game's smoothing of the mouse. The menus
define the port their own way, so a level defines it again when it loads.
*/
void Flow_DefinePlayerPort() {
    // Without a keyboard the port is left exactly as it was, neither redefined nor marked as
    // defined.
    if (!Keyboard_IsAvailable()) {
        return;
    }
    int count = 0;
    const InputBinding* bindings = Config_GetActiveProfileBindings(&count);
    // The analogue inputs are requested only when a mouse is present; otherwise the port has
    // buttons alone.
    int analogue = Mouse_IsPresent() ? 3 : 0;
    // The twelve values are four identical groups of three: 0.03, 0.001, 0.001.
    InputPort_DefinePort(0, count, bindings, analogue, 0.03f, 0.001f, 0.001f, 0.03f, 0.001f, 0.001f, 0.03f, 0.001f,
                         0.001f, 0.03f, 0.001f, 0.001f);
    InputPort_SetDefined(0, 1);
}

void Flow_DeleteHandler(QTask* task, void* data) {
    FlowTask* flow = reinterpret_cast<FlowTask*>(task);
    App_ClearActivationCallback();
    // Changes made during the run, such as a mission unlocked in Flow_RunHandler, are written out
    // here.
    Config_Save(CONFIG_FILE);
    PhysicsObjType_DeleteAll();
    // The detached tree is not a child of the flow, so deleting the flow would leave it behind.
    // The global root is reset as well, so that it does not point at a deleted task.
    if (flow->detachedTree != nullptr) {
        Task_Delete(flow->detachedTree);
        flow->detachedTree = nullptr;
        QTask_SetDetachedRoot(nullptr);
    }
    // Only the task that is still the current root clears the globals. If another flow has been
    // created since, its root pointer and clock attachment are left alone.
    if (flow_root == flow) {
        flow_root = nullptr;
        FlowClock_Attach(nullptr, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Run: one step or one drawing turn, then the requested flow event

static bool Flow_ScreenInactive() { return App_IsFullscreen() && !App_IsActive(); }

// Sends an event to each child of the root (or of the detached tree) in
// order; handlers may delete tasks on the way.
static void Flow_SendToChildren(QTask* parent, uint16_t event) {
    // An event that was never created (512) has no row in the handler table.
    if (parent != nullptr && event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(parent, event, nullptr);
    }
}

static void Flow_RunTrees(FlowTask* flow) {
    // Children of the flow run before the detached tree, and the network is served after each half
    // so that it does not wait for a whole step.
    Flow_SendToChildren(&flow->header, QTASK_EVENT_RUN);
    NetManager_RunNetworkInterrupt();
    Flow_SendToChildren(flow->detachedTree, QTASK_EVENT_RUN);
    NetManager_RunNetworkInterrupt();
}

static void Flow_Step(FlowTask* flow) {
    CubeWorld_ClearQueryCounters();
    // Saved because a handler may reset stepCount through Flow_SetFrequency. Testing the saved
    // value at both ends keeps the suspend and resume of timing paired.
    int32_t before = flow->stepCount;
    // Steps 0 and 1 after every restart of the schedule run with timing suspended and the clock's
    // first-steps mark set. Flow_SetFrequency sets stepCount to 0, so this happens again after
    // each level load.
    if (before < 2) {
        Flow_SuspendTiming();
        FlowClock_SetFirstSteps(1);
    } else {
        FlowClock_SetFirstSteps(0);
    }
    // Interpolation has to be allowed anew in each step: a task running in the trees calls
    // Flow_SetInterpolation, and if none does, the step gets a single frame.
    flow->interpolationAllowed = 0;
    CutScene_SetAnyRunning(0);
    Flow_RunTrees(flow);
    // In the first step after a flow event any permission to interpolate is withdrawn, since there
    // is no earlier step of the new state to interpolate from. Clearing the flag lets drawing
    // start again.
    if (flow_eventFlag) {
        flow->interpolationAllowed = 0;
        flow_eventFlag = 0;
    }
    if (before < 2) {
        Flow_ResumeTiming();
    }
    // Counting the step moves the due time on by one interval, and clearing drawnSinceStep makes
    // the next drawing turn show the result.
    flow->stepCount++;
    flow->drawnSinceStep = 0;
    flow->drawsSinceStep = 0;
    flow->stepsSinceDraw++;
}

static void Flow_DrawTurn(FlowTask* flow, uint32_t now, uint32_t due) {
    // The first frame after a step is always wanted. Further ones are drawn only if they should
    // finish before the next step, judging by the last frame: at time 1000 with a step due at
    // 1020, a last duration of 12 ms gives 1012 and draws, while 25 ms gives 1025 and skips.
    bool draw = flow->drawnSinceStep == 0 ||
                (flow->interpolationAllowed && !Game_IsPaused() &&
                 Flow_TimeDiff(now + flow->lastDrawDuration, due) < 0);
    if (App_IsDedicated()) {
        // A dedicated server has nothing to show, so the short sleep keeps the loop from spinning
        // until the next step is due.
        Flow_Sleep(1);
    }
    if (draw && !flow_eventFlag) {
        // A frame between two steps: input is polled again and the listed tasks move to their
        // in-between state before drawing. The first frame after a step skips this and shows the
        // step's own result.
        if (flow->drawnSinceStep) {
            Mouse_Poll();
            InputPort_UpdateAllButtons(flow->inputPort);
            flow->interpolating = 1;
            // The list may change during the calls: re-read it every time.
            for (int i = 0; flow_drawList != nullptr && i < flow_drawList->count; i++) {
                Task_SendEventNoArg(flow_drawList->items[i], flow_drawInterpolateEvent);
            }
            flow->interpolating = 0;
            NetManager_RunNetworkInterrupt();
        }
        if (!Flow_ScreenInactive() && !App_IsDedicated()) {
            Flow_SendToChildren(&flow->header, Screen_GetDrawEvent());
            // Measured from the time taken before the interpolation calls, so the estimate for the
            // next frame includes their cost.
            flow->lastDrawDuration = Flow_GetTime() - now;
            flow->drawsSinceStep++;
            NetManager_RunNetworkInterrupt();
        }
        // Reached when the limit of steps between draws forces a frame while steps are late. With
        // due 1040 and now 1100, 60 ms go into timeOffset and the next step becomes due at 1100,
        // so a slow machine runs the game slower instead of piling up steps.
        if (Flow_TimeDiff(now, due) > 0) {
            // Overdue steps are dropped, not caught up.
            flow->timeOffset += now - due;
        }
        flow->frameCount++;
    }
    // Set even when nothing was drawn, for example with an inactive fullscreen window, so the turn
    // counts as done and steps may follow again.
    flow->drawnSinceStep = 1;
    flow->stepsSinceDraw = 0;
}

// The due time of the next step on the flow's own rate: truncated toward zero.
static uint32_t Flow_DueTime(const FlowTask* flow) {
    int frequency = flow->frequency > 0 ? flow->frequency : 1;
    // Computed from the total step count rather than by adding a rounded interval, so rounding
    // does not build up. At 30 steps per second, step 10 is due after 333 ms and step 30 after
    // exactly 1000 ms.
    double offset = (1000.0 / frequency) * flow->stepCount;
    return flow->startTime + flow->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

// A clip that declares no usable rate is paced as the flow would run.
constexpr double FLOW_VIDEO_MAX_INTERVAL = 1000.0;

static uint32_t Flow_VideoDueTime(const FlowTask* flow) {
    // With an interval of 40 ms and a base of step 100 at time 5000, step 103 is due at 5120.
    const double offset = flow_videoPace.interval * (flow->stepCount - flow_videoPace.baseStep);
    return flow_videoPace.baseTime + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

uint32_t Flow_GetDueTime(const FlowTask* flow) {
    return flow_videoPace.active ? Flow_VideoDueTime(flow) : Flow_DueTime(flow);
}

/*
Flow_PaceVideo: the video's decoder runs on its own clock, and every frame
it shows is due at its time; stepping and drawing faster shows nothing
more and only burns the processor. So a step waits until the clip's next
frame is due (the wait is the flow's sleep); a machine that fell more than
a frame behind starts counting again from now, dropping what it missed
instead of catching up.
*/
static void Flow_PaceVideo(FlowTask* flow) {
    const uint32_t now = Flow_GetTime();
    if (!flow_videoPace.active) {
        // The video gives its frame interval in seconds; the pace is kept in milliseconds.
        double interval = Video_GetFrameInterval() * 1000.0;
        // Written as a negated comparison so that a value that is not a number is rejected along
        // with zero and negative ones. Intervals above one second also fall back to the flow's own
        // rate.
        if (!(interval > 0.0) || interval > FLOW_VIDEO_MAX_INTERVAL) {
            interval = 1000.0 / (flow->frequency > 0 ? flow->frequency : 1);
        }
        // The first call of a clip only records the base, so its first step runs at once without
        // waiting.
        flow_videoPace = FlowVideoPace{1, now, flow->stepCount, interval};
        return;
    }
    const int32_t early = Flow_TimeDiff(Flow_VideoDueTime(flow), now);
    if (early > 0) {
        Flow_Sleep(static_cast<uint32_t>(early));
    } else if (-early > flow_videoPace.interval) {
        flow_videoPace.baseTime = now;
        flow_videoPace.baseStep = flow->stepCount;
    }
}

// Back on the flow's own rate after a video: the next step is due now.
static void Flow_EndVideoPace(FlowTask* flow) {
    if (!flow_videoPace.active) {
        return;
    }
    flow_videoPace.active = 0;
    // Steps taken during the video followed the clip's rate, so the flow's own due time no longer
    // fits the clock. The signed difference corrects it in both directions: a due time 200 ms
    // ahead lowers the offset by 200, one 200 ms behind raises it.
    flow->timeOffset += static_cast<uint32_t>(Flow_TimeDiff(Flow_GetTime(), Flow_DueTime(flow)));
}

void Flow_RunHandler(QTask* task, void* data) {
    FlowTask* flow = reinterpret_cast<FlowTask*>(task);
    // Two keys held and a third newly pressed unlock the last mission in the list. The WasDown
    // test makes it act once per press instead of on every run while the keys are held.
    if (Keyboard_IsDown(0x1D) && Keyboard_IsDown(0x2A) && Keyboard_IsDown(0x43) && !Keyboard_WasDown(0x43)) {
        int count = Mission_GetListCount();
        if (count > 0 && Mission_GetListItem(count - 1) != nullptr) {
            Config_UnlockMission(Mission_GetListItemID(count - 1));
        }
    }
    // Runs ahead of the choice between step and draw, so the network manager is also served on
    // turns that only draw.
    Flow_RunNetManager();
    // Grabbing and video bypass the normal schedule: every run takes one step and, unless hidden,
    // draws one frame. Grabbing on its own does not wait for the clock at all.
    if (ScreenGrab_IsGrabbing() || Video_IsPlaying()) {
        if (Video_IsPlaying()) {
            Flow_PaceVideo(flow);
        } else {
            Flow_EndVideoPace(flow);
        }
        Flow_RunTrees(flow);
        flow->stepCount++;
        // An inactive fullscreen window hides the frame only during a video; a screen grab goes on
        // drawing so that its frames are not lost.
        bool hidden = (Video_IsPlaying() && Flow_ScreenInactive()) || App_IsDedicated() || flow_eventFlag;
        if (!hidden) {
            Flow_SendToChildren(&flow->header, Screen_GetDrawEvent());
            NetManager_RunNetworkInterrupt();
        }
        flow->frameCount++;
    } else {
        Flow_EndVideoPace(flow);
        uint32_t due = Flow_DueTime(flow);
        uint32_t now = Flow_GetTime();
        // At most FLOW_MAX_STEPS_BETWEEN_DRAWS + 1 steps run in a row, since the counter starts at
        // 0 and the test includes the limit. Then a drawing turn is forced, which resets the
        // counter even if steps are still late.
        if (Flow_TimeDiff(now, due) > 0 && flow->stepsSinceDraw <= FLOW_MAX_STEPS_BETWEEN_DRAWS) {
            Flow_Step(flow);
        } else {
            Flow_DrawTurn(flow, now, due);
        }
    }
    // The root may be gone when a handler deleted it: nothing is left to do.
    if (flow_root != flow) {
        return;
    }
    if (flow->requestedEvent != 0) {
        int event = flow->requestedEvent;
        // The state is stored before the event is carried out, so that Flow_DoEvent can replace
        // it: a restart, for example, ends in the game state.
        flow->state = event;
        flow_eventFlag = 1;
        // Cleared before the call so that the event can request a follow-up. Flow_Join uses this:
        // it requests the game event, which is then carried out at the end of the next run.
        flow->requestedEvent = 0;
        Flow_DoEvent(flow, event);
    }
    // Published after the event, so a level load that reset the schedule already shows as 0. A
    // quit or exit leaves by exception and does not reach this line.
    flow_publishedStepCount = flow->stepCount;
}

// ---------------------------------------------------------------------------
// Flow events

static void Flow_DeleteGame() {
    QTask* game = Game_GetCurrent();
    if (game != nullptr) {
        Task_Delete(game);
    }
}

static void Flow_ShowText(FlowTask* flow, const char* key) {
    // Without a loading screen the text is dropped, so callers need not check for one.
    if (flow->loadingScreen != nullptr) {
        LoadingScreen_SetMessage(flow->loadingScreen, Language_GetText(key));
    }
}

static void Flow_DeleteLoadingScreen(FlowTask* flow) {
    if (flow->loadingScreen != nullptr) {
        LoadingScreen_Delete(flow->loadingScreen);
        // The null marks the screen as gone, which makes a second delete harmless and tells
        // Flow_Join and Flow_Game that they must create a new one.
        flow->loadingScreen = nullptr;
    }
}

static void Flow_NewLoadingScreen(FlowTask* flow) {
    NetManager_Log("Created loading screen\n");
    // Replaces the pointer without deleting, so callers first make sure that no loading screen
    // exists. The mission ID must be set beforehand, as the screen is created for it.
    flow->loadingScreen = LoadingScreen_New(10, Game_GetMissionID(), 1);
    LoadingScreen_SetTextColour(flow->loadingScreen, 1.0f, 1.0f, 1.0f);
}

static void Flow_GameStartedFalse(FlowTask* flow) {
    NetManager_ClearGameRunning(flow->netManager);
    NetManager_Log("GameStarted false\n");
}

static void Flow_MainMenu(FlowTask* flow, int event) {
    // A game still running (quit from the in-game menu) ends before the main menu shows.
    if (event == FLOW_EVENT_MP_FAILED || event == FLOW_EVENT_MP_FAILED2 || Game_GetCurrent() != nullptr) {
        if (Game_IsMultiplayer()) {
            Flow_GameStartedFalse(flow);
        }
        Flow_DeleteGame();
        flow->state = FLOW_EVENT_MAINMENU;
    }
    if (Game_IsMultiplayer() && !App_GetIntro()) {
        // Started straight into a network game: there is no menu to go back to.
        flow->requestedEvent = FLOW_EVENT_QUIT;
        return;
    }
    // The fonts are needed just while the menu is loaded and are released right after. A menu that
    // already exists is kept as it is.
    Game_LoadFonts("LOCAL:common/fonts/fonts_med.res");
    if (!MenuManager_Exists()) {
        MenuManager_Load(flow->screen, "LOCAL:menusystem\\mainmenu.qsc", 1, 1, 1);
    }
    Game_UnloadFonts();
    if (Game_IsMultiplayer()) {
        // Both failures push the same first two entries and differ in the last one, 924 or 919.
        if (event == FLOW_EVENT_MP_FAILED) {
            MenuManager_Push(900, 2, 0);
            MenuManager_Push(917, 2, 0);
            MenuManager_Push(924, 2, 0);
        } else if (event == FLOW_EVENT_MP_FAILED2) {
            MenuManager_Push(900, 2, 0);
            MenuManager_Push(917, 2, 0);
            MenuManager_Push(919, 2, 0);
        }
    }
}

static void Flow_Join(FlowTask* flow) {
    // The name goes into the network configuration; a password given on the
    // command line stays in memory for this session and is never saved.
    NetworkConfig_SetPlayerName(App_GetPlayerName());
    // A password from the network configuration takes precedence; the one from the command line is
    // used only when that is empty.
    if (NetworkConfig_GetJoinPassword()[0] == '\0') {
        NetworkConfig_SetSessionPassword(App_GetJoinPassword());
    }
    Game_SetDisplayModeFromProfile();
    StatusMessage_LoadTexts();
    if (flow->loadingScreen == nullptr) {
        Flow_NewLoadingScreen(flow);
    }
    // Room for a dotted address of 15 characters and a port of 5 digits: with brackets and colon
    // that is 23 characters plus the terminator. Longer host names are cut off in the text, while
    // the search below uses the full address.
    char address[30];
    std::snprintf(address, sizeof(address), "[%s:%d]", App_GetServerAddress(), App_GetPort());
    char text[256];
    Language_FormatText("mp/load_response_wait", text, sizeof(text), address, "", nullptr);
    if (flow->loadingScreen != nullptr) {
        LoadingScreen_SetMessage(flow->loadingScreen, text);
    }
    NetManager_Log("Flow: Waiting for server response....(max 25 seconds)\n");
    // Blocks the flow while it waits, up to 25000 ms. Nothing is stepped or drawn by the flow in
    // that time.
    if (NetManager_FindSession(App_GetServerAddress(), App_GetPort(), 25000)) {
        NetManager_Log("Flow: Found game at ip:port, starting client...\n");
        Flow_ShowText(flow, "mp/load_game_found");
        // The loading screen stays up on purpose: Flow_MultiplayerGame replaces it once the
        // mission of the session is known.
        flow->requestedEvent = FLOW_EVENT_GAME;
    } else {
        NetManager_Log("Flow: Could not find game at given socket, exiting to menu...\n");
        Flow_ShowText(flow, "mp/load_game_not_found");
        // Keeps the message on the screen long enough to be read before the menu returns. The
        // later failure paths do the same.
        Flow_Sleep(5000);
        Flow_DeleteLoadingScreen(flow);
        NetManager_Log("Deleted loading screen\n");
        flow->requestedEvent = FLOW_EVENT_MP_FAILED;
    }
}

/*
Flow_FormatRefusal: the refusal text of a connect answer. The first seven
answers (0 to 6) show their own number; a connection that closed without
an answer (8) is shown as "[7]" with the no-response text, and any other
answer as "[8]" with the unknown-answer text.
*/
void Flow_FormatRefusal(int code, char* out, size_t size) {
    static const char* const keys[] = {"mp/load_access_unknown", "mp/load_access_password", "mp/load_access_banned",
                                       "mp/load_access_full",    "mp/load_access_wrongmap", "mp/load_access_noID",
                                       "mp/load_access_IN_USE"};
    constexpr int kNoResponse = 8;
    int shown = 8;
    const char* key = "mp/load_access_unknown";
    // The check also protects the table, which has exactly seven entries. Code 3 gives "[3]" with
    // the full text, 8 gives "[7]" with the no-response text, and 7 or -1 gives "[8]" with the
    // unknown text.
    if (code >= 0 && code <= 6) {
        shown = code;
        key = keys[code];
    } else if (code == kNoResponse) {
        shown = 7;
        key = "mp/load_access_noresponse";
    }
    std::snprintf(out, size, "[%d] %s", shown, Language_GetText(key));
}

/*
Flow_ServerMapWaitFailed: without the server's map the game cannot go on:
leave it and go back to the menu like the other failures, instead of
keeping the player in a level with no connection.
*/
void Flow_ServerMapWaitFailed(FlowTask* flow) {
    // The text has to be shown first, because the loading screen is deleted before the game and
    // the connection are taken down.
    Flow_ShowText(flow, "mp/load_server_map_failed");
    Flow_Sleep(5000);
    Flow_DeleteLoadingScreen(flow);
    LeaveGame();
    NetManager_Quit();
    Flow_DeleteGame();
    flow->requestedEvent = FLOW_EVENT_MP_FAILED;
}

static void Flow_MultiplayerGame(FlowTask* flow) {
    QTask* manager = flow->netManager;
    // A connection that already exists means a map change within a running session; without one
    // this is the first load. Together with the server flag this gives four cases, which the rest
    // of the function separates.
    bool connected = NetManager_HasConnection(manager) != 0;
    // Once connected, the server is the one with local client ID 0. Before that, having no session
    // selected means that this machine will host.
    bool server = connected ? (NetManager_GetLocalClientID(manager) == 0) : !NetManager_IsSessionSelected();

    Flow_GameStartedFalse(flow);
    Flow_DeleteLoadingScreen(flow);
    if (!connected) {
        if (server) {
            // Must run before the session's map ID is read below, since for a new server this sets
            // up the map that the ID names.
            NetManager_InitServerMap();
        }
        Game_SetMissionID(NetManager_GetSessionMapID());
        // A server with no map to play (no Level given, an empty map cycle)
        // has no game to serve: back, as when its socket cannot open.
        if (server && Mission_Find(NetManager_GetSessionMapID()) == nullptr) {
            NetManager_Log("Server: Mission %d does not exist, aborting...\n", NetManager_GetSessionMapID());
            if (App_IsDedicated()) {
                // Nobody reads a dedicated server's log as it starts: the
                // terminal and the exit status say that it served nothing.
                std::fprintf(stderr, "Server: Mission %d does not exist, aborting...\n",
                             NetManager_GetSessionMapID());
                App_SetExitStatus(1);
            }
            flow->requestedEvent = FLOW_EVENT_MP_FAILED;
            return;
        }
    }
    Flow_NewLoadingScreen(flow);

    if (!server && !connected) {
        // Tests only that some password is at hand, from the configuration or the command line.
        // Whether it is accepted shows later in the answer to the connect request.
        bool passwordOk = NetManager_IsSessionPasswordFree() || NetworkConfig_GetJoinPassword()[0] != '\0' ||
                          NetworkConfig_GetSessionPassword()[0] != '\0';
        bool versionOk = NetManager_IsSessionVersionCompatible() != 0;
        bool roomOk = NetManager_CheckSessionRoom() != 0;
        if (passwordOk && versionOk && roomOk) {
            Flow_ShowText(flow, "mp/load_access_ok");
            NetManager_InitClockSync();
        } else {
            NetManager_Log("Aborting game lanch, selected game is not joinable\n");
            char text[256];
            // Several checks may have failed at once; one reason is shown, with the version first,
            // then the password, then the room.
            if (!versionOk) {
                Language_FormatText("mp/load_game_not_joinable_version", text, sizeof(text), App_GetVersion(),
                                    NetManager_GetSessionVersion(), nullptr);
                LoadingScreen_SetMessage(flow->loadingScreen, text);
            } else if (!passwordOk) {
                Flow_ShowText(flow, "mp/load_access_password");
            } else if (!roomOk) {
                Flow_ShowText(flow, "mp/load_game_not_joinable_full");
            } else {
                LoadingScreen_SetMessage(flow->loadingScreen, "Unforseen error path, exiting");
            }
            Network_CloseUDPSocket();
            NetManager_Log("Game socket closed\n");
            Flow_Sleep(5000);
            Flow_DeleteLoadingScreen(flow);
            StatusMessage_UnloadTexts();
            flow->requestedEvent = FLOW_EVENT_MP_FAILED;
            return;
        }
    }

    // Paired with a pop on the failed-connection path and another after the map has started. Any
    // new return between them has to pop as well.
    NetManager_PushInterruptState(manager, 1);
    if (!connected) {
        NetManager_ResetTiming();
        if (server) {
            NetManager_StartServer(NetManager_GetServerPort());
        } else {
            NetManager_StartClient();
        }
        // Both ways of starting report through the connection itself, so one test covers a server
        // socket that did not open and a client that could not start.
        if (!NetManager_HasConnection(manager)) {
            NetManager_Log("Could not connect, aborting...\n");
            Flow_ShowText(flow, "mp/load_connect_failed");
            Flow_Sleep(5000);
            Flow_DeleteLoadingScreen(flow);
            StatusMessage_UnloadTexts();
            NetManager_Log("Closing socket\n");
            Network_CloseUDPSocket();
            flow->requestedEvent = FLOW_EVENT_MP_FAILED;
            NetManager_PopInterruptState(manager);
            return;
        }
        NetManager_ResetClientState();
    }

    if (!server) {
        MapControl_InvalidateState();
    }
    NetManager_ClearPending();
    Flow_Sleep(500);
    LoadingScreen_SetTextColour(flow->loadingScreen, 1.0f, 1.0f, 1.0f);
    LoadingScreen_SetMessage(flow->loadingScreen, "");
    Flow_Sleep(500);

    Game_New(flow->loadingScreen, &flow->header);
    LoadingScreen_SetTextColour(flow->loadingScreen, 1.0f, 1.0f, 1.0f);
    // Loading took real time, so the schedule starts over from now instead of treating that time
    // as overdue steps.
    Flow_SetFrequency(GAME_FREQUENCY);

    // Run once after the game is created, and again on a map change after the humans have been
    // attached to their clients. A missing client skips only the team; the input mode is set
    // regardless.
    auto lookUpClient = [&]() {
        QTask* client = NetManager_GetClient(NetManager_GetLocalClientID(manager));
        if (client != nullptr) {
            NetManager_RememberTeam(client);
        }
        NetManager_SetMultiplayerInputMode(10);
        MenuManager_SetMultiplayerInputFlag();
    };
    if (server) {
        NetManager_UpdateServerInfo();
    } else {
        MapControl_InvalidateState();
    }
    lookUpClient();
    if (connected) {
        NetManager_AttachClientHumans();
        NetManager_ListClients(nullptr);
        lookUpClient();
    }
    if (server) {
        if (!connected) {
            // Only on the first load: on a map change the server's player already exists and was
            // attached above with the other clients.
            NetManager_CreateLocalServerPlayer();
        }
        MapControl_StartMap();
        TeamManager_ResetScores();
    }
    NetManager_PopInterruptState(manager);
    if (server) {
        MapControl_SetLoading(manager, 0);
        NetManager_BroadcastTeamScore();
    }
    NetManager_SetGameStarted(1);
    if (!connected) {
        NetManager_ResetReceiveTimes();
        NetManager_Log("First time loading: Reset the input timer\n");
    }
    // The tasks that announce and control the server are created once per session, not again at
    // each map change.
    if (server && !connected) {
        Flow_ShowText(flow, "mp/load_gamespy");
        NetManager_CreateASETask();
        Flow_ShowText(flow, "mp/load_ASE");
        NetManager_CreateGameSpyTask();
        NetManager_CreateConsoledTask();
    }
    if (!server && connected) {
        NetManager_Log("Waiting for server to finish loading map...\n");
        Flow_ShowText(flow, "mp/load_server_map_wait");
        // On a map change a client may finish loading before the server, so it waits here. If the
        // wait fails, the game and the connection are ended and the player returns to the menu.
        if (!WaitUntilState(0, 2.0f, 0.15f, 50.0f)) {
            Flow_ServerMapWaitFailed(flow);
            return;
        }
        NetManager_Log("Server finished loading map\n");
        Flow_ShowText(flow, "mp/load_server_map_OK");
    }
    if (!server && !connected) {
        NetManager_Log("Flow: Waiting for server to respond to connect request...\n");
        Flow_ShowText(flow, "mp/load_accept_wait");
        bool answered = ClientConnect(50, 4500) != 0;
        if (!answered) {
            Flow_ShowText(flow, "mp/load_lostcontact");
            NetManager_Log("Flow: Client did not receive any connect response from server\n");
        }
        // Both conditions are needed: a refusal is an answer too, but leaves the client
        // unconnected.
        if (NetManager_IsClientConnected() && answered) {
            Flow_ShowText(flow, "mp/load_initcontact");
            NetManager_Log("Flow: Client connection success\n");
        } else {
            char text[256];
            Flow_FormatRefusal(NetManager_GetRefusalCode(), text, sizeof(text));
            NetManager_Log("%s\n", text);
            LoadingScreen_SetMessage(flow->loadingScreen, text);
            Flow_Sleep(5000);
            Flow_DeleteLoadingScreen(flow);
            // The game has already been created at this point; the failure event requested next
            // makes Flow_MainMenu delete it.
            NetManager_CloseConnection();
            flow->requestedEvent = FLOW_EVENT_MP_FAILED;
            return;
        }
    }
    Flow_DeleteLoadingScreen(flow);
    NetManager_Log("Deleted loading screen\n");
}

static void Flow_Game(FlowTask* flow) {
    Game_SetDisplayModeFromProfile();
    StatusMessage_LoadTexts();
    if (!Game_IsMultiplayer()) {
        // A loading screen that is still up is reused for the new game.
        if (flow->loadingScreen == nullptr) {
            Flow_NewLoadingScreen(flow);
        }
        Game_New(flow->loadingScreen, &flow->header);
        Flow_DeleteLoadingScreen(flow);
        NetManager_Log("Deleted loading screen\n");
        Flow_SetFrequency(GAME_FREQUENCY);
        return;
    }
    // Multiplayer manages the loading screen and the restart of the schedule itself, because
    // several of its paths end before a game exists.
    Flow_MultiplayerGame(flow);
}

static FlowEventHook flow_eventHook;
static void* flow_eventHookUser;

void Flow_SetEventHook(FlowEventHook hook, void* user) {
    flow_eventHook = hook;
    flow_eventHookUser = user;
}

void Flow_DoEvent(FlowTask* flow, int event) {
    // The hook is called before the event is carried out, so it also sees quit and exit, which do
    // not return from the switch.
    if (flow_eventHook != nullptr) {
        flow_eventHook(event, flow_eventHookUser);
    }
    switch (event) {
        case FLOW_EVENT_QUIT:
            Flow_DeleteGame();
            // The exception unwinds out of Flow_RunHandler and ends the frame with code 0. Quit
            // deletes the game first; the exit event below throws without doing so.
            throw AppFrameExit{0};
        case FLOW_EVENT_EXIT:
            throw AppFrameExit{0};
        case FLOW_EVENT_INTRO:
        case FLOW_EVENT_INTRO2: {
            // Two pictures from index 0; the credits below take one from index 2. The pointer
            // leads into the static table, so it stays valid after this local structure is gone.
            IntroScreenData intro{2, &flow_introPictures[0], 0};
            Task_Create(IntroScreen_Type, flow->screen, &intro);
            break;
        }
        case FLOW_EVENT_CREDITS: {
            IntroScreenData intro{1, &flow_introPictures[2], 1};
            Task_Create(IntroScreen_Type, flow->screen, &intro);
            // Kept until a script or other caller collects it through Flow_IsPlayCredits.
            flow_credits = 1;
            break;
        }
        case FLOW_EVENT_MAINMENU:
        case FLOW_EVENT_MP_FAILED:
        case FLOW_EVENT_MP_FAILED2:
            Flow_MainMenu(flow, event);
            break;
        case FLOW_EVENT_RESTART_GAME:
            if (Game_IsMultiplayer()) {
                // The game is marked as not running while the level restarts and as started again
                // afterwards.
                Flow_GameStartedFalse(flow);
            }
            Game_RestartLevel();
            NetManager_SetGameStarted(1);
            Flow_SetFrequency(GAME_FREQUENCY);
            // Flow_RunHandler stored the restart event as the state; from here on it counts as an
            // ordinary running game.
            flow->state = FLOW_EVENT_GAME;
            break;
        case FLOW_EVENT_JOIN:
            Flow_Join(flow);
            break;
        case FLOW_EVENT_GAME:
            Flow_Game(flow);
            break;
        // Scripts can request any number. An unknown one does nothing here, though it has already
        // become the state and holds back drawing until the next step.
        default:
            break;
    }
}
