// The text form of a driver or device identifier, as the registry keeps it:
// "%08x-%04x-%04x-" and eight bytes in hex ("00000000-0000-0000-0000000000000000" is the zero one).
#pragma once
#include "platform/guid.h"

void dd_GuidToText(const PlGuid& guid, char out[40]);
// False (out unchanged) for a null, short or malformed text.
bool dd_TextToGuid(const char* text, PlGuid* out);
