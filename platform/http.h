// HTTP fetches for the REMOTE: file device.
#pragma once

#include <cstddef>
#include <vector>

struct PlatHttpLimits {
    long connectTimeoutMs;
    long totalTimeoutMs;
    size_t maxBytes;  // a larger body fails the fetch
};

// Starts and stops the HTTP client library; Plat_HttpInit gives 0 on failure.
int Plat_HttpInit();
void Plat_HttpShutdown();
// Fetches the whole body of an http:// or https:// URL (TLS verified, at most
// a few redirects, to http or https only). Gives 1 and the body, or 0 and a
// reason in error. An HTTP status of 400 or more, a body cut short or one
// past the size cap is a failure.
int Plat_HttpGet(const char* url, const PlatHttpLimits& limits, std::vector<unsigned char>* body, char* error,
                 size_t errorSize);
