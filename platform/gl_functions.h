// The OpenGL entry points the device stand-in calls. Every GL call of the
// drawing code goes through this table, filled when the context is made; a
// bench may replace entries (with counting wrappers of the same types).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#define D8GL_FUNCTIONS(X)                                                                           \
    X(decltype(&::glGetString), GetString, "glGetString")                                                 \
    X(decltype(&::glGetIntegerv), GetIntegerv, "glGetIntegerv")                                           \
    X(decltype(&::glEnable), Enable, "glEnable")                                                          \
    X(decltype(&::glDisable), Disable, "glDisable")                                                       \
    X(decltype(&::glViewport), Viewport, "glViewport")                                                    \
    X(decltype(&::glDepthRange), DepthRange, "glDepthRange")                                              \
    X(decltype(&::glScissor), Scissor, "glScissor")                                                       \
    X(decltype(&::glClear), Clear, "glClear")                                                      \
    X(decltype(&::glFinish), Finish, "glFinish")                                                             \
    X(decltype(&::glClearColor), ClearColor, "glClearColor")                                              \
    X(decltype(&::glClearDepth), ClearDepth, "glClearDepth")                                              \
    X(decltype(&::glClearStencil), ClearStencil, "glClearStencil")                                        \
    X(decltype(&::glColorMask), ColorMask, "glColorMask")                                                 \
    X(decltype(&::glDepthMask), DepthMask, "glDepthMask")                                                 \
    X(decltype(&::glDepthFunc), DepthFunc, "glDepthFunc")                                                 \
    X(decltype(&::glStencilMask), StencilMask, "glStencilMask")                                           \
    X(decltype(&::glStencilFunc), StencilFunc, "glStencilFunc")                                           \
    X(decltype(&::glStencilOp), StencilOp, "glStencilOp")                                                 \
    X(decltype(&::glCullFace), CullFace, "glCullFace")                                                    \
    X(decltype(&::glFrontFace), FrontFace, "glFrontFace")                                                 \
    X(decltype(&::glPolygonMode), PolygonMode, "glPolygonMode")                                           \
    X(decltype(&::glPolygonOffset), PolygonOffset, "glPolygonOffset")                                     \
    X(decltype(&::glBlendFunc), BlendFunc, "glBlendFunc")                                                 \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation, "glBlendEquation")                                     \
    X(decltype(&::glPixelStorei), PixelStorei, "glPixelStorei")                                           \
    X(decltype(&::glReadPixels), ReadPixels, "glReadPixels")                                              \
    X(decltype(&::glReadBuffer), ReadBuffer, "glReadBuffer")                                              \
    X(decltype(&::glGenTextures), GenTextures, "glGenTextures")                                           \
    X(decltype(&::glDeleteTextures), DeleteTextures, "glDeleteTextures")                                  \
    X(decltype(&::glBindTexture), BindTexture, "glBindTexture")                                           \
    X(decltype(&::glTexImage2D), TexImage2D, "glTexImage2D")                                              \
    X(decltype(&::glTexSubImage2D), TexSubImage2D, "glTexSubImage2D")                                     \
    X(decltype(&::glTexParameteri), TexParameteri, "glTexParameteri")                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                                     \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, "glGenSamplers")                                           \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers, "glDeleteSamplers")                                  \
    X(PFNGLBINDSAMPLERPROC, BindSampler, "glBindSampler")                                           \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, "glSamplerParameteri")                         \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf, "glSamplerParameterf")                         \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv, "glSamplerParameterfv")                      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers")                      \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D")                \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, "glFramebufferRenderbuffer")       \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, "glGenRenderbuffers")                            \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, "glDeleteRenderbuffers")                   \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, "glBindRenderbuffer")                            \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, "glRenderbufferStorage")                   \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, "glCheckFramebufferStatus")          \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                              \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                                     \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                              \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                              \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, "glBufferSubData")                                     \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")                      \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray")       \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, "glDisableVertexAttribArray")    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")                   \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f, "glVertexAttrib4f")                                  \
    X(decltype(&::glDrawArrays), DrawArrays, "glDrawArrays")                                              \
    X(decltype(&::glDrawElements), DrawElements, "glDrawElements")                                        \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, DrawRangeElementsBaseVertex, "glDrawRangeElementsBaseVertex") \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                        \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                        \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                                           \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")                            \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                                        \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                                     \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                        \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")                      \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                                        \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")                      \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                                 \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv, "glUniform4fv")                                              \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv")                            \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex, "glProvokingVertex")

// The members are plain function pointers, not methods: f.Clear(mask) calls whatever address is
// stored, and no object is passed along. They have no initialisers, so a local declared as
// D8GlFunctions f; holds indeterminate addresses, while D8GlFunctions f{}; sets them to null;
// calling through either is undefined, so an entry must be filled before its first use. The struct
// can be copied as a value, so a copy taken first keeps the earlier addresses when entries are
// replaced. A replacement must match the member's type exactly, calling convention included, or
// the assignment does not compile.
struct D8GlFunctions {
// The macro must take three arguments because each row passes three, though a member needs only
// the first two and the symbol string is dropped. The type is pasted directly before the name,
// which works for a decltype or a typedef but not for a spelled-out pointer such as void (*)(int),
// where the name would have to stand inside the parentheses. A new row therefore needs one of the
// two forms in use. The semicolon is supplied here, so the rows carry none.
#define D8GL_FIELD(type, name, symbol) type name;
    // Expands to one member a row, in row order, from GetString to ProvokingVertex. For example,
    // X(decltype(&::glClear), Clear, "glClear") becomes decltype(&::glClear) Clear; which is a
    // pointer to a function taking a GLbitfield and returning nothing. Adding, removing or moving
    // a row changes the layout of the struct, so all code sharing a table must be built with the
    // same list. A member name used in two rows fails to compile as a redeclaration. The helper is
    // undefined straight afterwards so that it does not leak into including files, while
    // D8GL_FUNCTIONS stays defined for further expansions.
    D8GL_FUNCTIONS(D8GL_FIELD)
#undef D8GL_FIELD
};

// The table of the current device context (null before the first one).
D8GlFunctions* d8gl_Functions();

// Whether DXT textures go to the driver compressed: where it takes S3TC and decodes it in
// hardware. A software rasteriser decodes every texel it samples, at about twice the cost
// of a plain 32-bit texture, so there they go up as 32-bit pixels.
bool d8gl_KeepsDxt(D8GlFunctions& f);
