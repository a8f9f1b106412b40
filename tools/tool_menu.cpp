// tessavoor-tool menu: runs a menu script as the program would (the engine
// through its start-up list, the Flow root task, the menu under the flow's
// screen with its own display), feeding keys and the mouse through the
// window layer's messages, and prints what changes step by step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "menus/menumanager.h"
#include "menus/menuwindow.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/screen.h"
#include "tools/tool.h"
#include "tools/tool_input.h"

namespace {

// The menu runs no input step of the program's, so the tool's messages go
// straight to the window procedure, before the step that reads them.
void Menu_Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    App_WindowProc(App_GetWindow(), message, wParam, lParam);
}

// What the tool reports when it changes.
struct MenuState {
    bool exists;
    int action, screen, depth, item, fade;
};

MenuState Menu_ReadState() {
    MenuManager* m = MenuManager_Get();
    if (m == nullptr) {
        return MenuState{false, 0, 0, 0, 0, 0};
    }
    int item = -1;
    for (int i = 0; i < m->itemCount; i++) {
        if (m->items[i] == m->activeItem) {
            item = i;
        }
    }
    return MenuState{true, m->action, m->currentScreenId, m->stackDepth, item, m->fadeLevel};
}

void Menu_PrintChanges(int step, const MenuState& before, const MenuState& now, bool first) {
    if (before.exists && !now.exists) {
        std::printf("step %d deleted\n", step);
        return;
    }
    if (!now.exists) {
        return;
    }
    if (first || now.action != before.action) std::printf("step %d action %d\n", step, now.action);
    if (first || now.screen != before.screen) std::printf("step %d screen %d\n", step, now.screen);
    if (first || now.depth != before.depth) std::printf("step %d depth %d\n", step, now.depth);
    if (first || now.item != before.item) std::printf("step %d item %d\n", step, now.item);
    if (first || now.fade != before.fade) std::printf("step %d fade %d\n", step, now.fade);
}

bool Menu_WriteShot(const std::string& file) {
    const DisplayMode* mode = Display_GetMode();
    if (mode == nullptr || !Display_IsModeSet()) {
        std::fprintf(stderr, "tessavoor-tool: no display for %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(mode->width) * mode->height * 3);
    Display_Present();
    Display_Snapshot(pixels.data());
    if (!Tool_WriteTarga(file.c_str(), pixels.data(), mode->width, mode->height)) {
        std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

int Menu_Usage(const char* problem) {
    return Tool_UsageError("menu", problem);
}

}  // namespace

int Tool_Menu(int argc, char** argv) {
    const char* script = nullptr;
    long steps = 100;
    int demo = 0;
    long kill = 0;  // the step after which the program is killed; 0: it ends normally
    std::vector<ToolInputOption> options;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--steps" && hasValue) {
            if (!ToolInput_Number(argv[++i], 0, 10000000, &steps)) {
                return Menu_Usage("--steps takes a whole number from 0 to 10000000");
            }
        } else if (arg == "--demo") {
            demo = 1;
        } else if (arg == "--kill" && hasValue) {
            if (!ToolInput_Number(argv[++i], 1, 10000000, &kill)) {
                return Menu_Usage("--kill takes a step from 1 to 10000000");
            }
        } else if (ToolInput_IsOption(arg) && hasValue) {
            options.push_back(ToolInputOption{arg, argv[++i]});
        } else if (!arg.empty() && arg[0] != '-' && script == nullptr) {
            script = argv[i];
        } else {
            return Menu_Usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (script == nullptr) {
        return Menu_Usage("no menu script given");
    }
    ToolInputPlan plan;
    int refused = ToolInput_Schedule("menu", options, steps, &plan);
    if (refused != 0) {
        return refused;
    }
    if (!Tool_OpenDisplay(640, 480)) {
        return 1;
    }
    App_SetRunning(1);
    // Keys come from the window messages, as with the program's WinInput switch.
    App_SetWindowInput(1);
    Task_Create(Flow_GetTypeID(), nullptr, nullptr);
    FlowTask* flow = Flow_GetRoot();
    if (flow == nullptr || flow->screen == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: the flow did not start\n");
        return 1;
    }
    MenuManager_Load(flow->screen, script, 1, 1, demo);
    MenuState state = Menu_ReadState();
    Menu_PrintChanges(0, state, state, true);
    int result = 0;
    int buttons = 0;
    for (int step = 1; step <= steps; step++) {
        auto at = plan.find(step);
        if (at != plan.end()) {
            ToolInput_SendBeforeStep(at->second, &buttons, Menu_Send);
            // The button state as the input step would leave it, since the tool runs none.
            Mouse_Get()->buttonMask = static_cast<uint32_t>(buttons);
        }
        // The held keys as the program's input port reads them each step.
        Keyboard_Poll();
        Task_SendEventNoArg(flow->screen, QTASK_EVENT_RUN);
        Task_SendEventNoArg(flow->screen, Screen_GetDrawEvent());
        if (at != plan.end()) {
            ToolInput_SendAfterStep(at->second, Menu_Send);
        }
        MenuState now = Menu_ReadState();
        Menu_PrintChanges(step, state, now, false);
        state = now;
        int event = MenuManager_TakeRequestedFlowEvent();
        if (event != 0) {
            std::printf("step %d flow %d\n", step, event);
            // The tool reports the event; the flow does not carry it out.
            flow->requestedEvent = 0;
        }
        for (size_t i = 0; at != plan.end() && i < at->second.shots.size(); i++) {
            const std::string& shot = at->second.shots[i];
            if (Menu_WriteShot(shot)) {
                std::printf("step %d shot %s\n", step, shot.c_str());
            } else {
                result = 1;
            }
        }
        if (step == kill) {
            // As a killed program: nothing is shut down, so nothing the
            // shut-down would write (the options) reaches a file.
            std::printf("step %d killed\n", step);
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(result);
        }
    }
    Task_Delete(&flow->header);
    return result;
}
