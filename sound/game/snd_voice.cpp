// Voice samples by speaker, the building comment banks and the worker comments.
#include "sound/game/snd_voice.h"

#include "base/random.h"
#include "sound/snd_frame.h"
#include "sound/game/snd_queue.h"
#include "sound/game/sv_sound_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns a speaker, a bank and a base name into a voice sample and plays it at speech volume or
// queues it. The click, command and greeting functions pick these three and go through
// snd_PlayVoice, which stays silent while a queued sound has the floor. They share the banks in
// s_banks, which belong to the building last given to snd_LoadBanks; a null bank means no comment
// of that sort, except that snd_WorkerCommand then loads the craft bank itself.
constexpr int kNameLen = 128;

SbBank* s_banks[SND_BANKS] = {};

const char* const kHandwerkCommand = "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf";
const char* const kNoiseBank = "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf";

struct KindBanks {
    int kind;
    const char* command;
    const char* click;
    const char* greeting;
};

// Kinds with banks of their own; every other kind takes the craft banks and a greeting
// by kind.
const KindBanks kOwnBanks[] = {
    {4, "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", nullptr},
    {16, "ARBEITER_KOMMENTARE_BEFEHL_RAEUBER.sbf", "ARBEITER_KOMMENTARE_KLICK_RAEUBER.sbf", nullptr},
    {19, "ARBEITER_KOMMENTARE_BEFEHL_SOELDNER.sbf", "ARBEITER_KOMMENTARE_KLICK_SOELDNER.sbf", nullptr},
    {29, "ADDON\\ARBEITERKOMMENTARE_BEFEHL_GEHILFEN.sbf", "ADDON\\ARBEITERKOMMENTARE_KLICK_GEHILFEN.sbf",
     "ADDON\\BEGRUESSUNG_FRIEDHOF.sbf"},
    {30, "ADDON\\ARBEITER_KOMMENTARE_BEFEHL_ALCHIMIST.sbf", nullptr, nullptr},
    {31, "ADDON\\ARBEITERKOMMENTARE_BEFEHL_ZIGEUNER.sbf", "ADDON\\ARBEITERKOMMENTARE_KLICK_ZIGEUNER.sbf",
     "ADDON\\BEGRUESSUNG_ZIGEUNER.sbf"},
    {32, "ADDON\\ARBEITERKOMMENTARE_BEFEHL_SCHNEIDER.sbf", "ADDON\\ARBEITERKOMMENTARE_KLICK_SCHNEIDER.sbf",
     "ADDON\\BEGRUESSUNG_SCHNEIDER.sbf"},
};

// Null means the kind has no greeting bank, and snd_GreetingComment then returns without a sound.
const char* craftGreeting(int kind)
{
    switch (kind) {
    case 5: return "BEGRUESSUNG_GELDLEIHE.sbf";
    case 7: return "BEGRUESSUNG_KIRCHE.sbf";
    case 8:
    case 14: return "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf";
    case 9: return "BEGRUESSUNG_LAGERHAUS.sbf";
    case 11:
    case 12:
    case 13: return "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf";
    case 18:
    case 20:
    case 21: return "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf";
    case 22: return "BEGRUESSUNG_WIRTSHAUS.sbf";
    default: return nullptr;
    }
}

// Null for an index out of range and for an unused entry, so loops over the whole table can skip
// gaps.
const Spieler* person(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return nullptr;
    const Spieler* p = &SpielerTab[index];
    return p->index == GM_NO_SPIELER ? nullptr : p;
}

bool selected(int index) { return sv_SoundHooks.selected && sv_SoundHooks.selected(index); }

// The speaker's suffix appended to name.
void appendSuffix(char* name, int speaker)
{
    // A person from the table gets a voice fixed by identifier, so he always sounds the same:
    // identifier 7 gives _W2 for sex 1 (7 & 1 = 1) and _M2 for sex 0 (7 % 3 = 1). Negative codes
    // name a voice directly. Any other sex or code leaves the name as it is.
    const size_t at = std::strlen(name);
    char* out = name + at;
    const size_t room = kNameLen - at;
    if (speaker >= 0 && speaker < GM_MAX_SPIELER) {
        const Spieler& p = SpielerTab[speaker];
        const uint32_t id = static_cast<uint32_t>(p.id);
        if (p.geschlecht == 1)
            std::snprintf(out, room, "_W%u", (id & 1u) + 1u);
        else if (p.geschlecht == 0)
            std::snprintf(out, room, "_M%u", id % 3u + 1u);
        return;
    }
    const char* suffix = nullptr;
    switch (speaker) {
    case -1: suffix = "_W2"; break;
    case -2: suffix = "_W1"; break;
    case -3: suffix = "_M3"; break;
    case -4: suffix = "_M2"; break;
    case -5: suffix = "_M1"; break;
    case -6: suffix = "_HS"; break;
    default: break;
    }
    if (suffix)
        std::snprintf(out, room, "%s", suffix);
}

