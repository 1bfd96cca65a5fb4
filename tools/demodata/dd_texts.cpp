// The text resources of the demo data set, compiled by the text compiler.
#include "tools/demodata/dd_parts.h"

#include "tools/demodata/dd_generate.h"
#include "tools/demodata/dd_source.h"
#include "tools/textcomp/textcomp.h"

namespace {

// The compiler says "<path>: line N: what"; the generator says "<file>:N: what" with the
// file relative to the data folder.
std::string place(const std::string& dataDir, std::string error)
{
    const std::string root = dataDir + "/";
    if (error.rfind(root, 0) == 0)
        error = error.substr(root.size());
    size_t at = error.find(": line ");
    if (at != std::string::npos) {
        size_t colon = error.find(':', at + 7);
        if (colon != std::string::npos)
            return error.substr(0, at) + ":" + error.substr(at + 7, colon - at - 7) + error.substr(colon);
    }
    return error;
}

} // namespace

void dd_WriteTexts(const std::string& dataDir, const std::string& outDir)
{
    const std::string def = "texts/" DD_TEXT_DEFINITION;
    std::string error;
    if (!tc_Compile(dataDir + "/" + def, DD_LANGUAGE, outDir, "", &error))
        throw DdError(place(dataDir, error));
    dd_WriteFile(outDir, DD_TEXT_DEFINITION, dd_ReadText(dataDir, def));
    // The chronicles: compiled beside the others, loaded by name, not listed in the game's
    // definition.
    if (!tc_Compile(dataDir + "/texts/historie.def", DD_LANGUAGE, outDir, "", &error))
        throw DdError(place(dataDir, error));
}
