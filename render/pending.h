// Renderer services that the engine core calls before the renderer is built.
#pragma once

#include <cstdint>

// Palettes, textures, fonts, strips, transform context, sorting,
// dynamic geometry.
void Palette_Init();
void Palette_FreeMethods();
void Texture_Init();
void Texture_Quit();
void Font_Init();
void Font_Quit();
void QVertex_Init();
void QVertex_FreeMethods();
void TransContext_Init();
void TransContext_FreeMethods();
void SortRender_Init();
void SortRender_Quit();
void DynGeom_Init();
void DynGeom_Quit();

// The number of virtual models defined so far becomes the number that
// survives level changes.
void VirModel_SetStartupCount();

// Model packages: the path prefix of package names, loading by name, freeing.
struct MTPModel;
void MTP_SetPathPrefix(const char* prefix);
MTPModel* MTP_Load(const char* name);
void MTP_Free(MTPModel* package);
