// The law and office texts of the client: a law's name and value, and the message
// of the offices a person may apply for.
#pragma once
#include <cstddef>

// Text 5118 + 5 x index with the law's name and its value (a number, or the
// wording of kinds 1 to 3); false for an index outside 0..28 (the buffer keeps what
// it held).
bool gs_FormatGesetz(char* buffer, size_t capacity, int index);
