// Input scripts: a list of waits and actions stepped once a frame, which
// drives the program through the input devices alone (keys, mouse moves and
// buttons injected as the devices' events). With OST_INPUT_SCRIPT naming a
// file in the environment the program entry runs it; tests run texts.
//
// One command a line ('#' starts a comment):
//   wait frames N          N frames
//   wait form NAME         until a form of that name is loaded (any case)
//   wait shown NAME        until such a form is loaded and not hidden
//   wait gone NAME         until no form of that name is loaded
//   wait fade              until no fade runs
//   wait shows NAME        until the named 3D object shows well inside the 3D view (a
//                          quarter of its width from each side, 24 pixels from top and bottom)
//   wait onscreen NAME     until the named 3D object's origin shows anywhere in the 3D view
//   wait camera            until no flight runs and the camera has kept its place and angles
//                          for ten frames and ten time-base events (it moves by the time base)
//   wait time H:MM         until the game time of day reaches it
//   wait minutes N         until N game minutes have passed since the wait began (commands
//                          requested before it have run by then: the clock moves by command)
//   wait file PATH         until the file exists (relative to the working folder)
//   wait object FORM W N   until object N of window W of the named form shows
//   key CODE               key down and up: a scan code or esc, enter, space, up, down, left, right,
//                          tab, back, kpminus, kpplus
//   key CODE until file PATH  the key pressed again every 300 frames and 5 s until the file exists
//   key CODE until gone NAME  the same until no form of that name is loaded
//   type TEXT              the keys that type the text
//   click X Y [right]      the mouse moved to the point, then a click: press and release given
//                          in one frame (a quick click; the input queue shows them on two
//                          frames), so that slow frames never make it a held press
//   move X Y               the mouse moved to the point, or as far as the pointer goes (it stays)
//   hold KEY FRAMES        the key held down for that many frames
//   wheel N                the mouse wheel turned by N notches (negative: towards the user)
//   clickobj NAME [DX DY]  a click where the named 3D object of the current universe shows
//                          (DX DY pixels beside its origin); NAME ending in '*': the first object
//                          whose name begins so that shows inside the 3D view
//   moveobj NAME [DX DY]   the mouse moved to where the named 3D object shows, no click
//   clickform FORM W N     a click on the centre of object N of window W of the named form
//   clickgfx N [LAST]      a click on the centre of the first shown object of graphic N
//                          (or of N .. LAST) inside its window's view
//   shot FILE              the frame saved as a BMP file
//   save NAME              the running game saved as Gamedata\Saves\NAME.SAV
//   camera                 a line "camera at X Y Z yaw A [floor X0 Z0 X1 Z1]": the active camera's
//                          place and heading, and the box of the floor it is kept in
//   close                  the program window's close message
//   wait worker            until the figure of a person working in one of the player's buildings
//                          (the first by index, the player left out) shows where a click picks him
//   clickworker            a click on that figure, where the pointer picks him (near the centre of
//                          his bounds, not at his feet: the pick takes the nearest centre)
//   look smoke             once the town is shown: when a building's chimney smokes (the first by
//                          slot), the camera flies in front of it, as a click in the town map
//                          makes it, and a line "looking at building ID" names it; else a line
//                          "no chimney smokes" and the camera stays
//   look again             the camera flies in front of the building looked at last again (none:
//                          a line "no building was looked at")
// A wait gives up once it has taken both its frames and INPUT_SCRIPT_WAIT_MS
// milliseconds (log line "input script: ...") and the script goes on; an
// unknown or bad line ends the script with a log line.
//
// A scripted new game's seed is the millisecond clock, as every new game's; the program
// names it ("new game seed N"), and OST_NEW_GAME_SEED=N plays that game again.
#pragma once
#include <cstdint>

enum { INPUT_SCRIPT_WAIT_FRAMES = 3000, INPUT_SCRIPT_WAIT_MS = 60000 };

// Reads the script from a text; false (logged) for a line it cannot read.
// The script steps with every frame from here on (it hooks the frame's end).
bool main_InputScriptLoad(const char* text);
// Reads OST_INPUT_SCRIPT's file when the variable is set; false when it is
// not set or the file cannot be read.
bool main_InputScriptFromEnvironment();
// One step (the frame hook calls it).
void main_InputScriptStep();
// True while commands remain.
bool main_InputScriptRunning();
// Stops the script and unhooks it.
void main_InputScriptStop();
