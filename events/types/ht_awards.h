// The award boxes' texts and sounds, as the handlers use them (the suites read them).
#pragma once

struct Spieler;

struct HtSound {
    int channel;
    const char* sample;
    int variation;
    int volume;
};
struct HtTitleText {
    int text;       // the box's text
    int second;     // the title's (or address's) text argument, 0 none
    int unused;
};

// The sounds of a title box for the titled person (own) or another player; the count.
int ht_TitleSounds(int title, const Spieler* titled, bool own, HtSound* out);
int ht_TitleTexts(int title, const Spieler* titled, bool own, HtTitleText* out);
// The imperial office box's texts.
int ht_OfficeTexts(int office, int titleByte, const Spieler* holder, bool own, int* officeText, int* addressText,
                   int* nameText);
