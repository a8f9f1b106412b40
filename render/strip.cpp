// Strip handlers of the Direct3D and OffscreenBuffer render modes.
#include "render/strip.h"

#include <cstring>
#include <vector>

#include "core/pc_error.h"
#include "render/direct3d.h"
#include "render/dyngeom.h"
#include "render/offscreen.h"
#include "render/qvertex.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"

// ---------------------------------------------------------------------------------------------
// Clipping

// A vertex while it is clipped: screen position and, divided by the depth,
// 1, u, v, alpha, red, green and blue, so that they interpolate linearly on
// the screen.
struct StripClipVertex {
    float x, y;
    float q[7];
};

struct StripClipWindow {
    float left, top, right, bottom;
};

// The four edges in clipping order; each says whether a point is outside
// and where a segment crosses it.
enum StripEdge { STRIP_EDGE_LEFT, STRIP_EDGE_TOP, STRIP_EDGE_RIGHT, STRIP_EDGE_BOTTOM, STRIP_EDGES };

static bool Strip_Outside(const StripClipWindow& w, int edge, const StripClipVertex& v) {
    switch (edge) {
        case STRIP_EDGE_LEFT: return v.x < w.left;
        case STRIP_EDGE_TOP: return v.y < w.top;
        case STRIP_EDGE_RIGHT: return v.x > w.right + 1.0f;
        default: return v.y > w.bottom + 1.0f;
    }
}

// The outcode of a vertex: bit 1 left, 2 top, 4 right, 8 bottom, each the
// test Strip_Outside makes for its edge (taken straight from the point: the
// strip registration asks it twice for every vertex of every strip).
static uint32_t Strip_Outcode(const StripClipWindow& w, float x, float y) {
    return (x < w.left ? 1u : 0u) | (y < w.top ? 2u : 0u) | (x > w.right + 1.0f ? 4u : 0u) |
           (y > w.bottom + 1.0f ? 8u : 0u);
}

// Where along the segment from `out` to `in`, as a fraction t, it meets the edge.
static float Strip_EdgeFraction(const StripClipWindow& w, int edge, float outX, float outY, float inX, float inY) {
    switch (edge) {
        case STRIP_EDGE_LEFT: return (w.left - outX) / (inX - outX);
        case STRIP_EDGE_TOP: return (w.top - outY) / (inY - outY);
        case STRIP_EDGE_RIGHT: return (w.right + 1.0f - outX) / (inX - outX);
        default: return (w.bottom + 1.0f - outY) / (inY - outY);
    }
}

// A point of the screen while it is clipped.
struct StripPoint {
    float x, y;
};

// The point at t from `out` to `in`, exactly on the edge whatever the
// rounding of t.
static StripPoint Strip_EdgePoint(const StripClipWindow& w, int edge, float t, StripPoint out, StripPoint in) {
    StripPoint r{out.x + t * (in.x - out.x), out.y + t * (in.y - out.y)};
    switch (edge) {
        case STRIP_EDGE_LEFT: r.x = w.left; break;
        case STRIP_EDGE_TOP: r.y = w.top; break;
        case STRIP_EDGE_RIGHT: r.x = w.right + 1.0f; break;
        default: r.y = w.bottom + 1.0f; break;
    }
    return r;
}

// The carried values at t from `out` to `in`, into `out`.
static void Strip_Carry(float t, float (&out)[7], const float (&in)[7]) {
    for (int i = 0; i < 7; i++) {
        out[i] = out[i] + t * (in[i] - out[i]);
    }
}

// The point where the segment from `out` to `in` meets the edge, every
// carried value interpolated.
static StripClipVertex Strip_Intersect(const StripClipWindow& w, int edge, const StripClipVertex& out,
                                       const StripClipVertex& in) {
    const float t = Strip_EdgeFraction(w, edge, out.x, out.y, in.x, in.y);
    StripClipVertex r = out;
    const StripPoint p = Strip_EdgePoint(w, edge, t, StripPoint{out.x, out.y}, StripPoint{in.x, in.y});
    r.x = p.x;
    r.y = p.y;
    Strip_Carry(t, r.q, in.q);
    return r;
}

// A depth that can divide: depths of 0 or less (2D strips that were given
// none) count as 1.
static float Strip_ClipDepth(float depth) { return depth > 0.0f ? depth : 1.0f; }

static StripClipVertex Strip_ToClip(const QVertex& v) {
    float d = Strip_ClipDepth(v.depth);
    float inv = 1.0f / d;
    return StripClipVertex{v.x, v.y, {inv, v.u * inv, v.v * inv, v.alpha * inv, v.red * inv, v.green * inv, v.blue * inv}};
}

static QVertex Strip_FromClip(const StripClipVertex& c) {
    float d = 1.0f / c.q[0];
    return QVertex{c.x, c.y, d, c.q[1] * d, c.q[2] * d, c.q[3] * d, c.q[4] * d, c.q[5] * d, c.q[6] * d};
}

