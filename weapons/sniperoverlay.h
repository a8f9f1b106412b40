// Sniper scope overlays: the full-screen picture of a zoomed rifle scope
// (a dark mask with a round opening, a black ring, a reticle and, for the
// base scope, a range readout and a compass tape), with five variants for
// particular rifles. A scope can switch the infrared view on while it
// exists. The base type doubles as its own parameter object (the weapon's
// "Infrared on/off").
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "weapons/zoomoverlay.h"

struct TextObj;

constexpr int32_t SNIPEROVERLAY_RANGE_TEXT = 128;
// The range trace's flags (the forest's trace bit is added).
constexpr uint32_t SNIPEROVERLAY_TRACE_FLAGS = 0x98000000u;

struct SniperOverlay {
    QTask task;
    TextObj* rangeText;       // created on first draw
    TextObj* letters[4];      // "W", "N", "E", "S", created on first draw
    int32_t infrared;         // the scope switches the infrared view on
    ZoomOverlayEye eye;       // position, direction, orientation, transform context
    char rangeLine[SNIPEROVERLAY_RANGE_TEXT];  // the readout last drawn
};

extern uint16_t SniperOverlay_Type;
extern uint16_t G36SniperOverlay_Type;
extern uint16_t DragunovSniperOverlay_Type;
extern uint16_t G11SniperOverlay_Type;
extern uint16_t Psg1SniperOverlay_Type;
extern uint16_t AugSniperOverlay_Type;

void SniperOverlay_Register();
void G36SniperOverlay_Register();
void DragunovSniperOverlay_Register();
void G11SniperOverlay_Register();
void Psg1SniperOverlay_Register();
void AugSniperOverlay_Register();
void SniperOverlay_DeleteType();
void G36SniperOverlay_DeleteType();
void DragunovSniperOverlay_DeleteType();
void G11SniperOverlay_DeleteType();
void Psg1SniperOverlay_DeleteType();
void AugSniperOverlay_DeleteType();

// The picture of a scope of any of the six types, at the display size.
void SniperOverlay_Draw(SniperOverlay* overlay);
