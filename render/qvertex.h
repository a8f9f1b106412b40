// 2D strips: every 2D primitive builds a short strip of vertices and hands
// it to the current render mode's "QVertex:RegisterStrip" method, which
// draws it at once or queues it; queued strip records are drawn by
// "QVertex:DrawStrip". The texture and palette of the strip being
// registered travel beside it in two module words.
#pragma once

#include <cstdint>

struct Texture;
struct Palette;

struct QVertex {
    float x, y;  // screen pixels
    float depth;
    float u, v;
    float alpha;
    float red, green, blue;  // 0..1
};

constexpr int32_t QVERTEX_STRIP_QUADS = 0;  // 2 vertices: a rectangle; 4: a quad in strip order
constexpr int32_t QVERTEX_STRIP_LINE = 1;

// The strip command handed to "QVertex:RegisterStrip".
struct QVertexStrip {
    int32_t kind;
    uint32_t flags;
    int32_t queue;  // draw queue of the current viewport; negative: at once
    int32_t count;
    QVertex* vertices;
};

// Strip flags named where this module's users set them.
constexpr uint32_t QVERTEX_DEPTH_WRITE = 0x20000;    // depth test with depth writes
constexpr uint32_t QVERTEX_DEPTH_TEST = 0x40000;     // depth test without depth writes
constexpr uint32_t QVERTEX_VERTEX_ALPHA = 0x80000;   // the vertices' alpha is used
constexpr uint32_t QVERTEX_UNSORTED = 0x40000000;    // never enters the sorted drawing

// The texture and palette of the strip being registered (NULL: untextured).
extern Texture* QVertex_CurrentTexture;
extern Palette* QVertex_CurrentPalette;

void QVertex_Init();
void QVertex_Quit();
// The two method ids (-1 outside Init and Quit).
int32_t QVertex_GetRegisterStripMethod();
int32_t QVertex_GetDrawStripMethod();
// The Direct3D mode's entries in the stage-setup, blend and material-and-fog
// switches (-1 when the device layer had no switches at start-up).
extern int32_t QVertex_StageStatesEntry;
extern int32_t QVertex_BlendStatesEntry;
extern int32_t QVertex_RenderStatesEntry;
// Hands the strip to the current mode's "QVertex:RegisterStrip".
void QVertex_RegisterStrip(QVertexStrip* strip);
// A run of strips drawn at once (queue -1) that the mode may join into one
// batch, ended at QVertex_EndImmediateRun: an overlay of thousands of glyphs
// is drawn in a few calls and takes no frame scratch memory. Only strips are
// drawn inside a run.
void QVertex_BeginImmediateRun();
void QVertex_EndImmediateRun();
int QVertex_InImmediateRun();
