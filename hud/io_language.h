// The language of the on-screen text output: its index (whether articles are
// capitalised) and the word it was set from.
#pragma once

enum : int { IO_GERMAN = 0, IO_ENGLISH, IO_FRENCH, IO_ITALIAN, IO_SPANISH, IO_NO_LANGUAGE = 0xffff };

// Keeps the word (at most 63 characters; "german" for none) and the index of
// the language it names, compared upper-cased; IO_NO_LANGUAGE when it names
// none of the five. Returns the index.
int io_SetLanguage(const char* language);
// The kept index; IO_NO_LANGUAGE before it is set.
int io_GetLanguage();
// The kept word, "german" until set.
const char* io_LanguageName();
