// The sample banks of the demo data set: short square tones, packed by the bank writer.
#include "tools/demodata/dd_parts.h"

#include <cctype>
#include <set>

#include "tools/demodata/dd_source.h"
#include "tools/writers/sound_bank_writer.h"
#include "tools/writers/wav_writer.h"

namespace {

// Turns sounds/sounds.txt into sample banks below sfx/ and tracks below msx/, both made of
// generated tones. Lines are taken in order: a bank line opens a bank, the sample lines after it
// add entries, and the next bank line or the end of the source writes it through finish. A track
// line is written at once and leaves the open bank alone, so it may stand between samples. RATE is
// the sample rate they share, and half of it caps the frequencies a line may ask for.
enum { RATE = 22050 };

struct Bank {
    std::string path;
    std::vector<BankFileEntry> entries;
    std::set<std::string> names;
};

void finish(const std::string& outDir, const Bank& b)
{
    // The first bank line calls this too, when no bank is open yet.
    if (b.path.empty())
        return;
    // With no separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // kept. The bank's name then ends at the first dot: "a/b.c.d" gives "b".
    std::string name = b.path.substr(b.path.find_last_of("/\\") + 1);
    name = name.substr(0, name.find('.'));
    dd_WriteFile(outDir, "sfx/" + dd_SetPath(b.path), bank_Make(name, b.entries));
}

} // namespace

void dd_WriteSounds(const std::string& dataDir, const std::string& outDir)
{
    Bank cur;
    for (const DdLine& l : dd_ReadSource(dataDir, "sounds/sounds.txt")) {
        l.only_keys({"variations"});
        const std::string& op = l.words.at(0);
        if (op == "bank") {
            finish(outDir, cur);
            if (l.words.size() != 2)
                l.fail("expected: bank PATH");
            cur = Bank{};
            cur.path = l.words[1];
            if (cur.path.find("..") != std::string::npos || cur.path[0] == '/' || cur.path[0] == '\\')
                l.fail("path '" + cur.path + "' leaves the sound folder");
            continue;
        }
        if (op == "track") {
            // A music or ambience track under msx/: 16-bit WAV data, which the decoder
            // reads whatever the file's extension says.
            if (l.words.size() < 6)
                l.fail("expected: track PATH MILLISECONDS NOTE_MS AMPLITUDE HZ...");
            const std::string& path = l.words[1];
            if (path.find("..") != std::string::npos || path[0] == '/' || path[0] == '\\')
                l.fail("path '" + path + "' leaves the music folder");
            std::vector<int> notes;
            for (size_t i = 5; i < l.words.size(); i++)
                notes.push_back(int(l.number_at(i, 0, RATE / 2)));
            dd_WriteFile(outDir, "msx/" + dd_SetPath(path),
                         wav_MakeTune(RATE, int(l.number_at(2, 100, 60000)), int(l.number_at(3, 20, 5000)),
                                      static_cast<int16_t>(l.number_at(4, 0, 32767)), notes));
            continue;
        }
        if (op != "sample")
            l.fail("unknown command '" + op + "'");
        if (cur.path.empty())
            l.fail("sample before the first bank");
        if (l.words.size() != 5)
            l.fail("expected: sample NAME MILLISECONDS FREQUENCY AMPLITUDE");
        const std::string& name = l.words[1];
        // insert reports false for a name already there. The set starts empty with each bank, so
        // two banks may share a sample name.
        if (name.size() >= 50 || !cur.names.insert(name).second)
            l.fail("sample name '" + name + "' too long or given twice");
        long ms = l.number_at(2, 1, 10000), freq = l.number_at(3, 20, RATE / 2);
        long amp = l.number_at(4, 0, 32767);
        // variations=N: a group of N tones, each a little higher than the one before.
        const long variations = l.key("variations", 0, 0, 16);
        BankFileEntry e;
        e.name = name;
        e.kind = variations > 0 ? 2 : 1;
        // The last argument is the tone's period in samples: 441 Hz gives 22050 / 441 = 50, and
        // the next variation at 481 Hz gives 45. Even the highest case, 22050 / (11025 + 600), is
        // still 1.
        for (long v = 0; v < (variations > 0 ? variations : 1); v++)
            e.files.push_back(wav_Make(RATE, 1, static_cast<int>(RATE * ms / 1000), static_cast<int16_t>(amp),
                                       static_cast<int>(RATE / (freq + 40 * v))));
        cur.entries.push_back(std::move(e));
    }
    // No bank line follows the last bank, so it is written here.
    finish(outDir, cur);
}