static void Strip_Deliver(const QVertex* vertices, int32_t count, int32_t kind, uint32_t flags, int32_t queue);

/*
Strip_ClipTriangle: against the edges from `edge` on. A triangle wholly
outside an edge is dropped; with two vertices outside, both move along
their edges onto it; with one outside, the triangle is cut there into two,
each clipped on.
*/
static void Strip_ClipTriangle(const StripClipWindow& w, StripClipVertex t[3], int edge, uint32_t flags,
                               int32_t queue) {
    for (; edge < STRIP_EDGES; edge++) {
        bool out[3] = {Strip_Outside(w, edge, t[0]), Strip_Outside(w, edge, t[1]), Strip_Outside(w, edge, t[2])};
        int outside = out[0] + out[1] + out[2];
        if (outside == 3) {
            return;
        }
        if (outside == 2) {
            int in = !out[0] ? 0 : (!out[1] ? 1 : 2);
            for (int i = 0; i < 3; i++) {
                if (i != in) {
                    t[i] = Strip_Intersect(w, edge, t[i], t[in]);
                }
            }
        } else if (outside == 1) {
            int o = out[0] ? 0 : (out[1] ? 1 : 2);
            const StripClipVertex a = t[(o + 1) % 3];
            const StripClipVertex b = t[(o + 2) % 3];
            StripClipVertex p = Strip_Intersect(w, edge, t[o], a);
            StripClipVertex q = Strip_Intersect(w, edge, t[o], b);
            StripClipVertex first[3] = {p, a, b};
            Strip_ClipTriangle(w, first, edge + 1, flags, queue);
            t[0] = p;
            t[1] = b;
            t[2] = q;
        }
    }
    QVertex done[3] = {Strip_FromClip(t[0]), Strip_FromClip(t[1]), Strip_FromClip(t[2])};
    Strip_Deliver(done, 3, QVERTEX_STRIP_QUADS, flags, queue);
}

/*
Strip_ClipLine: the part of the segment inside the window, or nothing when
no part is; the carried values interpolate along it. The ends' positions
are clipped first, each move's fraction kept: the carried values follow
those moves in turn only when a part is left.
*/
static void Strip_ClipLine(const StripClipWindow& w, const QVertex& a, const QVertex& b, uint32_t flags,
                           int32_t queue) {
    StripPoint start{a.x, a.y};
    StripPoint end{b.x, b.y};
    float fraction[STRIP_EDGES];
    bool endMoved[STRIP_EDGES];
    int moves = 0;
    // The ends' outcodes, taken again for an end when it moves. The edges
    // go in clipping order, each only when an end lies beyond it; an edge
    // once passed is not looked at again.
    uint32_t startCode = Strip_Outcode(w, start.x, start.y);
    uint32_t endCode = Strip_Outcode(w, end.x, end.y);
    uint32_t passed = 0;  // the edges up to the last one clipped against
    for (uint32_t pending = startCode | endCode; pending != 0; pending = (startCode | endCode) & ~passed) {
        const uint32_t edgeBit = pending & (~pending + 1u);
        const int edge = __builtin_ctz(edgeBit);
        passed |= edgeBit | (edgeBit - 1u);
        if ((startCode & endCode & edgeBit) != 0) {
            return;
        }
        if ((startCode & edgeBit) != 0) {
            const float t = Strip_EdgeFraction(w, edge, start.x, start.y, end.x, end.y);
            start = Strip_EdgePoint(w, edge, t, start, end);
            startCode = Strip_Outcode(w, start.x, start.y);
            fraction[moves] = t;
            endMoved[moves++] = false;
        } else {
            const float t = Strip_EdgeFraction(w, edge, end.x, end.y, start.x, start.y);
            end = Strip_EdgePoint(w, edge, t, end, start);
            endCode = Strip_Outcode(w, end.x, end.y);
            fraction[moves] = t;
            endMoved[moves++] = true;
        }
    }
    StripClipVertex s = Strip_ToClip(a);
    StripClipVertex e = Strip_ToClip(b);
    for (int i = 0; i < moves; i++) {
        if (endMoved[i]) {
            Strip_Carry(fraction[i], e.q, s.q);
        } else {
            Strip_Carry(fraction[i], s.q, e.q);
        }
    }
    s.x = start.x;
    s.y = start.y;
    e.x = end.x;
    e.y = end.y;
    QVertex done[2] = {Strip_FromClip(s), Strip_FromClip(e)};
    Strip_Deliver(done, 2, QVERTEX_STRIP_LINE, flags, queue);
}

// ---------------------------------------------------------------------------------------------
// Direct3D records

// The one record of an immediate strip, grown to the longest strip seen.
static std::vector<uint8_t> direct3dstrip_immediate;

static uint32_t Strip_RecordSize(int32_t count) {
    return static_cast<uint32_t>(sizeof(Direct3DStripRecord) + sizeof(Direct3DStripVertex) * static_cast<size_t>(count));
}

