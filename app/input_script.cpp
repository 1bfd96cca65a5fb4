// The input-script player: commands parsed once, stepped at the end of every
// frame; everything it does to the program goes through the input devices'
// injection or the window's messages.
#include "app/input_script.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "base/error.h"
#include "base/display.h"
#include "base/input.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "platform/dinput.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "town/lc_townview.h"
#include "town/sv_camera.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"

namespace {

enum class Op { WaitFrames, WaitForm, WaitShown, WaitGone, WaitShows, WaitOnScreen, WaitCamera, WaitTime, WaitMinutes, WaitFade, WaitFile, WaitObject, Key, KeyUntilFile, KeyUntilGone, Hold, Type, Click, Move, Wheel, ClickObject, MoveObject, ClickForm, ClickGraphic, Shot, Save, Digest, Camera, Close, WaitWorker, ClickWorker, LookSmoke, LookAgain };

struct Command {
    Op op;
    int a = 0, b = 0, c = 0;
    bool right = false;
    std::string text;
    int line = 0;
};

// The work of the current command across frames.
enum class Phase { Start, Moving, Down, Up };

std::vector<Command> s_commands;
size_t s_next = 0;
Phase s_phase = Phase::Start;
int s_frames = 0;           // frames the current command has taken
std::chrono::steady_clock::time_point s_since;  // when the current command began
int s_targetX = 0, s_targetY = 0;
std::string s_pendingKeys;  // scan codes still to type (two bytes: scan, shift)
bool s_keyDown = false;
bool s_moveSent = false;   // a move waits for the frame that reads it
GameTime s_waitFrom{};     // the game time a wait for minutes began at
int s_lookedAt = -1;       // the building "look" flew to last (its slot)
// A key pressed again until a file appears: when it was last pressed.
int s_pressFrame = 0;
std::chrono::steady_clock::time_point s_pressTime;
constexpr int kRepressFrames = 300;
constexpr auto kRepressTime = std::chrono::seconds(5);

void log(const std::string& text)
{
    const std::string line = "input script: " + text;
    err_LogText(line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

int keyCode(const std::string& word)
{
    struct Named {
        const char* name;
        int code;
    };
    static const Named kNames[] = {{"esc", 1}, {"escape", 1}, {"enter", 28}, {"space", 57},  {"up", 200},
                                   {"down", 208}, {"kpminus", 74}, {"kpplus", 78}, {"tab", 15}, {"back", 14},
                                   {"left", 203}, {"right", 205}};
    for (const Named& n : kNames)
        if (strcasecmp(word.c_str(), n.name) == 0)
            return n.code;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    return (end && *end == 0 && v > 0 && v < 256) ? int(v) : -1;
}

bool parseLine(const std::string& raw, int number, Command* out)
{
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
        return true;   // empty
    Command c;
    c.line = number;
    auto rest = [&in]() {
        std::string r;
        std::getline(in, r);
        const size_t a = r.find_first_not_of(" \t");
        const size_t b = r.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : r.substr(a, b - a + 1);
    };
    if (word == "wait") {
        std::string what;
        in >> what;
        if (what == "frames") {
            c.op = Op::WaitFrames;
            if (!(in >> c.a) || c.a < 0)
                return false;
        } else if (what == "form" || what == "shown" || what == "gone") {
            c.op = what == "form" ? Op::WaitForm : what == "shown" ? Op::WaitShown : Op::WaitGone;
            c.text = rest();
            if (c.text.empty())
                return false;
        } else if (what == "camera") {
            c.op = Op::WaitCamera;
        } else if (what == "shows" || what == "onscreen") {
            c.op = what == "shows" ? Op::WaitShows : Op::WaitOnScreen;
            if (!(in >> c.text))
                return false;
        } else if (what == "fade") {
            c.op = Op::WaitFade;
        } else if (what == "file") {
            c.op = Op::WaitFile;
            c.text = rest();
            if (c.text.empty())
                return false;
        } else if (what == "object") {
            c.op = Op::WaitObject;
            if (!(in >> c.text >> c.a >> c.b) || c.a < 0 || c.b < 0)
                return false;
        } else if (what == "time") {
            c.op = Op::WaitTime;
            std::string t;
            in >> t;
            if (std::sscanf(t.c_str(), "%d:%d", &c.a, &c.b) != 2 || c.a < 0 || c.a > 23 || c.b < 0 || c.b > 59)
                return false;
        } else if (what == "minutes") {
            c.op = Op::WaitMinutes;
            if (!(in >> c.a) || c.a < 1 || c.a > 24 * 60)
                return false;
        } else if (what == "worker") {
            c.op = Op::WaitWorker;
        } else {
            return false;
        }
    } else if (word == "key") {
        std::string k, until, file;
        in >> k;
        c.op = Op::Key;
        c.a = keyCode(k);
        if (c.a < 0)
            return false;
        // key CODE until file PATH / until gone FORM: pressed again now and then until the
        // file exists or no form of that name is loaded.
        if (in >> until) {
            if (until != "until" || !(in >> file) || (file != "file" && file != "gone"))
                return false;
            c.op = file == "file" ? Op::KeyUntilFile : Op::KeyUntilGone;
            c.text = rest();
            if (c.text.empty())
                return false;
        }
    } else if (word == "hold") {
        // hold KEY FRAMES: down for that many frames, then up.
        std::string k;
        c.op = Op::Hold;
        if (!(in >> k >> c.b) || c.b < 1)
            return false;
        c.a = keyCode(k);
        if (c.a < 0)
            return false;
    } else if (word == "move") {
        c.op = Op::Move;
        if (!(in >> c.a >> c.b))
            return false;
    } else if (word == "wheel") {
        // wheel N: N notches, away from the user when positive.
        c.op = Op::Wheel;
        if (!(in >> c.a) || c.a == 0 || c.a < -100 || c.a > 100)
            return false;
    } else if (word == "type") {
        c.op = Op::Type;
        c.text = rest();
    } else if (word == "click") {
        c.op = Op::Click;
        std::string r;
        if (!(in >> c.a >> c.b))
            return false;
        c.right = (in >> r) && r == "right";
    } else if (word == "clickobj" || word == "moveobj") {
        // clickobj NAME [DX DY]: DX DY pixels beside where its origin shows.
        c.op = word == "clickobj" ? Op::ClickObject : Op::MoveObject;
        if (!(in >> c.text))
            return false;
        if (in >> c.a && !(in >> c.b))
            return false;
    } else if (word == "clickform") {
        c.op = Op::ClickForm;
        if (!(in >> c.text >> c.a >> c.b))
            return false;
    } else if (word == "clickgfx") {
        // clickgfx N [LAST]: graphic N, or any of N .. LAST.
        c.op = Op::ClickGraphic;
        if (!(in >> c.a) || c.a < 0)
            return false;
        if (!(in >> c.b))
            c.b = c.a;
        else if (c.b < c.a)
            return false;
    } else if (word == "shot") {
        c.op = Op::Shot;
        c.text = rest();
        if (c.text.empty())
            return false;
    } else if (word == "save") {
        c.op = Op::Save;
        c.text = rest();
        if (c.text.empty())
            return false;
    } else if (word == "digest") {
        c.op = Op::Digest;
    } else if (word == "camera") {
        c.op = Op::Camera;
    } else if (word == "close") {
        c.op = Op::Close;
    } else if (word == "clickworker") {
        c.op = Op::ClickWorker;
    } else if (word == "look") {
        std::string what;
        in >> what;
        if (what != "smoke" && what != "again")
            return false;
        c.op = what == "smoke" ? Op::LookSmoke : Op::LookAgain;
    } else {
        return false;
    }
    *out = c;
    return true;
}

// A wait gives up once it has taken its frames and the time bound both: frames
// alone say nothing of progress while this machine waits for another one.
bool givesUp(int frames)
{
    const auto waited = std::chrono::steady_clock::now() - s_since;
    return s_frames >= frames && waited >= std::chrono::milliseconds(INPUT_SCRIPT_WAIT_MS);
}

void advance()
{
    ++s_next;
    s_phase = Phase::Start;
    s_frames = 0;
    s_since = std::chrono::steady_clock::now();
    s_keyDown = false;
    s_moveSent = false;
}

bool fileThere(const std::string& path)
{
    PathItem it;
    return path_Stat(path_Resolve(path.c_str()).c_str(), &it) != 0;
}

bool formLoaded(const std::string& name, bool shown = false)
{
    for (const D2Form& f : d2_Forms)
        if (f.inUse && (!shown || f.shown) && strcasecmp(f.name, name.c_str()) == 0)
            return true;
    return false;
}

// Where the object shows: false when it is behind the camera or missing.
bool projected(D3SceneObject* o, int* x, int* y)
{
    if (!o || !d3_ActiveCamera)
        return false;
    D3Vector c;
    d3_ParentToCamera(o, d3_ActiveCamera, &o->position, &c);
    if (!(c.z > 0.0f))
        return false;
    *x = int(std::lround(d3_View.centreX + d3_View.horizontalScale * c.x / c.z));
    *y = int(std::lround(d3_View.centreY + d3_View.verticalScale * c.y / c.z));
    return true;
}

// A name ending in '*' stands for the first object of the current universe whose name
// begins so and which shows inside the 3D view.
bool objectOnScreen(const std::string& name, int* x, int* y)
{
    if (name.size() < 2 || name.back() != '*')
        return projected(d3_FindObjectRef(nullptr, D3M_ALL, nullptr, name.c_str()), x, y);
    struct Search {
        std::string prefix;
        int x = 0, y = 0;
        bool found = false;
    } s{name.substr(0, name.size() - 1)};
    d3_ForEachObject(nullptr, nullptr, D3M_ALL, [](D3SceneObject* o, void* user) -> int8_t {
        Search& s = *static_cast<Search*>(user);
        int px = 0, py = 0;
        if (std::strncmp(o->name, s.prefix.c_str(), s.prefix.size()) != 0 || !projected(o, &px, &py) ||
            px <= d3_View.left || px >= d3_View.right || py <= d3_View.top || py >= d3_View.bottom)
            return 1;
        s.x = px, s.y = py, s.found = true;
        return 0;
    }, &s);
    *x = s.x;
    *y = s.y;
    return s.found;
}

// Where an object of a form drawn onto the book's page textures shows: through the
// texture half it lies on; false when that half shows nowhere.
bool onTextureCentre(const D2Object& o, int* x, int* y)
{
    const D2Form* f = o.form;
    const int cx = o.x + o.w / 2, cy = o.y + o.h / 2;
    const int half = cy >= D2_FORM_TEXTURE ? 1 : 0;
    if (!f || !f->input || !f->textures[half][0])
        return false;
    D3TextureEntry* t = ts_FindTexture(f->textures[half]);
    const float side = float(D2_FORM_TEXTURE);
    int32_t sx = 0, sy = 0;
    if (!t || !d3_TexturePointToScreen(t, float(cx) / side, float(cy - half * D2_FORM_TEXTURE) / side, &sx, &sy))
        return false;
    *x = sx;
    *y = sy;
    return true;
}

bool formObjectCentre(const std::string& form, int window, int n, int* x, int* y)
{
    for (const D2Form& f : d2_Forms) {
        if (!f.inUse || strcasecmp(f.name, form.c_str()) != 0)
            continue;
        const D2Object* o = d2_Obj(d2_GetWinObject(f.number, window, n));
        if (!o || !o->inUse)
            return false;
        if (f.onTextures)
            return onTextureCentre(*o, x, y);
        *x = o->x + o->w / 2;
        *y = o->y + o->h / 2;
        return true;
    }
    return false;
}

// The centre of the first shown object of the graphics whose centre lies inside its
// window (objects scrolled out of a window's view are left).
bool graphicObjectCentre(int first, int last, int* x, int* y)
{
    for (int32_t i = 0; d2_Objects && i <= D2_LAST_OBJECT; ++i) {
        const D2Object& o = d2_Objects[i];
        if (!o.inUse || o.disabled || o.graphic < first || o.graphic > last)
            continue;
        if (o.form && o.form->onTextures) {
            if (onTextureCentre(o, x, y))
                return true;
            continue;
        }
        if (o.hidden)
            continue;
        const int cx = o.x + o.w / 2, cy = o.y + o.h / 2;
        const D2Window* w = o.window;
        if (w && (cx < w->x || cy < w->y || cx >= w->x + w->w || cy >= w->y + w->h))
            continue;
        *x = cx;
        *y = cy;
        return true;
    }
    return false;
}

// The body of the first person (by index) who works in a building of the local
// player's, himself left out, and whose figure stands in the current universe.
D3SceneObject* workerFigure()
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    const Spieler& me = SpielerTab[AktSpieler];
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.index == me.index || !s.lebt || !s.hFigur)
            continue;
        const GebaeudeInst* work = gm_Arbeitsplatz(&s);
        if (!work || work->besitzer != me.index)
            continue;
        const ChCharacter* c = ch_FromHandle(s.hFigur);
        if (c && c->body && c->universe == d3_Universe)
            return c->body;
    }
    return nullptr;
}

