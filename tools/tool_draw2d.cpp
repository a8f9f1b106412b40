// The 2D drawing of the draw command's scenes: the Draw2D primitives and
// text objects as natives, with sprites, tile maps and fonts named by file.
#include <cstdio>
#include <map>
#include <string>

#include "core/mem.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "tools/tool.h"

namespace {

// Sprites and tile maps loaded by the scene, by file name, and the fonts it took.
std::map<std::string, Sprite*> tool_sprites;
std::map<std::string, TextObj*> tool_tileMaps;
std::map<std::string, Sprite*> tool_fonts;
// The points of the last Draw2D_ArcPoints, which Draw2D_PolyLine draws.
constexpr int TOOL_ARC_POINTS = 256;
float tool_points[2 * TOOL_ARC_POINTS];
int32_t tool_pointCount;

float Arg(ScriptCallContext* ctx, int i) { return static_cast<float>(Script_GetRealArg(i, ctx)); }

uint32_t FlagsArg(ScriptCallContext* ctx, int i) { return static_cast<uint32_t>(Script_GetRealArg(i, ctx)); }

std::string NameArg(ScriptCallContext* ctx, int i) {
    char name[512];
    Script_GetStringArg(i, ctx, name, sizeof(name));
    return name;
}

Sprite* SpriteArg(ScriptCallContext* ctx, int i) {
    std::string name = NameArg(ctx, i);
    auto found = tool_sprites.find(name);
    if (found != tool_sprites.end()) {
        return found->second;
    }
    Sprite* sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    *sprite = Sprite{};
    if (Sprite_Load(sprite, name.c_str()) == nullptr) {
        Mem_Free(sprite);
        std::fprintf(stderr, "tessavoor-tool: cannot load sprite %s\n", name.c_str());
        sprite = nullptr;
    }
    tool_sprites[name] = sprite;
    return sprite;
}

// Draw2D_Rect(x, y, w, h, r, g, b, flags, queue)
ScriptValue* Tool_Rect(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Draw2D_Rect(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3), Arg(ctx, 4), Arg(ctx, 5), Arg(ctx, 6),
                FlagsArg(ctx, 7), Script_GetIntArg(8, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_RectAlphaDepth(x, y, w, h, r, g, b, alpha, depth, flags, queue)
ScriptValue* Tool_RectAlphaDepth(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Draw2D_RectAlphaDepth(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3), Arg(ctx, 4), Arg(ctx, 5), Arg(ctx, 6),
                          Arg(ctx, 7), Arg(ctx, 8), FlagsArg(ctx, 9), Script_GetIntArg(10, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_GradientRect(x, y, w, h, 4 x (r, g, b), 4 alphas, depth, flags, queue)
ScriptValue* Tool_Gradient(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    float colours[4][3];
    float alphas[4];
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 3; c++) {
            colours[i][c] = Arg(ctx, 4 + 3 * i + c);
        }
        alphas[i] = Arg(ctx, 16 + i);
    }
    Draw2D_GradientRect(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3), colours, alphas, Arg(ctx, 20),
                        FlagsArg(ctx, 21), Script_GetIntArg(22, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_Sprite("file", frame, x, y, r, g, b, flags, queue)
ScriptValue* Tool_Sprite(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Draw2D_Sprite(SpriteArg(ctx, 0), Script_GetIntArg(1, ctx), Arg(ctx, 2), Arg(ctx, 3), Arg(ctx, 4), Arg(ctx, 5),
                  Arg(ctx, 6), FlagsArg(ctx, 7), Script_GetIntArg(8, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_SpriteQuad("file", x0, y0, x1, y1, x2, y2, x3, y3, r, g, b, frame, flags, queue)
ScriptValue* Tool_SpriteQuad(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    float points[8];
    for (int i = 0; i < 8; i++) {
        points[i] = Arg(ctx, 1 + i);
    }
    Draw2D_SpriteQuad(SpriteArg(ctx, 0), points, Arg(ctx, 9), Arg(ctx, 10), Arg(ctx, 11), Script_GetIntArg(12, ctx),
                      FlagsArg(ctx, 13), Script_GetIntArg(14, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_Line(x0, y0, depth0, x1, y1, depth1, r0, g0, b0, r1, g1, b1, alpha, width, flags, queue)
ScriptValue* Tool_Line(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const float colour0[3] = {Arg(ctx, 6), Arg(ctx, 7), Arg(ctx, 8)};
    const float colour1[3] = {Arg(ctx, 9), Arg(ctx, 10), Arg(ctx, 11)};
    Draw2D_Line(Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3), Arg(ctx, 4), Arg(ctx, 5), colour0, colour1,
                Arg(ctx, 12), Arg(ctx, 13), FlagsArg(ctx, 14), Script_GetIntArg(15, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_ArcPoints(count, start, end, radius): fills the scene's point list (at most 256).
ScriptValue* Tool_ArcPoints(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int32_t count = Script_GetIntArg(0, ctx);
    tool_pointCount = count < 0 ? 0 : (count > TOOL_ARC_POINTS ? TOOL_ARC_POINTS : count);
    Draw2D_ArcPoints(tool_pointCount, tool_points, Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3));
    return Script_SetEmptyValue(result);
}

// Draw2D_PolyLine(originX, originY, depth, r, g, b, alpha, width, angle, scaleX, scaleY, flags, queue):
// the points of the last Draw2D_ArcPoints.
ScriptValue* Tool_PolyLine(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const float colour[3] = {Arg(ctx, 3), Arg(ctx, 4), Arg(ctx, 5)};
    Draw2D_PolyLine(tool_pointCount, tool_points, Arg(ctx, 0), Arg(ctx, 1), Arg(ctx, 2), colour, Arg(ctx, 6),
                    Arg(ctx, 7), Arg(ctx, 8), Arg(ctx, 9), Arg(ctx, 10), FlagsArg(ctx, 11), Script_GetIntArg(12, ctx));
    return Script_SetEmptyValue(result);
}

// Draw2D_TileMap("file.spr", x, y, width, height, queue): the sprite file's tile grid.
ScriptValue* Tool_TileMap(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    std::string name = NameArg(ctx, 0);
    auto found = tool_tileMaps.find(name);
    TextObj* map = found != tool_tileMaps.end() ? found->second : TextObj_CreateWithFont(name.c_str());
    tool_tileMaps[name] = map;
    if (map == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot load tile map %s\n", name.c_str());
        return Script_SetEmptyValue(result);
    }
    Draw2D_TileMap(map, Arg(ctx, 1), Arg(ctx, 2), Arg(ctx, 3), Arg(ctx, 4), Script_GetIntArg(5, ctx));
    return Script_SetEmptyValue(result);
}

// TextObj_Draw("font", x, y, "text", alpha, r, g, b, flags, queue): a text
// object made, coloured (0..1), drawn and freed.
ScriptValue* Tool_Text(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    std::string name = NameArg(ctx, 0);
    auto found = tool_fonts.find(name);
    Sprite* font = found != tool_fonts.end() ? found->second : Font_Get(name.c_str());
    tool_fonts[name] = font;
    if (font == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot load font %s\n", name.c_str());
        return Script_SetEmptyValue(result);
    }
    std::string text = NameArg(ctx, 3);
    TextObj* object = TextObj_Create(font, Arg(ctx, 1), Arg(ctx, 2), text.c_str());
    TextObj_SetColour(object, Arg(ctx, 4), Arg(ctx, 5), Arg(ctx, 6), Arg(ctx, 7));
    object->flags = FlagsArg(ctx, 8);
    TextObj_SetQueue(object, Script_GetIntArg(9, ctx));
    TextObj_Draw(object);
    TextObj_Free(object);
    return Script_SetEmptyValue(result);
}

}  // namespace

void Tool_RegisterDraw2DNatives() {
    Script_RegisterFunction("Draw2D_Rect", Tool_Rect, 9);
    Script_RegisterFunction("Draw2D_RectAlphaDepth", Tool_RectAlphaDepth, 11);
    Script_RegisterFunction("Draw2D_GradientRect", Tool_Gradient, 23);
    Script_RegisterFunction("Draw2D_Sprite", Tool_Sprite, 9);
    Script_RegisterFunction("Draw2D_SpriteQuad", Tool_SpriteQuad, 15);
    Script_RegisterFunction("Draw2D_Line", Tool_Line, 16);
    Script_RegisterFunction("Draw2D_ArcPoints", Tool_ArcPoints, 4);
    Script_RegisterFunction("Draw2D_PolyLine", Tool_PolyLine, 13);
    Script_RegisterFunction("Draw2D_TileMap", Tool_TileMap, 6);
    Script_RegisterFunction("TextObj_Draw", Tool_Text, 10);
}

// Frees what the scene loaded (fonts were loaded in the mode the scene drew in).
void Tool_ReleaseDraw2D() {
    for (auto& [name, sprite] : tool_sprites) {
        if (sprite != nullptr) {
            Sprite_Free(sprite);
            Mem_Free(sprite);
        }
    }
    for (auto& [name, map] : tool_tileMaps) {
        TextObj_FreeWithFont(map);
    }
    for (auto& [name, font] : tool_fonts) {
        Font_ReleaseByName(name.c_str());
    }
    tool_sprites.clear();
    tool_tileMaps.clear();
    tool_fonts.clear();
}
