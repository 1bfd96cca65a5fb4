// The location loops: a building's interior room by room, a site's outdoor scene,
// and the close-up scene of one object inside a site; and the small contact loops
// several places share.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// The flag word of the location contact loops and of the two frames before a scene loads.
enum : uint32_t { LC_CONTACT_FLAGS = 0x67fff, LC_LOADING_FLAGS = 0x603c7, LC_FIRST_FLAGS = 0x20007 };
// The main room of a building or site.
enum { LC_MAIN_ROOM = 253 };
// Universe slot of an object without a scene of its own.
enum { LC_NO_SCENE = -2 };

// The room loop: enters the building at the room of the prototype.
void lc_LocationDispatchRoom(GebaeudeInst* building, int32_t roomProt);
// The site loop.
void lc_LocationDispatchSite(GebaeudeInst* building);
// The object loop, inside the current site.
void lc_LocationDispatchObject(ObjektInst* object);

// A contact loop without contact points: frames until the loop is unwound.
void lc_IdleContacts(void* ignored);
// The purchase contact of a visitor (nothing for the owner): the first purchase
// dummy of the scene; a click opens the building's transport screen.
void lc_ContactEinkauf(GebaeudeInst* building);
// The per-frame step of the site handlers: object scenes opened by click, by a
// pending jump or through a gate; the purchase contacts.
void lc_UpdateSiteContacts();
// Object-scene handlers.
void lc_ContactUpgrade(GebaeudeInst* building);
void lc_ContactMeisterbrief(GebaeudeInst* building);
void lc_ContactWaffenstaender(GebaeudeInst* building);

// Set while an interior scene is being loaded between frames.
extern int32_t lc_LoadingScene;
// The room object of the last room visit (null none).
extern ObjektInst* lc_LastRoom;
