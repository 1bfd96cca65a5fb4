// The forms of the demo data set from forms/forms.txt, written by the form writer.
#include "tools/demodata/dd_parts.h"

#include <cctype>
#include <set>
#include <vector>

#include "tools/demodata/dd_source.h"
#include "tools/writers/form_writer.h"

namespace {

// Collects one form at a time from the source lines and writes it as a file of its own. A form
// line writes the form before it and starts a new one, a window line adds to the current form, and
// an object line adds to the window added last, so the order of the lines carries the nesting. The
// last form is written after the loop, since no line closes it. Forms before a bad line are
// already on disk when the error is thrown.
struct Form {
    std::string name;
    std::vector<FormwWindow> windows;
};

// Folders in lower case, so that "Menu\\A" and "menu\\B" share one folder on disk (the
// game looks files up in any case).
std::string filePath(std::string name)
{
    // Found before the loop turns the backslashes into slashes. Only what stands before it is
    // lowered: "Menu\Sub\Start" becomes "forms/menu/sub/Start.form", and a name without a
    // backslash keeps its case.
    const size_t last = name.find_last_of('\\');
    for (size_t i = 0; i < name.size(); i++) {
        if (name[i] == '\\')
            name[i] = '/';
        else if (last != std::string::npos && i < last)
            name[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return "forms/" + name + ".form";
}

void finish(const std::string& outDir, const Form& f)
{
    // An empty name means that no form has been started, as at the first form line or in a source
    // without forms.
    if (!f.name.empty())
        dd_WriteFile(outDir, filePath(f.name), formw_Build(2, f.windows));
}

std::string text(const DdLine& l, const char* key)
{
    auto it = l.keys.find(key);
    return it == l.keys.end() ? std::string() : it->second;
}

// margins=LEFT,RIGHT,TOP,BOTTOM: the text margins of a window.
void margins(const DdLine& l, int16_t out[4])
{
    // The bounds keep each value within int16_t, and out is written only once the count is known
    // to be four.
    const std::vector<long> m = l.list("margins", 0, 999);
    if (m.size() != 4)
        l.fail("margins: expected LEFT,RIGHT,TOP,BOTTOM");
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<int16_t>(m[i]);
}

} // namespace

void dd_WriteForms(const std::string& dataDir, const std::string& outDir)
{
    Form cur;
    std::set<std::string> seen;     // in upper case: the game finds a form in any case
    for (const DdLine& l : dd_ReadSource(dataDir, "forms/forms.txt")) {
        const std::string& op = l.words.at(0);
        if (op == "form") {
            l.only_keys({});
            finish(outDir, cur);
            if (l.words.size() != 2)
                l.fail("expected: form NAME");
            // A fresh form drops the windows of the one just written, so the parent limit below
            // starts again at 0.
            cur = Form{};
            cur.name = l.words[1];
            // Two dots are refused anywhere in the name, so "A..B" fails as well.
            if (cur.name.find("..") != std::string::npos || cur.name[0] == '\\' || cur.name[0] == '/')
                l.fail("form name '" + cur.name + "' leaves the forms folder");
            // The upper-case copy serves only the comparison: "Menu\A" and "MENU\a" clash, while
            // the file name is made from cur.name.
            std::string upper = cur.name;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (!seen.insert(upper).second)
                l.fail("form '" + cur.name + "' given twice");
            continue;
        }
        if (cur.name.empty())
            l.fail("'" + op + "' before the first form");
        if (op == "window") {
            l.only_keys({"flags", "parent", "font", "tile", "border", "background", "alpha", "title", "margins"});
            if (l.words.size() != 5)
                l.fail("expected: window X Y W H [key=value ...]");
            FormwWindow w;
            w.x = static_cast<int16_t>(l.number_at(1, -2048, 2048));
            w.y = static_cast<int16_t>(l.number_at(2, -2048, 2048));
            w.w = static_cast<int16_t>(l.number_at(3, 1, 2048));
            w.h = static_cast<int16_t>(l.number_at(4, 1, 2048));
            w.flags = static_cast<uint32_t>(l.key("flags", 0, 0, 0x7fffffff));
            // The new window is not stored yet, so the limit counts the windows before it: the
            // third window of a form may give 0 to 2.
            w.parent = static_cast<int32_t>(l.key("parent", 0, 0, static_cast<long>(cur.windows.size())));
            w.font = text(l, "font");
            w.tile = text(l, "tile");
            w.border = text(l, "border");
            // Read before alpha, whose default depends on it: with a picture 100 percent gives
            // 1.0, without one the value is 0.0, and alpha=50 gives 0.5 in both cases.
            w.background = text(l, "background");
            // The background picture's opacity in percent; a picture is drawn whole unless told.
            w.alpha = float(l.key("alpha", w.background.empty() ? 0 : 100, 0, 100)) / 100.0f;
            w.title = text(l, "title");
            // margins() fails on anything but four values, so it is called only when the key is
            // there.
            if (l.keys.count("margins"))
                margins(l, w.margins);
            cur.windows.push_back(w);
        } else if (op == "object") {
            l.only_keys({"param", "length"});
            // back() below needs at least one window.
            if (cur.windows.empty())
                l.fail("object before the first window");
            if (l.words.size() != 5)
                l.fail("expected: object TYPE X Y NAME [param=]");
            FormwObject o;
            o.type = static_cast<int32_t>(l.number_at(1, 1, 127));
            o.x = static_cast<int16_t>(l.number_at(2, -2048, 2048));
            o.y = static_cast<int16_t>(l.number_at(3, -2048, 2048));
            o.name = l.words[4];
            o.param = static_cast<int32_t>(l.key("param", 0, -0x7fffffff, 0x7fffffff));
            o.sliderLength = static_cast<uint8_t>(l.key("length", 0, 0, 255));
            // Tested before the object is added: the 48th still goes in, the 49th fails.
            if (cur.windows.back().objects.size() == 48)
                l.fail("a window holds at most 48 objects");
            cur.windows.back().objects.push_back(o);
        } else {
            l.fail("unknown command '" + op + "'");
        }
    }
    finish(outDir, cur);
}
