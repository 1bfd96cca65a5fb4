// The two name builders over the person record, the title texts and the
// genitive ending.
#include "hud/io_person.h"

#include <cstdio>
#include <cstring>

#include "base/texts.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

enum {
    TXT_NOBODY_NAME = 6722, TXT_NOBODY_LABEL = 1165, TXT_SAMPLE_FIRST = 278,
    TXT_TITLE = 276, TXT_TITLE_F = 286, TXT_PROFESSION = 304, TXT_PROFESSION_F = 399,
    TXT_TITLE2 = 525, TXT_TITLE2_F = 560, TXT_OFFICE = 595, TXT_OFFICE_F = 635,
};

// A flat copy of the fields that build reads. The sample person has no record, so only its first
// name is filled in and it still takes the same path as a real one.
struct Person {
    int sex;
    int title, profession, title2, office;
    uint32_t status;
    char first[17];
    char family[17];
};

// A title text in a case (singular); "" when there is none.
const char* title(int base, int number, int grammaticalCase)
{
    const int id = base + number;
    if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Text[id])
        return "";
    // A text of this kind has no declined variants and is returned whole; the others are split by
    // case, 4 asking for the singular.
    if (txt_Kind[id] == TXT_KIND_OTHER)
        return txt_Text[id];
    return txt_GetVariant(txt_Text[id], grammaticalCase, 4);
}

// Genitive ending by the last letter: after s, z, x or ß (0xdf in code page 1252) only an
// apostrophe, so "Hans" gives "Hans'" and "Karl" gives "Karls".
const char* ending(const char* word)
{
    const size_t n = std::strlen(word);
    const unsigned char last = n ? static_cast<unsigned char>(word[n - 1]) : 0;
    switch (last) {
    case 's': case 'z': case 'x': case 0xdf: return "'";
    default: return "s";
    }
}

// Joins up to three parts and cuts at capacity. The parts must not lie in out, since snprintf does
// not allow overlapping buffers.
void write(char* out, size_t capacity, const char* a, const char* join = "", const char* b = "",
           const char* join2 = "", const char* c = "", const char* tail = "")
{
    std::snprintf(out, capacity, "%s%s%s%s%s%s", a, join, b, join2, c, tail);
}

void nobody(int text, char* out, size_t capacity)
{
    const char* t = text < TXT_MAX_TEXTS ? txt_Text[text] : nullptr;
    std::snprintf(out, capacity, "%s", t ? t : "");
}

// A town's record takes its name from the city table, the display name before the plain one. False
// means that s is no town and the caller must build a person's name.
bool townName(const Spieler& s, bool genitive, const char* suffix, char* out, size_t capacity)
{
    if (s.art != GM_KIND_STADT)
        return false;
    const CityRecord& c = CityTab[init_StadtIndex < INIT_STAEDTE ? init_StadtIndex : 0];
    char name[33];
    std::snprintf(name, sizeof name, "%.32s", c.anzeige[0] ? c.anzeige : c.name);
    std::snprintf(out, capacity, "%s%s", name, genitive ? suffix : "");
    return true;
}

void load(const Spieler& s, Person* p)
{
    p->sex = s.geschlecht ? 1 : 0;
    p->title = s.stand;
    p->profession = s.beruf;
    p->title2 = s.highestOffice;
    p->office = s.officeType;
    p->status = s.status;
    // The precision limits how much is read from the record as well as what is kept: 15 characters
    // of the first name, 16 of the family name.
    std::snprintf(p->first, sizeof p->first, "%.15s", s.vorname);
    std::snprintf(p->family, sizeof p->family, "%.16s", s.name);
}

