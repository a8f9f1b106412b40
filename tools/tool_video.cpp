// tessavoor-tool video: plays a video file through the video player as the
// intro does (Video_Play, then Video_Update polled 30 times a second in real
// time until it ends), drawing each step's screen headless so that frames
// can be written at given times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/qtask.h"
#include "game/video.h"
#include "render/display.h"
#include "render/screen.h"
#include "tools/tool.h"

namespace {

constexpr int VIDEOTOOL_STEPS_PER_SECOND = 30;
constexpr int VIDEOTOOL_WIDTH = 640;
constexpr int VIDEOTOOL_HEIGHT = 480;
// Shot times are taken up to a day into the video.
constexpr double VIDEOTOOL_MAX_SHOT_SECONDS = 86400.0;

struct VideoToolShot {
    double seconds;
    std::string file;
    bool taken;
};

int VideoTool_Usage(const char* problem) {
    return Tool_UsageError("video", problem);
}

// "SECONDS:FILE.tga": a time from 0 on (decimal) and a file name.
bool VideoTool_ParseShot(const char* text, VideoToolShot* out) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text || colon[1] == 0) {
        return false;
    }
    std::string number(text, colon);
    char* end = nullptr;
    double seconds = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != 0 || !(seconds >= 0.0) || seconds > VIDEOTOOL_MAX_SHOT_SECONDS) {
        return false;
    }
    *out = VideoToolShot{seconds, std::string(colon + 1), false};
    return true;
}

bool VideoTool_WriteShot(const std::string& file, int* width, int* height) {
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
    *width = mode->width;
    *height = mode->height;
    return true;
}

}  // namespace

/*
Tool_Video: one fact a line:
  play FLAG                        Video_Play's result
  second N playing FLAG            once a second of play
  shot SECONDS FILE WIDTH HEIGHT   a frame written
  end SECONDS                      the step at which Video_Update returned 0
*/
int Tool_Video(int argc, char** argv) {
    const char* file = nullptr;
    std::vector<VideoToolShot> shots;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            VideoToolShot shot;
            if (!VideoTool_ParseShot(argv[++i], &shot)) {
                return VideoTool_Usage(("bad --shot '" + std::string(argv[i]) + "' (SECONDS:FILE.tga)").c_str());
            }
            shots.push_back(shot);
        } else if (argv[i][0] != '-' && file == nullptr) {
            file = argv[i];
        } else {
            return VideoTool_Usage(("unknown argument '" + std::string(argv[i]) + "'").c_str());
        }
    }
    if (file == nullptr) {
        return VideoTool_Usage("no video file given");
    }
    // Frames are drawn only for shots; without a display the video still plays.
    bool display = Tool_OpenDisplay(VIDEOTOOL_WIDTH, VIDEOTOOL_HEIGHT);
    if (!display && !shots.empty()) {
        return 1;
    }
    QTask* screen = display ? Screen_Create(nullptr) : nullptr;
    int played = Video_Play(file);
    std::printf("play %d\n", played);
    if (!played) {
        std::fprintf(stderr, "tessavoor-tool: %s cannot be played\n", file);
        if (screen != nullptr) {
            Task_Delete(screen);
        }
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int result = 0;
    int second = 0;
    for (long step = 1;; step++) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(step * 1000000 / VIDEOTOOL_STEPS_PER_SECOND));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const int playing = Video_Update();
        while (elapsed >= second + 1) {
            second++;
            std::printf("second %d playing %d\n", second, playing);
        }
        if (!playing) {
            std::printf("end %.3f\n", elapsed);
            break;
        }
        if (screen != nullptr) {
            Task_SendEventNoArg(screen, Screen_GetDrawEvent());
        }
        for (VideoToolShot& shot : shots) {
            if (shot.taken || elapsed < shot.seconds) {
                continue;
            }
            shot.taken = true;
            int width = 0, height = 0;
            if (VideoTool_WriteShot(shot.file, &width, &height)) {
                std::printf("shot %.3f %s %d %d\n", elapsed, shot.file.c_str(), width, height);
            } else {
                result = 1;
            }
        }
        std::fflush(stdout);
    }
    for (const VideoToolShot& shot : shots) {
        if (!shot.taken) {
            std::fprintf(stderr, "tessavoor-tool: no frame at %.3f s for %s: the video had ended\n", shot.seconds,
                         shot.file.c_str());
            result = 1;
        }
    }
    Video_Stop();
    if (screen != nullptr) {
        Task_Delete(screen);
    }
    return result;
}
