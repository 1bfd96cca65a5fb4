// Sample bank compiler: turns a bank definition (text) into a bank file (.sbf).
//   bankcomp <definition.txt> <bank.sbf> [language]
// "%lang" in sample paths is replaced by the language (default "de").
#include "base/memory.h"
#include "platform/sound_library.h"
#include "sound/sbs_definition.h"
#include "sound/sfx_output.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bankcomp <definition.txt> <bank.sbf> [language]\n");
        return 2;
    }
    const char* language = argc == 4 ? argv[3] : "de";
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);  // no audio device needed
    if (!m_Init(100000) || sfx_Startup() != 0 || sbs_Open() != 0) {
        std::fprintf(stderr, "bankcomp: the sound library cannot be opened\n");
        return 1;
    }
    int rc = 0;
    if (sbs_Load(argv[1], language) != 0) {
        std::fprintf(stderr, "bankcomp: %s: cannot read the definition\n", argv[1]);
        rc = 1;
    } else if (sbs_Compile(language) != 0) {
        std::fprintf(stderr,
                     "bankcomp: %s: a sample is missing, empty, of unknown format or without an "
                     "entry name\n",
                     argv[1]);
        rc = 1;
    } else if (sbs_WriteBin(argv[2]) != 0) {
        std::fprintf(stderr, "bankcomp: %s: cannot write the bank\n", argv[2]);
        rc = 1;
    } else {
        std::printf("bankcomp: %s: %d samples, %d groups, %u bytes\n", argv[2], sbs_CountSamples(),
                    sbs_CountVars(), sbs_CompiledSize());
    }
    sbs_Close();
    sfx_Shutdown();
    m_Shutdown();
    return rc;
}
