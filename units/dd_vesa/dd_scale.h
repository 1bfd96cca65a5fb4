// Resampling of one locked surface image into another of the same pixel
// format, and the copies and conversions between images of the same size.
#pragma once
#include "platform/ddraw.h"

// Shrinks by box average, enlarges bilinearly (palettised images: nearest
// pixel), copies rows at equal widths. Nothing for different bit counts.
void dd_ScaleImage(D6SurfaceDesc* dst, const D6SurfaceDesc* src);
// Copies at equal formats; 8-bit palettised or 24-bit into 16 bits converts.
void dd_ConvertImage(D6SurfaceDesc* dst, const D6SurfaceDesc* src, const D6PaletteEntry* palette);
void dd_ConvertPal8To16(D6SurfaceDesc* dst, const D6SurfaceDesc* src, const D6PaletteEntry* palette);
void dd_Convert24To16(D6SurfaceDesc* dst, const D6SurfaceDesc* src);
