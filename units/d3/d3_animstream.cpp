#include "units/d3/d3_animstream.h"

#include "base/memory.h"

namespace {
D3AnimStream* first;
D3AnimStream* last;

void freeStream(D3AnimStream* s)
{
    if (s->prev) s->prev->next = s->next; else first = s->next;
    if (s->next) s->next->prev = s->prev; else last = s->prev;
    if (s->frames) {
        for (int i = 0; i < s->frameCount; i++) {
            m_free(s->frames[i].quantised);
            m_free(s->frames[i].normals);
            m_free(s->frames[i].floats);
        }
        m_free(s->frames);
    }
    m_free(s);
}
}  // namespace

void d3_InitAnimStreams() { first = last = nullptr; }

void d3_ReleaseAnimStream(D3AnimStream* stream, int freeNow)
{
    if (!stream) return;
    if (stream->references > 0) stream->references--;
    if (freeNow && stream->references <= 0) freeStream(stream);
}

void d3_ReleaseAllAnimStreams()
{
    while (first) freeStream(first);
}
