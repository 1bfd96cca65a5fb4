/*
 * Keeps one shared language setting: io_SetLanguage stores the word as given and looks up its
 * index through an upper-cased copy, and the two getters return those kept values.
 */
#include "hud/io_language.h"

#include <cstdio>
#include <cstring>

namespace {
char s_language[64] = "german";
int s_index = IO_NO_LANGUAGE;
// Same order as the enum from IO_GERMAN on, because the position found here becomes the index.
const char* const kNames[] = {"GERMAN", "ENGLISH", "FRENCH", "ITALIAN", "SPANISH"};
}

int io_SetLanguage(const char* language)
{
    std::snprintf(s_language, sizeof s_language, "%s", language && *language ? language : "german");
    char upper[64];
    std::snprintf(upper, sizeof upper, "%s", language ? language : "");
    for (char* p = upper; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 32);
    s_index = IO_NO_LANGUAGE;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(upper, kNames[i]) == 0) {
            s_index = i;
            break;
        }
    return s_index;
}

int io_GetLanguage()
{
    return s_index;
}

const char* io_LanguageName()
{
    return s_language;
}
