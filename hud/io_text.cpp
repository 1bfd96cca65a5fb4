// The text formatting language: one expander over a bounded work text for
// the three entry points, with numbers, money, nouns with their articles,
// buildings, person names, random texts and the window's inline values.
#include "hud/io_text.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/texts.h"
#include "hud/io_language.h"
#include "hud/io_person.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "world/eval_price.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/init_city.h"

// Stands in the output wherever a value is missing or of the wrong kind, so formatting goes on
// instead of stopping.
const char* const io_MissingArg = "?";

namespace {

// E_TEXT and E_SAMPLE write to a window, E_FORMAT to a caller's buffer. E_SAMPLE fills in fixed
// sample values and takes no arguments.
enum Entry { E_TEXT, E_FORMAT, E_SAMPLE };
// The three article bases lie 3 apart, one text per gender. CHAR_PERCENT goes in instead of a real
// '%', so that expanding the result again finds no code there.
enum {
    TXT_ARTICLE_B = 56, TXT_ARTICLE_U = 59, TXT_ARTICLE_E = 62, TXT_SEASONS = 76,
    TXT_BUILDING = 1166, TXT_OBJECT = 2472, TXT_SAMPLE_CURRENCY = 2596,
    SAMPLE_BUILDING = 11, SAMPLE_VALUE = 7280, NOUN_LIMIT = 6091, MAX_STEPS = 4096,
    CHAR_PERCENT = 22, CHAR_SYMBOL = 20,
};

// Random texts are presentation: drawn from a generator of their own, so the
// shared one stays alike on every machine.
uint32_t s_random = 0x5eed1234u;

// Gives 0 .. n-1 from a linear congruential step. Only the low 16 bits of n count, so 65536 acts
// like 0 and gives 0; the drawn number itself is at most 32767.
int localRandom(int n)
{
    n &= 0xffff;
    if (n == 0)
        return 0;
    s_random = s_random * 214013u + 2531011u;
    return int((s_random >> 16) & 0x7fff) % n;
}

const char* textOf(int id)
{
    if (id < 0 || id >= TXT_MAX_TEXTS)
        return nullptr;
    return txt_Text[id];
}

// In code page 1252 the capitals of ä, ö and ü lie 32 below, as in ASCII (0xe4 to 0xc4). Other
// accented letters are returned unchanged.
char upperCp1252(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return char(u - 32);
    if (u == 0xe4 || u == 0xf6 || u == 0xfc)
        return char(u - 32);
    return c;
}

// Digits of |v| zero-padded to width, grouped by dots when asked.
void formatNumber(int32_t v, int width, bool dots, char* out, size_t size)
{
    char digits[32];
    // Widened before negating, because the smallest int32_t has no positive counterpart in 32
    // bits.
    const long long a = v < 0 ? -static_cast<long long>(v) : v;
    std::snprintf(digits, sizeof digits, "%0*lld", width < 0 ? 0 : width > 20 ? 20 : width, a);
    char grouped[48];
    int n = 0;
    if (v < 0)
        grouped[n++] = '-';
    const int len = int(std::strlen(digits));
    for (int i = 0; i < len; ++i) {
        // A dot goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before 6 and one before 3 digits, "1.234.567". Padding zeros count as digits, so 42 at
        // width 5 gives "00.042".
        if (dots && i > 0 && (len - i) % 3 == 0)
            grouped[n++] = '.';
        grouped[n++] = digits[i];
    }
    grouped[n] = 0;
    std::snprintf(out, size, "%s", grouped);
}

// State of one expansion. The source is copied into work and codes are replaced there in place,
// left to right; len is kept equal to the length of work. Article and plural are set by one code
// and used up by a later noun or building.
struct Expander {
    Entry entry;
    const char* name;       // the function the log lines name
    char work[IO_WORK_TEXT + 1];
    int len = 0;
    const IoArg* args = nullptr;
    int argCount = 0;
    int argPos = 0;
    // 0 for none, otherwise 1 .. 6 by the place of the code letter in "uUbBeE"; the even values
    // are the capitalised ones.
    int article = 0;
    bool plural = false;
    // Gender of the last noun or building whose text had one. A caller's string has none of its
    // own and takes its article by this value.
    int gender = 0;
    // Text the source came from, -1 for a caller's string; random texts are searched from here on.
    int sourceId = -1;
    bool drawWindow = false;
    bool redrawAll = false;
    int32_t window = -1;
    // Object count of the target window before the text; windowText returns it. It is read again
    // when a code clears the window or switches to another.
    int32_t objectsBefore = 0;
    char* out = nullptr;
    size_t capacity = 0;
    bool failed = false;

