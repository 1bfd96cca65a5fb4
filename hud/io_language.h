// The language of the on-screen text output (the text layer reads it for
// its language-dependent glyphs and layouts).
#pragma once

void io_SetLanguage(const char* language);
// "german" until set.
const char* io_GetLanguage();
