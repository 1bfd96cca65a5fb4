// Hand-built savegames of any version, written from the file format's tables alone
// (not through the game's writer), so the readers' version branches and refusals can
// be tried on files the current program would never write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SvwObjekt {
    uint16_t prot;
    int32_t id, parent, owner, menge;
};
struct SvwGebaeude {
    uint8_t prot;
    int32_t id;
    int32_t wert65 = 2;
    uint32_t flagWort = 1;      // written from 65603 on
};
struct SvwSpieler {
    uint16_t index;
    uint8_t art;
    int32_t id;
    const char* vorname = "Vor";
    const char* name = "Fam";
    int32_t arbeit = -1, wohnung = -1, event = -1, figur = -1;
    int32_t wappen = 2, kopfIcon = 0;   // as stored: less 1434 and 1593
};
struct SvwEvent {
    uint8_t typ;
    int32_t serial;
    int32_t textLaenge = 0;
    uint8_t flags = 0;
};
struct SvwCut {
    int32_t id;
    uint8_t anzahl = 0;
};

// What a standard file holds; empty lists take the standard content.
struct SvwContent {
    std::vector<SvwObjekt> objekte;
    std::vector<SvwGebaeude> gebaeude;
    std::vector<SvwSpieler> spieler;
    std::vector<SvwEvent> events;
    std::vector<SvwCut> cuts;
    int32_t notices = 0;
    int32_t characters = 0;
};

class SvwFile {
public:
    explicit SvwFile(int32_t version) : v(version) {}
    int32_t v;
    std::vector<uint8_t> b;
    // Byte offsets where the sections began, by name (for cutting the file).
    std::vector<std::pair<std::string, size_t>> marks;

    void u8(uint8_t x) { b.push_back(x); }
    void u16(uint16_t x);
    void i32(int32_t x);
    void f32(float x);
    void raw(const void* p, size_t n);
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void text(const char* s, size_t width);
    void time(int32_t day, uint16_t hour, int32_t minute, int32_t second);
    void mark(const char* name) { marks.push_back({name, b.size()}); }

    // The header: the current player's fields when `player`, else "SCENARIO".
    void header(uint8_t flags, bool player = false);
    // The global blocks (town index 0, the given town person).
    void globals(int32_t stadtPerson, int32_t anzahlSpieler, int32_t nextId = 1000);
    void objekte(const std::vector<SvwObjekt>& list, int32_t countOverride = -1);
    void gebaeude(const std::vector<SvwGebaeude>& list, int32_t countOverride = -1, int32_t bauplatz = 0);
    void extras();
    void spieler(uint16_t akt, const std::vector<SvwSpieler>& list, int32_t countOverride = -1);
    void staedte(int32_t rowsOverride = -1, int32_t rowValue = 7);
    // A foreign stand-in section: i32 length, then the bytes.
    void blob(const std::vector<uint8_t>& bytes = {});
    void beziehungen(int8_t value);
    void events(const std::vector<SvwEvent>& list, int32_t typeData = 160, int32_t notices = 0);
    void cutscenes(const std::vector<SvwCut>& list);
    void historie();
    void commands();
    void wetter();
    void characters(int32_t persons = 0, int32_t slot = 0);
    // A whole file of the version: short when the flags say so. Foreign sections are
    // empty blobs; the scene a blob too.
    void standard(uint8_t flags, int32_t stadtPerson = 500, const SvwContent& content = {});

    // Writes the file gzip-compressed (as the game writes) or plain.
    bool save(const std::string& path, bool gzip = true) const;
};

// The persons of the standard file: a town person (kind 10, id 500, slot 3) and a
// player of kind 6 (id 501, slot 700).
std::vector<SvwSpieler> svw_StandardPersons();
