#include "hud/io_language.h"

#include <cstdio>

namespace {
char s_language[64] = "german";
}

void io_SetLanguage(const char* language)
{
    std::snprintf(s_language, sizeof s_language, "%s", language && *language ? language : "german");
}

const char* io_GetLanguage()
{
    return s_language;
}