// Whether a click at the point picks the object (or a part of it), as the town view's
// pointer does: the nearest point object under it, else the nearest mesh.
bool picksThere(const D3SceneObject* target, int x, int y)
{
    if (x <= d3_View.left || x >= d3_View.right || y <= d3_View.top || y >= d3_View.bottom)
        return false;
    D3SceneObject* o = d3_PickObject(x, y, D3M_POINT, 1);
    if (!o)
        o = d3_PickObject(x, y, D3M_MESH, 1);
    for (int depth = 0; o && depth < 16; o = o->parent, ++depth)
        if (o == target)
            return true;
    return false;
}

// A point where a click picks the object: the pick takes the object whose bounding
// sphere's centre lies nearest, so the centre first, then points ever farther from it
// within a quarter of its radius. The object's origin (a figure's feet) can be nearer
// another object's centre.
bool pickPoint(D3SceneObject* target, int* x, int* y)
{
    D3Vector c;
    float r = 0.0f;
    if (!target || !d3_ActiveCamera || !d3_GetObjectSphere(target, d3_ActiveCamera, &c, &r) || !(c.z > 0.0f))
        return false;
    const int cx = int(std::lround(d3_View.centreX + d3_View.horizontalScale * c.x / c.z));
    const int cy = int(std::lround(d3_View.centreY + d3_View.verticalScale * c.y / c.z));
    const int reach = std::clamp(int(std::fabs(d3_View.horizontalScale) * r / c.z / 4.0f), 0, 24);
    for (int ring = 0; ring <= reach; ring += 2)
        for (int dy = -ring; dy <= ring; dy += 2)
            for (int dx = -ring; dx <= ring; dx += 2) {
                if (std::max(std::abs(dx), std::abs(dy)) != ring)
                    continue;
                if (picksThere(target, cx + dx, cy + dy)) {
                    *x = cx + dx;
                    *y = cy + dy;
                    return true;
                }
            }
    return false;
}

