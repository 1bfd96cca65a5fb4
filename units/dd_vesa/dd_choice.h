// Which DirectDraw driver and which Direct3D device the DirectDraw client
// uses: the enumerated tables, the capability record of a device, and the
// choice stored under the registry key "dd_vesa".
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

struct PlWindow;

constexpr int32_t dd_MAX_DRIVERS = 8;
constexpr int32_t d3d_MAX_CARDS = 8;
extern const char dd_RegKey[];      // "dd_vesa"
extern const char dd_ZeroGuidText[]; // the primary display driver, or no device

struct DdDriver {
    PlGuid* guidPointer;   // null for the primary display driver, else &guid
    PlGuid guid;
    char description[256];
    char name[256];
};

// The capability part of a device record.
struct D3dCardInfo {
    uint8_t translucent : 1, fake_translucency : 1, perspective_correction : 1, can_clip : 1, linear_filter : 1,
        needs_zbuffer : 1, antialias_sortindependent : 1, dither : 1;
    uint8_t subpixel : 1, multitexture : 1, software : 1, stippled_alpha : 1, wbuffer : 1, fog_vertex : 1;
    uint32_t min_texture_width, min_texture_height, max_texture_width, max_texture_height;
    uint32_t zmode;
    uint32_t trans_destblend, trans_srcblend, glow_destblend, glow_srcblend;
    uint32_t mipfilter;
};

struct D3dCard {
    PlGuid guid;
    char description[256];
    char name[256];
    D6DeviceDesc desc;
    D3dCardInfo info;
};

extern DdDriver dd_Drivers[dd_MAX_DRIVERS];
extern int32_t dd_DriverCount;
extern D3dCard d3d_Cards[d3d_MAX_CARDS];
extern int32_t d3d_CardCount;
extern D3dCard d3d_UsedCard;
extern D6Direct3D* d3d_D3D3;
extern uint8_t d3d_MipMapsAllowed;
extern uint32_t d3d_ZBufferCaps;

// D3DBLEND and D3DTFP values of the card record.
enum : uint32_t { D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_SRCALPHA = 5,
                  D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTCOLOR = 9 };
enum : uint32_t { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

uint32_t dd_DepthFlag(int32_t depth);
int32_t dd_EnumDriverCallback(const PlGuid* guid, const char* description, const char* name, void* context,
                              void* monitor);
D6Result d3d_EnumDeviceCallback(const PlGuid* guid, const char* description, const char* name,
                                const D6DeviceDesc* hardware, const D6DeviceDesc* software, void* context);
void d3d_FillCardInfo(const D6DeviceDesc* desc, D3dCard* card);
// The chosen driver's GUID pointer (null: the primary display driver), from the driver table.
const PlGuid* dd_ChooseDriver(int32_t depth, PlWindow* window, void* instance);
bool d3d_EnumDevices(int32_t depth, PlWindow* window, void* instance);
// The set-up dialog: this build has no resource library for it, so nothing is asked.
void dd_SetupDialog(int32_t depth, void* instance, PlWindow* parent, uint8_t devicesOnly, D6Direct3D* d3d);
