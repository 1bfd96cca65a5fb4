#include "units/d3/d3_supermap.h"

#include <cstdlib>

#include "base/memory.h"

D3SuperMap* d3sm_Create(D3Floor* floor, int size, uint32_t mask)
{
    if (size == 0) return nullptr;
    auto* map = static_cast<D3SuperMap*>(m_alloc_debug(sizeof(D3SuperMap), "d3sm:Create"));
    if (!map) return nullptr;
    map->size = std::abs(size);
    map->mask = mask;
    d3sm_Build(map, floor);
    return map;
}

void d3sm_Destroy(D3SuperMap* map)
{
    if (!map) return;
    m_free(map->heights);
    m_free(map->entries);
    m_free(map);
}

int d3sm_Build(D3SuperMap* map, D3Floor* floor)
{
    (void)floor;
    return map && map->entries ? 1 : 0;
}
