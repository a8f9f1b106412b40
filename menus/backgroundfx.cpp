// The background effect task and its three line-art layers.
#include "menus/backgroundfx.h"

#include <cmath>

#include "core/param.h"
#include "render/qvertex.h"
#include "render/screen.h"

static uint16_t backgroundfx_type = QTASK_TYPE_UNDEFINED;
static BackgroundFXStripFn backgroundfx_hook;

// A layer's transform: a rotation scaled by s, then a translation in pixels.
struct ShapeTransform {
    float a, b, c, d;
    float tx, ty;
    float s;
};

struct BackgroundSegment {
    float x0, y0, x1, y1;
};
struct BackgroundCircle {
    float x, y, r;
};
struct BackgroundGrid {
    int32_t across, down;
    float x, y, w, h;
};
struct BackgroundShape {
    int32_t lineCount;
    const BackgroundSegment* lines;
    int32_t circleCount;
    const BackgroundCircle* circles;
    const BackgroundGrid* grid;
};

static const BackgroundGrid backgroundfx_grid1 = {20, 20, 0.0f, 0.0f, 300.0f, 300.0f};
static const BackgroundSegment backgroundfx_lines2[] = {
    {0, 70, 0, 300}, {5, 70, 5, 300}, {0, -80, 0, -300}, {90, 0, 300, 0}, {-65, 65, -190, 190}};
static const BackgroundCircle backgroundfx_circles2[] = {{0, 0, 100}, {28, -28, 60}};
static const BackgroundSegment backgroundfx_lines3[] = {
    {-300, -100, 300, -100}, {-300, 100, 300, 100}, {-200, 100, -200, -100}, {200, 100, 200, -100}, {0, -400, 0, 150}};
static const BackgroundCircle backgroundfx_circles3[] = {{0, -100, 200}};

static const BackgroundShape backgroundfx_shapes[3] = {
    {0, nullptr, 0, nullptr, &backgroundfx_grid1},
    {5, backgroundfx_lines2, 2, backgroundfx_circles2, nullptr},
    {5, backgroundfx_lines3, 1, backgroundfx_circles3, nullptr},
};

void BackgroundFX_SetStripHook(BackgroundFXStripFn hook) { backgroundfx_hook = hook; }

// A vertex of the effect's colour: (0.4, 0.6, 1.0) at alpha 0.075, depth 1.
static QVertex BackgroundFX_Vertex(float x, float y) { return QVertex{x, y, 1.0f, 0.0f, 0.0f, 0.075f, 0.4f, 0.6f, 1.0f}; }

// One line strip of the effect's vertices.
static void BackgroundFX_Strip(QVertex* vertices, int32_t count) {
    QVertexStrip strip{QVERTEX_STRIP_LINE, QVERTEX_VERTEX_ALPHA, 0, count, vertices};
    // Untextured: a strip takes the current texture, which the last sprite
    // drawn left set, and that sprite may be gone (a menu loaded again).
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
    if (backgroundfx_hook != nullptr) {
        backgroundfx_hook(&strip);
    } else {
        QVertex_RegisterStrip(&strip);
    }
}

static void BackgroundFX_Segment(float x0, float y0, float x1, float y1) {
    QVertex vertices[2] = {BackgroundFX_Vertex(x0, y0), BackgroundFX_Vertex(x1, y1)};
    BackgroundFX_Strip(vertices, 2);
}

// The most segments a circle has.
constexpr int32_t BACKGROUNDFX_CIRCLE_SEGMENTS = 40;

/*
The unit circle of n segments for every n up to the most: the cosine and
sine of vertex k's angle, 2 pi k / n (the last vertex closes on the first).
Every frame draws the same few circles, so the angles are taken once.
*/
struct BackgroundCircleTable {
    float cs[BACKGROUNDFX_CIRCLE_SEGMENTS + 1][BACKGROUNDFX_CIRCLE_SEGMENTS + 1][2];
};

static const BackgroundCircleTable& BackgroundFX_CircleTable() {
    static const BackgroundCircleTable table = [] {
        BackgroundCircleTable t{};
        for (int32_t n = 1; n <= BACKGROUNDFX_CIRCLE_SEGMENTS; n++) {
            for (int32_t k = 0; k <= n; k++) {
                float angle = 6.2831855f * static_cast<float>(k % n) / static_cast<float>(n);
                t.cs[n][k][0] = std::cos(angle);
                t.cs[n][k][1] = std::sin(angle);
            }
        }
        return t;
    }();
    return table;
}

static void ShapeTransform_Apply(const ShapeTransform& m, float x, float y, float* ox, float* oy) {
    *ox = m.a * x + m.c * y + m.tx;
    *oy = m.b * x + m.d * y + m.ty;
}