// The first building (by slot) whose chimney smokes, -1 none.
int smokingBuilding()
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && sv_SmokeScript[i] != -1)
            return i;
    return -1;
}

// The camera flies in front of the building, as a click on it in the town map makes it;
// a line "looking at building ID" says which.
void lookAt(int slot)
{
    s_lookedAt = slot;
    sv_FlyToBuilding(&lpGebaeudeINST[slot]);
    char line[64];
    std::snprintf(line, sizeof line, "looking at building %d", int(lpGebaeudeINST[slot].id));
    err_LogText(line);
    std::fprintf(stderr, "%s\n", line);
}

// Moves the mouse toward the target; true once it is there. The devices scale
// movement by the mouse speed, so each step moves by what is still missing;
// the events of one step are read in the next frame, which is waited for.
bool moveMouse()
{
    if (s_moveSent) {
        s_moveSent = false;
        return false;
    }
    const int dx = s_targetX - in_MouseLive.x, dy = s_targetY - in_MouseLive.y;
    // Within a pixel: the speed's scaling can leave that much.
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
        return true;
    // In a window the position is the system cursor's: that cursor is moved.
    if (in_WarpCursor(s_targetX, s_targetY)) {
        s_moveSent = true;
        return false;
    }
    const int speed = in_MouseSpeed > 0 ? in_MouseSpeed : 256;
    auto scaled = [speed](int d) {
        const int v = d * 256 / speed;
        return v == 0 ? (d > 0 ? 1 : -1) : v;
    };
    if (dx)
        pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_X, uint32_t(scaled(dx)));
    if (dy)
        pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_Y, uint32_t(scaled(dy)));
    s_moveSent = true;
    return false;
}

