// tessavoor-tool draw: the device calls and the camera as script natives,
// with the device's state names as script constants, so that a scene can
// draw any state combination of the fixed-function pipeline.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mathlib.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/light.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "tools/tool.h"

namespace {

// Turns script calls into fixed-function device calls, light records and one scene camera.
// Tool_RegisterDeviceNatives publishes the constant table and the natives, and has to run before a
// scene that uses those names is loaded. A device native first checks its argument count and that
// Direct3D.device exists, then converts the script numbers to the device's 32-bit words or
// structures and hands the call's result to Tool_Check. Errors go through Script_Error with the
// call's name and scene line, and the native still returns a value to the script. State kept
// between calls is the device itself, tool_lights, which maps light indices to records, and
// tool_camera, which TransContext_Setup fills and TransContext_SetActive uses.
struct ToolConstant {
    // The spelling a scene uses, identical to the Direct3D name.
    const char* name;
    uint32_t value;
};

// Stringizing takes the argument as written, before any macro expansion, so the script name stays
// D3DRS_ZENABLE even if that name is itself a macro. One argument supplies both fields, so name
// and value cannot drift apart.
#define TOOL_CONSTANT(name) {#name, name}
// Adding a row is enough to make a constant visible to scenes, since registration loops over the
// whole array. The D3DTS_TEXTURE1 row is spelled out because its value is an expression, and
// stringizing that would give "D3DTS_TEXTURE0 + 1" as the script name.
constexpr ToolConstant TOOL_DEVICE_CONSTANTS[] = {
    // Render states.
    TOOL_CONSTANT(D3DRS_ZENABLE), TOOL_CONSTANT(D3DRS_FILLMODE), TOOL_CONSTANT(D3DRS_ZWRITEENABLE),
    TOOL_CONSTANT(D3DRS_ALPHATESTENABLE), TOOL_CONSTANT(D3DRS_SRCBLEND), TOOL_CONSTANT(D3DRS_DESTBLEND),
    TOOL_CONSTANT(D3DRS_CULLMODE), TOOL_CONSTANT(D3DRS_ZFUNC), TOOL_CONSTANT(D3DRS_ALPHAREF),
    TOOL_CONSTANT(D3DRS_ALPHAFUNC), TOOL_CONSTANT(D3DRS_DITHERENABLE), TOOL_CONSTANT(D3DRS_ALPHABLENDENABLE),
    TOOL_CONSTANT(D3DRS_FOGENABLE), TOOL_CONSTANT(D3DRS_SPECULARENABLE), TOOL_CONSTANT(D3DRS_FOGCOLOR),
    TOOL_CONSTANT(D3DRS_FOGTABLEMODE), TOOL_CONSTANT(D3DRS_FOGSTART), TOOL_CONSTANT(D3DRS_FOGEND),
    TOOL_CONSTANT(D3DRS_FOGDENSITY), TOOL_CONSTANT(D3DRS_ZBIAS), TOOL_CONSTANT(D3DRS_RANGEFOGENABLE),
    TOOL_CONSTANT(D3DRS_STENCILENABLE), TOOL_CONSTANT(D3DRS_STENCILFAIL), TOOL_CONSTANT(D3DRS_STENCILZFAIL),
    TOOL_CONSTANT(D3DRS_STENCILPASS), TOOL_CONSTANT(D3DRS_STENCILFUNC), TOOL_CONSTANT(D3DRS_STENCILREF),
    TOOL_CONSTANT(D3DRS_STENCILMASK), TOOL_CONSTANT(D3DRS_STENCILWRITEMASK), TOOL_CONSTANT(D3DRS_TEXTUREFACTOR),
    TOOL_CONSTANT(D3DRS_CLIPPING), TOOL_CONSTANT(D3DRS_LIGHTING), TOOL_CONSTANT(D3DRS_AMBIENT),
    TOOL_CONSTANT(D3DRS_FOGVERTEXMODE), TOOL_CONSTANT(D3DRS_COLORVERTEX), TOOL_CONSTANT(D3DRS_LOCALVIEWER),
    TOOL_CONSTANT(D3DRS_NORMALIZENORMALS), TOOL_CONSTANT(D3DRS_DIFFUSEMATERIALSOURCE),
    TOOL_CONSTANT(D3DRS_AMBIENTMATERIALSOURCE), TOOL_CONSTANT(D3DRS_MULTISAMPLEANTIALIAS),
    TOOL_CONSTANT(D3DRS_COLORWRITEENABLE), TOOL_CONSTANT(D3DRS_BLENDOP),
    // Their values.
    TOOL_CONSTANT(D3DBLEND_ZERO), TOOL_CONSTANT(D3DBLEND_ONE), TOOL_CONSTANT(D3DBLEND_SRCCOLOR),
    TOOL_CONSTANT(D3DBLEND_INVSRCCOLOR), TOOL_CONSTANT(D3DBLEND_SRCALPHA), TOOL_CONSTANT(D3DBLEND_INVSRCALPHA),
    TOOL_CONSTANT(D3DBLEND_DESTALPHA), TOOL_CONSTANT(D3DBLEND_INVDESTALPHA), TOOL_CONSTANT(D3DBLEND_DESTCOLOR),
    TOOL_CONSTANT(D3DBLEND_INVDESTCOLOR), TOOL_CONSTANT(D3DCULL_NONE), TOOL_CONSTANT(D3DCULL_CW),
    TOOL_CONSTANT(D3DCULL_CCW), TOOL_CONSTANT(D3DCMP_NEVER), TOOL_CONSTANT(D3DCMP_LESS), TOOL_CONSTANT(D3DCMP_EQUAL),
    TOOL_CONSTANT(D3DCMP_LESSEQUAL), TOOL_CONSTANT(D3DCMP_GREATER), TOOL_CONSTANT(D3DCMP_NOTEQUAL),
    TOOL_CONSTANT(D3DCMP_GREATEREQUAL), TOOL_CONSTANT(D3DCMP_ALWAYS), TOOL_CONSTANT(D3DSTENCILOP_KEEP),
    TOOL_CONSTANT(D3DSTENCILOP_ZERO), TOOL_CONSTANT(D3DSTENCILOP_REPLACE), TOOL_CONSTANT(D3DSTENCILOP_INCRSAT),
    TOOL_CONSTANT(D3DSTENCILOP_DECRSAT), TOOL_CONSTANT(D3DSTENCILOP_INVERT), TOOL_CONSTANT(D3DSTENCILOP_INCR),
    TOOL_CONSTANT(D3DSTENCILOP_DECR), TOOL_CONSTANT(D3DFOG_NONE), TOOL_CONSTANT(D3DFOG_EXP),
    TOOL_CONSTANT(D3DFOG_EXP2), TOOL_CONSTANT(D3DFOG_LINEAR), TOOL_CONSTANT(D3DMCS_MATERIAL),
    TOOL_CONSTANT(D3DMCS_COLOR1), TOOL_CONSTANT(D3DMCS_COLOR2),
    // Texture-stage states and their values.
    TOOL_CONSTANT(D3DTSS_COLOROP), TOOL_CONSTANT(D3DTSS_COLORARG1), TOOL_CONSTANT(D3DTSS_COLORARG2),
    TOOL_CONSTANT(D3DTSS_ALPHAOP), TOOL_CONSTANT(D3DTSS_ALPHAARG1), TOOL_CONSTANT(D3DTSS_ALPHAARG2),
    TOOL_CONSTANT(D3DTSS_TEXCOORDINDEX), TOOL_CONSTANT(D3DTSS_ADDRESSU), TOOL_CONSTANT(D3DTSS_ADDRESSV),
    TOOL_CONSTANT(D3DTSS_MAGFILTER), TOOL_CONSTANT(D3DTSS_MINFILTER), TOOL_CONSTANT(D3DTSS_MIPFILTER),
    TOOL_CONSTANT(D3DTSS_MIPMAPLODBIAS), TOOL_CONSTANT(D3DTSS_MAXANISOTROPY),
    TOOL_CONSTANT(D3DTSS_TEXTURETRANSFORMFLAGS), TOOL_CONSTANT(D3DTOP_DISABLE), TOOL_CONSTANT(D3DTOP_SELECTARG1),
    TOOL_CONSTANT(D3DTOP_SELECTARG2), TOOL_CONSTANT(D3DTOP_MODULATE), TOOL_CONSTANT(D3DTOP_MODULATE2X),
    TOOL_CONSTANT(D3DTOP_MODULATE4X), TOOL_CONSTANT(D3DTOP_ADD), TOOL_CONSTANT(D3DTOP_ADDSIGNED),
    TOOL_CONSTANT(D3DTOP_SUBTRACT), TOOL_CONSTANT(D3DTOP_BLENDDIFFUSEALPHA),
    TOOL_CONSTANT(D3DTOP_BLENDTEXTUREALPHA), TOOL_CONSTANT(D3DTOP_BLENDFACTORALPHA),
    TOOL_CONSTANT(D3DTOP_BLENDCURRENTALPHA), TOOL_CONSTANT(D3DTA_DIFFUSE), TOOL_CONSTANT(D3DTA_CURRENT),
    TOOL_CONSTANT(D3DTA_TEXTURE), TOOL_CONSTANT(D3DTA_TFACTOR), TOOL_CONSTANT(D3DTA_COMPLEMENT),
    TOOL_CONSTANT(D3DTA_ALPHAREPLICATE), TOOL_CONSTANT(D3DTSS_TCI_PASSTHRU),
    TOOL_CONSTANT(D3DTSS_TCI_CAMERASPACENORMAL), TOOL_CONSTANT(D3DTSS_TCI_CAMERASPACEPOSITION),
    TOOL_CONSTANT(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR), TOOL_CONSTANT(D3DTTFF_DISABLE),
    TOOL_CONSTANT(D3DTTFF_COUNT2), TOOL_CONSTANT(D3DTTFF_COUNT3), TOOL_CONSTANT(D3DTTFF_PROJECTED),
    TOOL_CONSTANT(D3DTADDRESS_WRAP), TOOL_CONSTANT(D3DTADDRESS_MIRROR), TOOL_CONSTANT(D3DTADDRESS_CLAMP),
    TOOL_CONSTANT(D3DTEXF_NONE), TOOL_CONSTANT(D3DTEXF_POINT), TOOL_CONSTANT(D3DTEXF_LINEAR),
    TOOL_CONSTANT(D3DTEXF_ANISOTROPIC),
    // Transforms, vertex formats, primitives.
    TOOL_CONSTANT(D3DTS_VIEW), TOOL_CONSTANT(D3DTS_PROJECTION), TOOL_CONSTANT(D3DTS_TEXTURE0),
    {"D3DTS_TEXTURE1", D3DTS_TEXTURE0 + 1}, TOOL_CONSTANT(D3DTS_WORLD), TOOL_CONSTANT(D3DFVF_XYZ),
    TOOL_CONSTANT(D3DFVF_XYZRHW), TOOL_CONSTANT(D3DFVF_NORMAL), TOOL_CONSTANT(D3DFVF_DIFFUSE),
    TOOL_CONSTANT(D3DFVF_TEX1), TOOL_CONSTANT(D3DFVF_TEX2), TOOL_CONSTANT(D3DPT_LINELIST),
    TOOL_CONSTANT(D3DPT_LINESTRIP), TOOL_CONSTANT(D3DPT_TRIANGLELIST), TOOL_CONSTANT(D3DPT_TRIANGLESTRIP),
    TOOL_CONSTANT(D3DPT_TRIANGLEFAN),
};
#undef TOOL_CONSTANT

// States whose values are 32-bit floats.
bool Tool_IsFloatRenderState(uint32_t state) {
    // A render state is passed as one 32-bit word whatever its type, so these three need the bit
    // pattern of a float. A float state missing from this list would be read as an integer, and
    // 1.0 would arrive as the word 1, which as a float is almost zero.
    return state == D3DRS_FOGSTART || state == D3DRS_FOGEND || state == D3DRS_FOGDENSITY;
}

uint32_t Tool_FloatBits(double value) {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// A negative script integer wraps to the word with the same 32 bits, so -1 becomes 0xFFFFFFFF.
// This is what lets masks and colours with the top bit set pass through signed script integers.
uint32_t Tool_UintArg(int i, ScriptCallContext* ctx) { return static_cast<uint32_t>(Script_GetIntArg(i, ctx)); }
float Tool_FloatArg(int i, ScriptCallContext* ctx) { return static_cast<float>(Script_GetRealArg(i, ctx)); }

// A device call that failed names itself and the scene line.
void Tool_Check(GfxResult result, const char* call, ScriptCallContext* ctx) {
    // Only reports. Nothing is returned, so a caller cannot tell from this function that the
    // device refused the call.
    if (result != GFX_OK) {
        Script_Error("%s failed in line %d: %s", call, Script_GetArgLine(0, ctx), Direct3D_ErrorName(result));
    }
}

// A call with the wrong number of arguments: false after the error.
bool Tool_ArgsAre(ScriptCallContext* ctx, int expected, const char* call) {
    // Comes first in each && chain, so the argument reads behind it only use indices below the
    // expected count.
    if (Script_GetArgCount(ctx) != expected) {
        Script_Error("%s takes %d arguments in line %d, not %d", call, expected, Script_GetArgLine(0, ctx),
                     Script_GetArgCount(ctx));
        return false;
    }
    return true;
}

// Checks the pointer on each call instead of once at registration, because Tool_Draw registers the
// natives before it opens the display.
bool Tool_DeviceReady(const char* call, ScriptCallContext* ctx) {
    if (Direct3D.device == nullptr) {
        Script_Error("%s in line %d: no graphics device", call, Script_GetArgLine(0, ctx));
        return false;
    }
    return true;
}

// Device_SetRenderState(state, value): fog start, end and density take real numbers.
ScriptValue* Tool_NativeSetRenderState(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_SetRenderState";
    if (Tool_ArgsAre(ctx, 2, call) && Tool_DeviceReady(call, ctx)) {
        // Read before the value, because the state decides whether the second argument is taken as
        // a real number or as an integer.
        uint32_t state = Tool_UintArg(0, ctx);
        // For D3DRS_FOGSTART a script value of 10.0 is sent as 0x41200000; for D3DRS_ZENABLE a
        // value of 1 is sent as 1.
        uint32_t value = Tool_IsFloatRenderState(state) ? Tool_FloatBits(Script_GetRealArg(1, ctx)) : Tool_UintArg(1, ctx);
        Tool_Check(Plat_GfxDeviceSetRenderState(Direct3D.device, state, value), call, ctx);
    }
    return Script_SetEmptyValue(result);
}

// Device_SetTextureStageState(stage, state, value): the mipmap bias takes a real number.
ScriptValue* Tool_NativeSetTextureStageState(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_SetTextureStageState";
    if (Tool_ArgsAre(ctx, 3, call) && Tool_DeviceReady(call, ctx)) {
        uint32_t state = Tool_UintArg(1, ctx);
        // The same split as for render states, but with a single float state, so it is tested in
        // place. A bias of -1.0 is sent as 0xBF800000.
        uint32_t value =
            state == D3DTSS_MIPMAPLODBIAS ? Tool_FloatBits(Script_GetRealArg(2, ctx)) : Tool_UintArg(2, ctx);
        Tool_Check(Plat_GfxDeviceSetTextureStageState(Direct3D.device, Tool_UintArg(0, ctx), state, value), call, ctx);
    }
    return Script_SetEmptyValue(result);
}

// Device_SetTransform(state, m11, m12, ... m44): sixteen numbers, row by row.
ScriptValue* Tool_NativeSetTransform(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_SetTransform";
    if (Tool_ArgsAre(ctx, 17, call) && Tool_DeviceReady(call, ctx)) {
        GfxMatrix m{};
        for (int i = 0; i < 16; i++) {
            // Argument 0 is the transform state, so the matrix starts at argument 1. For i = 6 the
            // row is 6 / 4 = 1 and the column 6 % 4 = 2, so argument 7 lands in m[1][2], which is
            // m23.
            m.m[i / 4][i % 4] = Tool_FloatArg(1 + i, ctx);
        }
        Tool_Check(Plat_GfxDeviceSetTransform(Direct3D.device, Tool_UintArg(0, ctx), &m), call, ctx);
    }
    return Script_SetEmptyValue(result);
}

// Device_SetLight(index, red, green, blue, dx, dy, dz): a directional light
// of that diffuse colour travelling along (dx, dy, dz), switched on.
ScriptValue* Tool_NativeSetLight(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_SetLight";
    if (Tool_ArgsAre(ctx, 7, call) && Tool_DeviceReady(call, ctx)) {
        // Zeroed first, so whatever the scene cannot set, such as the light's own ambient colour,
        // adds nothing to the picture.
        GfxLight light{};
        light.type = D3DLIGHT_DIRECTIONAL;
        light.diffuse = GfxColourValue{Tool_FloatArg(1, ctx), Tool_FloatArg(2, ctx), Tool_FloatArg(3, ctx), 1.0f};
        for (int i = 0; i < 3; i++) {
            // Arguments 4 to 6, passed on at the length the scene gave; nothing here normalizes
            // them.
            light.direction[i] = Tool_FloatArg(4 + i, ctx);
        }
        Tool_Check(Plat_GfxDeviceSetLight(Direct3D.device, Tool_UintArg(0, ctx), &light), call, ctx);
        // Setting a light's properties does not switch it on in Direct3D, so the second call is
        // needed for the light to show. Device_LightEnable can switch it off again later.
        Tool_Check(Plat_GfxDeviceLightEnable(Direct3D.device, Tool_UintArg(0, ctx), 1), call, ctx);
    }
    return Script_SetEmptyValue(result);
}

// Device_LightEnable(index, on).
ScriptValue* Tool_NativeLightEnable(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_LightEnable";
    if (Tool_ArgsAre(ctx, 2, call) && Tool_DeviceReady(call, ctx)) {
        // The on argument is passed through as an integer, with 0 meaning off.
        Tool_Check(Plat_GfxDeviceLightEnable(Direct3D.device, Tool_UintArg(0, ctx), Script_GetIntArg(1, ctx)), call,
                   ctx);
    }
    return Script_SetEmptyValue(result);
}

// The scene's directional light records, by light index.
Lightsource* tool_lights[LIGHT_RECORDS];

// The light records and their methods, the first time a scene uses them.
bool Tool_LightsReady(const char* call, ScriptCallContext* ctx) {
    // Tested first, so that Tool_ModelsUsed is not reached without a device.
    if (!Tool_DeviceReady(call, ctx)) {
        return false;
    }
    // Runs on each light call that gets this far, since no flag is kept here. Whatever it sets up
    // must therefore tolerate being asked for again.
    Tool_ModelsUsed();
    return true;
}

// Light_Add(dx, dy, dz, red, green, blue): a directional light record
// pointing towards (dx, dy, dz); its light index, or -1 when all three are in use.
ScriptValue* Tool_NativeLightAdd(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Light_Add";
    // Stays -1 on a wrong argument count, a missing device or a null record, so a scene can test
    // one value for all three.
    int32_t index = -1;
    if (Tool_ArgsAre(ctx, 6, call) && Tool_LightsReady(call, ctx)) {
        const float direction[3] = {Tool_FloatArg(0, ctx), Tool_FloatArg(1, ctx), Tool_FloatArg(2, ctx)};
        const float colour[3] = {Tool_FloatArg(3, ctx), Tool_FloatArg(4, ctx), Tool_FloatArg(5, ctx)};
        const float third[3] = {0.0f, 0.0f, 0.0f};
        Lightsource* light = Light_Add(direction, colour, third, 0, 0);
        if (light != nullptr) {
            // The scene gets this small integer as its handle, and tool_lights keeps the pointer
            // behind it. Light_Remove needs that pointer to find the record again.
            index = Light_GetIndex(light);
            tool_lights[index] = light;
        }
    }
    return Script_SetIntValue(result, index);
}

// Light_Remove(index): a light index that Light_Add returned.
ScriptValue* Tool_NativeLightRemove(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Light_Remove";
    if (Tool_ArgsAre(ctx, 1, call) && Tool_LightsReady(call, ctx)) {
        int32_t index = Script_GetIntArg(0, ctx);
        // The range is tested before the array is read, so a bad index from the scene cannot reach
        // outside tool_lights. A null slot means that the index was not handed out, or has already
        // been removed.
        if (index < 0 || index >= LIGHT_RECORDS || tool_lights[index] == nullptr) {
            Script_Error("%s in line %d: no light %d", call, Script_GetArgLine(0, ctx), index);
        } else {
            Light_Remove(tool_lights[index]);
            // Clearing the slot makes a second Light_Remove of the same index report an error
            // instead of passing on a pointer to a removed record.
            tool_lights[index] = nullptr;
        }
    }
    return Script_SetEmptyValue(result);
}

// Light_SetAmbient(red, green, blue).
ScriptValue* Tool_NativeLightSetAmbient(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Light_SetAmbient";
    if (Tool_ArgsAre(ctx, 3, call) && Tool_LightsReady(call, ctx)) {
        const float colour[3] = {Tool_FloatArg(0, ctx), Tool_FloatArg(1, ctx), Tool_FloatArg(2, ctx)};
        Light_SetAmbient(colour);
    }
    return Script_SetEmptyValue(result);
}

// Device_SetMaterial(dr, dg, db, da, ar, ag, ab, aa): diffuse and ambient.
ScriptValue* Tool_NativeSetMaterial(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_SetMaterial";
    if (Tool_ArgsAre(ctx, 8, call) && Tool_DeviceReady(call, ctx)) {
        // Only diffuse and ambient are filled in below; the other material fields stay zero.
        GfxMaterial material{};
        material.diffuse = GfxColourValue{Tool_FloatArg(0, ctx), Tool_FloatArg(1, ctx), Tool_FloatArg(2, ctx),
                                          Tool_FloatArg(3, ctx)};
        material.ambient = GfxColourValue{Tool_FloatArg(4, ctx), Tool_FloatArg(5, ctx), Tool_FloatArg(6, ctx),
                                          Tool_FloatArg(7, ctx)};
        Tool_Check(Plat_GfxDeviceSetMaterial(Direct3D.device, &material), call, ctx);
    }
    return Script_SetEmptyValue(result);
}

// The numbers of one vertex of a format: position (3, or 4 pretransformed),
// normal (3), diffuse colour (1), two per texture set; 0 for a format the
// tool cannot write.
int Tool_VertexNumbers(uint32_t fvf) {
    // These bits hold the position type as one value, not as separate flags, so they are compared
    // as a whole. Formats with blend weights use other values in the same bits and fall out in the
    // next test.
    uint32_t position = fvf & 0x00E;
    // Bits 8 to 11 hold the number of texture sets. A count of 3 gets past the 0x3D6 mask, so the
    // last test is needed to hold the limit at two.
    if ((position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) || (fvf & ~0x3D6u) != 0 || ((fvf >> 8) & 0xF) > 2) {
        return 0;
    }
    // Position, normal and one texture set (0x112) give 3 + 3 + 0 + 2 = 8 numbers. A
    // pretransformed position with diffuse colour and two texture sets (0x244) gives 4 + 0 + 1 + 4
    // = 9.
    return (position == D3DFVF_XYZRHW ? 4 : 3) + ((fvf & D3DFVF_NORMAL) ? 3 : 0) + ((fvf & D3DFVF_DIFFUSE) ? 1 : 0) +
           2 * static_cast<int>((fvf >> 8) & 0xF);
}

// Lists use fresh vertices for each primitive, while strips and fans share them: two triangles
// take 6 vertices as a list but 4 as a strip or fan.
uint32_t Tool_PrimitiveVertices(int32_t type, uint32_t count) {
    switch (type) {
        case D3DPT_LINELIST: return count * 2;
        case D3DPT_LINESTRIP: return count + 1;
        case D3DPT_TRIANGLELIST: return count * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return count + 2;
        // No drawable primitive needs zero vertices, so 0 can stand for an unsupported type, and
        // the caller reports it together with a bad count.
        default: return 0;
    }
}

/*
Device_DrawPrimitiveUP(type, fvf, count, numbers...): sets the vertex format
and draws `count` primitives from vertices given as numbers in the format's
order; the diffuse colour is one number (0xAARRGGBB).
*/
ScriptValue* Tool_NativeDrawPrimitiveUP(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const char* call = "Device_DrawPrimitiveUP";
    int line = Script_GetArgLine(0, ctx);
    // This native is registered without a fixed argument count, so the three leading arguments
    // must be known to exist before they are read.
    if (Script_GetArgCount(ctx) < 3) {
        Script_Error("%s takes a type, a vertex format, a count and the vertices in line %d", call, line);
        return Script_SetEmptyValue(result);
    }
    int32_t type = Script_GetIntArg(0, ctx);
    uint32_t fvf = Tool_UintArg(1, ctx);
    int32_t count = Script_GetIntArg(2, ctx);
    int perVertex = Tool_VertexNumbers(fvf);
    // Zero and negative counts are caught before the cast, which would turn -1 into a huge number.
    // The upper limit keeps the products below small: at most 300000 vertices of 12 numbers,
    // 3600000 in all, which fits an int.
    uint32_t vertices = count > 0 && count <= 100000 ? Tool_PrimitiveVertices(type, static_cast<uint32_t>(count)) : 0;
    if (perVertex == 0 || vertices == 0) {
        Script_Error("%s in line %d: cannot draw %d primitives of type %d with vertex format 0x%X", call, line, count,
                     type, fvf);
        return Script_SetEmptyValue(result);
    }
    int numbers = Script_GetArgCount(ctx) - 3;
    // The device reads as many vertices as the type and count call for, so a shorter list would
    // make it read past the end of the buffer. One listed triangle with position and diffuse
    // colour needs 3 * 4 = 12 numbers, 15 arguments with the leading three.
    if (numbers != static_cast<int>(vertices) * perVertex) {
        Script_Error("%s in line %d: %u vertices of %d numbers need %u numbers, not %d", call, line, vertices,
                     perVertex, vertices * perVertex, numbers);
        return Script_SetEmptyValue(result);
    }
    // Left until after the argument checks, so a malformed call is reported as such even when
    // there is no device.
    if (!Tool_DeviceReady(call, ctx)) {
        return Script_SetEmptyValue(result);
    }
    // Every field is four bytes: floats, and the colour as its own word.
    std::vector<uint32_t> data(static_cast<size_t>(numbers));
    // The colour follows the position and the normal: index 3 after a plain position, 6 with a
    // normal, 4 after a pretransformed position. Without a colour it is -1, which i % perVertex
    // cannot equal. The order must stay in step with Tool_VertexNumbers.
    int colourField = (fvf & D3DFVF_DIFFUSE) ? ((fvf & 0x00E) == D3DFVF_XYZRHW ? 4 : 3) + ((fvf & D3DFVF_NORMAL) ? 3 : 0)
                                             : -1;
    for (int i = 0; i < numbers; i++) {
        // The colour is read as an integer to keep its bits; as a float, 0xFF804020 would be
        // rounded and stored as an exponent and mantissa. The 3 skips the type, format and count.
        data[static_cast<size_t>(i)] = i % perVertex == colourField ? Tool_UintArg(3 + i, ctx)
                                                                    : Tool_FloatBits(Script_GetRealArg(3 + i, ctx));
    }
    // In Direct3D 8 this call also accepts a vertex format code in place of a shader handle, which
    // is how the format is chosen for the draw below.
    Tool_Check(Plat_GfxDeviceSetVertexShader(Direct3D.device, fvf), call, ctx);
    // Takes the number of primitives, not of vertices, and the stride in bytes: 8 numbers per
    // vertex make 32. The vertices are consumed during the call, so the local vector may go away
    // afterwards.
    Tool_Check(Plat_GfxDeviceDrawPrimitiveUP(Direct3D.device, type, static_cast<uint32_t>(count), data.data(),
                                             static_cast<uint32_t>(perVertex * 4)),
               call, ctx);
    // The device's stream binding changed under the binding cache.
    Direct3D_ResetStateCache();
    return Script_SetEmptyValue(result);
}

// The scene's camera.
TransContext tool_camera;

/*
TransContext_Setup(x, y, z, tangent [, nine rotation numbers]): the scene's
camera at a world position with the tangent of half its horizontal field;
the rotation's rows are the camera's right, down and forward axes in world
space (without them: right +x, down +y, forward +z).
*/
ScriptValue* Tool_NativeTransContextSetup(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int args = Script_GetArgCount(ctx);
    // Either no rotation or a complete one; a partial matrix is refused and tool_camera keeps its
    // earlier contents.
    if (args != 4 && args != 13) {
        Script_Error("TransContext_Setup takes x, y, z, tangent and optionally nine rotation numbers in line %d",
                     Script_GetArgLine(0, ctx));
        return Script_SetEmptyValue(result);
    }
    // The identity stands in when only four arguments are given; with thirteen, arguments 4 to 12
    // overwrite all nine entries.
    Matrix33 orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    if (args == 13) {
        for (int i = 0; i < 9; i++) {
            orientation.m[i] = Tool_FloatArg(4 + i, ctx);
        }
    }
    // The camera sees the whole frame: a scene has no viewport of its own.
    const DisplayMode* mode = Display_GetMode();
    // Steps in only when the current viewport has no width and the display mode is known. A
    // viewport that already has a size is left as it is.
    if (Viewport_GetCurrent()->clip.window.width <= 0.0f && mode != nullptr && mode->width > 0) {
        // Static because its address is handed to Viewport_Submit and must remain valid after this
        // native returns. Later calls reuse the same object.
        static Viewport frame;
        ViewportRect rect{0, 0, static_cast<float>(mode->width), static_cast<float>(mode->height)};
        frame.renderMode = -1;
        Viewport_SetRect(&frame, &rect);
        Viewport_Submit(&frame, 0);
    }
    // Taken without the cast to float that the rotation and tangent go through, so a position far
    // from the origin keeps its precision.
    Vec3d position{Script_GetRealArg(0, ctx), Script_GetRealArg(1, ctx), Script_GetRealArg(2, ctx)};
    // The last number is a tangent, not an angle: a horizontal field of 90 degrees has a half
    // angle of 45 and so takes 1.0.
    TransContext_Setup(&tool_camera, &orientation, &position, Tool_FloatArg(3, ctx));
    return Script_SetEmptyValue(result);
}

// TransContext_SetActive(): the scene's camera drives the device's view,
// projection and viewport.
ScriptValue* Tool_NativeTransContextSetActive(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Works on whatever the last TransContext_Setup stored, so a scene has to call that first.
    // Setup itself makes no device check; only this step does.
    if (Tool_DeviceReady("TransContext_SetActive", ctx)) {
        TransContext_SetActive(&tool_camera);
    }
    return Script_SetEmptyValue(result);
}

}  // namespace

// Tool_Draw gets here through Tool_RegisterSceneNatives, ahead of Script_Load, so the names are
// already known when the scene is read.
void Tool_RegisterDeviceNatives() {
    for (const ToolConstant& constant : TOOL_DEVICE_CONSTANTS) {
        // Script integers are signed, so the value is registered as int32_t; Tool_UintArg turns it
        // back into the same 32 bits when a scene passes it to a native.
        Script_RegisterIntConstant(constant.name, static_cast<int32_t>(constant.value));
    }
    // The last number is the argument count and has to agree with the one the native gives to
    // Tool_ArgsAre, so change both together.
    Script_RegisterFunction("Device_SetRenderState", Tool_NativeSetRenderState, 2);
    Script_RegisterFunction("Device_SetTextureStageState", Tool_NativeSetTextureStageState, 3);
    Script_RegisterFunction("Device_SetTransform", Tool_NativeSetTransform, 17);
    Script_RegisterFunction("Device_SetLight", Tool_NativeSetLight, 7);
    Script_RegisterFunction("Device_LightEnable", Tool_NativeLightEnable, 2);
    Script_RegisterFunction("Device_SetMaterial", Tool_NativeSetMaterial, 8);
    Script_RegisterFunction("Light_Add", Tool_NativeLightAdd, 6);
    Script_RegisterFunction("Light_Remove", Tool_NativeLightRemove, 1);
    Script_RegisterFunction("Light_SetAmbient", Tool_NativeLightSetAmbient, 3);
    // This native and TransContext_Setup accept a varying number of arguments, so they are
    // registered with -1 and check the count themselves.
    Script_RegisterFunction("Device_DrawPrimitiveUP", Tool_NativeDrawPrimitiveUP, -1);
    Script_RegisterFunction("TransContext_Setup", Tool_NativeTransContextSetup, -1);
    Script_RegisterFunction("TransContext_SetActive", Tool_NativeTransContextSetActive, 0);
}
