/*
 * Builds engine settings in two layers: d3set_Windowed takes the result of d3set_Screen and fills
 * in further fields. Whatever neither sets stays zero through the value initialisation. A width of
 * 640 gives a view distance of 512.
 */
#include "tests/support/d3_settings.h"

D3Settings d3set_Screen(uint32_t width, uint32_t height, uint32_t textures, uint32_t mipmaps)
{
    D3Settings s{};
    s.d3_screen_res_x = width;
    s.d3_screen_res_y = height;
    s.d3_max_textures = textures;
    s.d3_max_mipmaps = mipmaps;
    s.d3_window_width = float(width);
    s.d3_window_height = float(height);
    s.d3_window_near_z = 4.0f;
    s.d3_window_far_z = 12000.0f;
    s.d3_window_viewdistance = float(width) * 0.8f;
    return s;
}

D3Settings d3set_Windowed(uint32_t width, uint32_t height, uint32_t textures, uint32_t mipmaps)
{
    D3Settings s = d3set_Screen(width, height, textures, mipmaps);
    s.d3_screen_res_depth = 16;
    s.d3d_windowed = 1;
    s.d3_max_polys = 64000;
    s.d3d_z_buffer_depth = 32;
    s.floorStartup = 1;
    s.shadowSize = 32;
    return s;
}
