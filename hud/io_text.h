// The text formatting language: texts named by identifier or given as
// literals, expanded with typed arguments into the current window's text
// (io_Text) or a caller's buffer (io_FormatText). What the expander leaves
// in the text is read by the text window layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct GameTime;
struct GebaeudeInst;

enum { IO_WORK_TEXT = 6096, IO_WINDOW_TEXT = 6095, IO_MAX_SOURCE = 6080 };

// A text identifier (0 .. 18431) or a literal string.
struct IoTextRef {
    int32_t id;
    const char* string;
    IoTextRef(int textId) : id(textId), string(nullptr) {}
    IoTextRef(const char* s) : id(-1), string(s) {}
};

enum IoArgKind : uint8_t { IOA_INT, IOA_REAL, IOA_TEXT, IOA_STRING, IOA_TIME, IOA_BUILDING, IOA_PERSON };

// One argument of a code, typed. A code takes the arguments in the order the
// scan meets the codes; a missing or unfitting one gives a placeholder.
struct IoArg {
    IoArgKind kind;
    union {
        int32_t i;
        double r;
        const char* s;
        const GameTime* t;
        const GebaeudeInst* g;
    };
    IoArg(int v) : kind(IOA_INT), i(v) {}
    IoArg(double v) : kind(IOA_REAL), r(v) {}
    IoArg(const char* v) : kind(IOA_STRING), s(v) {}
    IoArg(const GameTime* v) : kind(IOA_TIME), t(v) {}
    IoArg(const GebaeudeInst* v) : kind(IOA_BUILDING), g(v) {}
    IoArg(GebaeudeInst* v) : kind(IOA_BUILDING), g(v) {}
};
// A text identifier argument (codes S, s) and a person index argument (code N).
inline IoArg io_Id(int textId)
{
    IoArg a(textId);
    a.kind = IOA_TEXT;
    return a;
}
inline IoArg io_Person(int index)
{
    IoArg a(index);
    a.kind = IOA_PERSON;
    return a;
}

// What a missing or unfitting argument puts in the text.
extern const char* const io_MissingArg;

// Expands and appends to the current window: the number of objects the window
// held before, -1 on failure (nothing appended).
int io_Text(IoTextRef text, std::initializer_list<IoArg> args = {});
// io_Text into the given window (nothing when it does not exist); the current window stays.
int io_TextIn(int32_t window, IoTextRef text, std::initializer_list<IoArg> args = {});
int io_TextArgs(IoTextRef text, const IoArg* args, int count);
// Expands into out (capacity bytes with the terminator): the length written,
// -1 on failure (out untouched). A result longer than the capacity is cut
// (logged).
int io_FormatText(char* out, size_t capacity, IoTextRef text, std::initializer_list<IoArg> args = {});
int io_FormatTextArgs(char* out, size_t capacity, IoTextRef text, const IoArg* args, int count);
// As io_Text with sample values in place of arguments.
int io_TextSample(IoTextRef text);

// The name of an object prototype (text 2472 + 2 x prototype) in a case 1 .. 4
// and a number (4 singular, 8 plural), as txt_GetVariant picks its forms.
// 1, or 0 when the prototype has no name text (out then empty).
int io_ObjectName(int prototype, int grammaticalCase, int number, char* out, size_t capacity);
