/*
 * Brings the engine to a repeatable start for a test and undoes it afterwards, and supplies
 * particle systems that do not change by themselves. fx_Prepare needs the device to exist already
 * if a reset is to have its present parameters, and fx_Finish must run while that device is still
 * there.
 */
#include "tests/d3_effects/effects_fixture.h"

#include "base/display.h"
#include "base/random.h"
#include "base/timebase.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "units/d3_tools/d3t_weather.h"

void fx_Prepare()
{
    rnd_Seed(1234);
    tb_Tick.store(1000);
    if (d3d_Device) dd_PresentParams = d3d_Device->PresentParams();
    d3t_Open();
}

void fx_Finish()
{
    d3t_Close();
    d3t_SunRays = nullptr;
    // A reset made the display's font and line buffer: dd_Close drops them, while the
    // device and the Direct object stay with the fixture.
    D8Device* dev = d3d_Device;
    D8Direct* direct = d3d_D3D;
    // The extra reference keeps the device alive should dd_Close release it; both globals are put
    // back after the call.
    if (dev) dev->AddRef();
    d3d_D3D = nullptr;
    dd_Close();
    d3d_Device = dev;
    d3d_D3D = direct;
    dd_PresentParams = {};
    tb_Tick.store(0);
}

int fx_StillStep(D3ParticleSystem* ps, uint32_t)
{
    for (int i = 0; i < ps->count; i++) ps->particles[i].flags |= D3PAR_ALIVE;
    return 1;
}

D3ParticleSystem* fx_StillSystem(int n, float size, uint8_t alpha, const char* texture)
{
    if (!ts_FindTexture(texture)) frame_Texture(texture, 0xffffffffu, 0xff);
    D3ParticleSystem* ps = d3par_Create(n, texture, 0xff, size, nullptr, fx_StillStep);
    if (!ps) return nullptr;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        p.flags |= D3PAR_ALIVE;
        p.colour[3] = alpha;
        // Lays the particles out in rows of 64: particle 70 stands at (6, 1, 50).
        p.position = {float(i % 64), float(i / 64), 50.0f};
    }
    return ps;
}

int fx_Alive(const D3ParticleSystem* ps)
{
    int n = 0;
    for (int i = 0; i < ps->count; i++) n += (ps->particles[i].flags & D3PAR_ALIVE) ? 1 : 0;
    return n;
}

void fx_DrawParticles()
{
    d3d_BeginScene(0, 0, 1);
    d3par_DrawAll();
    d3d_EndScene();
}