    bool sample() const { return entry == E_SAMPLE; }
    bool windowed() const { return entry != E_FORMAT; }

    // Unlike a missing argument this ends the whole expansion: expand returns 0 and the entry
    // point gives -1.
    void fail(const char* why)
    {
        char line[160];
        std::snprintf(line, sizeof line, "%s: %s", name, why);
        err_Message(line);
        failed = true;
    }

    // The next argument, null when the caller passed too few (logged).
    const IoArg* take(char code)
    {
        // After this step argPos is the number of the argument counted from 1, which is how
        // mismatch reports it.
        if (argPos < argCount)
            return &args[argPos++];
        ++argPos;
        char line[128];
        std::snprintf(line, sizeof line, "%s: too few arguments (code %c)", name, code);
        err_Message(line);
        return nullptr;
    }

    void mismatch(char code)
    {
        char line[128];
        std::snprintf(line, sizeof line, "%s: argument %d does not fit code %c", name, argPos, code);
        err_Message(line);
    }

    // An integer argument; false (logged) when missing or of another kind.
    bool takeInt(char code, int32_t* v)
    {
        const IoArg* a = take(code);
        if (!a)
            return false;
        // An argument of the wrong kind is used up all the same, so the codes after it still meet
        // their own arguments. A real is cut towards zero.
        switch (a->kind) {
        case IOA_INT:
        case IOA_TEXT:
        case IOA_PERSON: *v = a->i; return true;
        case IOA_REAL: *v = int32_t(a->r); return true;
        default: mismatch(code); return false;
        }
    }

    // Replaces work[start, end) by text. False (formatting stops) when the work
    // text would not hold it.
    bool replace(int start, int end, const char* text, int limitAt = -1)
    {
        const int n = int(std::strlen(text));
        // Nouns, buildings and the f code pass the position of their code letter and so get this
        // earlier limit besides the one on the whole text.
        if (limitAt >= 0 && limitAt + n > NOUN_LIMIT) {
            fail("replacement too long");
            return false;
        }
        // Replacing two characters by three in a text of 10 gives 11.
        const int newLen = len - (end - start) + n;
        if (newLen > IO_WORK_TEXT - 1) {
            fail("text too long");
            return false;
        }
        // The tail moves first, terminator included (the + 1); copying the new text first could
        // overwrite characters still needed.
        std::memmove(work + start + n, work + end, size_t(len - end + 1));
        std::memcpy(work + start, text, size_t(n));
        len = newLen;
        return true;
    }

    D2Window* target() const { return d2_Win(window); }

    // Puts a value into the window's next free slot. The code that asked for it stays in the text.
    // When the slots are full the value is dropped, with a log line only for icons.
    void appendValue(int32_t v, bool icon)
    {
        D2Window* w = target();
        if (!w)
            return;
        if (w->valueCount >= D2_WIN_VALUES) {
            if (icon)
                err_Message("io_Text(): too many icons before redraw!");
            return;
        }
        d2_SetWindowValue(window, w->valueCount, v);
        drawWindow = true;
    }

