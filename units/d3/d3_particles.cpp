#include "units/d3/d3_particles.h"

#include "base/memory.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"

void d3par_Init()
{
    d3_Work.firstSystem = d3_Work.lastSystem = nullptr;
}

void d3par_Exit()
{
    while (d3_Work.firstSystem) d3par_Dispose(d3_Work.firstSystem);
}

void d3par_Dispose(D3ParticleSystem* ps)
{
    if (!ps) return;
    D3Universe* u = ps->object.universe;
    const bool current = !u || u == d3_Universe;
    D3ParticleSystem*& first = current ? d3_Work.firstSystem : u->firstSystem;
    D3ParticleSystem*& last = current ? d3_Work.lastSystem : u->lastSystem;
    if (ps->prev) ps->prev->next = ps->next; else if (first == ps) first = ps->next;
    if (ps->next) ps->next->prev = ps->prev; else if (last == ps) last = ps->prev;
    ts_ReleaseTexture(ps->texture);
    m_free(ps->particles);
    m_free(ps->drawTextures);
    m_free(ps->drawParticles);
    m_free(ps->params);
    m_free(ps);
}