// The pointer to the command's point, or as far as it goes towards it: the moves
// aim at the point itself, so that the rectangle's side is reached to the pixel.
// Within a pixel of a point inside is near enough once a few frames have passed.
bool moveMouseTowards(int x, int y)
{
    if (s_moveSent) {
        s_moveSent = false;
        return false;
    }
    if (in_MouseLive.x == s_targetX && in_MouseLive.y == s_targetY)
        return true;
    if (s_frames > 10 && std::abs(s_targetX - in_MouseLive.x) <= 1 && std::abs(s_targetY - in_MouseLive.y) <= 1)
        return true;
    if (in_WarpCursor(s_targetX, s_targetY)) {
        s_moveSent = true;
        return false;
    }
    const int speed = in_MouseSpeed > 0 ? in_MouseSpeed : 256;
    auto scaled = [speed](int d) {
        const int v = d * 256 / speed;
        return v == 0 ? (d > 0 ? 1 : -1) : v;
    };
    const int dx = (in_MouseLive.x == s_targetX ? 0 : x - in_MouseLive.x);
    const int dy = (in_MouseLive.y == s_targetY ? 0 : y - in_MouseLive.y);
    if (dx)
        pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_X, uint32_t(scaled(dx)));
    if (dy)
        pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_Y, uint32_t(scaled(dy)));
    s_moveSent = true;
    return false;
}

