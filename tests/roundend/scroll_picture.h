// The scroll's GUI file, its form, the picture taken while it waits and the fixture
// on the picture device, shared by the morning and the day-end scroll pictures.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/support/shape_writer.h"
#include "tests/support/tiny_town.h"
#include "units/d2.v1/d2_windows.h"

namespace scroll_picture {

constexpr int W = 640, H = 480;
constexpr int kScrollW = 320, kScrollH = 240;
constexpr GgColour kBackdrop = {0, 255, 255};
constexpr GgColour kScroll = {255, 255, 0};

inline GfxwEntry entry(const char* name, int32_t type, std::vector<uint8_t> data, int16_t w, int16_t h)
{
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.data = std::move(data);
    e.width = w;
    e.height = h;
    return e;
}

inline std::vector<uint8_t> bank(const std::vector<std::vector<uint8_t>>& shapes, const char* name)
{
    return shpw_Bank(shapes, name, 2, 2);
}

inline void fillTo(std::vector<GfxwEntry>& es, size_t n)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < n)
        es.push_back(entry(("FILL_" + std::to_string(es.size())).c_str(), 17, raw, 0, 0));
}

// The base GUI file grown to the scroll's numbers: its parchment, its twelve animation
// frames, the scroll buttons 1895 and the backdrop 1949.
inline std::vector<uint8_t> gfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    const int16_t pw = kScrollW - 40, ph = kScrollH - 60;
    es.push_back(entry("PERGA", 1, bank({shpw_Solid(pw, ph, kScroll.r, kScroll.g, kScroll.b)}, "perga"), pw, ph));
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 12; ++i)
        frames.push_back(shpw_Solid(16, 16, uint8_t(20 * i), 0, 0));
    es.push_back(entry("ROLLE", 1, bank(frames, "rolle"), 16, 16));
    fillTo(es, 1895);
    es.push_back(entry("SCROLLBUTTONS", 8, bank({shpw_Solid(16, 16, 128, 0, 128), shpw_Solid(16, 16, 0, 128, 128)},
                                                 "scroll"), 16, 16));
    fillTo(es, 1949);
    es.push_back(entry("BACKDROP_TAG", 1, bank({shpw_Solid(32, 32, kBackdrop.r, kBackdrop.g, kBackdrop.b)}, "tag"),
                       32, 32));
    return gfxw_Build(es);
}

// Window 0 with the two rolls (its objects 0 and 1), the close button (object 2) and
// the parchment; window 1 the text, window 2 the title. Without rolls the first
// objects of window 0 are the two windows.
inline std::vector<uint8_t> scrollForm(bool rolls = true)
{
    FormwWindow frame;
    frame.w = kScrollW;
    frame.h = kScrollH;
    frame.objects = {{1, 4, 4, "ROLLE", 0, 0},
                     {1, 300, 4, "ROLLE", 0, 0},
                     {1, 296, 216, "BUTTON", 0, 0},
                     {1, 20, 30, "PERGA", 0, 0}};
    if (!rolls)
        frame.objects.clear();
    FormwWindow text;
    text.x = 20;
    text.y = 40;
    text.w = 280;
    text.h = 160;
    text.flags = D2W_TEXT;
    text.parent = 1;
    FormwWindow title;
    title.x = 20;
    title.y = 10;
    title.w = 280;
    title.h = 20;
    title.flags = D2W_TEXT;
    title.parent = 1;
    return formw_Build(2, {frame, text, title});
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// What the scroll's wait saw: after `after` frames the screen is drawn once, kept
// as `file` and read outside the scroll (the backdrop) and in its middle.
struct Shot {
    int after = 40;
    const char* file = "scroll.bmp";
    int frames = 0;
    bool taken = false;
    ::testing::AssertionResult saved = ::testing::AssertionFailure() << "not drawn";
    ::testing::AssertionResult outside = ::testing::AssertionFailure() << "not drawn";
    ::testing::AssertionResult inside = ::testing::AssertionFailure() << "not drawn";
    int32_t backdrop = -1;
    int32_t form = 0;
    int rollFrame = -1, wantFrame = -2;
};
extern Shot shot;

// The round hooks' scrollDone taking the shot; 0 while the wait goes on.
int scrollDone();

// The scroll on the picture device: the round-end model of the tiny town, the GUI
// file and the scroll's form in a folder of the name, the fades' texture, and one
// time-base event a frame so that the fades advance.
class ScrollPicture : public ::testing::Test, protected PictureEngine {
protected:
    explicit ScrollPicture(const char* name) : name_(name) {}
    void SetUp() override;
    void TearDown() override;
    // What every scroll shows: the shot taken and kept on the scroll's form over the
    // backdrop 1949, the rolls at the frame counter's picture; the scroll closed since.
    void checkShot();
    TinyTown town;
    std::string dir;

private:
    const char* name_;
    bool opened_ = false;
};

}  // namespace scroll_picture
