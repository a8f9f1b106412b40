// The HTTP client module: the libcurl-using half of the HTTP fetches, built
// as a shared module of its own ("libtessavoor_http.so" beside the
// programs), so that a program that fetches nothing never loads libcurl and
// the TLS, compression and authentication libraries behind it. The network
// layer (platform/net/httpmodule.cpp) opens it with the first fetch and
// reaches it through one table of entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net.h"

// The module's file name, looked for in the folder of the running program only.
constexpr const char* PLAT_HTTP_CLIENT_FILE = "libtessavoor_http.so";
// The entry point's name in the module.
constexpr const char* PLAT_HTTP_CLIENT_ENTRY = "PlatHttpClient_Entry";
// Raised whenever the table or a record it passes changes.
constexpr uint32_t PLAT_HTTP_CLIENT_VERSION = 1;

// The module's entry points: start and stop the client library (start gives
// 0 on failure), and one fetch as Plat_HttpGet describes it.
struct PlatHttpClientApi {
    uint32_t version;  // PLAT_HTTP_CLIENT_VERSION
    uint32_t size;     // sizeof(PlatHttpClientApi)
    uint32_t limitsSize;
    int (*start)();
    void (*stop)();
    int (*get)(const char* url, const PlatHttpLimits& limits, std::vector<unsigned char>* body, char* error,
               size_t errorSize);
};

// The module's one exported symbol: its table.
extern "C" const PlatHttpClientApi* PlatHttpClient_Entry();
