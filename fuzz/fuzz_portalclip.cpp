// Fuzz entry: the portal clipper with random triangles, and the checks of a
// mesh's portal records. Input: three camera-space vertices (nine floats,
// any bit patterns), then a 16-bit portal count and the PORT, PTFC and PTVX
// bytes cut from the rest in thirds. A triangle of finite, moderate
// coordinates must leave a rectangle inside the 640 x 480 view.
// The program starts once through its own start-up lists in a private folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "environment/portal.h"
#include "fuzz_gamefolder.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "portal_view.h"
#include "fuzz_live.h"

namespace {

void Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_portalclip");
    tv::PortalView_Start({0, 0, 0});
}

float F32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 36) {
        return 0;
    }
    ClipVertex v[3];
    bool moderate = true;
    float extent = 0.0f;  // the largest screen distance an edge cut may start from
    for (int i = 0; i < 3; i++) {
        v[i] = ClipVertex{F32(data + 12 * i), F32(data + 12 * i + 4), F32(data + 12 * i + 8), 0, 0, 0, 0};
        for (float c : {v[i].x, v[i].y, v[i].z}) {
            moderate = moderate && std::isfinite(c) && std::fabs(c) < 1e6f;
        }
        Clip_ProjectVertex(&v[i], PORTAL_NEAR);
        float across = std::fmax(std::fabs(v[i].x), std::fabs(v[i].y));
        extent = std::fmax(extent, v[i].outcode == CLIP_NEAR ? across / PORTAL_NEAR * 320.0f
                                                             : std::fmax(std::fabs(v[i].sx), std::fabs(v[i].sy)));
    }
    SectorRect accumulator{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    Portal_ClipTriangle(&v[0], &v[1], &v[2], &accumulator, PORTAL_NEAR);
    if (moderate && accumulator.x0 <= accumulator.x1) {
        // What survives lies in the view, within the rounding of cuts that start far outside it.
        const float slack = 0.5f + extent * 1e-5f;
        if (accumulator.x0 < -slack || accumulator.y0 < -slack || accumulator.x1 > 640 + slack ||
            accumulator.y1 > 480 + slack) {
            std::abort();
        }
    }

    const uint8_t* p = data + 36;
    size_t rest = size - 36;
    if (rest < 2) {
        return 0;
    }
    Mesh mesh{};
    std::strcpy(mesh.name, "fuzz");
    mesh.header.portalCount = int16_t(p[0] | (p[1] << 8));
    p += 2;
    rest -= 2;
    size_t third = rest / 3;
    mesh.slots.portals = third > 0 ? p : nullptr;
    mesh.slots.portalLength = uint32_t(third);
    mesh.slots.portalFaces = third > 0 ? p + third : nullptr;
    mesh.slots.portalFaceLength = uint32_t(third);
    mesh.slots.portalVertices = rest - 2 * third > 0 ? p + 2 * third : nullptr;
    mesh.slots.portalVertexLength = uint32_t(rest - 2 * third);
    MTPModel level{};
    level.mesh = &mesh;
    VirModel model{};
    std::strcpy(model.name, "fuzz");
    model.levels[0] = &level;
    model.levelCount = 1;
    Portal_CheckModel(&model);
    for (int32_t i = 0; i < Portal_GetCount(&mesh); i++) {
        PortalRecord record;
        if (!Portal_Get(&mesh, i, &record)) {
            continue;
        }
        // A sound record's vertices and triangles lie in the tables.
        for (int32_t t = 0; t < record.triangleCount; t++) {
            int32_t corners[3];
            Portal_GetTriangle(&mesh, record.firstTriangle + t, corners);
            for (int32_t k : corners) {
                Vec3 point = Portal_GetVertex(&mesh, k);
                (void)point;
            }
        }
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
