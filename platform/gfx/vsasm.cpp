// The shader assembler: the vs.1.1 texts the renderer assembles, each with
// the GLSL text the programmable path draws it with. A text is known by its
// instructions, so blanks, line ends and comments do not matter.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx.h"
#include "platform/gfx/ffpipeline.h"
#include "platform/gfx/vswater.h"

namespace {

// The terrain's position transform: the rows of the transposed matrix in
// c0..c3 applied to x, y, z (w carries the fog value) and the translation in
// c14. Every terrain shader computes it in these words, so that the layer
// passes land on the same depths.
#define VSASM_TERRAIN_POSITION                                                                         \
    "    vec4 p = vec4(dot(v0.xyz, c[0].xyz), dot(v0.xyz, c[1].xyz), dot(v0.xyz, c[2].xyz),\n"           \
    "                  dot(v0.xyz, c[3].xyz)) + c[14];\n"
#define VSASM_TERRAIN_POSITION_ASM \
    "dp3 r0.x, v0, c0\n"           \
    "dp3 r0.y, v0, c1\n"           \
    "dp3 r0.z, v0, c2\n"           \
    "dp3 r0.w, v0, c3\n"           \
    "add oPos, r0, c14\n"

// A terrain material shader: white with the layer weight as alpha, the
// mapped position components scaled by c11 and c12 as the two coordinate sets.
#define VSASM_TERRAIN_MATERIAL(a, b)                                               \
    {"vs.1.1\n" VSASM_TERRAIN_POSITION_ASM                                        \
     "mov oD0, v1.wwwx\n"                                                          \
     "mov oFog.x, v0.w\n"                                                          \
     "mul oT0.xy, v0." a b ", c11.xy\n"                                            \
     "mul oT1.xy, v0." a b ", c12.xy\n",                                           \
     "void main() {\n" VSASM_TERRAIN_POSITION                                      \
     "    ff_diffuse = vec4(1.0, 1.0, 1.0, v1.x);\n"                               \
     "    ff_fog = v0.w;\n"                                                        \
     "    ff_tex0 = vec4(v0." a b " * c[11].xy, 0.0, 1.0);\n"                      \
     "    ff_tex1 = vec4(v0." a b " * c[12].xy, 0.0, 1.0);\n"                      \
     "    ff_tex2 = vec4(0.0, 0.0, 0.0, 1.0);\n"                                   \
     "    ff_emit(p);\n"                                                           \
     "}\n"}



// The water's shaders: v0 the camera-relative position (w 1), v1 the
// normal, v2 the see-through factor. Colour outputs are held in 0..1 as the
// device holds vertex colours.
#define VSASM_WATER_POSITION "    vec4 p = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
// E, the lit colour, Schlick's F (from the cosine `en`), the highlight of
// power 9 and the specular sum before the see-through weight.
#define VSASM_WATER_EYE                                                             \
    "    vec3 P = v0.xyz;\n"                                                        \
    "    vec3 N = v1.xyz;\n"                                                        \
    "    vec3 E = -P * inversesqrt(dot(P, P));\n"                                   \
    "    vec3 lit = dot(N, c[8].xyz) * c[9].xyz * c[20].xyz + c[10].xyz;\n"        \
    "    float en = dot(E, N);\n"
#define VSASM_WATER_TERMS                                                           \
    "    float x = 1.0 - en;\n"                                                     \
    "    float x4 = (x * x) * (x * x);\n"                                           \
    "    float F = c[14].x + c[14].y * (x4 * x);\n"                                 \
    "    ff_diffuse = clamp(vec4(vec3(F), (1.0 - F) * v2.x), 0.0, 1.0);\n"          \
    "    vec3 H = E + c[8].xyz;\n"                                                  \
    "    H = H * inversesqrt(dot(H, H));\n"                                         \
    "    float hn = dot(H, N);\n"                                                   \
    "    float h8 = (hn * hn) * (hn * hn);\n"                                       \
    "    h8 = h8 * h8;\n"                                                           \
    "    vec3 spec = c[21].xyz * c[9].xyz * (h8 * hn) * F;\n"                       \
    "    vec3 sum = lit * (1.0 - F) + spec;\n"

struct VsAsmEntry {
    const char* assembly;
    const char* glsl;
};

const VsAsmEntry VSASM_TABLE[] = {
    VSASM_TERRAIN_MATERIAL("x", "y"),
    VSASM_TERRAIN_MATERIAL("x", "z"),
    VSASM_TERRAIN_MATERIAL("y", "z"),
    // The terrain lightmap: coordinates from the map's corner (c11) over its extents (c12 the inverses).
    {"vs.1.1\n" VSASM_TERRAIN_POSITION_ASM
     "mov oFog.x, v0.w\n"
     "sub r1, v0, c11\n"
     "mul oT0.xy, r1.xy, c12.xy\n",
     "void main() {\n" VSASM_TERRAIN_POSITION
     "    ff_diffuse = vec4(1.0);\n"
     "    ff_fog = v0.w;\n"
     "    ff_tex0 = vec4((v0.xy - c[11].xy) * c[12].xy, 0.0, 1.0);\n"
     "    ff_tex1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_tex2 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_emit(p);\n"
     "}\n"},
    // The water at the low detail level: two textures.
    {VSASM_WATER_A,
     "void main() {\n" VSASM_WATER_POSITION
     "    vec3 P = v0.xyz;\n"
     "    vec3 N = v1.xyz;\n"
     "    vec3 lit = dot(N, c[8].xyz) * c[9].xyz + c[10].xyz;\n"
     "    vec3 V = P * inversesqrt(dot(P, P));\n"
     "    float vn = dot(V, N);\n"
     "    ff_diffuse = clamp(vec4(lit, vn + c[6].x), 0.0, 1.0);\n"
     "    ff_fog = clamp(1.0 / exp2(dot(P, c[4].xyz)), 0.0, 1.0);\n"
     "    ff_tex0 = vec4((P.xy - c[7].xy) * c[13].xy, 0.0, 1.0);\n"
     "    vec3 R = V - c[5].w * vn * N;\n"
     "    ff_tex1 = vec4(R.xy * c[11].xy + c[12].xy, 0.0, 1.0);\n"
     "    ff_tex2 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_emit(p);\n"
     "}\n"},
    // The water's Fresnel reflection of a plane map (integer-power fog).
    {VSASM_WATER_B,
     "void main() {\n" VSASM_WATER_POSITION VSASM_WATER_EYE VSASM_WATER_TERMS
     "    ff_fog = clamp(1.0 / exp2(floor(dot(P, c[4].xyz))), 0.0, 1.0);\n"
     "    ff_tex0 = vec4(P.xy - c[7].xy, 0.0, 1.0);\n"
     "    ff_tex1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_tex2 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_specular = clamp(vec4(sum, 0.0), 0.0, 1.0);\n"
     "    ff_emit(p);\n"
     "}\n"},
    // The water's Fresnel reflection of a cube map: the cosine held at c14.z
    // or more, the reflected eye ray with y and z exchanged as the direction.
    {VSASM_WATER_C,
     "void main() {\n" VSASM_WATER_POSITION VSASM_WATER_EYE
     "    en = max(en, c[14].z);\n"
     VSASM_WATER_TERMS
     "    vec3 R = 2.0 * en * N - E;\n"
     "    ff_fog = clamp(1.0 / exp2(dot(v0, c[4])), 0.0, 1.0);\n"
     "    ff_tex0 = vec4(R.x, R.z, R.y, 1.0);\n"
     "    ff_tex1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_tex2 = vec4(0.0, 0.0, 0.0, 1.0);\n"
     "    ff_specular = clamp(vec4(sum * (1.0 - v2.x), 0.0), 0.0, 1.0);\n"
     "    ff_emit(p);\n"
     "}\n"},

};

/*
VsAsm_Normalise: the instructions of a text, one per line with single
blanks: comments (";" or "//" to the line end) dropped, blanks and tabs
folded, blank lines left out, letters in lower case.
*/
std::string VsAsm_Normalise(const char* text, size_t length) {
    std::string out;
    std::string line;
    auto endLine = [&]() {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) {
            out += line;
            out += '\n';
        }
        line.clear();
    };
    bool comment = false;
    for (size_t i = 0; i < length && text[i] != '\0'; i++) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            comment = false;
            endLine();
            continue;
        }
        if (comment) continue;
        if (c == ';' || (c == '/' && i + 1 < length && text[i + 1] == '/')) {
            comment = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
            continue;
        }
        if (c == ',' && !line.empty() && line.back() == ' ') line.pop_back();
        line += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    endLine();
    return out;
}

}  // namespace

