// The report of a failed DirectDraw call: its result code's name and description, to the log.
#include <cstdio>

#include "base/error.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Turns the result of a failed DirectDraw call into a readable log line. Each row pairs an error
// index with a fixed text holding the code's name and a short description. dd_ResultText searches
// the rows for a result code, and dd_ErrorText joins the text found with the place of the call and
// passes the line to the log. The code reported is the shared dd_LastResult, so the report has to
// be made before another call overwrites it. Success and codes without a row produce no line.
struct ResultRow {
    D6ErrorIndex index;
    const char* text;
};

// The table, in the order of the DirectX 6 result codes.
const ResultRow kRows[] = {
    {D6E_GENERIC, "DDERR_GENERIC: Generic failure."},
    {D6E_UNSUPPORTED, "DDERR_UNSUPPORTED: The action is not supported."},
    {D6E_NOTINITIALIZED, "DDERR_NOTINITIALIZED: The object was used before it was initialised."},
    {D6E_INVALIDPARAMS, "DDERR_INVALIDPARAMS: One or more arguments are invalid."},
    {D6E_OUTOFMEMORY, "DDERR_OUTOFMEMORY: There is not enough memory for the operation."},
    {D6E_ALREADYINITIALIZED, "DDERR_ALREADYINITIALIZED: The object has been initialised already."},
    {D6E_CANNOTATTACHSURFACE, "DDERR_CANNOTATTACHSURFACE: This surface cannot be attached to the requested surface."},
    {D6E_CANNOTDETACHSURFACE, "DDERR_CANNOTDETACHSURFACE: This surface cannot be detached from the requested surface."},
    {D6E_CURRENTLYNOTAVAIL, "DDERR_CURRENTLYNOTAVAIL: Support is not available at the moment."},
    {D6E_EXCEPTION, "DDERR_EXCEPTION: An exception occurred while the request was carried out."},
    {D6E_HEIGHTALIGN, "DDERR_HEIGHTALIGN: The height of the rectangle is not a multiple of the required alignment."},
    {D6E_INCOMPATIBLEPRIMARY, "DDERR_INCOMPATIBLEPRIMARY: The primary surface does not match the requested one."},
    {D6E_INVALIDCAPS, "DDERR_INVALIDCAPS: The capabilities passed are not valid."},
    {D6E_INVALIDCLIPLIST, "DDERR_INVALIDCLIPLIST: The clip list is not supported."},
    {D6E_INVALIDMODE, "DDERR_INVALIDMODE: The display mode is not supported."},
    {D6E_INVALIDOBJECT, "DDERR_INVALIDOBJECT: An invalid object was passed."},
    {D6E_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT: The pixel format is not valid."},
    {D6E_INVALIDRECT, "DDERR_INVALIDRECT: The rectangle is not valid."},
    {D6E_LOCKEDSURFACES, "DDERR_LOCKEDSURFACES: One or more surfaces are locked."},
    {D6E_NO3D, "DDERR_NO3D: No 3D hardware or emulation is present."},
    {D6E_NOALPHAHW, "DDERR_NOALPHAHW: No alpha hardware is present."},
    {D6E_NOCLIPLIST, "DDERR_NOCLIPLIST: No clip list is available."},
    {D6E_NOCOLORCONVHW, "DDERR_NOCOLORCONVHW: No hardware converts the colour format."},
    {D6E_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET: The cooperative level has not been set."},
    {D6E_NOCOLORKEY, "DDERR_NOCOLORKEY: The surface has no colour key."},
    {D6E_NOCOLORKEYHW, "DDERR_NOCOLORKEYHW: No hardware supports the colour key."},
    {D6E_NODIRECTDRAWSUPPORT, "DDERR_NODIRECTDRAWSUPPORT: The display driver does not support DirectDraw."},
    {D6E_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE: The operation needs the exclusive mode."},
    {D6E_NOFLIPHW, "DDERR_NOFLIPHW: No hardware flips surfaces."},
    {D6E_NOGDI, "DDERR_NOGDI: No GDI is present."},
    {D6E_NOMIRRORHW, "DDERR_NOMIRRORHW: No hardware mirrors."},
    {D6E_NOTFOUND, "DDERR_NOTFOUND: The requested item was not found."},
    {D6E_NOOVERLAYHW, "DDERR_NOOVERLAYHW: No overlay hardware is present."},
    {D6E_OVERLAPPINGRECTS, "DDERR_OVERLAPPINGRECTS: Source and destination rectangles overlap."},
    {D6E_NORASTEROPHW, "DDERR_NORASTEROPHW: No hardware performs the raster operation."},
    {D6E_NOROTATIONHW, "DDERR_NOROTATIONHW: No hardware rotates."},
    {D6E_NOSTRETCHHW, "DDERR_NOSTRETCHHW: No hardware stretches."},
    {D6E_NOT4BITCOLOR, "DDERR_NOT4BITCOLOR: The surface is not 4-bit colour."},
    {D6E_NOT4BITCOLORINDEX, "DDERR_NOT4BITCOLORINDEX: The surface is not a 4-bit colour index."},
    {D6E_NOT8BITCOLOR, "DDERR_NOT8BITCOLOR: The surface is not 8-bit colour."},
    {D6E_NOTEXTUREHW, "DDERR_NOTEXTUREHW: No texture mapping hardware is present."},
    {D6E_NOVSYNCHW, "DDERR_NOVSYNCHW: No hardware waits for the vertical blank."},
    {D6E_NOZBUFFERHW, "DDERR_NOZBUFFERHW: No Z buffer hardware is present."},
    {D6E_NOZOVERLAYHW, "DDERR_NOZOVERLAYHW: No hardware orders overlays by depth."},
    {D6E_OUTOFCAPS, "DDERR_OUTOFCAPS: The hardware needed is in use already."},
    {D6E_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY: DirectDraw does not have enough video memory to perform the operation."},
    {D6E_OVERLAYCANTCLIP, "DDERR_OVERLAYCANTCLIP: The hardware cannot clip an overlay."},
    {D6E_OVERLAYCOLORKEYONLYONEACTIVE, "DDERR_OVERLAYCOLORKEYONLYONEACTIVE: Only one overlay colour key can be active at a time."},
    {D6E_PALETTEBUSY, "DDERR_PALETTEBUSY: The palette is locked by another thread."},
    {D6E_COLORKEYNOTSET, "DDERR_COLORKEYNOTSET: No source colour key is set."},
    {D6E_SURFACEALREADYATTACHED, "DDERR_SURFACEALREADYATTACHED: The surface is attached already."},
    {D6E_SURFACEALREADYDEPENDENT, "DDERR_SURFACEALREADYDEPENDENT: The surface depends on another already."},
    {D6E_SURFACEBUSY, "DDERR_SURFACEBUSY: The surface is locked by another thread."},
    {D6E_CANTLOCKSURFACE, "DDERR_CANTLOCKSURFACE: The surface cannot be locked."},
    {D6E_SURFACEISOBSCURED, "DDERR_SURFACEISOBSCURED: The surface is covered."},
    {D6E_SURFACELOST, "DDERR_SURFACELOST: Access to this surface is being refused because the surface is gone. The DIRECTDRAWSURFACE object representing this surface should have Restore called on it."},
    {D6E_SURFACENOTATTACHED, "DDERR_SURFACENOTATTACHED: The surface is not attached."},
    {D6E_TOOBIGHEIGHT, "DDERR_TOOBIGHEIGHT: The height asked for is too large."},
    {D6E_TOOBIGSIZE, "DDERR_TOOBIGSIZE: The size asked for is too large."},
    {D6E_TOOBIGWIDTH, "DDERR_TOOBIGWIDTH: The width asked for is too large."},
    {D6E_UNSUPPORTEDFORMAT, "DDERR_UNSUPPORTEDFORMAT: The pixel format is not supported."},
    {D6E_UNSUPPORTEDMASK, "DDERR_UNSUPPORTEDMASK: The colour masks are not supported."},
    {D6E_INVALIDSTREAM, "DDERR_INVALIDSTREAM: The stream is not valid."},
    {D6E_VERTICALBLANKINPROGRESS, "DDERR_VERTICALBLANKINPROGRESS: The vertical blank is in progress."},
    {D6E_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING: Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."},
    {D6E_XALIGN, "DDERR_XALIGN: The rectangle is not horizontally aligned as required."},
    {D6E_INVALIDDIRECTDRAWGUID, "DDERR_INVALIDDIRECTDRAWGUID: The driver identifier is not valid."},
    {D6E_DIRECTDRAWALREADYCREATED, "DDERR_DIRECTDRAWALREADYCREATED: A DirectDraw object exists already for this driver."},
    {D6E_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW: No DirectDraw hardware is present."},
    {D6E_PRIMARYSURFACEALREADYEXISTS, "DDERR_PRIMARYSURFACEALREADYEXISTS: The primary surface exists already."},
    {D6E_NOEMULATION, "DDERR_NOEMULATION: No software emulation is available."},
    {D6E_REGIONTOOSMALL, "DDERR_REGIONTOOSMALL: The region passed is too small."},
    {D6E_CLIPPERISUSINGHWND, "DDERR_CLIPPERISUSINGHWND: The clipper follows a window and takes no clip list."},
    {D6E_NOCLIPPERATTACHED, "DDERR_NOCLIPPERATTACHED: No clipper is attached to the surface."},
    {D6E_NOHWND, "DDERR_NOHWND: No window has been set."},
    {D6E_HWNDSUBCLASSED, "DDERR_HWNDSUBCLASSED: The window has been subclassed."},
    {D6E_HWNDALREADYSET, "DDERR_HWNDALREADYSET: The window has been set already."},
    {D6E_NOPALETTEATTACHED, "DDERR_NOPALETTEATTACHED: No palette is attached to the surface."},
    {D6E_NOPALETTEHW, "DDERR_NOPALETTEHW: No hardware supports palettes."},
    {D6E_BLTFASTCANTCLIP, "DDERR_BLTFASTCANTCLIP: A fast blit cannot be clipped."},
    {D6E_NOBLTHW, "DDERR_NOBLTHW: No blitting hardware is present."},
    {D6E_NODDROPSHW, "DDERR_NODDROPSHW: No hardware performs the raster operation."},
    {D6E_OVERLAYNOTVISIBLE, "DDERR_OVERLAYNOTVISIBLE: The overlay is hidden."},
    {D6E_NOOVERLAYDEST, "DDERR_NOOVERLAYDEST: The overlay has no destination."},
    {D6E_INVALIDPOSITION, "DDERR_INVALIDPOSITION: The overlay position is not valid."},
    {D6E_NOTAOVERLAYSURFACE, "DDERR_NOTAOVERLAYSURFACE: The surface is not an overlay."},
    {D6E_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET: Another object holds the exclusive mode."},
    {D6E_NOTFLIPPABLE, "DDERR_NOTFLIPPABLE: The surface cannot be flipped."},
    {D6E_CANTDUPLICATE, "DDERR_CANTDUPLICATE: The surface cannot be duplicated."},
    {D6E_NOTLOCKED, "DDERR_NOTLOCKED: The surface is not locked."},
    {D6E_CANTCREATEDC, "DDERR_CANTCREATEDC: No device context can be created for the surface."},
    {D6E_NODC, "DDERR_NODC: No device context exists for the surface."},
    {D6E_WRONGMODE, "DDERR_WRONGMODE: The surface belongs to another display mode."},
    {D6E_IMPLICITLYCREATED, "DDERR_IMPLICITLYCREATED: The surface was created with another and cannot be restored alone."},
    {D6E_NOTPALETTIZED, "DDERR_NOTPALETTIZED: The surface has no palette format."},
    {D6E_UNSUPPORTEDMODE, "DDERR_UNSUPPORTEDMODE: The display is in a mode that is not supported."},
    {D6E_NOMIPMAPHW, "DDERR_NOMIPMAPHW: No mip-mapping hardware is present."},
    {D6E_INVALIDSURFACETYPE, "DDERR_INVALIDSURFACETYPE: The surface is of the wrong type."},
    {D6E_NOOPTIMIZEHW, "DDERR_NOOPTIMIZEHW: No hardware optimises surfaces."},
    {D6E_NOTLOADED, "DDERR_NOTLOADED: The optimised surface has not been loaded."},
    {D6E_NOFOCUSWINDOW, "DDERR_NOFOCUSWINDOW: No focus window has been set."},
    {D6E_DCALREADYCREATED, "DDERR_DCALREADYCREATED: A device context exists already for the surface."},
    {D6E_NONONLOCALVIDMEM, "DDERR_NONONLOCALVIDMEM: No non-local video memory is available."},
    {D6E_CANTPAGELOCK, "DDERR_CANTPAGELOCK: The surface cannot be page-locked."},
    {D6E_CANTPAGEUNLOCK, "DDERR_CANTPAGEUNLOCK: The surface cannot be page-unlocked."},
    {D6E_NOTPAGELOCKED, "DDERR_NOTPAGELOCKED: The surface is not page-locked."},
    {D6E_MOREDATA, "DDERR_MOREDATA: There is more data than the buffer holds."},
    {D6E_EXPIRED, "DDERR_EXPIRED: The data has expired."},
    {D6E_VIDEONOTACTIVE, "DDERR_VIDEONOTACTIVE: The video port is not active."},
    {D6E_DEVICEDOESNTOWNSURFACE, "DDERR_DEVICEDOESNTOWNSURFACE: The surface belongs to another device."},
};
// The array takes its size from its rows, so an index added to the enumeration without a text
// stops the build here. Only the number is checked: one row entered twice and another left out
// would still pass. The lookup compares each row's own index and does not use its position, so the
// order of the rows has no effect on the result.
static_assert(sizeof kRows / sizeof kRows[0] == D6E_COUNT, "one row a result code");

}  // namespace

// Walks the table from the top and returns the text of the first row that matches. The result is
// never null and points to a string literal, so it stays valid for the whole run and must be
// neither freed nor changed. The search is linear, which is enough for a path taken when a call
// has failed.
const char* dd_ResultText(D6Result code) {
    // Success has no row in the table. Answering it first saves a search through all of them and
    // gives the empty text that dd_ErrorText takes as nothing to report.
    if (code == D6_OK) return "";
    // The rows hold indices, not result codes, so d6_Err converts each index before the
    // comparison. Comparing r.index with code directly would mix two kinds of number.
    for (const ResultRow& r : kRows)
        if (d6_Err(r.index) == code) return r.text;
    // A code without a row gives the same empty text as success. A caller that must tell the two
    // apart has to compare the code itself with D6_OK.
    return "";
}

// The arguments only describe where the call was made; the result itself is not passed but taken
// from dd_LastResult. The function neither changes nor clears that value, so the caller can still
// test it after the report, as d3d_EnumDevices tests it after its own calls.
void dd_ErrorText(const char* file, int32_t line, const char* call) {
    const char* text = dd_ResultText(dd_LastResult);
    // Looks at the first character, which is enough because dd_ResultText never returns null. An
    // empty text ends the report here, so the log gets no line with a place but no reason.
    if (!*text) return;
    // The longest text in the table stays below 200 characters, which leaves over 300 for the
    // path, the line number and the call. If these take more, snprintf cuts the line at 511
    // characters and still terminates it. The description stands last, so its end is what gets
    // lost.
    char buf[512];
    // Gives, for example, "a.cpp(12): Flip(): DDERR_SURFACEBUSY: The surface is locked by another
    // thread." A null file or call is shown as a question mark, since passing null for %s is
    // undefined. The cast makes the argument match %d whatever type int32_t stands for.
    std::snprintf(buf, sizeof buf, "%s(%d): %s: %s", file ? file : "?", (int)line, call ? call : "?", text);
    // The buffer lives on this function's stack and is gone after the return, so the pointer is
    // good only for the duration of this call.
    err_LogText(buf);
}
