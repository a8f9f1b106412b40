// The video player over the platform's video layer (first form: no file opens yet).
#include "game/video.h"

static int video_playing;
static char video_name[VIDEO_NAME_SIZE];

int32_t Video_CreateGraph() { return 0; }
void Video_OpenFile(const char* name) { video_playing = 0; }
int Video_Play(const char* name) {
    if (Video_CreateGraph() == 0) {
        Video_OpenFile(name);
    }
    return video_playing;
}
void Video_Open(const char* name) { Video_Play(name); }
void Video_PollEvent() {}
int Video_Update() {
    Video_PollEvent();
    return video_playing;
}
int Video_IsPlaying() { return video_playing; }
void Video_Stop() {
    video_playing = 0;
    Video_Release();
}
void Video_Release() {}
const char* Video_GetName() { return video_name; }
void Video_DrawFrame() {}
