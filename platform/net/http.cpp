// HTTP fetches through libcurl's easy interface. This file is the HTTP
// client module (platform/net/httpclient.h): it is built as a shared module
// of its own, loaded with the first fetch, and exports its table of entry
// points alone.
#include "platform/net.h"
#include "platform/net/httpclient.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// Fetches one URL at a time per call through libcurl and hands the three entry points out as a
// constant table. Start and stop count their users here, so the library's global set-up runs for
// the first and its clean-up for the last. Each fetch makes a handle of its own, and libcurl
// passes the body piece by piece to Http_Receive, which appends it to the caller's vector. A
// failed fetch leaves that vector empty and a reason in the error buffer.
int http_started;

// Carries one transfer's target and cap to the receive callback, and brings back whether the cap
// ended it.
struct HttpBody {
    std::vector<unsigned char>* bytes;
    size_t maxBytes;
    bool tooLarge;
};

size_t Http_Receive(char* data, size_t size, size_t count, void* user) {
    HttpBody* body = static_cast<HttpBody*>(user);
    size_t n = size * count;
    // With a cap of 1000 and 900 bytes held, a piece of 200 is refused whole, while one of 100
    // still fits.
    if (body->bytes->size() + n > body->maxBytes) {
        body->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    body->bytes->insert(body->bytes->end(), data, data + n);
    return n;
}

bool Http_AllowedScheme(const char* url) {
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Starts the client library for the first user; 0 when it cannot start.
int HttpClient_Start() {
    if (!http_started) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return 0;
        }
    }
    // Counted only after a successful set-up, so a failed start needs no stop and may be tried
    // again.
    http_started++;
    return 1;
}

void HttpClient_Stop() {
    if (http_started > 0 && --http_started == 0) {
        curl_global_cleanup();
    }
}

int HttpClient_Get(const char* url, const PlatHttpLimits& limits, std::vector<unsigned char>* body, char* error,
                   size_t errorSize) {
    body->clear();
    if (!Http_AllowedScheme(url)) {
        std::snprintf(error, errorSize, "only http and https URLs are fetched");
        return 0;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        std::snprintf(error, errorSize, "cannot start a transfer");
        return 0;
    }
    HttpBody sink{body, limits.maxBytes, false};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "CONNECTION NAME");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // This refuses a body whose announced length is too large; Http_Receive catches those sent
    // without a length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Http_Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    char curlError[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // A refusal by Http_Receive comes back as a plain write error, so the flag is what tells
        // it apart.
        if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            std::snprintf(error, errorSize, "body larger than %zu bytes", limits.maxBytes);
        } else {
            std::snprintf(error, errorSize, "%s", curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
        }
        // Pieces received before the failure are dropped.
        body->clear();
        return 0;
    }
    return 1;
}

constexpr PlatHttpClientApi http_api = {
    PLAT_HTTP_CLIENT_VERSION, sizeof(PlatHttpClientApi), sizeof(PlatHttpLimits),
    HttpClient_Start,         HttpClient_Stop,           HttpClient_Get,
};

}  // namespace

// PlatHttpClient_Entry: the module's one exported symbol.
extern "C" __attribute__((visibility("default"))) const PlatHttpClientApi* PlatHttpClient_Entry() {
    return &http_api;
}