void saveFrame(const std::string& file)
{
    const int32_t r = dd_SaveFrame(file.c_str());
    if (r == DD_FRAME_NONE)
        log("shot " + file + ": no frame to save");
    else if (r != DD_FRAME_SAVED)
        log("shot " + file + ": not written");
}

// The click of a command whose target is set: move, then press and release. True when
// done. The two go in together, as a quick click within one frame: the input's queue
// shows the press on one frame and the release on the next, and the time between them
// is none however slowly the frames run (a press held more than 15 ticks is no click,
// and a loaded machine's frames can last longer than that).
bool clickStep(const Command& c)
{
    const uint32_t button = c.right ? 1 : 0;
    switch (s_phase) {
    case Phase::Start:
    case Phase::Moving:
        s_phase = Phase::Moving;
        if (moveMouse() || s_frames > 30) {
            if (s_frames > 30)
                log("line " + std::to_string(c.line) + ": the mouse did not reach " + std::to_string(s_targetX) +
                    " " + std::to_string(s_targetY));
            pl_InputInjectMouseButton(button, true);
            pl_InputInjectMouseButton(button, false);
            s_phase = Phase::Down;
        }
        return false;
    case Phase::Down:
        s_phase = Phase::Up;
        return false;
    case Phase::Up:
        return true;
    }
    return true;
}

bool typeStep(const Command& c)
{
    if (s_phase == Phase::Start) {
        s_pendingKeys.clear();
        for (unsigned char ch : c.text) {
            const uint16_t k = pl_KeyForChar(ch);
            if (k == 0xFFFF)
                continue;
            s_pendingKeys.push_back(char(k & 0xff));
            s_pendingKeys.push_back(char(k >> 8));
        }
        s_phase = Phase::Moving;
    }
    if (s_keyDown) {
        const uint32_t scan = uint8_t(s_pendingKeys[0]);
        const bool shift = s_pendingKeys[1] & 1;
        pl_InputInjectKey(scan, false);
        if (shift)
            pl_InputInjectKey(42, false);
        s_pendingKeys.erase(0, 2);
        s_keyDown = false;
        return false;
    }
    if (s_pendingKeys.empty())
        return true;
    if (s_pendingKeys[1] & 1)
        pl_InputInjectKey(42, true);
    pl_InputInjectKey(uint8_t(s_pendingKeys[0]), true);
    s_keyDown = true;
    return false;
}

