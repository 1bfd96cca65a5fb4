// Movie playback over FFmpeg (libavformat, libavcodec, libswscale): a movie
// decodes its video by the wall clock while it runs and draws each frame
// into a rectangle of an SDL window. Its end is reported as an event and,
// when asked, as a message to a window.
#pragma once
#include <cstdint>

struct PlWindow;
struct PlMovie;

enum : int32_t { PL_MOVIE_COMPLETE = 1, PL_MOVIE_PAUSED = 14 };

// Null when the file cannot be read as a movie with a video stream.
PlMovie* pl_MovieOpen(const char* path);
void pl_MovieClose(PlMovie* m);
void pl_MovieVideoSize(const PlMovie* m, int32_t* w, int32_t* h);
// Where the frames go: a window and a rectangle of its client area.
void pl_MovieSetTarget(PlMovie* m, PlWindow* w, int32_t x, int32_t y, int32_t width, int32_t height);
// With a window, the end sends it PL_MSG_USER with the code and a = param.
void pl_MovieNotify(PlMovie* m, PlWindow* w, uint32_t code, int32_t param);
bool pl_MovieRun(PlMovie* m);
void pl_MovieStop(PlMovie* m);
bool pl_MovieRunning(const PlMovie* m);
// Decodes and draws what is due now; returns the milliseconds until the
// next frame (0 when the movie is not running).
uint32_t pl_MovieStep(PlMovie* m);
// Steps every running movie (the message pump calls it); returns the
// milliseconds until a frame is due, at most 100.
uint32_t pl_MovieStepAll();
// Takes the next pending event code; false when none waits.
bool pl_MovieGetEvent(PlMovie* m, int32_t* code);
// Frames drawn so far.
uint32_t pl_MovieFramesShown(const PlMovie* m);