GfxResult Plat_GfxDeviceAssembleShader(PlatGfxDevice* device, const char* text, size_t length, const char** glsl,
                                       char* errors, size_t errorSize) {
    auto fail = [&](const char* reason) {
        if (errors != nullptr && errorSize > 0) std::snprintf(errors, errorSize, "%s", reason);
        return D3DERR_INVALIDCALL;
    };
    if (device == nullptr || text == nullptr || glsl == nullptr) {
        return fail("no device or no text");
    }
    *glsl = nullptr;
    const std::string wanted = VsAsm_Normalise(text, length);
    for (const VsAsmEntry& entry : VSASM_TABLE) {
        if (VsAsm_Normalise(entry.assembly, std::strlen(entry.assembly)) != wanted) continue;
        GfxTestHooks* hooks = Plat_GfxGetTestHooks();
        std::string checked = entry.glsl;
        if (hooks->breakShaderAssembly > 0) {
            hooks->breakShaderAssembly--;
            checked += "this is not a statement\n";
        }
        char log[2048] = "";
        if (!GfxFF_CheckVertexText(checked.c_str(), log, sizeof(log))) {
            return fail(log);
        }
        *glsl = entry.glsl;
        return GFX_OK;
    }
    return fail("(1): error: the device knows no vertex shader of this text");
}
