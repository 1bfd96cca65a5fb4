// The contact points of the civic houses' rooms: registered with the status text of
// their label, taken once when clicked.
#pragma once
#include <cstdio>

#include "base/texts.h"
#include "hud/ft_hud_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"

// The dummy's status text: the location text of "_KONTAKT_" and the dummy's name after
// its prefix ("contact_TOP5" reads "_KONTAKT_TOP5"), empty without it.
inline const char* lc_ContactLabel(const char* dummy)
{
    const char* under = dummy;
    while (*under && *under != '_')
        ++under;
    char label[80];
    std::snprintf(label, sizeof label, "_KONTAKT%s", *under ? under : "");
    const int n = txt_FindLabel(label);
    return n > 0 && txt_Text[n] ? txt_Text[n] : "";
}
inline D3SceneObject* lc_Contact(const char* dummy, int symbol)
{
    return RegisterStatusText(dummy, lc_ContactLabel(dummy), symbol);
}
// The contact was clicked this frame: the click is taken.
inline bool lc_TakeClick(D3SceneObject* contact)
{
    if (!contact || sv_ClickedObject != contact)
        return false;
    sv_ClickedObject = nullptr;
    return true;
}
// FTIsContactAllowed: the running tutorial allows the contact (1 without one).
inline bool lc_ContactAllowed(int contact)
{
    return !ft_HudHooks.contactAllowed || ft_HudHooks.contactAllowed(contact);
}