// A colour component 0..1 as a byte, truncated; out-of-range values saturate
// instead of wrapping into another colour.
static uint32_t Strip_Byte(float value) {
    float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

/*
Strip_DeviceVertex: pixel centres at x - 0.5, y - 0.5; the depth through
the active transform context's layer when the vertex has one, else the
middle of the depth range; the colour with the vertex alpha only under the
alpha flags; texture coordinates scaled to the texture.
*/
static Direct3DStripVertex Strip_DeviceVertex(const QVertex& v, uint32_t flags, const Texture* texture) {
    Direct3DStripVertex out{};
    out.x = v.x - 0.5f;
    out.y = v.y - 0.5f;
    const TransContext* context = TransContext_GetActive();
    int32_t layerIndex = context->layer >= 0 && context->layer < TRANSCONTEXT_LAYERS ? context->layer : 1;
    const TransContextLayer* layer = TransContext_GetLayer(layerIndex);
    if (v.depth > 0.0f && TransContext_IsValid()) {
        float w = v.depth * TRANSCONTEXT_DEVICE_SCALE;
        if (w < 1.01f * layer->nearPlane) {
            w = 1.01f * layer->nearPlane;
        }
        if (w > layer->farPlane) {
            w = layer->farPlane;
        }
        out.rhw = 1.0f / w;
        out.z = (1.0f - layer->nearPlane / w) * (layer->maxZ - layer->minZ) * context->projection[2][2] + layer->minZ;
    } else {
        out.z = 0.5f;
        float range = (layer->farPlane - layer->nearPlane) * 0.5f;
        out.rhw = range > 0.0f ? 1.0f / range : 1.0f;
    }
    float alpha = (flags & STRIP_HALF_ALPHA) ? 0.5f : ((flags & STRIP_QUARTER_ALPHA) ? 0.25f : v.alpha);
    uint32_t a = (flags & STRIP_ALPHA_FLAGS) ? Strip_Byte(alpha) : 255u;
    out.colour = (a << 24) | (Strip_Byte(v.red) << 16) | (Strip_Byte(v.green) << 8) | Strip_Byte(v.blue);
    out.u = v.u;
    out.v = v.v;
    if (texture != nullptr) {
        out.u *= texture->uScale;
        out.v *= texture->vScale;
    }
    return out;
}

static void Strip_SortedDraw(void* payload) { Direct3DStrip_Draw(payload); }

/*
Strip_Deliver: a strip that is inside the clip window becomes a record:
an item of the open sorted list (depth-tested strips that are not text),
a record on a draw queue of the current viewport (dropped when the frame's
scratch memory is full), or the immediate record drawn at once.
*/
static void Strip_Deliver(const QVertex* vertices, int32_t count, int32_t kind, uint32_t flags, int32_t queue) {
    uint32_t size = Strip_RecordSize(count);
    Direct3DStripRecord* record = nullptr;
    bool sorted = (flags & (STRIP_DEPTH_WRITE | STRIP_DEPTH_TEST)) != 0 && SortRender_IsOpen() && !(flags & STRIP_TEXT);
    if (sorted) {
        record = static_cast<Direct3DStripRecord*>(SortRender_AddItem(Strip_SortedDraw, size, vertices[0].depth));
    } else if (queue >= 0) {
        record = static_cast<Direct3DStripRecord*>(RenderScratch_Alloc(size));
    } else {
        if (direct3dstrip_immediate.size() < size) {
            direct3dstrip_immediate.resize(size);
        }
        record = reinterpret_cast<Direct3DStripRecord*>(direct3dstrip_immediate.data());
    }
    if (record == nullptr) {
        return;
    }
    record->header.next = nullptr;
    record->header.method = QVertex_GetDrawStripMethod();
    record->unused = 0;
    record->texture = QVertex_CurrentTexture;
    record->palette = QVertex_CurrentPalette;
    record->flags = flags;
    record->alpha = static_cast<uint8_t>(Strip_Byte(vertices[0].alpha));
    record->count = count;
    record->kind = kind;
    record->vertices = reinterpret_cast<Direct3DStripVertex*>(record + 1);
    for (int32_t i = 0; i < count; i++) {
        record->vertices[i] = Strip_DeviceVertex(vertices[i], flags, record->texture);
    }
    if (sorted) {
        return;
    }
    if (queue >= 0) {
        Viewport_PushRecord(queue, &record->header);
        return;
    }
    // The batch copies the record's vertices at once, so the one immediate
    // record serves again; inside a run the batch stays open for the next.
    int32_t method = QVertex_GetDrawStripMethod();
    if (method >= 0 && RenderMode_Dispatch.handlers[method] != nullptr) {
        RenderMode_Dispatch.handlers[method](record);
        if (!QVertex_InImmediateRun()) {
            RenderMode_Dispatch.handlers[method](nullptr);
        }
    }
}

// Kept out of the register handler, whose line strips are most of its calls.
[[gnu::noinline]] static void Strip_ClipFilled(const StripClipWindow& w, const QVertexStrip& strip);
[[gnu::noinline]] static void Strip_ClipLongLine(const StripClipWindow& w, const QVertexStrip& strip);

/*
Direct3DStrip_Register: a strip inside the clip window goes on as it is;
one that crosses it is clipped into triangles (or, for a line, into the
segment inside) that go on one by one.
*/
int Direct3DStrip_Register(void* argument) {
    QVertexStrip* strip = static_cast<QVertexStrip*>(argument);
    if (strip == nullptr || strip->vertices == nullptr || strip->count < 2) {
        return 0;
    }
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    StripClipWindow w{clip.left, clip.top, clip.right, clip.bottom};
    QVertex* v = strip->vertices;
    const int32_t count = strip->count;
    // Per edge, the first 64 vertices that lie beyond it as the bits of a
    // word (bit i for vertex i): the line segments are sorted from them.
    constexpr int32_t kKeptCodes = 64;
    uint64_t beyond[STRIP_EDGES] = {0, 0, 0, 0};
    uint64_t bit = 1;  // vertex i's bit; 0 from the 65th vertex on
    uint32_t outcode = 0;
    uint32_t common = ~0u;
    for (const QVertex* p = v; p != v + count; ++p) {
        const uint32_t code = Strip_Outcode(w, p->x, p->y);
        beyond[STRIP_EDGE_LEFT] |= bit & (0 - static_cast<uint64_t>(code & 1u));
        beyond[STRIP_EDGE_TOP] |= bit & (0 - static_cast<uint64_t>((code >> 1) & 1u));
        beyond[STRIP_EDGE_RIGHT] |= bit & (0 - static_cast<uint64_t>((code >> 2) & 1u));
        beyond[STRIP_EDGE_BOTTOM] |= bit & (0 - static_cast<uint64_t>((code >> 3) & 1u));
        bit <<= 1;
        outcode |= code;
        common &= code;
    }
    if (outcode == 0) {
        Strip_Deliver(v, count, strip->kind, strip->flags, strip->queue);
        return 0;
    }
    // Every vertex beyond the first edge, in clipping order, that any vertex
    // lies beyond: no edge before it moves anything, and every segment,
    // triangle or rectangle of the strip is dropped at that edge.
    if ((common & (outcode & (~outcode + 1u))) != 0) {
        return 0;
    }
    if (strip->kind != QVERTEX_STRIP_LINE) {
        Strip_ClipFilled(w, *strip);
        return 0;
    }
    // A single segment that crosses an edge and is not dropped above.
    if (count == 2) {
        Strip_ClipLine(w, v[0], v[1], strip->flags, strip->queue);
        return 0;
    }
    if (count > kKeptCodes) {
        Strip_ClipLongLine(w, *strip);
        return 0;
    }
    // Segment i joins vertices i and i + 1. A segment whose ends both lie
    // beyond the first edge, in clipping order, that either end lies beyond
    // is dropped there by the clipper (no edge before it moved either end):
    // it is left out here. The rest go on in order, whole when neither end
    // lies beyond any edge, else clipped.
    uint64_t dropped = 0;
    uint64_t crossing = 0;  // either end beyond some edge
    for (int edge = 0; edge < STRIP_EDGES; edge++) {
        const uint64_t both = beyond[edge] & (beyond[edge] >> 1);
        dropped |= both & ~crossing;
        crossing |= beyond[edge] | (beyond[edge] >> 1);
    }
    const uint64_t segments = (uint64_t{1} << (count - 1)) - 1;
    for (uint64_t left = segments & ~dropped; left != 0; left &= left - 1) {
        const int32_t i = __builtin_ctzll(left);
        if ((crossing >> i) & 1u) {
            Strip_ClipLine(w, v[i], v[i + 1], strip->flags, strip->queue);
        } else {
            Strip_Deliver(v + i, 2, QVERTEX_STRIP_LINE, strip->flags, strip->queue);
        }
    }
    return 0;
}

/*
Strip_ClipLongLine: a line strip of more vertices than the register
handler sorts at once, segment by segment with the same tests.
*/
static void Strip_ClipLongLine(const StripClipWindow& w, const QVertexStrip& strip) {
    const QVertex* v = strip.vertices;
    uint32_t startCode = Strip_Outcode(w, v[0].x, v[0].y);
    for (int32_t i = 0; i + 1 < strip.count; i++) {
        const uint32_t endCode = Strip_Outcode(w, v[i + 1].x, v[i + 1].y);
        const uint32_t either = startCode | endCode;
        // The first edge, in clipping order, that either end lies beyond.
        const uint32_t firstEdge = either & (~either + 1u);
        if (either == 0) {
            Strip_Deliver(v + i, 2, QVERTEX_STRIP_LINE, strip.flags, strip.queue);
        } else if ((startCode & endCode & firstEdge) == 0) {
            Strip_ClipLine(w, v[i], v[i + 1], strip.flags, strip.queue);
        }
        // Else both ends lie beyond that edge, and no edge before it
        // moved either: the clipper would drop the segment there.
        startCode = endCode;
    }
}

/*
Strip_ClipFilled: a two-vertex strip is a rectangle of two triangles, a
longer one its triangles one after the other, each clipped on its own.
*/
static void Strip_ClipFilled(const StripClipWindow& w, const QVertexStrip& strip) {
    const QVertex* v = strip.vertices;
    if (strip.count == 2) {
        QVertex corners[2] = {v[0], v[1]};
        if (!(strip.flags & (STRIP_DEPTH_WRITE | STRIP_DEPTH_TEST))) {
            corners[0].depth = 1.0f;
            corners[1].depth = 1.0f;
        }
        StripClipVertex tl = Strip_ToClip(corners[0]);
        StripClipVertex br = Strip_ToClip(corners[1]);
        StripClipVertex tr = tl;
        tr.x = br.x;
        tr.q[1] = br.q[1];
        StripClipVertex bl = tl;
        bl.y = br.y;
        bl.q[2] = br.q[2];
        StripClipVertex first[3] = {tl, tr, bl};
        StripClipVertex second[3] = {tr, br, bl};
        Strip_ClipTriangle(w, first, 0, strip.flags, strip.queue);
        Strip_ClipTriangle(w, second, 0, strip.flags, strip.queue);
        return;
    }
    for (int32_t i = 0; i + 2 < strip.count; i++) {
        StripClipVertex t[3] = {Strip_ToClip(v[i]), Strip_ToClip(v[i + 1]), Strip_ToClip(v[i + 2])};
        Strip_ClipTriangle(w, t, 0, strip.flags, strip.queue);
    }
}

// ---------------------------------------------------------------------------------------------
// Direct3D drawing

// The key of the record being drawn and of the previous one, and the key
// of the open batch, which its state callback reads.
static Direct3DStripKey direct3dstrip_keys[2];
static int direct3dstrip_currentKey;
static Direct3DStripKey direct3dstrip_batchKey;
static DynGeomHandle direct3dstrip_batch;

static void Strip_SetRenderState(uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetRenderState(Direct3D.device, state, value);
}

static void Strip_SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

// The three switch entries of this module, re-applied for each batch since
// they depend on its flags; then the clipping state and the stencil test.
static void Strip_ApplyStates(Direct3DStripKey* key) {
    for (StateSwitch* stateSwitch : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (stateSwitch != nullptr) {
            stateSwitch->current = -1;
        }
    }
    if (QVertex_StageStatesEntry >= 0) {
        StateSwitch_Apply(Direct3D_StageSwitch, QVertex_StageStatesEntry, key);
        StateSwitch_Apply(Direct3D_BlendSwitch, QVertex_BlendStatesEntry, key);
        StateSwitch_Apply(Direct3D_MaterialSwitch, QVertex_RenderStatesEntry, key);
    } else {
        Direct3DStrip_StageStates(key);
        Direct3DStrip_BlendStates(key);
        Direct3DStrip_RenderStates(key);
    }
    if (Direct3D_ClipSwitch != nullptr && Direct3D_ClipSwitch->count > DIRECT3D_CLIP_ON) {
        StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
    }
    if (key->flags & STRIP_STENCIL) {
        Strip_SetRenderState(D3DRS_STENCILENABLE, 1);
        Strip_SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESS);
        Strip_SetRenderState(D3DRS_STENCILREF, 0);
    }
}

