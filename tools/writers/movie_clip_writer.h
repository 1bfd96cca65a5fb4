// Writes a tiny movie file (MPEG-4 video in AVI) for the movie tests.
#pragma once
#include <string>

// frames of w x h at 25 frames a second; frame i is a flat grey of
// 16 + i * 8 in luma. False when the encoder or the file is not available.
bool mcw_WriteClip(const std::string& path, int w, int h, int frames);
