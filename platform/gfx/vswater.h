// The water renderer's vs.1.1 programs. The renderer assembles these texts
// and the device's assembler table (vsasm.cpp) knows them by the same text.
#pragma once

// A: lit base texture mapped over the plane and a reflection texture
// looked up by the reflected view ray; the view cosine plus c6.x as alpha.
#define VSASM_WATER_A \
    "vs.1.1\n" \
    "m4x4 oPos, v0, c0\n" \
    "dp3 r0.x, v1, c8\n" \
    "mul r0.xyz, r0.x, c9\n" \
    "add oD0.xyz, r0, c10\n" \
    "dp3 r1.x, v0, c4\n" \
    "exp r1.x, r1.x\n" \
    "rcp oFog.x, r1.x\n" \
    "sub r2, v0, c7\n" \
    "mul oT0.xy, r2.xy, c13.xy\n" \
    "dp3 r3.x, v0, v0\n" \
    "rsq r3.x, r3.x\n" \
    "mul r3.xyz, v0, r3.x\n" \
    "dp3 r4.x, r3, v1\n" \
    "add oD0.w, r4.x, c6.x\n" \
    "mul r5.x, r4.x, c5.w\n" \
    "mad r5.xyz, -r5.x, v1, r3\n" \
    "mad oT1.xy, r5.xy, c11.xy, c12.xy\n"

// The Fresnel part shared by B and C up to the cosine: the eye vector E in
// r2, the lit colour in r3, the cosine E.N in r4.x.
#define VSASM_WATER_FRESNEL_EYE \
    "dp3 r2.x, v0, v0\n"        \
    "rsq r2.x, r2.x\n"          \
    "mul r2.xyz, -v0, r2.x\n"   \
    "dp3 r3.x, v1, c8\n"        \
    "mul r3.xyz, r3.x, c9\n"    \
    "mad r3.xyz, r3, c20, c10\n" \
    "dp3 r4.x, r2, v1\n"
// Schlick's Fresnel term F in r4.w, 1 - F in r5.x, the diffuse output, and
// the specular highlight (power 9) times F in r8.
#define VSASM_WATER_FRESNEL_TERMS   \
    "sub r4.y, c5.z, r4.x\n"        \
    "mul r4.z, r4.y, r4.y\n"        \
    "mul r4.z, r4.z, r4.z\n"        \
    "mul r4.z, r4.z, r4.y\n"        \
    "mad r4.w, r4.z, c14.y, c14.x\n" \
    "mov oD0.xyz, r4.w\n"           \
    "sub r5.x, c5.z, r4.w\n"        \
    "mul oD0.w, r5.x, v2.x\n"       \
    "add r6.xyz, r2, c8\n"          \
    "dp3 r6.w, r6, r6\n"            \
    "rsq r6.w, r6.w\n"              \
    "mul r6.xyz, r6, r6.w\n"        \
    "dp3 r7.x, r6, v1\n"            \
    "mul r7.y, r7.x, r7.x\n"        \
    "mul r7.y, r7.y, r7.y\n"        \
    "mul r7.y, r7.y, r7.y\n"        \
    "mul r7.y, r7.y, r7.x\n"        \
    "mul r8.xyz, c21, c9\n"         \
    "mul r8.xyz, r8, r7.y\n"        \
    "mul r8.xyz, r8, r4.w\n"

// B: a plane map; the integer-power fog.
#define VSASM_WATER_B \
    "vs.1.1\n" \
    "m4x4 oPos, v0, c0\n" \
    "dp3 r0.x, v0, c4\n" \
    "expp r1, r0.x\n" \
    "rcp oFog.x, r1.x\n" \
    VSASM_WATER_FRESNEL_EYE \
    "sub oT0.xy, v0, c7\n" \
    VSASM_WATER_FRESNEL_TERMS \
    "mad oD1.xyz, r3, r5.x, r8\n"

// C: a cube map looked up along the reflected eye ray (y and z exchanged);
// the cosine held at c14.z or more; the specular colour fades with the
// see-through factor.
#define VSASM_WATER_C \
    "vs.1.1\n" \
    "m4x4 oPos, v0, c0\n" \
    "dp4 r0.x, v0, c4\n" \
    "exp r1.x, r0.x\n" \
    "rcp oFog.x, r1.x\n" \
    VSASM_WATER_FRESNEL_EYE \
    "max r4.x, r4.x, c14.z\n" \
    "add r9.x, r4.x, r4.x\n" \
    "mul r9.xyz, v1, r9.x\n" \
    "sub r9.xyz, r9, r2\n" \
    "mov oT0.x, r9.x\n" \
    "mov oT0.y, r9.z\n" \
    "mov oT0.z, r9.y\n" \
    VSASM_WATER_FRESNEL_TERMS \
    "mad r10.xyz, r3, r5.x, r8\n" \
    "sub r11.x, c5.z, v2.x\n" \
    "mul oD1.xyz, r10, r11.x\n"