int speechVolume() { return static_cast<int>(snd_SpeechVolume() * 127.0f); }

}  // namespace

// The name grows in the order base, speaker, variation. "_GUTE_GUNST" with speaker -5 and
// variation 1 becomes "_GUTE_GUNST_M1"; if that is a variation group, the group supplies the
// sample, otherwise "_GUTE_GUNST_M101" is looked up. A negative variation adds no number.
SbHandle snd_GetVoiceHandle(int speaker, SbBank* bank, const char* base, int variation)
{
    if (!snd_SfxOn() || !base)
        return nullptr;
    char name[kNameLen];
    std::snprintf(name, sizeof name, "%s", base);
    if (speaker != SND_SPEAKER_PLAIN)
        appendSuffix(name, speaker);
    if (variation >= 0) {
        if (sb_IsVariationGroup(bank, name))
            return sb_PrepareVariation(bank, name, variation);
        const size_t at = std::strlen(name);
        std::snprintf(name + at, sizeof name - at, "%02i", variation);
    }
    return sb_GetSampleHandle(bank, name);
}

SbHandle snd_PlayVoice(int speaker, SbBank* bank, const char* base, int variation)
{
    if (!snd_SfxOn() || snd_QueueHeadStarted())
        return nullptr;
    SbHandle h = snd_GetVoiceHandle(speaker, bank, base, variation);
    if (!h)
        return nullptr;
    sb_PlaySampleHandle(h, 0, 0);
    sb_SetSampleVolume(h, speechVolume());
    return h;
}

SbHandle snd_PlayVoiceQueued(int speaker, SbBank* bank, const char* base, int variation, uint32_t delay)
{
    if (!snd_SfxOn())
        return nullptr;
    SbHandle h = snd_GetVoiceHandle(speaker, bank, base, variation);
    if (!h)
        return nullptr;
    // Set before queueing, because snd_UpdateQueue later starts the handle without giving it a
    // volume.
    sb_SetSampleVolume(h, speechVolume());
    // A handle the queue did not take is reported as null, so a result always means the sound is
    // waiting.
    return snd_AddToQueue(h, delay) ? h : SbHandle{};
}

// Yields the code whose suffix matches the one appendSuffix would pick for the same identifier: 7
// gives -1 (_W2) for sex 1 and 7 % 3 - 5 = -4 (_M2) otherwise. The two must be changed together.
int snd_VoiceCode(int32_t identifier, int sex)
{
    const uint32_t id = static_cast<uint32_t>(identifier);
    if (sex == 1)
        return (id & 1u) ? -1 : -2;
    return static_cast<int>(id % 3u) - 5;
}

SbBank* snd_LoadLanguageBank(const char* name, int preload)
{
    if (!name)
        return nullptr;
    char path[SB_PATH_LEN];
    // A path that does not fit is refused, since a cut one would name a different file.
    if (std::snprintf(path, sizeof path, "sprache_%s\\%s", snd_Language(), name) >= int(sizeof path))
        return nullptr;
    return sb_LoadSampleBank(path, preload);
}

// The old banks go first, so a null building or one without a prototype leaves no bank loaded.
void snd_LoadBanks(const GebaeudeInst* building)
{
    snd_FreeBanks();
    if (!building || !building->prot)
        return;
    const int kind = gm_GebKategorie(building->prot);
    const char* command = kHandwerkCommand;
    const char* click = "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf";
    const char* greeting = craftGreeting(kind);
    // A row replaces all three names, its nulls included. For kind 30, which gets no noise bank
    // either, only the command bank remains.
    for (const KindBanks& k : kOwnBanks) {
        if (k.kind == kind) {
            command = k.command;
            click = k.click;
            greeting = k.greeting;
        }
    }
    const char* noise = kind == 29 || kind == 30 ? nullptr : kNoiseBank;
    // This order must match the SND_BANK_ indices by which the comment functions read s_banks.
    const char* names[SND_BANKS] = {command, click, noise, greeting};
    for (int i = 0; i < SND_BANKS; ++i)
        s_banks[i] = names[i] ? snd_LoadLanguageBank(names[i], 0) : nullptr;
}