static void Strip_BatchStates(DynGeomBatchInfo* info) { Strip_ApplyStates(&direct3dstrip_batchKey); }

static void Strip_AfterDraw(DynGeomBatchInfo* info) { Strip_SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS); }

static void Strip_Flush() {
    if (direct3dstrip_batch != nullptr) {
        DynGeom_Flush(&direct3dstrip_batch, nullptr);
    }
}

static void Strip_DrawLine(const Direct3DStripRecord* record) {
    Strip_Flush();
    Direct3DStripKey key{record->flags, record->texture};
    Strip_ApplyStates(&key);
    Direct3D_SetVertexShader(DIRECT3DSTRIP_FVF);
    Direct3D_Cache.streamBuffer[0] = -1;
    Direct3D_Cache.streamStride[0] = -1;
    Direct3D_Cache.indexBuffer = -1;
    Direct3D_Cache.baseIndex = -1;
    Direct3D_DrawPrimitiveUP(D3DPT_LINESTRIP, static_cast<uint32_t>(record->count - 1), record->vertices,
                             sizeof(Direct3DStripVertex));
    if (record->flags & STRIP_STENCIL) {
        Strip_SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    }
}

/*
Direct3DStrip_Draw: NULL ends the batch. A line is drawn at once on its
own. Other records join the open batch while texture and flags stay the
same: a rectangle as two triangles over its four corners, a strip of n
vertices as its n - 2 triangles.
*/
int Direct3DStrip_Draw(void* argument) {
    const Direct3DStripRecord* record = static_cast<const Direct3DStripRecord*>(argument);
    direct3dstrip_currentKey ^= 1;
    Direct3DStripKey& current = direct3dstrip_keys[direct3dstrip_currentKey];
    const Direct3DStripKey& previous = direct3dstrip_keys[direct3dstrip_currentKey ^ 1];
    if (record == nullptr) {
        current = Direct3DStripKey{0, nullptr};
        Strip_Flush();
        return 0;
    }
    current = Direct3DStripKey{record->flags, record->texture};
    if (Direct3D.device == nullptr || record->count < 2) {
        return 0;
    }
    if (record->kind == QVERTEX_STRIP_LINE) {
        Strip_DrawLine(record);
        return 0;
    }
    if (current.flags != previous.flags || current.texture != previous.texture) {
        Strip_Flush();
    }
    if (direct3dstrip_batch == nullptr) {
        direct3dstrip_batchKey = current;
    }
    const Direct3DStripVertex* v = record->vertices;
    int32_t n = record->count == 2 ? 4 : record->count;
    int32_t t = n - 2;
    uint16_t local[3 * 62];
    std::vector<uint16_t> heap;
    uint16_t* indices = local;
    if (3 * t > static_cast<int32_t>(sizeof(local) / sizeof(local[0]))) {
        heap.resize(static_cast<size_t>(3 * t));
        indices = heap.data();
    }
    if (record->count == 2) {
        const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(indices, quad, sizeof(quad));
    } else {
        for (int32_t i = 0; i < t; i++) {
            indices[3 * i] = static_cast<uint16_t>(i);
            indices[3 * i + 1] = static_cast<uint16_t>((i & 1) ? i + 2 : i + 1);
            indices[3 * i + 2] = static_cast<uint16_t>((i & 1) ? i + 1 : i + 2);
        }
    }
    uint8_t* write = nullptr;
    int32_t first = 0;
    DynGeom_Begin(DIRECT3DSTRIP_VERTEX_POOL, 0, n, 1, indices, 0, Strip_AfterDraw, nullptr, Strip_BatchStates, t,
                  &write, &first, &direct3dstrip_batch);
    if (write == nullptr) {
        return 0;
    }
    Direct3DStripVertex* out = reinterpret_cast<Direct3DStripVertex*>(write) + first;
    if (record->count == 2) {
        out[0] = v[0];
        out[1] = v[0];
        out[1].x = v[1].x;
        out[1].u = v[1].u;
        out[2] = v[0];
        out[2].y = v[1].y;
        out[2].v = v[1].v;
        out[3] = v[1];
    } else {
        std::memcpy(out, v, sizeof(Direct3DStripVertex) * static_cast<size_t>(n));
    }
    return 0;
}

