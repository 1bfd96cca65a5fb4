// The layer check: every include between folders and every symbol a layer's library
// takes from another must follow an edge of tests/layers/layers.txt, and every edge
// there must point to a layer listed before it (so none points up and none closes a
// cycle).
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One line of layers.txt: a name, its folders, then after a bar the layers it may use. "a b/c d |
// e f" gives name a, dirs b/c and d, deps e and f.
struct Layer {
    std::string name;
    std::vector<std::string> dirs;
    std::set<std::string> excluded;
    std::vector<std::string> deps;
    // Counted from 1 with comments and blank lines included, so that a message points to the right
    // place in layers.txt.
    int line = 0;
};

// Keeps the layers in file order, which is what EveryEdgePointsToALayerBelow compares. A file that
// can't be opened gives an empty list, not an error.
std::vector<Layer> readTable()
{
    std::ifstream in(std::string(OST_SOURCE_DIR) + "/tests/layers/layers.txt");
    std::vector<Layer> layers;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (text.empty() || text[0] == '#')
            continue;
        const size_t bar = text.find('|');
        // Without a bar the whole line is the left part and the layer has no deps; find then gives
        // npos, and npos + 1 would wrap to 0 and read the line again as deps.
        std::istringstream left(text.substr(0, bar)), right(bar == std::string::npos ? "" : text.substr(bar + 1));
        Layer l;
        l.line = number;
        left >> l.name;
        std::string w;
        while (left >> w)
            if (w[0] == '-')
                l.excluded.insert(w.substr(1));
            else
                l.dirs.push_back(w);
        while (right >> w)
            l.deps.push_back(w);
        layers.push_back(l);
    }
    return layers;
}

// The drawing libraries: one set is linked by each program, none is a layer's callee.
const std::set<std::string> kDrawing = {"d3draw", "d2draw", "ddraw"};

// The table in the form the checks ask for: folder to layer, and layer to the set of layers it may
// use.
struct Graph {
    std::vector<Layer> layers;
    std::map<std::string, std::string> layerOfDir;
    std::map<std::string, std::set<std::string>> deps;

    Graph() : layers(readTable())
    {
        for (const Layer& l : layers) {
            // A folder belongs to one layer; if two lines name it, the later line wins.
            for (const std::string& d : l.dirs)
                layerOfDir[d] = l.name;
            deps[l.name] = std::set<std::string>(l.deps.begin(), l.deps.end());
        }
    }
    // Only direct edges count: with a -> b and b -> c, a may not use c unless its own line says
    // so. The from layer must be in the table, as at() throws for an unknown name.
    bool allowed(const std::string& from, const std::string& to) const
    {
        return from == to || deps.at(from).count(to);
    }
};

TEST(LayerGraph, EveryEdgePointsToALayerBelow)
{
    const Graph g;
    // An unreadable table would leave the loops below with nothing to check, and the test would
    // pass.
    ASSERT_GT(g.layers.size(), 10u) << "tests/layers/layers.txt could not be read";
    std::map<std::string, int> order;
    for (size_t i = 0; i < g.layers.size(); i++)
        order[g.layers[i].name] = int(i);
    for (const Layer& l : g.layers)
        for (const std::string& d : l.deps) {
            // Must stop the test: order[d] on an unknown name would insert it with position 0 and
            // make it look like the lowest layer.
            ASSERT_TRUE(order.count(d)) << "layers.txt:" << l.line << ": " << l.name << " calls an unknown layer " << d;
            // Strictly less, so a layer that lists itself fails too. When each edge goes to an
            // earlier line, no cycle can exist.
            EXPECT_LT(order[d], order[l.name])
                << "layers.txt:" << l.line << ": " << l.name << " -> " << d << " points up (or closes a cycle)";
        }
}

// Calls visit(folder, path) for every .cpp and .h of the layer's folders.
template <class Visit>
void forEachSource(const Layer& l, Visit visit)
{
    const fs::path root(OST_SOURCE_DIR);
    for (const std::string& dir : l.dirs) {
        if (!fs::is_directory(root / dir))
            continue;
        // Does not go into subfolders: each has to be listed in layers.txt on its own to be
        // visited.
        for (const auto& e : fs::directory_iterator(root / dir)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".cpp" || ext == ".h")
                visit(dir, e.path());
        }
    }
}

TEST(LayerGraph, EveryIncludeFollowsAnEdge)
{
    const Graph g;
    std::string report;
    int checked = 0;
    for (const Layer& l : g.layers)
        forEachSource(l, [&](const std::string& dir, const fs::path& path) {
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); number++) {
                const size_t at = line.find("#include \"");
                // Only blanks may stand before the directive, so an include behind a comment sign
                // is skipped.
                if (at == std::string::npos || line.find_first_not_of(" \t") != at)
                    continue;
                // The text searched for is 10 characters long. In #include "world/cm_law.h" the
                // name starts at 10 and the closing quote is at 24, which gives 14 characters and
                // the folder world.
                const size_t end = line.find('"', at + 10);
                if (end == std::string::npos)
                    continue;
                const std::string target = line.substr(at + 10, end - at - 10);
                const std::string folder = fs::path(target).parent_path().generic_string();
                auto it = g.layerOfDir.find(folder);
                // A folder that no layer owns has no edge to check.
                if (it == g.layerOfDir.end())
                    continue;
                ++checked;
                if (!g.allowed(l.name, it->second))
                    report += "  " + dir + "/" + path.filename().string() + ":" + std::to_string(number) +
                              " includes " + target + ": " + l.name + " -> " + it->second + "\n";
            }
        });
    // Guards against a pass with hardly any include looked at, as when the folders aren't found.
    EXPECT_GT(checked, 1000);
    EXPECT_TRUE(report.empty()) << "includes along no edge of layers.txt:\n" << report;
}