/*
BackgroundShape_Draw: the lines, then each circle (about one segment per
10/pi pixels of radius, at most 40), then the grid, whose lines step by one
twentieth of its edge whatever its counts are.
*/
static void BackgroundShape_Draw(const ShapeTransform& m, const BackgroundShape& shape) {
    for (int32_t i = 0; i < shape.lineCount; i++) {
        const BackgroundSegment& s = shape.lines[i];
        float x0, y0, x1, y1;
        ShapeTransform_Apply(m, s.x0, s.y0, &x0, &y0);
        ShapeTransform_Apply(m, s.x1, s.y1, &x1, &y1);
        BackgroundFX_Segment(x0, y0, x1, y1);
    }
    for (int32_t i = 0; i < shape.circleCount; i++) {
        const BackgroundCircle& c = shape.circles[i];
        float cx, cy;
        ShapeTransform_Apply(m, c.x, c.y, &cx, &cy);
        float radius = m.s * c.r;
        int32_t n = static_cast<int32_t>(radius * 0.31415927f);
        if (n > BACKGROUNDFX_CIRCLE_SEGMENTS) {
            n = BACKGROUNDFX_CIRCLE_SEGMENTS;
        }
        if (n < 1) {
            continue;
        }
        const float(*unit)[2] = BackgroundFX_CircleTable().cs[n];
        QVertex vertices[BACKGROUNDFX_CIRCLE_SEGMENTS + 1];
        for (int32_t k = 0; k <= n; k++) {
            vertices[k] = BackgroundFX_Vertex(cx + radius * unit[k][0], cy + radius * unit[k][1]);
        }
        BackgroundFX_Strip(vertices, n + 1);
    }
    if (shape.grid != nullptr) {
        const BackgroundGrid& g = *shape.grid;
        float ux = g.w * m.a, uy = g.w * m.b;
        float vx = g.h * m.c, vy = g.h * m.d;
        float cx, cy;
        ShapeTransform_Apply(m, g.x, g.y, &cx, &cy);
        float sx = cx - (ux + vx) / 2.0f, sy = cy - (uy + vy) / 2.0f;
        for (int32_t i = 0; i <= g.across; i++) {
            float px = sx + vx * static_cast<float>(i) / 20.0f, py = sy + vy * static_cast<float>(i) / 20.0f;
            BackgroundFX_Segment(px, py, px + ux, py + uy);
        }
        for (int32_t i = 0; i <= g.down; i++) {
            float px = sx + ux * static_cast<float>(i) / 20.0f, py = sy + uy * static_cast<float>(i) / 20.0f;
            BackgroundFX_Segment(px, py, px + vx, py + vy);
        }
    }
}

static ShapeTransform BackgroundFX_Layer(float tx, float ty, float angle, float scale) {
    float cs = std::cos(angle) * scale, sn = std::sin(angle) * scale;
    return ShapeTransform{cs, sn, -sn, cs, tx, ty, scale};
}

void BackgroundFX_DrawLayers(float t) {
    BackgroundShape_Draw(BackgroundFX_Layer(200.0f, 300.0f, 0.002f * t, 1.25f + 0.25f * std::cos(0.005f * t)),
                         backgroundfx_shapes[0]);
    BackgroundShape_Draw(
        BackgroundFX_Layer(400.0f, 250.0f, -0.0014285714f * t, 1.15f + 0.15f * std::cos(0.0025f * t)),
        backgroundfx_shapes[1]);
    BackgroundShape_Draw(BackgroundFX_Layer(150.0f, 250.0f, 0.0011111111f * t, 2.0f + std::sin(0.0033333334f * t)),
                         backgroundfx_shapes[2]);
}

static void BackgroundFX_OnCreate(QTask* task, void*) { reinterpret_cast<BackgroundFX*>(task)->t = 0.0f; }
static void BackgroundFX_OnRun(QTask* task, void*) { reinterpret_cast<BackgroundFX*>(task)->t += 1.0f; }

// Every line twice: at this step's time and one step ahead.
static void BackgroundFX_OnDraw(QTask* task, void*) {
    float t = reinterpret_cast<BackgroundFX*>(task)->t;
    BackgroundFX_DrawLayers(t);
    BackgroundFX_DrawLayers(t + 1.0f);
}

void BackgroundFX_Register() {
    backgroundfx_type = TaskType_Create(0, sizeof(BackgroundFX), "BackgroundFX", QTask_GetTypeID());
    TaskType_SetHandler(backgroundfx_type, QTASK_EVENT_CREATE, BackgroundFX_OnCreate);
    TaskType_SetHandlerNoArg(backgroundfx_type, QTASK_EVENT_RUN, BackgroundFX_OnRun);
    TaskType_SetHandlerNoArg(backgroundfx_type, Screen_GetDrawEvent(), BackgroundFX_OnDraw);
    TaskType_SetHandlerNoArg(backgroundfx_type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(backgroundfx_type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
}

void BackgroundFX_Unregister() { TaskType_DeleteAndClear(&backgroundfx_type); }
void BackgroundFX_DeleteType() { BackgroundFX_Unregister(); }
uint16_t BackgroundFX_GetTypeID() { return backgroundfx_type; }
QTask* BackgroundFX_New(QTask* parent) { return Task_Create(backgroundfx_type, parent, nullptr); }
void BackgroundFX_Delete(QTask* task) { Task_Delete(task); }
