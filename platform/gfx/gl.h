// OpenGL 3.3 core entry points of the graphics device, taken from the
// window layer's OpenGL library once a context exists.
#pragma once

#include <GL/glcorearb.h>

// Lists the OpenGL functions once, as pairs of pointer type and name, so that code which must
// treat them all alike can be generated from it. The caller passes a two-argument macro as X and
// the list applies it to each pair; GfxGL below gets its fields this way, and the gl object then
// carries the loaded pointers to the drawing code. Names leave out the "gl" prefix, so a use that
// needs the full OpenGL name must add it. Each line but the last ends in a backslash, and a //
// comment inside the list would swallow the entries after it.
#define GFX_GL_FUNCTIONS(X)                                                  \
    X(PFNGLGETSTRINGPROC, GetString)                                         \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                       \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                     \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                         \
    X(PFNGLGETERRORPROC, GetError)                                           \
    X(PFNGLVIEWPORTPROC, Viewport)                                           \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                       \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                       \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                       \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                   \
    X(PFNGLCLEARPROC, Clear)                                                 \
    X(PFNGLENABLEPROC, Enable)                                               \
    X(PFNGLDISABLEPROC, Disable)                                             \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                         \
    X(PFNGLCOLORMASKPROC, ColorMask)                                         \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                     \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                         \
    X(PFNGLCULLFACEPROC, CullFace)                                           \
    X(PFNGLFRONTFACEPROC, FrontFace)                                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                     \
    X(PFNGLFINISHPROC, Finish)                                               \
    X(PFNGLFLUSHPROC, Flush)                                                 \
    X(PFNGLFENCESYNCPROC, FenceSync)                                         \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                               \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                             \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)               \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                             \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                       \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                           \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                           \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                               \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                 \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                 \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                     \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                               \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                   \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                 \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                       \
    X(PFNGLBUFFERDATAPROC, BufferData)                                       \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                 \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                               \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                     \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)             \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                     \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                               \
    X(PFNGLCREATESHADERPROC, CreateShader)                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                         \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                 \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                         \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                         \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                       \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                         \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                       \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                           \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                         \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                     \
    X(PFNGLSTENCILOPPROC, StencilOp)                                         \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                 \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                 \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                     \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                     \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                               \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                     \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                         \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                         \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                       \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)

// Holds one function pointer for each list entry, so a call reads like the OpenGL one with a dot:
// gl.Clear(mask) for glClear(mask). The struct has no constructor and no initialisers: the global
// starts out NULL because static storage is zeroed, while a local GfxGL would hold indeterminate
// pointers unless it is initialised. Calling through a field before GfxGL_Load has filled it means
// calling a null pointer. Some platforms give out pointers that belong to one context, so they
// should not be assumed to carry over to a different one.
struct GfxGL {
// Turns one pair into one member declaration: (PFNGLCLEARPROC, Clear) becomes "PFNGLCLEARPROC
// Clear;". The PFN types from glcorearb.h are already pointer types and include the calling
// convention, which is why no star is written here. The semicolon has to be part of this macro,
// since the list puts nothing between its entries. Both arguments are used plainly, without # or
// ##, so a macro that some other header defines under the name of an entry would be expanded first
// and would rename the field.
#define GFX_GL_FIELD(type, name) type name;
    // The macro is handed over by name only; without a parenthesis after it, it is not expanded
    // until the list puts it in the place of X. The result starts with "PFNGLGETSTRINGPROC
    // GetString; PFNGLGETSTRINGIPROC GetStringi;" and goes on in list order, which is therefore
    // also the memory order of the fields. A pair entered twice would declare the same member
    // twice and fail to compile. Adding or moving an entry changes the layout of the struct, so
    // everything that includes this header has to be rebuilt together.
    GFX_GL_FUNCTIONS(GFX_GL_FIELD)
#undef GFX_GL_FIELD
};

// The entry points of the current context (all NULL before the first one).
extern GfxGL gl;
// Loads every entry point; 0 when one is missing.
int GfxGL_Load();
// 1 when the current context lists the extension.
int GfxGL_HasExtension(const char* name);
