// MP3 decoding over libmpg123 for the audio layer's streams (inside platform/audio only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

struct Mp3Stream;

// Opens a decoder on the reader (which stays the caller's); null when no frame is found.
Mp3Stream* Mp3Stream_Open(PlatAudioReader* reader, int* outRate, int* outChannels);
// Decodes up to `bytes` of 16-bit PCM; returns the bytes written, 0 at the end.
size_t Mp3Stream_Read(Mp3Stream* stream, void* out, size_t bytes);
int Mp3Stream_Rewind(Mp3Stream* stream);
void Mp3Stream_Close(Mp3Stream* stream);
