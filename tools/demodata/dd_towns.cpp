// The town INI files of the demo data set: copied from towns/, every prototype
// name they give checked against the generated tables.
#include "tools/demodata/dd_parts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "tools/demodata/dd_source.h"
#include "world/gm_records.h"

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads a generated table as an array of Rec and returns its names in upper case, so check can
// look them up whatever their case. Records with an empty name are left out, and a rest shorter
// than one record is ignored.
template <typename Rec>
std::set<std::string> names(const std::string& outDir, const char* file)
{
    std::string bytes = dd_ReadText(outDir, file);
    std::set<std::string> out;
    for (size_t off = 0; off + sizeof(Rec) <= bytes.size(); off += sizeof(Rec)) {
        Rec r;
        std::memcpy(&r, bytes.data() + off, sizeof r);
        // Ends the name at 31 characters, so the conversion to std::string below stops inside the
        // field even when the stored name fills it.
        r.name[31] = 0;
        if (r.name[0])
            out.insert(upper(r.name));
    }
    return out;
}

// The carriage return is stripped at the end only, for lines read from files with CRLF ends. A
// string of blanks gives "".
std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Throws unless item is the three-letter prefix plus a known name, both compared without regard to
// case: "OB_Gold" with prefix "ob_" is looked up as "GOLD". The prefix alone is an error too.
void check(const std::string& file, int line, const std::set<std::string>& known, const std::string& item,
           const char* prefix)
{
    std::string it = trim(item);
    if (it.size() <= 3 || upper(it.substr(0, 3)) != upper(prefix))
        throw DdError(file + ":" + std::to_string(line) + ": '" + it + "' must start with " + prefix);
    if (!known.count(upper(it.substr(3))))
        throw DdError(file + ":" + std::to_string(line) + ": '" + it + "' names no prototype");
}

// Goes through the file line by line and throws at the first bad one. Sections play no part here:
// a key is checked wherever it stands, and keys not named below pass unchecked.
void checkTown(const std::string& file, const std::string& text, const std::string& town,
               const std::set<std::string>& obj, const std::set<std::string>& geb)
{
    std::stringstream in(text);
    std::string l;
    int n = 0;
    bool named = false;
    while (std::getline(in, l)) {
        ++n;
        std::string t = trim(l);
        if (t.empty() || t[0] == ';' || t[0] == '[')
            continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos)
            throw DdError(file + ":" + std::to_string(n) + ": expected key = value");
        // The split is at the first '=', so a value may contain more of them.
        std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        std::vector<std::string> items;
        std::stringstream vs(value);
        // An empty value gives no items at all, which is why the Umland branch tests items before
        // it uses items[0].
        for (std::string i; std::getline(vs, i, ',');)
            items.push_back(i);
        if (key == "Stadtname") {
            if (value != town)
                throw DdError(file + ":" + std::to_string(n) + ": Stadtname '" + value +
                              "' differs from the file's name");
            named = true;
        } else if (key == "Waehrung") {
            check(file, n, obj, value, "ob_");
        } else if (key.rfind("Umland", 0) == 0 && !items.empty()) {
            check(file, n, geb, items[0], "gb_");
            // Item 0 is the building and items from 2 on are objects; item 1 is not checked.
            for (size_t i = 2; i < items.size(); i++)
                check(file, n, obj, items[i], "ob_");
        } else if (key == "Import" || key == "Export") {
            for (const auto& i : items)
                check(file, n, obj, i, "ob_");
        }
    }
    if (!named)
        throw DdError(file + ":0: no Stadtname");
}

// The INI's sections by name (upper case), each with its lines from the header on.
std::vector<std::pair<std::string, std::string>> sections(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) {
        const std::string t = trim(l);
        if (!t.empty() && t[0] == '[')
            out.push_back({upper(t), ""});
        // Lines before the first header are dropped. A section that occurs twice gives two
        // entries.
        if (!out.empty())
            out.back().second += l + "\n";
    }
    return out;
}

// The model a town's INI names in its [DEMO] section, "" when none.
std::string modelOf(const std::string& text)
{
    // The first Vorlage line of a [DEMO] section decides; section and key are compared in upper
    // case.
    for (const auto& [name, body] : sections(text)) {
        if (name != "[DEMO]")
            continue;
        std::stringstream in(body);
        for (std::string l; std::getline(in, l);)
            if (const size_t eq = l.find('='); eq != std::string::npos && upper(trim(l.substr(0, eq))) == "VORLAGE")
                return trim(l.substr(eq + 1));
    }
    return "";
}

// Only the exact extension ".ini" counts.
std::vector<std::string> townFiles(const std::string& dataDir)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dataDir + "/towns", ec))
        if (e.path().extension() == ".ini")
            files.push_back(e.path().filename().string());
    // With the error code passed in, a folder that can't be opened gives an empty loop instead of
    // an exception, so the failure is reported here.
    if (ec)
        throw DdError("towns:0: " + ec.message());
    // Directory order is unspecified; sorting makes the order of work and of the result
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Pairs each town, named by its file without ".ini", with its model; towns without a model are
// left out.
std::vector<std::pair<std::string, std::string>> dd_TownModels(const std::string& dataDir)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : townFiles(dataDir))
        if (const std::string model = modelOf(dd_ReadText(dataDir, "towns/" + f)); !model.empty())
            out.push_back({f.substr(0, f.size() - 4), model});
    return out;
}

// Needs the object and building tables in outDir already, because the names are checked against
// them. The first error throws, and towns written before it stay on disk.
void dd_WriteTowns(const std::string& dataDir, const std::string& outDir)
{
    const auto obj = names<ObjektProt>(outDir, "data/A_Obj.dat");
    const auto geb = names<GebaeudeProt>(outDir, "data/A_Geb.dat");
    for (const auto& f : townFiles(dataDir)) {
        const std::string src = "towns/" + f;
        std::string text = dd_ReadText(dataDir, src);
        // The file's own lines; the model's are checked with the model's file.
        checkTown(src, text, f.substr(0, f.size() - 4), obj, geb);
        if (const std::string model = modelOf(text); !model.empty()) {
            // The model must exist and must not name a model itself, so one level of copying is
            // enough and a town can't be its own model.
            const std::string modelFile = dataDir + "/towns/" + model + ".ini";
            if (!std::filesystem::exists(modelFile) || !modelOf(dd_ReadText(dataDir, "towns/" + model + ".ini")).empty())
                throw DdError(src + ":0: the model town " + model + " has no INI of its own");
            // A section the town has replaces the model's section as a whole; keys are not merged.
            // The town's own [DEMO] is in this set, so the model's is never copied.
            std::set<std::string> own;
            for (const auto& sec : sections(text))
                own.insert(sec.first);
            for (const auto& [name, body] : sections(dd_ReadText(dataDir, "towns/" + model + ".ini")))
                if (!own.count(name))
                    text += "\n" + body;
        }
        dd_WriteFile(outDir, "gamedata/cities/" + f, text);
    }
}