void Direct3DStrip_StageStates(void* argument) {
    const Direct3DStripKey* key = static_cast<const Direct3DStripKey*>(argument);
    if (key->texture != nullptr) {
        uint32_t filter = (key->flags & STRIP_BILINEAR) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        uint32_t address = (key->flags & STRIP_WRAP) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        Strip_SetStageState(0, D3DTSS_MINFILTER, filter);
        Strip_SetStageState(0, D3DTSS_MAGFILTER, filter);
        Strip_SetStageState(0, D3DTSS_ADDRESSU, address);
        Strip_SetStageState(0, D3DTSS_ADDRESSV, address);
        Strip_SetStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        Strip_SetStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        Strip_SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Strip_SetStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Strip_SetStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Strip_SetStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        Strip_SetStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Strip_SetStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        Strip_SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(key->texture->bindTexture));
    } else {
        Strip_SetStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Strip_SetStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        Strip_SetStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        Strip_SetStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        Strip_SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Direct3D_SetTexture(0, nullptr);
    }
    Strip_SetStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
}

/*
Direct3DStrip_BlendStates: blending is always on; additive wins over
darkening, darkening over multiplying, and the rest blends by source alpha.
*/
void Direct3DStrip_BlendStates(void* argument) {
    const Direct3DStripKey* key = static_cast<const Direct3DStripKey*>(argument);
    uint32_t source = D3DBLEND_SRCALPHA;
    uint32_t destination = D3DBLEND_INVSRCALPHA;
    if (key->flags & STRIP_ADD) {
        destination = D3DBLEND_ONE;
    } else if (key->flags & STRIP_DARKEN) {
        source = D3DBLEND_ZERO;
        destination = D3DBLEND_INVSRCCOLOR;
    } else if (key->flags & STRIP_MULTIPLY) {
        source = D3DBLEND_ZERO;
        destination = D3DBLEND_SRCCOLOR;
    }
    Strip_SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Strip_SetRenderState(D3DRS_SRCBLEND, source);
    Strip_SetRenderState(D3DRS_DESTBLEND, destination);
}

