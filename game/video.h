// The video player: one video file at a time shown over the whole main
// window with its sound. The platform's video layer decodes on a thread of
// its own; the player polls it once a step and never waits on it. Any
// failure leaves the playing flag at 0, and the end of the stream is the
// completion event that drops it.
#pragma once

#include <cstdint>

// The kept copy of the last file name holds this many bytes: names of 260
// characters or more are refused, never cut to another file's name.
constexpr int VIDEO_NAME_SIZE = 260;
// The completion event: the whole stream has been shown.
constexpr int32_t VIDEO_EVENT_COMPLETE = 1;

// Makes the player (the layer's decoder object); 0 on success, else a failure code.
int32_t Video_CreateGraph();
// Opens a file (a game-folder path such as "LOCAL:screens/intro/x.avi") and
// starts it; the playing flag says whether it plays.
void Video_OpenFile(const char* name);
// Makes the player and opens the file; returns the playing flag.
int Video_Play(const char* name);
// The same without the flag.
void Video_Open(const char* name);
// Takes one event of the player when a video plays; the completion event drops the flag.
void Video_PollEvent();
// Polls, then returns the playing flag. (Rounding stays truncation on this
// machine: nothing the decoder does changes it, so there is nothing to restore.)
int Video_Update();
int Video_IsPlaying();
// Seconds between the playing clip's frames as its stream declares them; 0 when nothing plays or it is unknown.
double Video_GetFrameInterval();
// Stops playback and releases the player.
void Video_Stop();
// Releases the player and its frame texture; the flag drops with them.
void Video_Release();
// The last file name opened ("" before the first).
const char* Video_GetName();

// Frames put into the texture since the program started (tests and benchmarks read it).
uint32_t Video_GetUploadCount();

// Takes the newest frame due and draws it over the whole screen; the frame
// code calls it after the viewports of every frame, and it does nothing
// while no video plays or without a device.
void Video_DrawFrame();
