// The scripts of the demo data set: the texts of scripts/ copied as they are, folder
// names in lower case (the game finds a script in any case); the tutorial's help-event
// files of tutorial/ copied beside them.
#include "tools/demodata/dd_parts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/demodata/dd_source.h"

namespace fs = std::filesystem;

namespace {

// The limit is in bytes and inclusive: a text of exactly 64000 passes, one of 64001 stops the run.
enum { SCRIPT_MAX = 64000 };

} // namespace

// Files are checked and written one at a time, so a DdError on a later file leaves the earlier
// ones already written.
void dd_WriteScripts(const std::string& dataDir, const std::string& outDir)
{
    const fs::path root = fs::path(dataDir) / "scripts";
    std::vector<std::string> files;
    std::error_code ec;
    // Passing ec makes opening and stepping report errors through it instead of throwing; a
    // failure ends the loop and is raised below.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), root).generic_string());
    if (ec)
        throw DdError("scripts:0: " + ec.message());
    // Directory order is unspecified; sorting fixes the write order and which bad file is reported
    // first.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        const std::string src = "scripts/" + f;
        if (fs::path(f).extension() != ".esc")
            throw DdError(src + ":0: not a script (.esc)");
        const std::string text = dd_ReadText(dataDir, src);
        if (text.size() > SCRIPT_MAX)
            throw DdError(src + ":0: longer than " + std::to_string(SCRIPT_MAX) + " bytes");
        std::string out = f;
        const size_t last = out.find_last_of('/');
        // Only characters before the last slash change: "Ai/Sub/Foo.esc" becomes "ai/sub/Foo.esc",
        // while "Foo.esc" has no slash and stays as it is.
        for (size_t i = 0; last != std::string::npos && i < last; i++)
            out[i] = char(std::tolower(static_cast<unsigned char>(out[i])));
        dd_WriteFile(outDir, "scripts/" + out, text);
    }
}

// Unlike the scripts, this takes only the folder's top level, keeps names unchanged and sets no
// size limit.
void dd_WriteTutorial(const std::string& dataDir, const std::string& outDir)
{
    const fs::path root = fs::path(dataDir) / "tutorial";
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path().filename().string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        const std::string src = "tutorial/" + f;
        // The comparison is case-sensitive, so "A.INI" is refused.
        if (fs::path(f).extension() != ".ini")
            throw DdError(src + ":0: not a help-event file (.ini)");
        dd_WriteFile(outDir, src, dd_ReadText(dataDir, src));
    }
}
