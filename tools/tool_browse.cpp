// browse: the server browser run headless: a local-network search, a
// master's list or named servers, each asked twice as the browser does;
// then the column view the browser fills (as the server-list screen's) and
// each server's details, one fact a line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/timer.h"
#include "menus/columnview.h"
#include "menus/menuwindow.h"
#include "net/netmanager.h"
#include "net/spybrowser.h"
#include "platform/window.h"
#include "tools/tool.h"

namespace {

bool Browse_ParseTarget(const char* text, std::string* host, int* port) {
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon == text) return false;
    host->assign(text, size_t(colon - text));
    return Tool_ParseInt(colon + 1, 1, 65535, port);
}

// A sort method by number or by name.
bool Browse_ParseSort(const char* text, int* method) {
    static const char* const names[] = {"ping", "players", "ff", "name", "map", "version", "password", "dedicated"};
    for (int i = 0; i < 8; i++) {
        if (std::strcmp(text, names[i]) == 0) {
            *method = i;
            return true;
        }
    }
    return Tool_ParseInt(text, 0, 7, method);
}

}  // namespace

/*
Tool_Browse: [--lan] [--master HOST:PORT] [--server HOST:PORT]...
[--sort METHOD] [--seconds S]. Runs the network manager's browser until it
is idle or S seconds (10) passed, then prints the column list and each
server's details. Without --lan, --master or --server it searches the
local network.
*/
int Tool_Browse(int argc, char** argv) {
    bool lan = false;
    bool master = false;
    std::string masterHost;
    int masterPort = 0;
    std::vector<std::pair<std::string, int>> servers;
    int sort = -1;
    int seconds = 10;
    for (int i = 0; i < argc; i++) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--lan") == 0) {
            lan = true;
        } else if (std::strcmp(argv[i], "--master") == 0 && value && Browse_ParseTarget(argv[i + 1], &masterHost, &masterPort)) {
            master = true;
            i++;
        } else if (std::strcmp(argv[i], "--server") == 0 && value) {
            std::string host;
            int port = 0;
            if (!Browse_ParseTarget(argv[i + 1], &host, &port)) {
                std::fprintf(stderr, "browse: give --server as HOST:PORT (port 1 to 65535)\n");
                return 2;
            }
            servers.emplace_back(host, port);
            i++;
        } else if (std::strcmp(argv[i], "--sort") == 0 && value && Browse_ParseSort(argv[i + 1], &sort)) {
            i++;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && value && Tool_ParseInt(argv[i + 1], 1, 3600, &seconds)) {
            i++;
        } else {
            std::fprintf(stderr,
                         "browse: unknown option or bad value '%s' (--lan, --master HOST:PORT, --server HOST:PORT, "
                         "--sort ping|players|ff|name|map|version|password|dedicated or 0-7, --seconds 1-3600)\n",
                         argv[i]);
            return 2;
        }
    }
    if (!master && servers.empty()) lan = true;
    QTask* manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    SpyBrowser* browser = SpyBrowser_Get();
    if (manager == nullptr || browser == nullptr) {
        std::fprintf(stderr, "browse: the network manager has no browser\n");
        if (manager != nullptr) Task_Delete(manager);
        return 1;
    }
    if (master) {
        SpyBrowser_SetMaster(masterHost.c_str(), masterPort);
        std::printf("search master %d\n", SpyBrowser_StartMasterSearch(browser));
    } else if (lan) {
        std::printf("search lan %d\n", SpyBrowser_StartLanSearch(browser));
    }
    for (const auto& server : servers) {
        if (!SpyBrowser_AddServer(browser, server.first.c_str(), server.second)) {
            std::printf("bad server %s:%d\n", server.first.c_str(), server.second);
        }
    }
    const uint32_t start = Timer_GetTime();
    while (SpyBrowser_IsBusy(browser) && Timer_GetTime() - start < uint32_t(seconds) * 1000u) {
        SpyBrowser_Think(browser);
        Plat_Sleep(2);
    }
    if (SpyBrowser_IsBusy(browser)) std::printf("timed out after %d s\n", seconds);
    if (sort >= 0) SpyBrowser_SortList(browser, sort);
    // The view's collect script fills it, as on the server-list screen.
    ColumnView* view = ColumnView_New(nullptr, nullptr, 8, "SpyBrowser_FillColumnView()");
    Task_SendEventNoArg(&view->window.task, MenuWindow_GetInitDataEvent());
    std::printf("servers %d / %d\n", browser->nServersAnswering, browser->nServers);
    std::printf("players %d\n", browser->nPlayersOnline);
    for (int32_t row = 0; row < ColumnView_GetRowCount(view); row++) {
        std::printf("row %d:", ColumnView_GetRowIndex(view, row));
        for (int32_t column = 0; column < 8; column++) {
            std::printf("%s%s", column == 0 ? " " : " | ", ColumnView_GetText(view, row, column));
        }
        std::printf("\n");
    }
    Task_Delete(&view->window.task);
    for (int32_t i = 0; i < SpyBrowser_GetCount(browser); i++) {
        char details[512];
        SpyBrowser_FormatDetails(browser, i, details, int32_t(sizeof(details)));
        std::printf("details %d: %s\n", i, details);
        std::printf("selectable %d: %d\n", i, SpyBrowser_IsEnabled(browser, i));
    }
    Task_Delete(manager);
    return 0;
}