    void setSource(int id) { sourceId = id; }
    int expand();
    int codeAt(int lead);
    // The handlers share codeAt's contract: lead is the place of the '%', '$' or '{', letter that
    // of the code letter, digit the one between them or -1. They return the position to go on
    // from, or -1 to stop.
    int number(int lead, int digit, int letter, char code);
    int noun(int lead, int digit, int letter, char code);
    int building(int lead, int digit, int letter);
    int randomText(int lead, int letter);
    int switchWindow(int lead, int digit, int letter);
    bool withArticle(int lead, int letter, const char* noun, int caseN, bool plur, int* start, char* out, size_t size);
};

// Resume point after an insertion: where the code letter stood, but never
// beyond the inserted text.
int resumeAt(int lead, int skip, const char* inserted)
{
    // For "%3i" at 10 the letter stood at 12: "007" resumes at 12, while a one-character insertion
    // resumes at 11.
    const int n = int(std::strlen(inserted));
    return lead + (skip < n ? skip : n);
}

int Expander::number(int lead, int digit, int letter, char code)
{
    int32_t v = 0;
    const bool format = entry == E_FORMAT;
    const bool dots = code == 'i' ? !format : format;
    const bool setsPlural = code == 'i' || format;
    char buf[48];
    if (sample()) {
        v = code == 'i' ? 999 : 9999;
    } else if (!takeInt(code, &v)) {
        if (!replace(lead, letter + 1, io_MissingArg))
            return -1;
        return resumeAt(lead, letter - lead, io_MissingArg);
    }
    formatNumber(v, digit, dots, buf, sizeof buf);
    // 0 and numbers above 1 make the next noun plural; 1 and negative numbers leave the flag as it
    // was.
    if (setsPlural && (v == 0 || v > 1))
        plural = true;
    if (!replace(lead, letter + 1, buf))
        return -1;
    return resumeAt(lead, letter - lead, buf);
}

bool Expander::withArticle(int lead, int letter, const char* nounText, int caseN, bool plur, int* start, char* out,
                           size_t size)
{
    // Indexed by article, so the small and the capital letter of a pair share one base; the gender
    // then picks the text from that base.
    static const int family[7] = {0, TXT_ARTICLE_U, TXT_ARTICLE_U, TXT_ARTICLE_B, TXT_ARTICLE_B, TXT_ARTICLE_E,
                                  TXT_ARTICLE_E};
    const char* art = textOf(family[article] + (gender >= 0 && gender <= 2 ? gender : 0));
    const char* form = art ? txt_GetVariant(art, caseN, plur ? 8 : 4) : "";
    // A number before the code moves behind the article: skip blanks back,
    // then take the digits (and the dots between them).
    int p = lead - 1;
    while (p >= 0 && work[p] == ' ')
        --p;
    *start = lead;
    if (p >= 0 && work[p] >= '0' && work[p] <= '9') {
        int q = p;
        // Walks back to the start of the number; a dot is taken only with a digit before it. With
        // the article "die", "1.200 " before the noun "Taler" becomes "die 1.200 Taler", and start
        // moves to the 1 so that the old number is replaced too.
        while (q > 0 && ((work[q - 1] >= '0' && work[q - 1] <= '9') ||
                         (work[q - 1] == '.' && q > 1 && work[q - 2] >= '0' && work[q - 2] <= '9')))
            --q;
        if (q > 0 && work[q - 1] == '-')
            --q;
        char num[48];
        const int n = p - q + 1 < int(sizeof num) ? p - q + 1 : int(sizeof num) - 1;
        std::memcpy(num, work + q, size_t(n));
        num[n] = 0;
        std::snprintf(out, size, "%s %s %s", form, num, nounText);
        *start = q;
    } else {
        std::snprintf(out, size, "%s %s", form, nounText);
    }
    // Only German has the capital applied here; in other languages the article stays as the text
    // table gives it.
    if ((article == 2 || article == 4 || article == 6) && io_GetLanguage() == IO_GERMAN)
        out[0] = upperCp1252(out[0]);
    (void)letter;
    return true;
}

int Expander::noun(int lead, int digit, int letter, char code)
{
    // Without a digit the noun stands in the nominative, and 5 .. 9 count as 4.
    const int caseN = digit < 1 ? 1 : digit > 4 ? 4 : digit;
    const char* literal = nullptr;
    int id = -1;
    if (sample()) {
        literal = "XXXXXXXXX";
    } else {
        const IoArg* a = take(code);
        if (!a)
            literal = io_MissingArg;
        else if (a->kind == IOA_STRING)
            literal = a->s ? a->s : "";
        else if (a->kind == IOA_INT || a->kind == IOA_TEXT)
            id = a->i;
        else {
            mismatch(code);
            literal = io_MissingArg;
        }
    }
    // S is plural in any case, s only after a number that asked for it.
    const bool plur = code == 'S' || plural;
    const char* form = literal;
    if (!form) {
        const char* t = textOf(id);
        if (!t) {
            char line[96];
            std::snprintf(line, sizeof line, "%s: missing text %d (code %c)", name, id, code);
            err_Message(line);
            form = io_MissingArg;
        } else if (txt_Kind[id] == TXT_KIND_OTHER) {
            form = t;
        } else {
            form = txt_GetVariant(t, caseN, plur ? 8 : 4);
            // Must be set before withArticle runs, since the article is chosen by this noun's
            // gender.
            if (txt_Kind[id] >= 0 && txt_Kind[id] <= 2)
                gender = txt_Kind[id];
        }
    }
    char buf[IO_WORK_TEXT];
    int start = lead;
    if (article)
        withArticle(lead, letter, form, caseN, plur, &start, buf, sizeof buf);
    else
        std::snprintf(buf, sizeof buf, "%s", form);
    // Both serve one noun only; left standing they would put an article or a plural on the next
    // one as well.
    article = 0;
    plural = false;
    // Starts at start, not lead, because withArticle may have pulled the number before the code
    // into buf. A table text is then scanned from start again, so codes inside it are expanded
    // too.
    if (!replace(start, letter + 1, buf, letter))
        return -1;
    // A caller's string (a name, a peer's text) is inserted as it stands, never scanned.
    return literal ? start + int(std::strlen(buf)) : start;
}

int Expander::building(int lead, int digit, int letter)
{
    const int caseN = digit < 1 ? 1 : digit > 4 ? 4 : digit;
    int prot = SAMPLE_BUILDING;
    const char* own = "";
    if (!sample()) {
        const IoArg* a = take('G');
        if (!a || a->kind != IOA_BUILDING || !a->g) {
            // A missing argument was already logged by take, so only one that is there but unfit
            // is reported here.
            if (a)
                mismatch('G');
            if (!replace(lead, letter + 1, io_MissingArg))
                return -1;
            return lead + 1;
        }
        prot = a->g->prot;
        own = a->g->name;
    }
    // The building names lie 14 texts apart: prototype 11, the sample, is 1166 + 154 = 1320.
    const int id = TXT_BUILDING + 14 * prot;
    const char* t = textOf(id);
    const char* form = t ? (txt_Kind[id] == TXT_KIND_OTHER ? t : txt_GetVariant(t, caseN, 4)) : io_MissingArg;
    if (t && txt_Kind[id] >= 0 && txt_Kind[id] <= 2)
        gender = txt_Kind[id];
    char named[128];
    char ownName[33];
    std::snprintf(ownName, sizeof ownName, "%.32s", own);
    // A building with a name of its own shows it behind the type as >name<, cut at 32 characters.
    if (ownName[0])
        std::snprintf(named, sizeof named, "%s >%s<", form, ownName);
    else
        std::snprintf(named, sizeof named, "%s", form);
    char buf[IO_WORK_TEXT];
    int start = lead;
    // Buildings are always singular here; a plural left by a number before is dropped below.
    if (article)
        withArticle(lead, letter, named, caseN, false, &start, buf, sizeof buf);
    else
        std::snprintf(buf, sizeof buf, "%s", named);
    article = 0;
    plural = false;
    if (!replace(start, letter + 1, buf, letter))
        return -1;
    // The building's own name is the players' text: the scan goes on behind it.
    return ownName[0] ? start + int(std::strlen(buf)) : start;
}

// Replaces the code by one text of a group. In "{r1 3}" the group is '1', the blank is the
// separator, the count is 3 and '}' closes. A malformed code is logged and stays in the text.
int Expander::randomText(int lead, int letter)
{
    // r, the group, one separator, the count's digits, one closing character.
    const char group = work[letter + 1];
    if (!group || !work[letter + 2]) {
        err_Message("io_Text(): unterminated random code");
        return letter + 1;
    }
    int q = letter + 3;
    int count = 0;
    while (work[q] >= '0' && work[q] <= '9') {
        // Stops the count from growing once it reaches 100000, so a long row of digits cannot
        // overflow it.
        if (count < 100000)
            count = count * 10 + (work[q] - '0');
        ++q;
    }
    if (!work[q]) {
        err_Message("io_Text(): unterminated random code");
        return letter + 1;
    }
    // Turns the group character into a text kind: '1' (49) gives 9 and ':' (58) gives 18.
    const int value = (group >= '1' && group <= ':') ? group - 40 : 0;
    int first = -1;
    // The search runs forward from the source text, so a group must stand at or behind the text
    // that uses it. A caller's string has no such place and finds none.
    if (value >= TXT_KIND_GROUP1 && sourceId >= 0)
        for (int id = sourceId; id < txt_Count && id < TXT_MAX_TEXTS; ++id)
            if (txt_Kind[id] == value) {
                first = id;
                break;
            }
    if (first < 0) {
        err_Message("io_Text(): Missing Random-Text (e.g. {r1})...");
        return letter + 1;
    }
    // Takes one of count texts in a row from first on: with first 500 and count 3, one of 500 ..
    // 502. The kind is not compared again, so the count in the code must match the size of the
    // group.
    const char* chosen = textOf(first + localRandom(count));
    if (!chosen)
        return letter + 1;
    char buf[IO_WORK_TEXT];
    std::snprintf(buf, sizeof buf, "%s", chosen);
    if (!replace(lead, q + 1, buf))
        return -1;
    return resumeAt(lead, letter - lead, buf);
}

// Ends the text for the current window and sends the rest to window 1 .. 8 of the form given by
// the digit, 0 without one.
int Expander::switchWindow(int lead, int digit, int letter)
{
    const char n = work[letter + 1];
    if (n < '1' || n > '8')
        return letter + 1;
    // The text before the code goes to the current window with a blank.
    if (D2Window* w = target(); w && w->text) {
        const size_t have = std::strlen(w->text);
        if (have + size_t(lead) + 1 <= IO_WINDOW_TEXT) {
            std::memcpy(w->text + have, work, size_t(lead));
            w->text[have + size_t(lead)] = ' ';
            w->text[have + size_t(lead) + 1] = 0;
            w->redraw = 2;
        }
    }
    // On success the current window changes for the caller too, and the object count to return is
    // taken from the new window. If the form cannot be set, the rest goes on into the old window.
    if (d2_SetForm(digit < 0 ? 0 : digit, n - '0')) {
        window = d2_CurrentWindow;
        if (D2Window* w = target())
            objectsBefore = w->objectCount;
    }
    // Drops everything up to and including the code, as it has already been handed over; the scan
    // starts again at the front of what is left.
    if (!replace(0, letter + 2, ""))
        return -1;
    return 0;
}

// Expands the code whose lead stands at lead; the position to go on from,
// -1 when formatting stops.
int Expander::codeAt(int lead)
{
    const char L = work[lead];
    int p = lead + 1;
    int digit = -1;
    // At most one digit is read between the lead and the letter; what it means (width, case, form)
    // depends on the code.
    if (work[p] >= '0' && work[p] <= '9')
        digit = work[p++] - '0';
    const int letter = p;
    const char code = work[letter];
    const char next = code ? work[letter + 1] : 0;
    char buf[256];
    switch (code) {
    case '%': {
        const char one[2] = {char(CHAR_PERCENT), 0};
        if (!replace(lead, letter + 1, one))
            return -1;
        return lead + 1;
    }
    case 'i':
        if (next == 'i' || next == 'c' || next == 'b') {
            // Only a window takes the argument for these icons; io_FormatText leaves it for the
            // next code. A missing one still fills a slot with -1, so later values keep their
            // places.
            if (windowed()) {
                int32_t v = -1;
                if (!sample() && !takeInt('i', &v))
                    v = -1;
                appendValue(v, true);
            }
            return letter + 2;
        }
        if (next == 'a' || next == 'n') {
            if (windowed())
                appendValue(-1, true);
            return letter + 2;
        }
        // Without a window this is no icon code: the number is written and the t after it stays as
        // text.
        if (next == 't' && windowed()) {
            const D2Window* w = target();
            appendValue(w && (w->font == 83 || w->font == 85) ? 2 : 5, true);
            return letter + 2;
        }
        return number(lead, digit, letter, code);
    case 'I': return number(lead, digit, letter, code);
    case 'f': {
        double v = sample() ? 999.0 : 0.0;
        int precision = entry == E_FORMAT ? 0 : 2;
        int end = letter + 1;
        // A digit 1 .. 8 behind the letter is the number of decimals, so "%f1" writes 12.34 as
        // "12.3". Without it there are two decimals, or none in io_FormatText.
        if (next >= '1' && next <= '8') {
            precision = next - '0';
            end = letter + 2;
        }
        bool have = sample();
        if (!sample()) {
            if (const IoArg* a = take('f')) {
                if (a->kind == IOA_REAL || a->kind == IOA_INT) {
                    v = a->kind == IOA_REAL ? a->r : a->i;
                    have = true;
                } else {
                    mismatch('f');
                }
            }
        }
        // Keeps the digits of huge values from filling buf; beyond this range the missing mark is
        // written.
        if (have && (v > 1e15 || v < -1e15))
            have = false;
        if (have)
            std::snprintf(buf, sizeof buf, "%0*.*f", digit < 0 ? 0 : digit, precision, v);
        else
            std::snprintf(buf, sizeof buf, "%s", io_MissingArg);
        if (!replace(lead, end, buf, letter))
            return -1;
        return resumeAt(lead, letter - lead, buf);
    }
    case 'T': {
        if (L != '%')
            return letter + 1;
        int32_t v = 999;
        if (!sample() && !takeInt('T', &v))
            std::snprintf(buf, sizeof buf, "%s", io_MissingArg);
        else
            eval_FormatGeld(v, init_StadtIndex, buf, sizeof buf);
        if (!replace(lead, letter + 1, buf))
            return -1;
        return resumeAt(lead, letter - lead, buf);
    }
    // With '$' or '{' only the symbol is written and no argument is taken; with '%' it is an
    // amount, ungrouped, followed by the symbol.
    case 'a': {
        if (L != '%') {
            const char one[2] = {char(CHAR_SYMBOL), 0};
            if (!replace(lead, letter + 1, one))
                return -1;
            return lead + 1;
        }
        int32_t v = 999;
        if (!sample() && !takeInt('a', &v))
            std::snprintf(buf, sizeof buf, "%s", io_MissingArg);
        else
            std::snprintf(buf, sizeof buf, "%d%c", int(v), char(CHAR_SYMBOL));
        if (!replace(lead, letter + 1, buf))
            return -1;
        return resumeAt(lead, letter - lead, buf);
    }
    case 'w': {
        int id = TXT_SAMPLE_CURRENCY;
        int32_t city = 0;
        // The argument is a town, whose currency is named as an object in the plural. A failed
        // argument gives -1, for which textOf finds nothing, so the missing mark is written.
        if (!sample())
            id = takeInt('w', &city) ? TXT_OBJECT + 2 * eval_Waehrung(city) : -1;
        const char* t = textOf(id);
        std::snprintf(buf, sizeof buf, "%s", t ? txt_GetVariant(t, 1, 8) : io_MissingArg);
        if (!replace(lead, letter + 1, buf))
            return -1;
        return resumeAt(lead, letter - lead, buf);
    }
    case 'D': {
        GameTime sampleTime{};
        const GameTime* t = &sampleTime;
        if (!sample()) {
            const IoArg* a = take('D');
            t = a && a->kind == IOA_TIME ? a->t : nullptr;
            if (a && !t)
                mismatch('D');
        }
        if (t && gm_TimeValid(t)) {
            Datum d{};
            gm_TimeToDate(t, &d);
            // The mask keeps the offset within the four season texts.
            const char* season = textOf(TXT_SEASONS + (gm_GetJahreszeit(t) & 3));
            std::snprintf(buf, sizeof buf, "%s %i", season ? season : "", int(d.jahr));
        } else {
            std::snprintf(buf, sizeof buf, "%s", io_MissingArg);
        }
        if (!replace(lead, letter + 1, buf))
            return -1;
        return resumeAt(lead, letter - lead, buf);
    }
    case 'S':
    case 's':
        // Without a digit, "$s" in a window makes room of ten blanks and takes no argument, and
        // "{s" stays as it is. With a digit, or in io_FormatText, both are nouns like "%s".
        if (digit < 0 && L == '$' && windowed()) {
            if (!replace(lead, letter + 1, "          "))
                return -1;
            return lead + 10;
        }
        if (digit < 0 && L == '{' && windowed())
            return letter + 1;
        return noun(lead, digit, letter, code);
    case 'G': return building(lead, digit, letter);
    case 'N': {
        // Both digits are required: "%2N3" is the genitive in form 3. Anything else stays as text.
        if (L != '%' || digit < 0 || next < '0' || next > '9')
            return letter + 1;
        int32_t person = 0xffff;
        if (sample())
            std::snprintf(buf, sizeof buf, "Spielername");
        else if (!takeInt('N', &person))
            std::snprintf(buf, sizeof buf, "%s", io_MissingArg);
        else {
            // Form 0 can be asked for here and io_PersonName writes nothing for it, so the buffer
            // must be empty beforehand.
            buf[0] = 0;
            io_PersonName(person, digit, next - '0', buf, sizeof buf);
        }
        if (!replace(lead, letter + 2, buf))
            return -1;
        // A person's name is never read as codes.
        return lead + int(std::strlen(buf));
    }
    case 'u': case 'U': case 'b': case 'B': case 'e': case 'E': {
        if (code == 'B' && L != '%')
            return letter + 1;
        static const char kinds[] = "uUbBeE";
        // Only remembers the article, because its gender, case and number are known when the noun
        // comes. The code itself vanishes and the scan goes on at the same place, where the noun's
        // code may already stand.
        article = int(std::strchr(kinds, code) - kinds) + 1;
        if (!replace(lead, letter + 1, ""))
            return -1;
        return lead;
    }
    case 'r': return randomText(lead, letter);
    case 'C':
        if (windowed()) {
            if (D2Window* w = target()) {
                // Empties the window's text and values at once, during the scan, so this remains
                // even if the expansion fails later.
                d2_ClearWindow(window, 0);
                if (w->text)
                    w->text[0] = 0;
                for (int i = 0; i < D2_WIN_VALUES; ++i)
                    d2_SetWindowValue(window, i, 0);
                w->valueCount = 0;
                objectsBefore = w->objectCount;
            }
        } else if (out && capacity) {
            out[0] = 0;
        }
        return letter + 1;
    case 'v':
        // Skips one argument without writing anything.
        if (next == 'v') {
            if (!sample())
                take('v');
            return letter + 2;
        }
        return letter + 1;
    case 'W':
        if (!windowed())
            return letter + 1;
        return switchWindow(lead, digit, letter);
    case 'X':
        if (!windowed())
            return letter + 1;
        // Blanks over the letter and the character before it keep the code from being drawn
        // without changing the length of the text.
        work[letter] = ' ';
        work[letter - 1] = ' ';
        redrawAll = true;
        return letter + 1;
    case 'l':
    case 't':
        if (windowed()) {
            int32_t v = SAMPLE_VALUE;
            if (!sample() && !takeInt(code, &v))
                v = -1;
            appendValue(v, false);
        }
        return letter + 1;
    case 'm':
        if (windowed()) {
            if (next == 't') {
                int32_t a = SAMPLE_VALUE, b = SAMPLE_VALUE;
                if (!sample()) {
                    // Each of the two values gets a slot even when its argument is missing, so the
                    // ones behind stay in step.
                    if (!takeInt('m', &a))
                        a = -1;
                    if (!takeInt('m', &b))
                        b = -1;
                }
                appendValue(a, false);
                appendValue(b, false);
                return letter + 2;
            }
            appendValue(-1, false);
        }
        return letter + 1;
    // An unknown code is left as text; only its lead is stepped over.
    default: return lead + 1;
    }
}

int Expander::expand()
{
    int pos = 0;
    int steps = 0;
    while (!failed && pos < len && pos < IO_WORK_TEXT) {
        const char c = work[pos];
        if (c != '%' && c != '$' && c != '{') {
            ++pos;
            continue;
        }
        // Inserted texts may hold codes themselves, so one that leads back to itself would never
        // end; the step count stops it.
        if (++steps > MAX_STEPS) {
            fail("too many codes");
            return 0;
        }
        const int next = codeAt(pos);
        if (next < 0 || failed)
            return 0;
        pos = next;
    }
    return failed ? 0 : 1;
}

bool load(Expander& x, const IoTextRef& text)
{
    // Checked for a caller's string too, since its codes may need the text table.
    if (!txt_Ready)
        return false;
    const char* source = text.string;
    if (!source) {
        source = textOf(text.id);
        if (!source) {
            char line[96];
            std::snprintf(line, sizeof line, "%s: missing text %d", x.name, int(text.id));
            err_Message(line);
            return false;
        }
        // Set only for a table text; a caller's string keeps -1.
        x.setSource(text.id);
    }
    const size_t n = std::strlen(source);
    if (n > (text.string ? size_t(IO_WINDOW_TEXT) : size_t(IO_MAX_SOURCE))) {
        char line[96];
        std::snprintf(line, sizeof line, "%s: text too long (%zu characters)", x.name, n);
        err_Message(line);
        return false;
    }
    std::memcpy(x.work, source, n + 1);
    x.len = int(n);
    return true;
}

int windowText(Entry entry, const IoTextRef& text, const IoArg* args, int count)
{
    // One object shared by all calls and reset at the start of each, so a call made while another
    // is still expanding would destroy the first one's state.
    static Expander x;
    x = Expander{};
    x.entry = entry;
    x.name = entry == E_SAMPLE ? "io_TextSample()" : "io_Text()";
    x.args = args;
    x.argCount = args && count > 0 ? count : 0;
    x.window = d2_CurrentWindow;
    D2Window* w = d2_Win(x.window);
    if (!w || !w->inUse || !w->text) {
        char line[96];
        std::snprintf(line, sizeof line, "%s: window %d holds no text", x.name, int(x.window));
        err_LogText(line);
        return -1;
    }
    x.objectsBefore = w->objectCount;
    // On failure the remaining text is not appended, but windows already cleared or switched by a
    // code stay that way.
    if (!load(x, text) || !x.expand())
        return -1;
    // Fetched again, because a window switch in the text may have changed the target.
    w = d2_Win(x.window);
    if (!w || !w->text)
        return -1;
    const size_t have = std::strlen(w->text);
    // The text goes in whole or not at all; nothing is cut here.
    if (have + size_t(x.len) > IO_WINDOW_TEXT) {
        err_Message("io_Text(): window text full");
        return -1;
    }
    std::memcpy(w->text + have, x.work, size_t(x.len) + 1);
    w->redraw = 2;
    // A full redraw includes the window, so it goes before the smaller one. For a form on textures
    // with a work surface the whole form background is drawn instead of the window alone.
    if (x.redrawAll) {
        d2_Redraw();
    } else if (x.drawWindow) {
        const D2Object* o = d2_Obj(w->object);
        const D2Form* f = o ? o->form : nullptr;
        if (f && f->onTextures && f->work[0])
            d2_DrawFormBackground(f->number);
        else
            d2_DrawWindow(x.window, d2_State.screen);
    }
    return x.objectsBefore;
}

}  // namespace

