// Camera filters: full-viewport overlays that make a view look as if seen
// through a device. Scan lines with noise streaks (LineFilter), letterbox
// bars (WideScreenFilter), a surveillance picture tinted in alternating
// bands with a "CAMERA %d" caption (BandFilter), and a camcorder look with
// scan lines, corner marks, a running time code and a blinking symbol
// (HandiCamFilter). The line, band and HandiCam filters draw pre-transformed
// vertices straight onto the device when their task receives the screen's
// Draw event; the letterbox is queued on the current viewport.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/sprite.h"
#include "render/texture.h"

// The filter a camera asks for (script constants CAMERAFILTER_TYPE_...).
constexpr int32_t CAMERAFILTER_TYPE_NONE = 0;
constexpr int32_t CAMERAFILTER_TYPE_LINE = 1;
constexpr int32_t CAMERAFILTER_TYPE_BAND = 2;
constexpr int32_t CAMERAFILTER_TYPE_BAND_UPDATE = 3;
constexpr int32_t CAMERAFILTER_TYPE_HANDICAM = 4;

// Surveillance cameras are numbered 1 to this, then 1 again.
constexpr int32_t CAMERAFILTER_CAMERAS = 9;
// The time code at start-up, in 1/24 s: "00 : 12 : 38 : 08".
constexpr double CAMERAFILTER_TIMECODE_START = 18200.609;
// The band filter's shared texel table: 16 rows of 16 A8R8G8B8 texels.
constexpr int32_t CAMERAFILTER_BAND_TEXELS = 16;
// Vertices per line-list draw of the line filter and of the HandiCam filter.
constexpr int32_t LINEFILTER_DRAW_VERTICES = 200;
constexpr int32_t HANDICAMFILTER_DRAW_VERTICES = 196;
// The HandiCam symbol is hidden below this blink phase and shown up to the
// end of the cycle (seconds).
constexpr float HANDICAMFILTER_BLINK_SHOW = 0.75f;
constexpr float HANDICAMFILTER_BLINK_CYCLE = 1.5f;
// The text colour of the caption and the time code (0..128 scale).
constexpr float CAMERAFILTER_TEXT_GREY = 100.0f;
// Text drawn at the filter's depth with the depth test.
constexpr uint32_t CAMERAFILTER_TEXT_FLAGS = 0x40000u;
// The band filter's tint: a multiplying rectangle.
constexpr uint32_t BANDFILTER_TINT_FLAGS = 0x80000000u;
// The HandiCam symbol: linear filtering, vertex alpha, depth test.
constexpr uint32_t HANDICAMFILTER_SYMBOL_FLAGS = 0x10C0000u;

struct LineFilter {
    QTask task;
    float colour[3];  // 0..1
    float depth;
    float noise;      // 0..1; set every frame by the camera
};

struct WideScreenFilter {
    QTask task;
    float colour[3];  // 0..128
    float depth;
    float width, height, x, y;  // the picture's rectangle
    float barHeight;
};

struct BandFilter {
    QTask task;
    float depth;
    float noise;       // the current noise amount, decaying every tick
    float maxNoise;    // 0: no bands and no caption, the view is only tinted
    Texture texture;   // 16 x 16 A8R8G8B8, refilled for every band draw
    int32_t stepCounter;
    int32_t stepPeriod;    // ticks
    int32_t jumpCounter;
    int32_t jumpInterval;  // ticks
    int32_t cameraNumber;
    float colour[3];   // 0..1
    Sprite* font;      // the caption font; NULL: no caption
};

struct HandiCamFilter {
    QTask task;
    float colour[3];   // 0..1
    float depth;
    Sprite* font;      // the time-code font; NULL: no time code
    Sprite symbol;     // the blinking symbol (frames NULL: none)
    float blinkPhase;  // seconds, 0..1.5
    uint32_t lastTime; // ms
};

void CameraFilter_Register();
void CameraFilter_Unregister();
uint16_t LineFilter_GetTypeID();
uint16_t WideScreenFilter_GetTypeID();
uint16_t BandFilter_GetTypeID();
uint16_t HandiCamFilter_GetTypeID();

LineFilter* LineFilter_Create(QTask* parent, float red, float green, float blue, float depth);
WideScreenFilter* WideScreenFilter_Create(QTask* parent, float red, float green, float blue, float depth, float width,
                                          float height, float x, float y, float barHeight);
BandFilter* BandFilter_Create(QTask* parent, float depth, float red, float green, float blue, int32_t period,
                              int32_t interval, float maxNoise);
HandiCamFilter* HandiCamFilter_Create(QTask* parent, float red, float green, float blue, float depth);

void LineFilter_SetNoise(LineFilter* filter, float level);
void WideScreenFilter_SetBarHeight(WideScreenFilter* filter, float height);
// The band filter's colour, each component limited to 0..1.
void CameraFilter_SetColour(BandFilter* filter, float red, float green, float blue);
// Advances the surveillance camera number: 1, 2, ... 9, then 1 again.
void CameraFilter_NextCameraNumber();
int32_t CameraFilter_GetCameraNumber();

// Settings for filters created afterwards (fonts and sprites are fetched at
// creation). A name whose file does not exist leaves those filters without
// the caption, time code or symbol.
void CameraFilter_SetCaption(const char* fontName, float xFraction, float yFraction, float xOffset, float yOffset);
void HandiCamFilter_SetSymbol(const char* fileName, int32_t xOffset, int32_t yOffset);
void HandiCamFilter_SetTimeCodeFont(const char* fontName, int32_t xOffset, int32_t yOffset);

// The time code shared by every HandiCam filter, in 1/24 s. Kept in double
// precision so that it still advances after months of running.
double CameraFilter_GetTimeCode();
void CameraFilter_SetTimeCode(double frames);
// The time code as the HandiCam shows it: "HH : MM : SS : FF" (size >= 24).
void CameraFilter_FormatTimeCode(double frames, char* out, int size);

// One step of the filters' random generator: 0 <= r < 1.
float CameraFilter_Random();

// The computer filter (nothing queues it): one full-view quad of the
// line-filter textures, alternating every frame, with a short glitch that
// may start while *glitchAllowed is set (then the flag is cleared).
void ComputerFilter_Draw(int32_t* glitchAllowed);
// The line-filter texture index (0..3) the next computer-filter frame uses.
int32_t ComputerFilter_GetNextTexture();
