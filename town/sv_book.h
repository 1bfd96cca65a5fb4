// The book of the book screens: a book mesh lying in the scene whose page textures
// show 2D page forms, turned with the book's page animations.
#pragma once
#include <cstdint>

#include "units/d3/d3_textures.h"

struct D3SceneObject;

enum : int {
    SV_BOOK_PAGES = 16,         // more pages open no book
    SV_BOOK_SLOTS = 4,          // the mesh's page slots (two halves each)
    SV_BOOK_SWAPS = 32,         // page-slot materials the book may replace
    SV_BOOK_NEXT_GRAPHIC = 1895, SV_BOOK_PREV_GRAPHIC = 1896,
};

// A page-slot texture of the mesh and the device texture it had before the book.
struct SvBookSwap {
    D3TextureEntry* entry;
    decltype(D3TextureEntry::texture) before;
    int32_t slot;               // 1..4
    int32_t half;               // 0 upper, 1 lower
};

struct SvBook {
    D3SceneObject* object;      // the mesh that shows the book (the replacement when one was made)
    D3SceneObject* hidden;      // the found object, hidden while the replacement shows; null none
    int32_t pages[SV_BOOK_PAGES];
    int32_t slotOf[SV_BOOK_PAGES]; // the page slot each page is bound to, 0 none
    int32_t next, prev;         // the turn arrows' objects, -1 none
    int32_t current;            // the left visible page (even)
    int32_t count;
    uint8_t zSwitched;          // the book switched the depth buffer from W to Z
    uint8_t redraw;             // which visible page is drawn this frame
    int32_t swapCount;
    SvBookSwap swaps[SV_BOOK_SWAPS];
    uint8_t viewed;             // the camera looks at the book; closing puts it back
    float camera[6];            // the camera's position and rotation before
};

// The book on the scene object of that name (with a replacement mesh name: a new
// object of that mesh in its place), one form a page; null when the object or a
// form is missing, or for no pages or more than 16.
SvBook* sv_OpenBook(const char* name, const char* replacement, int count, const char* const* forms);
void sv_CloseBook(SvBook* book);
// Once a frame of the book screen: input only on the visible pages, the arrows'
// clicks, one visible page redrawn.
void sv_BookPages(SvBook* book);
// 1 when the page turned, else 0 (at either end, or while a turn runs).
int sv_TurnBookPage(SvBook* book, int step);
int sv_BookNext(SvBook* book);
int sv_BookPrev(SvBook* book);
// Turns by the clicked interface graphic (1895 next, 1896 previous).
void sv_BookKey(SvBook* book);
// Puts the camera above the open book, looking down at its pages, until it closes.
void sv_ViewBook(SvBook* book);
// The page slot a page is bound to now, 0 none (the hit test and the tests).
int sv_BookSlotOf(const SvBook* book, int page);
// The texture names of a page slot's halves.
void sv_BookSlotName(int slot, int half, char* out, int size);