// Sex picks one of two parallel text tables, with the same number used in both. Up to form 7
// titles and offices stay in the nominative and the genitive shows only as an ending on the name;
// forms 8 and 9 decline the title or office too.
void build(const Person& p, int grammaticalCase, int form, bool label, char* out, size_t capacity)
{
    const bool gen = grammaticalCase == 2;
    const char* first = p.first;
    const char* family = p.family;
    const bool hasFamily = family[0] != 0;
    const char* sep = label ? "$A" : " ";
    const char* titleText = title(p.sex ? TXT_TITLE_F : TXT_TITLE, p.title, 1);
    const char* officeText = p.office ? title(p.sex ? TXT_OFFICE_F : TXT_OFFICE, p.office, 1) : "";
    switch (form) {
    case 1: write(out, capacity, first, "", "", "", "", gen ? ending(first) : ""); break;
    // This form ignores the genitive. A label leaves out the family name, and without a title only
    // the first name remains.
    case 2:
        if (!titleText[0])
            write(out, capacity, first);
        else if (label || !hasFamily)
            write(out, capacity, titleText, sep, first);
        else
            write(out, capacity, titleText, " ", first, " ", family);
        break;
    // The ending belongs to the last word written, so it is chosen from the family name, or from
    // the first name when there is no family name.
    case 3: {
        const char* last = hasFamily ? family : first;
        const char* tail = gen ? ending(last) : "";
        if (officeText[0] && hasFamily)
            write(out, capacity, officeText, " ", first, " ", family, tail);
        else if (officeText[0])
            write(out, capacity, officeText, " ", first, "", "", tail);
        else if (hasFamily)
            write(out, capacity, first, " ", family, "", "", tail);
        else
            write(out, capacity, first, "", "", "", "", tail);
        break;
    }
    // The profession goes before title2, which is used only when the profession number is 0.
    case 4: {
        const char* t = p.profession ? title(p.sex ? TXT_PROFESSION_F : TXT_PROFESSION, p.profession, 1)
                                     : (p.title2 ? title(p.sex ? TXT_TITLE2_F : TXT_TITLE2, p.title2, 1) : "");
        const char* tail = gen ? ending(first) : "";
        if (t[0])
            write(out, capacity, t, sep, first, "", "", tail);
        else
            write(out, capacity, first, "", "", "", "", tail);
        break;
    }
    case 5: write(out, capacity, officeText); break;
    case 6: write(out, capacity, hasFamily ? family : first); break;
    case 7: {
        const char* tail = gen ? ending(hasFamily ? family : first) : "";
        if (hasFamily)
            write(out, capacity, first, sep, family, "", "", tail);
        else
            write(out, capacity, first, "", "", "", "", tail);
        break;
    }
    case 8:
    case 9: {
        int office = p.office;
        // Status bits override the office in table order, so the first match wins: with 0x1000 and
        // 0x200 both set the office is 38, not 35. With none set the record's own office stays.
        if (form == 9) {
            static const struct { uint32_t bit; int office; } kBits[] = {
                {0x1000, 38}, {0x2000, 39}, {0x800, 37}, {0x400, 36}, {0x200, 35}};
            for (const auto& b : kBits)
                if (p.status & b.bit) {
                    office = b.office;
                    break;
                }
        }
        const int c = grammaticalCase < 1 ? 1 : grammaticalCase > 4 ? 4 : grammaticalCase;
        const char* declinedTitle = title(p.sex ? TXT_TITLE_F : TXT_TITLE, p.title, c);
        const char* declinedOffice = office ? title(p.sex ? TXT_OFFICE_F : TXT_OFFICE, office, c) : "";
        // An office replaces the title; the title shows only when there is no office text.
        const char* part = declinedOffice[0] ? declinedOffice : declinedTitle;
        write(out, capacity, part, label && form == 8 ? "$A" : " ", first, "", "", gen ? ending(first) : "");
        break;
    }
    default: break;
    }
}

// Common path of names and labels. The order matters: nobody is settled first, then towns, and
// only then is the form looked at, so a town gets its name whatever the form.
int named(int index, int grammaticalCase, int form, bool label, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    const int nobodyText = label ? TXT_NOBODY_LABEL : TXT_NOBODY_NAME;
    Person p{};
    // The sample person exists for names only; as a label its index is out of range and gives the
    // nobody text.
    if (index == IO_SAMPLE_PERSON && !label) {
        const char* t = txt_Text[TXT_SAMPLE_FIRST];
        std::snprintf(p.first, sizeof p.first, "%.15s", t ? t : "");
    } else {
        if (index < 0 || index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER) {
            nobody(nobodyText, out, capacity);
            return 0;
        }
        const Spieler& s = SpielerTab[index];
        if (townName(s, grammaticalCase == 2, label ? "s" : "'s", out, capacity))
            return 1;
        load(s, &p);
    }
    // out is left untouched here, so a caller that may pass such a form must clear its buffer
    // first.
    if (form < 1 || form > 9)
        return 1;
    build(p, grammaticalCase, form, label, out, capacity);
    return 1;
}

// Adapter for the model's hook: nominative, first and family name. A null person leaves an empty
// string, not the nobody text.
void modelName(const Spieler* person, char* out, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    if (person)
        io_PersonName(person->index, 1, 7, out, size_t(size));
}

}  // namespace

int io_PersonName(int index, int grammaticalCase, int form, char* out, size_t capacity)
{
    return named(index, grammaticalCase, form, false, out, capacity);
}

int io_PersonLabel(int index, int grammaticalCase, int form, char* out, size_t capacity)
{
    return named(index, grammaticalCase, form, true, out, capacity);
}

void io_InstallModelHooks()
{
    gm_Hooks.personName = modelName;
}
