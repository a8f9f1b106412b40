// Debug lines through the 2D strips.
#include "render/draw3d.h"

#include "core/mathlib.h"
#include "render/qvertex.h"
#include "render/transcontext.h"

static uint32_t Draw3D_Flags(float alphaA, float alphaB) {
    return alphaA == 1.0f && alphaB == 1.0f ? DRAW3D_OPAQUE_FLAGS : DRAW3D_ALPHA_FLAGS;
}

static QVertex Draw3D_Vertex(float x, float y, float depth, float alpha, const float* colour) {
    return QVertex{x, y, depth, 0.0f, 0.0f, alpha, colour[0], colour[1], colour[2]};
}

// Registers the two vertices as an untextured line strip.
static void Draw3D_RegisterLine(const QVertex& first, const QVertex& second, uint32_t flags, int32_t queue) {
    QVertex vertices[2] = {first, second};
    QVertexStrip strip{QVERTEX_STRIP_LINE, flags, queue, 2, vertices};
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
    QVertex_RegisterStrip(&strip);
}

// Depth of a world point along the active camera's forward axis, in doubles.
static double Draw3D_Depth(const TransContext* context, const Vec3d* point) {
    const float* forward = &context->rotation[6];
    return (point->x - context->position.x) * forward[0] + (point->y - context->position.y) * forward[1] +
           (point->z - context->position.z) * forward[2];
}

/*
Draw3D_LineQueued: nothing for two invisible ends; a line wholly at or
before the near distance is dropped, one crossing it is cut there, and the
ends are projected through the active context.
*/
static void Draw3D_LineQueued(const Vec3d* a, const float* colourA, const Vec3d* b, const float* colourB,
                              float alphaA, float alphaB, int32_t queue) {
    if (alphaA == 0.0f && alphaB == 0.0f) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    Vec3d start = *a;
    Vec3d end = *b;
    double depthA = Draw3D_Depth(context, &start);
    double depthB = Draw3D_Depth(context, &end);
    if (depthA <= DRAW3D_NEAR && depthB <= DRAW3D_NEAR) {
        return;
    }
    if (depthA <= DRAW3D_NEAR) {
        double t = (DRAW3D_NEAR - depthA) / (depthB - depthA);
        start = Vec3d{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y), start.z + t * (end.z - start.z)};
    } else if (depthB <= DRAW3D_NEAR) {
        double t = (DRAW3D_NEAR - depthB) / (depthA - depthB);
        end = Vec3d{end.x + t * (start.x - end.x), end.y + t * (start.y - end.y), end.z + t * (start.z - end.z)};
    }
    float screen[2][3] = {};
    TransContext_Project(&start, context, &screen[0][0], &screen[0][1], &screen[0][2]);
    TransContext_Project(&end, context, &screen[1][0], &screen[1][1], &screen[1][2]);
    Draw3D_RegisterLine(Draw3D_Vertex(screen[0][0], screen[0][1], screen[0][2], alphaA, colourA),
                        Draw3D_Vertex(screen[1][0], screen[1][1], screen[1][2], alphaB, colourB),
                        Draw3D_Flags(alphaA, alphaB), queue);
}

void Draw3D_Line(const Vec3d* a, const float* colourA, const Vec3d* b, const float* colourB, float alphaA,
                 float alphaB) {
    Draw3D_LineQueued(a, colourA, b, colourB, alphaA, alphaB, 0);
}

void Draw3D_Line2(const Vec3d* a, const float* colourA, const Vec3d* b, const float* colourB, float alphaA,
                  float alphaB) {
    Draw3D_LineQueued(a, colourA, b, colourB, alphaA, alphaB, -1);
}

/*
Draw2D_Segment: screen points as given, one colour and alpha for both ends,
no cut and no test of the alpha; queue 0.
*/
void Draw2D_Segment(const float* a, const float* b, const float* colour, float alpha) {
    Draw3D_RegisterLine(Draw3D_Vertex(a[0], a[1], a[2], alpha, colour), Draw3D_Vertex(b[0], b[1], b[2], alpha, colour),
                        Draw3D_Flags(alpha, alpha), 0);
}