void snd_FreeBanks()
{
    for (SbBank*& b : s_banks) {
        if (b)
            sb_UnloadSampleBank(b);
        // Cleared so that later calls find null and not a bank already unloaded.
        b = nullptr;
    }
}

SbBank* snd_BuildingBank(int which) { return which >= 0 && which < SND_BANKS ? s_banks[which] : nullptr; }

SbHandle snd_WorkerClick(const Spieler* p)
{
    if (!p || p->index == GM_NO_SPIELER)
        return nullptr;
    // An even draw between a spoken comment and a noise; art 20 always speaks. There is no
    // fallback to the other bank, so for kind 29, which has no noise bank, about half the clicks
    // stay silent.
    int r = rnd_Int(2);
    if (p->art == 20)
        r = 0;
    SbBank* bank = r == 0 ? s_banks[SND_BANK_CLICK] : s_banks[SND_BANK_NOISE];
    if (!bank)
        return nullptr;
    return snd_PlayVoice(p->index, bank, "_ARBEITER_KOMMENTARE_KLICK", -1);
}

SbHandle snd_SelectedWorkerComment()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (person(i) && selected(i))
            return snd_WorkerClick(&SpielerTab[i]);
    return nullptr;
}

// Draws above 0.4 give no answer. Otherwise the selected people's average favour picks the line,
// and the sex in the majority picks the voice.
SbHandle snd_WorkerCommand()
{
    if (rnd_Float() > 0.4f)
        return nullptr;
    // The craft bank loaded here stays in s_banks until snd_FreeBanks releases it with the others.
    if (!s_banks[SND_BANK_COMMAND])
        s_banks[SND_BANK_COMMAND] = snd_LoadLanguageBank(kHandwerkCommand, 0);
    if (!s_banks[SND_BANK_COMMAND])
        return nullptr;
    float sum = 0.0f;
    int women = 0, men = 0, lastWoman = -1, lastMan = -1;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler* p = person(i);
        if (!p || !selected(i))
            continue;
        sum += gm_GetFavour(AktSpieler, i, 1);
        if (p->geschlecht == 1) {
            ++women;
            lastWoman = i;
        } else {
            ++men;
            lastMan = i;
        }
    }
    const int n = women + men;
    const float average = n ? sum / float(n) : 0.0f;
    // Favours of 40 and 80 average 60 and give the middle line; exactly 50 is already middle and
    // exactly 75 already good.
    const char* name = average < 50.0f ? "SCHLECHTE_GUNST" : average < 75.0f ? "MITTLERE_GUNST" : "GUTE_GUNST";
    int speaker = lastWoman;
    // A tie goes to the men, and the last one found speaks. With nobody selected the counts tie at
    // 0 and lastMan is -1, itself a voice code, so a fixed voice and the middle line replace it;
    // the average of 0 would have picked the bad one.
    if (men >= women) {
        speaker = lastMan;
        if (n == 0) {
            speaker = -5;
            name = "MITTLERE_GUNST";
        }
    }
    return snd_PlayVoice(speaker, s_banks[SND_BANK_COMMAND], name, -1);
}

SbHandle snd_GreetingComment(int32_t context)
{
    int shopkeeper = -1;
    GebaeudeInst* building = nullptr;
    if (!sv_SoundHooks.shopContext || !sv_SoundHooks.shopContext(context, &shopkeeper, &building) || !building ||
        !building->prot || !s_banks[SND_BANK_GREETING])
        return nullptr;
    const float x = gm_GetFavour(AktSpieler, building->nutzer, 1);
    // Whole steps of 33: a favour below 33 is bad, 33 up to just under 66 middle, and 66 or more
    // good.
    const int d = static_cast<int>(x) / 33;
    const char* name = d <= 0 ? "_SCHLECHTE_GUNST" : d == 1 ? "_MITTLERE_GUNST" : "_GUTE_GUNST";
    int variation = rnd_Int(3);
    const int kind = gm_GebKategorie(building->prot);
    WohnInfo info;
    const bool described = kind >= 30 && kind <= 32 ? gm_GetWohnInfo2(building, &info, true)
                                                    : gm_GetWohnInfo(building, &info, true);
    // Variation 3 lies outside the drawn 0 to 2 and is kept for a count of 0. info is read only
    // when the query succeeded.
    if (described && info.anzahl == 0)
        variation = 3;
    return snd_PlayVoice(shopkeeper, s_banks[SND_BANK_GREETING], name, variation);
}
