// SHA-256 (FIPS 180-4), for the salted digest of the content-control password.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SHA256_DIGEST_SIZE = 32;

void Sha256_Digest(const void* data, size_t size, uint8_t out[SHA256_DIGEST_SIZE]);
// Lower-case hexadecimal of bytes into out (2 * size + 1 bytes).
void Sha256_ToHex(const uint8_t* bytes, size_t size, char* out);