void Direct3DStrip_RenderStates(void* argument) {
    const Direct3DStripKey* key = static_cast<const Direct3DStripKey*>(argument);
    Strip_SetRenderState(D3DRS_ZBIAS, 0);
    Strip_SetRenderState(D3DRS_FOGENABLE, 0);
    Strip_SetRenderState(D3DRS_SPECULARENABLE, 0);
    Strip_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Strip_SetRenderState(D3DRS_LIGHTING, 0);
    Strip_SetRenderState(D3DRS_DITHERENABLE, 1);
    Strip_SetRenderState(D3DRS_COLORVERTEX, 1);
    if (key->flags & STRIP_ALPHA_TEST_FLAGS) {
        Strip_SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        Strip_SetRenderState(D3DRS_ALPHAREF, 10);
        Strip_SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    } else {
        Strip_SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    }
    if (key->flags & (STRIP_DEPTH_WRITE | STRIP_DEPTH_TEST)) {
        Strip_SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        Strip_SetRenderState(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
        Strip_SetRenderState(D3DRS_ZWRITEENABLE, (key->flags & STRIP_DEPTH_WRITE) ? 1 : 0);
    } else {
        Strip_SetRenderState(D3DRS_ZENABLE, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// OffscreenBuffer mode

/*
OffscreenStrip_Register: two-vertex strips only (a line is drawn as the
rectangle between its ends). A queued record goes on the current
viewport's queue; an immediate one runs at once from a single static
record, which the render modes keep as the last immediate primitive and
call again to end its batch (a record on this stack would be gone by then).
*/
int OffscreenStrip_Register(void* argument) {
    static OffscreenStripRecord immediate;
    const QVertexStrip* strip = static_cast<const QVertexStrip*>(argument);
    if (strip->count != 2) {
        PC_Fatal("Strip length not supported.");
    }
    OffscreenStripRecord* record = &immediate;
    if (strip->queue >= 0) {
        record = static_cast<OffscreenStripRecord*>(RenderScratch_Alloc(sizeof(OffscreenStripRecord)));
        if (record == nullptr) {
            return 0;
        }
    }
    std::memset(record, 0, sizeof(*record));
    record->header.method = QVertex_GetDrawStripMethod();
    if (QVertex_CurrentTexture != nullptr) {
        record->texture = *QVertex_CurrentTexture;
        record->hasTexture = 1;
    }
    if (QVertex_CurrentPalette != nullptr) {
        record->palette = *QVertex_CurrentPalette;
        record->hasPalette = 1;
    }
    const QVertex& a = strip->vertices[0];
    const QVertex& b = strip->vertices[1];
    record->flags = strip->flags;
    record->u0 = a.u;
    record->v0 = a.v;
    record->x = a.x;
    record->y = a.y;
    record->alpha = (strip->flags & STRIP_VERTEX_ALPHA) ? a.alpha : 1.0f;
    record->red = a.red;
    record->green = a.green;
    record->blue = a.blue;
    record->u1 = b.u;
    record->v1 = b.v;
    record->x1 = b.x;
    record->y1 = b.y;
    if (strip->queue >= 0) {
        Viewport_PushRecord(strip->queue, &record->header);
    } else {
        RenderMode_RunPrimitive(&record->header);
    }
    return 0;
}

// The pixel of the target at (x, y) when it lies inside the clip rectangle.
static uint32_t* Offscreen_Pixel(int64_t x, int64_t y) {
    const OffscreenImage* target = OffscreenBuffer_GetTarget();
    float clip[4];
    OffscreenBuffer_GetClip(clip);
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    if (target->pixels == nullptr || x < 0 || y < 0 || x >= target->width || y >= target->height || fx < clip[0] ||
        fy < clip[1] || fx >= clip[0] + clip[2] || fy >= clip[1] + clip[3]) {
        return nullptr;
    }
    return &target->pixels[y * target->width + x];
}

constexpr float OFFSCREEN_RANGE = 1.0e9f;

// A float truncated to an integer after it is held between low and high (NaN: low).
static int64_t Offscreen_Truncate(float value, float low, float high) {
    if (!(value > low)) {
        return static_cast<int64_t>(low);
    }
    return static_cast<int64_t>(value < high ? value : high);
}

static uint32_t Offscreen_Clamp(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

static uint32_t Offscreen_Pack(float red, float green, float blue) {
    return 0xFF000000u | (Offscreen_Clamp(red) << 16) | (Offscreen_Clamp(green) << 8) | Offscreen_Clamp(blue);
}

/*
OffscreenBufferSprite_RenderSprite: the texture part between the record's
coordinates copied one to one to the first vertex's position, modulated by
the colour unless it is white: palette indices through the mode's table,
A1R5G5B5 pixels with the top bit set, A8R8G8B8 pixels blended by their alpha.
*/
static void OffscreenBufferSprite_RenderSprite(const OffscreenStripRecord* record) {
    const Texture& texture = record->texture;
    bool palette = record->hasPalette != 0 && texture.format == TEXFMT_PALETTE8;
    if (!palette && texture.format != TEXFMT_A1R5G5B5 && texture.format != TEXFMT_A8R8G8B8) {
        PC_Fatal("OffscreenBufferSprite_RenderSprite() : Texture type not supported.");
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(texture.modeData);
    if (pixels == nullptr) {
        return;
    }
    // Coordinates from files and callers may be anything: each is held to
    // the texture (or a wide screen range) before it becomes an integer.
    int64_t sx0 = Offscreen_Truncate(record->u0 * texture.width, 0.0f, texture.width);
    int64_t sy0 = Offscreen_Truncate(record->v0 * texture.height, 0.0f, texture.height);
    int64_t sx1 = Offscreen_Truncate(record->u1 * texture.width, 0.0f, texture.width);
    int64_t sy1 = Offscreen_Truncate(record->v1 * texture.height, 0.0f, texture.height);
    int64_t dx = Offscreen_Truncate(record->x, -OFFSCREEN_RANGE, OFFSCREEN_RANGE);
    int64_t dy = Offscreen_Truncate(record->y, -OFFSCREEN_RANGE, OFFSCREEN_RANGE);
    bool modulate = !(record->red == 1.0f && record->green == 1.0f && record->blue == 1.0f);
    float mr = modulate ? record->red : 1.0f;
    float mg = modulate ? record->green : 1.0f;
    float mb = modulate ? record->blue : 1.0f;
    const uint16_t* table = OffscreenTexture_GetPaletteTable(&record->palette);
    for (int64_t sy = sy0; sy < sy1; sy++) {
        const uint8_t* row = pixels + sy * texture.rowBytes;
        for (int64_t sx = sx0; sx < sx1; sx++) {
            uint32_t* out = Offscreen_Pixel(dx + sx - sx0, dy + sy - sy0);
            if (out == nullptr) {
                continue;
            }
            float r, g, b, a = 1.0f;
            if (palette) {
                uint16_t c = table[row[sx]];
                r = static_cast<float>(((c >> 11) & 0x1F) << 3);
                g = static_cast<float>(((c >> 5) & 0x3F) << 2);
                b = static_cast<float>((c & 0x1F) << 3);
            } else if (texture.format == TEXFMT_A1R5G5B5) {
                uint16_t c = static_cast<uint16_t>(row[2 * sx] | (row[2 * sx + 1] << 8));
                if (!(c & 0x8000)) {
                    continue;
                }
                r = static_cast<float>(((c >> 10) & 0x1F) << 3);
                g = static_cast<float>(((c >> 5) & 0x1F) << 3);
                b = static_cast<float>((c & 0x1F) << 3);
            } else {
                const uint8_t* p = row + 4 * sx;
                if (p[3] == 0) {
                    continue;
                }
                b = p[0];
                g = p[1];
                r = p[2];
                a = static_cast<float>(p[3]) / 255.0f;
            }
            float old[3] = {static_cast<float>((*out >> 16) & 0xFF), static_cast<float>((*out >> 8) & 0xFF),
                            static_cast<float>(*out & 0xFF)};
            *out = Offscreen_Pack(a * r * mr + (1.0f - a) * old[0], a * g * mg + (1.0f - a) * old[1],
                                  a * b * mb + (1.0f - a) * old[2]);
        }
    }
}

/*
OffscreenStrip_Fill: the colour blended by the record's alpha into the
rectangle from the first vertex to the second (either may be the left or
upper one).
*/
static void OffscreenStrip_Fill(const OffscreenStripRecord* record) {
    float left = record->x < record->x1 ? record->x : record->x1;
    float right = record->x < record->x1 ? record->x1 : record->x;
    float top = record->y < record->y1 ? record->y : record->y1;
    float bottom = record->y < record->y1 ? record->y1 : record->y;
    const OffscreenImage* target = OffscreenBuffer_GetTarget();
    left = left < 0.0f ? 0.0f : left;
    top = top < 0.0f ? 0.0f : top;
    right = right > static_cast<float>(target->width) ? static_cast<float>(target->width) : right;
    bottom = bottom > static_cast<float>(target->height) ? static_cast<float>(target->height) : bottom;
    float a = record->alpha;
    if (!(left < right) || !(top < bottom)) {
        return;  // empty, or coordinates that are not numbers
    }
    for (int64_t y = static_cast<int64_t>(top); static_cast<float>(y) < bottom; y++) {
        for (int64_t x = static_cast<int64_t>(left); static_cast<float>(x) < right; x++) {
            uint32_t* out = Offscreen_Pixel(x, y);
            if (out == nullptr) {
                continue;
            }
            float old[3] = {static_cast<float>((*out >> 16) & 0xFF), static_cast<float>((*out >> 8) & 0xFF),
                            static_cast<float>(*out & 0xFF)};
            *out = Offscreen_Pack(a * record->red * 255.0f + (1.0f - a) * old[0],
                                  a * record->green * 255.0f + (1.0f - a) * old[1],
                                  a * record->blue * 255.0f + (1.0f - a) * old[2]);
        }
    }
}

int OffscreenStrip_Draw(void* argument) {
    const OffscreenStripRecord* record = static_cast<const OffscreenStripRecord*>(argument);
    if (record == nullptr) {
        return 0;
    }
    if (record->hasTexture) {
        OffscreenBufferSprite_RenderSprite(record);
    } else {
        OffscreenStrip_Fill(record);
    }
    return 0;
}