// For readable reports only. The buffer comes from malloc, hence free as the deleter; a name that
// can't be demangled, such as a C function's, is returned as it is.
std::string demangle(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : symbol;
}

// nm's portable output of a library: "name type ..." a line.
std::vector<std::pair<std::string, char>> symbols(const std::string& library)
{
    std::vector<std::pair<std::string, char>> out;
    const std::string cmd = "nm -P '" + library + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::istringstream line(buf);
        std::string name, type;
        // Drops the headings nm prints for the members of an archive, which end in a colon, and
        // lines without a one-letter type.
        if (line >> name >> type && type.size() == 1 && name.back() != ':')
            out.emplace_back(name, type[0]);
    }
    pclose(p);
    return out;
}

TEST(LayerGraph, EveryLibrarySymbolFollowsAnEdge)
{
    const Graph g;
    std::map<std::string, std::string> libraries;
    std::istringstream list(OST_LAYER_LIBS);
    std::string item;
    while (std::getline(list, item, ';')) {
        // Items have the form layer=path; splitting at the first equals sign lets a path contain
        // another.
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            libraries[item.substr(0, eq)] = item.substr(eq + 1);
    }
    for (const Layer& l : g.layers)
        ASSERT_TRUE(libraries.count(l.name)) << "no library for layer " << l.name;

    // Who defines a symbol: strong definitions only (inline functions and variables are
    // weak or unique and stand in every library that uses them).
    std::map<std::string, std::string> definer;
    // Collected for all libraries before any is judged, since a symbol's definer may come later in
    // the walk.
    std::map<std::string, std::set<std::string>> undefined;
    for (const auto& [layer, path] : libraries) {
        ASSERT_TRUE(fs::exists(path)) << "no library " << path;
        const auto syms = symbols(path);   // a layer without sources yet has none
        for (const auto& [name, type] : syms) {
            if (type == 'U')
                undefined[layer].insert(name);
            else if (std::string("TDBRG").find(type) != std::string::npos)
                definer.emplace(name, layer);
        }
    }
    std::string report;
    for (const auto& [layer, names] : undefined)
        for (const std::string& name : names) {
            // A symbol that no layer defines, such as one of the C library, isn't found here and
            // is passed over.
            auto it = definer.find(name);
            // A drawing library's functions are the seam that each program fills with its own set.
            if (it != definer.end() && !g.allowed(layer, it->second) && !kDrawing.count(it->second))
                report += "  " + layer + " -> " + it->second + ": " + demangle(name) + "\n";
        }
    EXPECT_TRUE(report.empty()) << "library symbols along no edge of layers.txt:\n" << report;
}

TEST(LayerGraph, NoLayerCallsADrawingLibrary)
{
    const Graph g;
    for (const Layer& l : g.layers) {
        for (const std::string& d : l.deps)
            EXPECT_FALSE(kDrawing.count(d)) << "layers.txt:" << l.line << ": " << l.name << " calls the drawing library "
                                            << d << "; the program links it";
    }
    // A drawing layer renamed in layers.txt would make the check above pass for nothing.
    for (const std::string& d : kDrawing)
        EXPECT_TRUE(g.deps.count(d)) << "no layer " << d << " in layers.txt";
}

// Only the drawing libraries and platform name the display stand-ins' symbols or include
// their headers; the
// files listed in draw_pending.txt still do until they move, and leave the list then.
TEST(LayerGraph, OnlyDrawingLibrariesNameTheDisplayStandIns)
{
    const Graph g;
    const fs::path root(OST_SOURCE_DIR);
    std::set<std::string> pending;
    {
        std::ifstream in(root / "tests/layers/draw_pending.txt");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                pending.insert(line);
    }
    ASSERT_FALSE(pending.empty()) << "tests/layers/draw_pending.txt could not be read";
    // Group 1 makes the name start at a word boundary, so mydx_a doesn't match while dx_a does;
    // group 2 is the name the report prints.
    const std::regex symbol(
        R"((^|[^A-Za-z0-9_])(D8[A-Z]\w*|dx_\w+|D6[A-Z]\w*|platform/(d3d8|d3dx|d3dx_mesh|ddraw)\.h))");
    std::string report;
    std::set<std::string> stillNaming;
    for (const Layer& l : g.layers) {
        if (l.name == "platform" || kDrawing.count(l.name))
            continue;
        forEachSource(l, [&](const std::string& dir, const fs::path& path) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch m;
            const std::string body = text.str();
            // Searches the whole text, comments included, and stops at the first match, so a file
            // is reported once.
            if (!std::regex_search(body, m, symbol))
                return;
            const std::string file = dir + "/" + path.filename().string();
            stillNaming.insert(file);
            if (!pending.count(file))
                report += "  " + file + " names " + m[2].str() + "\n";
        });
    }
    // Keeps the list from going stale: an entry whose file is clean, gone or outside the visited
    // folders fails as well.
    for (const std::string& file : pending)
        EXPECT_TRUE(stillNaming.count(file)) << file << " no longer names the stand-ins: take it off draw_pending.txt";
    EXPECT_TRUE(report.empty()) << "display stand-in symbols outside the drawing libraries:\n" << report;
}

}  // namespace