// One frame of the current command; true when it is done.
bool run(const Command& c)
{
    switch (c.op) {
    case Op::WaitFrames:
        return s_frames >= c.a;
    case Op::WaitForm:
    case Op::WaitShown:
        if (formLoaded(c.text, c.op == Op::WaitShown))
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": form " + c.text + " did not open");
            return true;
        }
        return false;
    case Op::WaitGone:
        if (!formLoaded(c.text))
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": form " + c.text + " did not close");
            return true;
        }
        return false;
    case Op::WaitCamera: {
        // At rest: no flight, and the same place and angles through the last ten frames
        // and ten time-base events. The camera moves by the time base, not by frames: on a
        // loaded machine many frames can pass within one event, a flight standing still.
        static D3Vector s_place, s_angles;
        static int s_still = 0;
        static uint32_t s_stillSince = 0;
        const D3SceneObject* cam = d3_ActiveCamera;
        const uint32_t now = tb_RawCount.load();
        if (s_frames == 0 || !cam || d3t_CameraFlight) {
            s_still = 0;
            s_stillSince = now;
        } else if (cam->position.x == s_place.x && cam->position.y == s_place.y && cam->position.z == s_place.z &&
                   cam->rotation.x == s_angles.x && cam->rotation.y == s_angles.y && cam->rotation.z == s_angles.z) {
            if (++s_still >= 10 && now - s_stillSince >= 10)
                return true;
        } else {
            s_still = 0;
            s_stillSince = now;
        }
        if (cam) {
            s_place = cam->position;
            s_angles = cam->rotation;
        }
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": the camera did not come to rest");
            return true;
        }
        return false;
    }
    case Op::WaitShows:
    case Op::WaitOnScreen: {
        constexpr int kInView = 24;
        int x, y;
        const bool there = objectOnScreen(c.text, &x, &y);
        if (there && c.op == Op::WaitShows && x > d3_View.left + int(d3_View.width) / 4 &&
            x < d3_View.right - int(d3_View.width) / 4 && y > d3_View.top + kInView && y < d3_View.bottom - kInView)
            return true;
        if (there && c.op == Op::WaitOnScreen && x >= d3_View.left && x < d3_View.right && y >= d3_View.top &&
            y < d3_View.bottom)
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": " + c.text + " did not come into view");
            return true;
        }
        return false;
    }
    case Op::WaitFade:
        if (d2_CountFades() == 0)
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": the fades did not end");
            return true;
        }
        return false;
    case Op::WaitFile:
        if (fileThere(c.text))
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES * 10)) {
            log("line " + std::to_string(c.line) + ": file " + c.text + " did not appear");
            return true;
        }
        return false;
    case Op::WaitObject: {
        int x, y;
        if (formObjectCentre(c.text, c.a, c.b, &x, &y))
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": object " + std::to_string(c.b) + " of window " +
                std::to_string(c.a) + " of " + c.text + " did not show");
            return true;
        }
        return false;
    }
    case Op::WaitTime:
        if (int(Jetzt.stunde) * 60 + Jetzt.minute >= c.a * 60 + c.b)
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES * 10)) {
            log("line " + std::to_string(c.line) + ": the time was not reached");
            return true;
        }
        return false;
    case Op::WaitMinutes:
        // The clock moves by executed commands: once it has moved on, every command
        // requested before the wait began has run.
        if (s_phase == Phase::Start) {
            s_waitFrom = Jetzt;
            s_phase = Phase::Moving;
        }
        if (gm_DiffMinutes(&s_waitFrom, &Jetzt) >= c.a)
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES * 10)) {
            log("line " + std::to_string(c.line) + ": the minutes did not pass");
            return true;
        }
        return false;
    case Op::Key:
        if (!s_keyDown) {
            pl_InputInjectKey(uint32_t(c.a), true);
            s_keyDown = true;
            return false;
        }
        pl_InputInjectKey(uint32_t(c.a), false);
        return true;
    case Op::KeyUntilFile:
    case Op::KeyUntilGone: {
        // A pressed key is let go first, so that it never stays down.
        if (s_keyDown) {
            pl_InputInjectKey(uint32_t(c.a), false);
            s_keyDown = false;
            return false;
        }
        if (c.op == Op::KeyUntilFile ? fileThere(c.text) : !formLoaded(c.text, false))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (s_frames == 0 || (s_frames - s_pressFrame >= kRepressFrames && now - s_pressTime >= kRepressTime)) {
            if (givesUp(INPUT_SCRIPT_WAIT_FRAMES * 10)) {
                log("line " + std::to_string(c.line) +
                    (c.op == Op::KeyUntilFile ? ": file " + c.text + " did not appear"
                                              : ": form " + c.text + " did not close"));
                return true;
            }
            pl_InputInjectKey(uint32_t(c.a), true);
            s_keyDown = true;
            s_pressFrame = s_frames;
            s_pressTime = now;
        }
        return false;
    }
    case Op::Hold:
        if (s_frames == 0) {
            pl_InputInjectKey(uint32_t(c.a), true);
            s_keyDown = true;
            return false;
        }
        if (s_frames < c.b)
            return false;
        pl_InputInjectKey(uint32_t(c.a), false);
        return true;
    case Op::Move:
        if (s_phase == Phase::Start) {
            // As far as the pointer goes: a target beyond its rectangle is the rectangle's side.
            s_targetX = std::clamp(c.a, int(in_MouseLimits.minX), int(in_MouseLimits.maxX));
            s_targetY = std::clamp(c.b, int(in_MouseLimits.minY), int(in_MouseLimits.maxY));
            s_phase = Phase::Moving;
        }
        if (moveMouseTowards(c.a, c.b))
            return true;
        if (s_frames > 30) {
            log("line " + std::to_string(c.line) + ": the mouse did not reach " + std::to_string(s_targetX) + " " +
                std::to_string(s_targetY));
            return true;
        }
        return false;
    case Op::Wheel: {
        // The devices scale the wheel by the mouse speed, as they scale moves.
        const int speed = in_MouseSpeed > 0 ? in_MouseSpeed : 256;
        pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_WHEEL, uint32_t(c.a * 120 * 256 / speed));
        return true;
    }
    case Op::Type:
        return typeStep(c);
    case Op::Click:
        if (s_phase == Phase::Start) {
            s_targetX = c.a;
            s_targetY = c.b;
        }
        return clickStep(c);
    case Op::ClickObject:
    case Op::ClickForm:
    case Op::ClickGraphic:
        if (s_phase == Phase::Start) {
            const bool found = c.op == Op::ClickObject ? objectOnScreen(c.text, &s_targetX, &s_targetY)
                               : c.op == Op::ClickGraphic
                                   ? graphicObjectCentre(c.a, c.b, &s_targetX, &s_targetY)
                                   : formObjectCentre(c.text, c.a, c.b, &s_targetX, &s_targetY);
            if (found && c.op == Op::ClickObject) {
                s_targetX += c.a;
                s_targetY += c.b;
            }
            if (!found) {
                log("line " + std::to_string(c.line) + ": " +
                    (c.op == Op::ClickGraphic ? "graphic " + std::to_string(c.a) : c.text) + " is not on the screen");
                return true;
            }
        }
        return clickStep(c);
    case Op::MoveObject:
        if (s_phase == Phase::Start) {
            if (!objectOnScreen(c.text, &s_targetX, &s_targetY)) {
                log("line " + std::to_string(c.line) + ": " + c.text + " is not on the screen");
                return true;
            }
            s_targetX += c.a;
            s_targetY += c.b;
            s_phase = Phase::Moving;
        }
        if (moveMouse())
            return true;
        if (s_frames > 30) {
            log("line " + std::to_string(c.line) + ": the mouse did not reach " + std::to_string(s_targetX) + " " +
                std::to_string(s_targetY));
            return true;
        }
        return false;
    case Op::Shot:
        saveFrame(c.text);
        return true;
    case Op::Save: {
        const std::string path = "Gamedata\\Saves\\" + c.text + ".SAV";
        if (!ls_SaveGame(path.c_str(), c.text.c_str(), LS_FLAG_RUNNING))
            err_LogText(("input script: the game could not be saved as " + path).c_str());
        return true;
    }
    case Op::Digest:
        // Not a complaint of the script: its own line, without the script's prefix.
        char line[40];
        std::snprintf(line, sizeof line, "state digest %016llx", static_cast<unsigned long long>(gm_Digest()));
        err_LogText(line);
        std::fprintf(stderr, "%s\n", line);
        return true;
    case Op::Camera: {
        // Also its own line: where the active camera stands and its heading.
        char line[160];
        // With a floor: the box of the floor's inner part, 20 cells from its sides, that
        // the town camera is kept in.
        const D3SceneObject* cam = d3_ActiveCamera;
        int n = cam ? std::snprintf(line, sizeof line, "camera at %.3f %.3f %.3f yaw %.5f", double(cam->position.x),
                                    double(cam->position.y), double(cam->position.z), double(cam->rotation.y))
                    : std::snprintf(line, sizeof line, "camera none");
        if (const D3Floor* f = d3_Work.floor; cam && f && n > 0 && size_t(n) < sizeof line) {
            const float x0 = f->origin.x + f->xAxis.x * 20.0f, x1 = f->origin.x + f->xAxis.x * float(f->size - 21);
            const float z0 = f->origin.z + f->zAxis.z * 20.0f, z1 = f->origin.z + f->zAxis.z * float(f->size - 21);
            std::snprintf(line + n, sizeof line - size_t(n), " floor %.3f %.3f %.3f %.3f", double(std::min(x0, x1)),
                          double(std::min(z0, z1)), double(std::max(x0, x1)), double(std::max(z0, z1)));
        }
        err_LogText(line);
        std::fprintf(stderr, "%s\n", line);
        return true;
    }
    case Op::Close:
        pl_PostMessage(main_Window(), PL_MSG_CLOSE, 0, 0, 0);
        return true;
    case Op::LookSmoke: {
        // Once the town is shown: whether a chimney smokes is the day's, not the script's.
        if (d3_CurrentUniverse != 0) {
            if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
                log("line " + std::to_string(c.line) + ": the town is not shown");
                return true;
            }
            return false;
        }
        const int slot = smokingBuilding();
        if (slot >= 0) {
            lookAt(slot);
        } else {
            err_LogText("no chimney smokes");
            std::fprintf(stderr, "no chimney smokes\n");
        }
        return true;
    }
    case Op::LookAgain:
        // As "look smoke" finding none, not a complaint of the script.
        if (s_lookedAt < 0 || !lpGebaeudeINST || !lpGebaeudeINST[s_lookedAt].prot) {
            err_LogText("no building was looked at");
            std::fprintf(stderr, "no building was looked at\n");
            return true;
        }
        if (d3_CurrentUniverse != 0) {
            if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
                log("line " + std::to_string(c.line) + ": the town is not shown");
                return true;
            }
            return false;
        }
        lookAt(s_lookedAt);
        return true;
    case Op::WaitWorker: {
        int x, y;
        if (pickPoint(workerFigure(), &x, &y))
            return true;
        if (givesUp(INPUT_SCRIPT_WAIT_FRAMES)) {
            log("line " + std::to_string(c.line) + ": no worker of the player's came into view");
            return true;
        }
        return false;
    }
    case Op::ClickWorker: {
        // The figure can walk on while the mouse goes to him: the point is found anew each
        // frame, and the buttons go once the mouse stands on a point that picks him.
        D3SceneObject* body = workerFigure();
        if (s_phase == Phase::Start || s_phase == Phase::Moving) {
            int x, y;
            if (!pickPoint(body, &x, &y)) {
                if (s_frames > 30) {
                    log("line " + std::to_string(c.line) + ": no worker of the player's is on the screen");
                    return true;
                }
                return false;
            }
            if (s_phase == Phase::Start || !picksThere(body, in_MouseLive.x, in_MouseLive.y)) {
                s_targetX = x;
                s_targetY = y;
            } else {
                s_targetX = in_MouseLive.x;
                s_targetY = in_MouseLive.y;
            }
        }
        return clickStep(c);
    }
    }
    return true;
}

}  // namespace

