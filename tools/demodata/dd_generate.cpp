// The generator's order of work and the swap of the finished folder into place.
#include "tools/demodata/dd_generate.h"

#include <filesystem>

#include "tools/demodata/dd_parts.h"
#include "tools/demodata/dd_source.h"

namespace fs = std::filesystem;

// Runs the part writers in a fixed order on an emptied folder next to the target and touches the
// target only when all have succeeded. The order matters: dd_WriteAiData loads tables from the
// same folder that dd_WriteTables fills first. A DdError from a part becomes the message in
// *error, and the temporary folder is removed.
bool dd_Generate(const std::string& dataFolder, const std::string& outDir, std::string* error, DdPart last)
{
    std::string dataDir = dataFolder;
    while (dataDir.size() > 1 && dataDir.back() == '/')
        dataDir.pop_back();
    fs::path out = fs::path(outDir).lexically_normal();
    // A trailing slash leaves an empty file name; without this step "out/" would give "out/.tmp",
    // a folder inside the target instead of beside it.
    if (out.filename().empty())
        out = out.parent_path();
    const fs::path tmp = out.string() + ".tmp";
    const fs::path old = out.string() + ".old";
    std::error_code ec;
    fs::remove_all(tmp, ec);
    fs::create_directories(tmp, ec);
    if (ec) {
        *error = tmp.string() + ": " + ec.message();
        return false;
    }
    try {
        dd_WriteTables(dataDir, tmp.string());
        dd_WriteTexts(dataDir, tmp.string());
        dd_WritePictures(dataDir, tmp.string());
        dd_WriteGfx(dataDir, tmp.string());
        dd_WriteForms(dataDir, tmp.string());
        dd_WriteSounds(dataDir, tmp.string());
        dd_WriteTowns(dataDir, tmp.string());
        dd_WriteMeshes(dataDir, tmp.string());
        dd_WriteScripts(dataDir, tmp.string());
        dd_WriteTutorial(dataDir, tmp.string());
        dd_WriteStartFiles(dataDir, tmp.string());
        dd_WriteAiData(dataDir, tmp.string());
        if (last)
            last(dataDir, tmp.string());
    } catch (const DdError& e) {
        *error = e.what();
        fs::remove_all(tmp, ec);
        return false;
    }
    // A leftover .old folder has to go first, because a rename does not replace a folder that has
    // content.
    fs::remove_all(old, ec);
    if (fs::exists(out))
        fs::rename(out, old, ec);
    if (ec) {
        *error = out.string() + ": cannot be moved aside: " + ec.message();
        fs::remove_all(tmp, ec);
        return false;
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        *error = out.string() + ": cannot be replaced: " + ec.message();
        std::error_code ec2;
        // Moves the former set back, so a failed swap does not leave the target missing.
        fs::rename(old, out, ec2);
        fs::remove_all(tmp, ec2);
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}
