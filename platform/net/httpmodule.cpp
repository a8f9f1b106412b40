// The HTTP fetches of platform/net.h over the HTTP client module
// (platform/net/httpclient.h), opened with the first fetch from the running
// program's own folder (platform/module.h). Starting the fetches counts
// their users and checks that the module is there; the client library
// itself starts with the first fetch and stops with its last user.
#include <cstdio>
#include <mutex>

#include "platform/module.h"
#include "platform/net.h"
#include "platform/net/httpclient.h"

namespace {

struct HttpModuleState {
    std::mutex lock;
    int users;                        // Plat_HttpInit calls not yet shut down
    bool tried;                       // the module was looked for (once a process)
    const PlatHttpClientApi* api;     // its table; it is never unloaded
    bool started;                     // the client library runs
    char reason[512];                 // why there is no module
};

HttpModuleState& HttpModule_State() {
    static HttpModuleState state;
    return state;
}

void HttpModule_Error(char* error, size_t size, const char* text) {
    if (error != nullptr && size > 0) {
        std::snprintf(error, size, "%s", text);
    }
}

/*
HttpModule_Load: the module's table, looked for once a process (under the
state's lock); NULL with the reason kept when there is none, or when it is
of another build than the program.
*/
const PlatHttpClientApi* HttpModule_Load(HttpModuleState* state) {
    if (state->tried) {
        return state->api;
    }
    state->tried = true;
    char why[400];
    using Entry = const PlatHttpClientApi* (*)();
    auto entry = reinterpret_cast<Entry>(Plat_ModuleSymbol(PLAT_HTTP_CLIENT_FILE, PLAT_HTTP_CLIENT_ENTRY, why,
                                                           sizeof(why)));
    if (entry == nullptr) {
        std::snprintf(state->reason, sizeof(state->reason), "the HTTP client cannot be loaded (%s)", why);
        return nullptr;
    }
    const PlatHttpClientApi* api = entry();
    if (api == nullptr || api->version != PLAT_HTTP_CLIENT_VERSION || api->size != sizeof(PlatHttpClientApi) ||
        api->limitsSize != sizeof(PlatHttpLimits)) {
        std::snprintf(state->reason, sizeof(state->reason), "the HTTP client belongs to another build of the program");
        return nullptr;
    }
    state->api = api;
    return api;
}

}  // namespace

int Plat_HttpInit() {
    HttpModuleState& state = HttpModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!Plat_ModulePresent(PLAT_HTTP_CLIENT_FILE)) {
        return 0;
    }
    state.users++;
    return 1;
}

void Plat_HttpShutdown() {
    HttpModuleState& state = HttpModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.users > 0 && --state.users == 0 && state.started) {
        state.api->stop();
        state.started = false;
    }
}

int Plat_HttpGet(const char* url, const PlatHttpLimits& limits, std::vector<unsigned char>* body, char* error,
                 size_t errorSize) {
    body->clear();
    const PlatHttpClientApi* api = nullptr;
    {
        HttpModuleState& state = HttpModule_State();
        std::lock_guard<std::mutex> guard(state.lock);
        api = HttpModule_Load(&state);
        if (api == nullptr) {
            HttpModule_Error(error, errorSize, state.reason);
            return 0;
        }
        if (!state.started) {
            if (!api->start()) {
                HttpModule_Error(error, errorSize, "the HTTP client cannot start");
                return 0;
            }
            state.started = true;
        }
    }
    return api->get(url, limits, body, error, errorSize);
}