bool main_InputScriptLoad(const char* text)
{
    main_InputScriptStop();
    std::istringstream in(text ? text : "");
    std::string line;
    int number = 0;
    std::vector<Command> commands;
    while (std::getline(in, line)) {
        ++number;
        Command c;
        c.op = Op::Close;
        c.line = -1;
        if (!parseLine(line, number, &c)) {
            log("line " + std::to_string(number) + " cannot be read: " + line);
            return false;
        }
        if (c.line > 0)
            commands.push_back(c);
    }
    s_commands = commands;
    s_next = 0;
    s_lookedAt = -1;
    s_phase = Phase::Start;
    s_frames = 0;
    s_since = std::chrono::steady_clock::now();
    main_FrameHook = main_InputScriptStep;
    return true;
}

bool main_InputScriptFromEnvironment()
{
    const char* path = std::getenv("OST_INPUT_SCRIPT");
    if (!path || !*path)
        return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        log(std::string("the file ") + path + " cannot be read");
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    return main_InputScriptLoad(text.str().c_str());
}

void main_InputScriptStep()
{
    static const bool trace = std::getenv("OST_INPUT_SCRIPT_TRACE") != nullptr;
    while (s_next < s_commands.size()) {
        const Command& c = s_commands[s_next];
        // With the trace on, each line says when it begins (a stalled run shows where).
        if (trace && s_frames == 0)
            std::fprintf(stderr, "input script: line %d begins at %02d:%02d\n", c.line, int(Jetzt.stunde),
                         int(Jetzt.minute));
        const bool done = run(c);
        ++s_frames;
        if (!done)
            return;
        const bool instant = c.op == Op::Shot || c.op == Op::Save || c.op == Op::Digest || c.op == Op::Camera ||
                             (c.op == Op::WaitForm && s_frames == 1) || (c.op == Op::WaitFrames && c.a == 0);
        advance();
        // Shots and waits already met go on in the same frame; input waits for the next.
        if (!instant)
            return;
    }
}

bool main_InputScriptRunning()
{
    return s_next < s_commands.size();
}

void main_InputScriptStop()
{
    s_commands.clear();
    s_next = 0;
    if (main_FrameHook == main_InputScriptStep)
        main_FrameHook = nullptr;
}