int io_TextArgs(IoTextRef text, const IoArg* args, int count)
{
    return windowText(E_TEXT, text, args, count);
}

int io_Text(IoTextRef text, std::initializer_list<IoArg> args)
{
    return io_TextArgs(text, args.begin(), int(args.size()));
}

// Runs io_Text with another window as the current one and puts the old one back, even if the text
// itself switched windows. If the old one no longer exists, the current window is left as it is.
int io_TextIn(int32_t window, IoTextRef text, std::initializer_list<IoArg> args)
{
    if (!d2_Win(window))
        return -1;
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = window;
    const int line = io_Text(text, args);
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
    return line;
}

int io_TextSample(IoTextRef text)
{
    return windowText(E_SAMPLE, text, nullptr, 0);
}

int io_FormatTextArgs(char* out, size_t capacity, IoTextRef text, const IoArg* args, int count)
{
    if (!out || capacity == 0)
        return -1;
    static Expander x;
    x = Expander{};
    x.entry = E_FORMAT;
    x.name = "io_FormatText()";
    x.args = args;
    x.argCount = args && count > 0 ? count : 0;
    x.out = out;
    x.capacity = capacity;
    if (!load(x, text) || !x.expand())
        return -1;
    size_t n = size_t(x.len);
    // With capacity 10 a text of 12 characters is cut to 9 and the terminator, and 9 is returned.
    if (n >= capacity) {
        char line[96];
        std::snprintf(line, sizeof line, "io_FormatText(): %zu characters cut to %zu", n, capacity - 1);
        err_Message(line);
        n = capacity - 1;
    }
    std::memcpy(out, x.work, n);
    out[n] = 0;
    return int(n);
}

int io_FormatText(char* out, size_t capacity, IoTextRef text, std::initializer_list<IoArg> args)
{
    return io_FormatTextArgs(out, capacity, text, args.begin(), int(args.size()));
}

// Two texts per prototype, the name being the first. It is copied as the table gives it: no
// article, no expansion of codes. An unknown prototype gives 0 and an empty string.
int io_ObjectName(int prototype, int grammaticalCase, int number, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = 0;
    const char* t = prototype >= 0 ? textOf(TXT_OBJECT + 2 * prototype) : nullptr;
    if (!t)
        return 0;
    const int c = grammaticalCase < 1 ? 1 : grammaticalCase > 4 ? 4 : grammaticalCase;
    std::snprintf(out, capacity, "%s", txt_GetVariant(t, c, number == 8 ? 8 : 4));
    return 1;
}
