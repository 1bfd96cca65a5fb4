// The 32 character presets of new computer-run rivals, their savegame section, and the
// score of the human players.
#include "world/gm_avatar.h"

#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/vfs.h"
#include "base/random.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_looks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_file.h"

namespace {

// Hands out character presets to new rivals, keeps track in the savegame of which are taken, and
// scores the player persons. The flag benutzt in s_avatare is the shared state: gm_PickFreeAvatar
// sets it, gm_ClearAvatare resets it, and the write and read functions carry it through the file.
// gm_OpenAvatare has to run before other code can reach freierAvatar or the section callbacks,
// since it puts them into the hook tables. gm_CalcSpielerPunkte stands apart from the presets and
// works on SpielerTab.
constexpr int32_t id4(const char (&c)[5])
{
    // The first letter lands in the top byte, so "GRAF" becomes 0x47524146. Going through uint8_t
    // keeps a negative char from spreading its sign bits over the other letters. The parameter
    // takes exactly four letters and the terminator, so a literal of another length does not
    // compile.
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                   (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}

// Names, attributes, profiles (value, filled in when taken, weight), profession codes,
// gender, faith and model of each preset.
GmAvatarPreset s_avatare[GM_AVATARE] = {
    {id4("BREA"), "Konrad", "Brenner", {40, 56, 94, 154, 236}, {{100.0f, 0.0f, 900.0f}, {170.0f, 0.0f, 901.0f}, {240.0f, 0.0f, 902.0f}, {310.0f, 0.0f, 903.0f}, {380.0f, 0.0f, 904.0f}, {450.0f, 0.0f, 905.0f}, {520.0f, 0.0f, 906.0f}, {590.0f, 0.0f, 907.0f}, {660.0f, 0.0f, 908.0f}, {730.0f, 0.0f, 909.0f}, {800.0f, 0.0f, 900.0f}, {870.0f, 0.0f, 901.0f}, {940.0f, 0.0f, 902.0f}, {110.0f, 0.0f, 903.0f}}, 1, 0, 0, "buerger_MANN", 0},
    {id4("KESB"), "Ulrich", "Kessler", {77, 93, 131, 191, 73}, {{230.0f, 0.0f, 901.0f}, {300.0f, 0.0f, 902.0f}, {370.0f, 0.0f, 903.0f}, {440.0f, 0.0f, 904.0f}, {510.0f, 0.0f, 905.0f}, {580.0f, 0.0f, 906.0f}, {650.0f, 0.0f, 907.0f}, {720.0f, 0.0f, 908.0f}, {790.0f, 0.0f, 909.0f}, {860.0f, 0.0f, 900.0f}, {930.0f, 0.0f, 901.0f}, {100.0f, 0.0f, 902.0f}, {170.0f, 0.0f, 903.0f}, {240.0f, 0.0f, 904.0f}}, 8, 0, 1, "handwerker_MANN", 0},
    {id4("STEC"), "Adelheid", "Steinhauer", {114, 130, 168, 228, 110}, {{360.0f, 0.0f, 902.0f}, {430.0f, 0.0f, 903.0f}, {500.0f, 0.0f, 904.0f}, {570.0f, 0.0f, 905.0f}, {640.0f, 0.0f, 906.0f}, {710.0f, 0.0f, 907.0f}, {780.0f, 0.0f, 908.0f}, {850.0f, 0.0f, 909.0f}, {920.0f, 0.0f, 900.0f}, {990.0f, 0.0f, 901.0f}, {160.0f, 0.0f, 902.0f}, {230.0f, 0.0f, 903.0f}, {300.0f, 0.0f, 904.0f}, {370.0f, 0.0f, 905.0f}}, 15, 1, 0, "arbeiterin_FRAU", 0},
    {id4("VOGD"), "Heinrich", "Vogt", {151, 167, 205, 65, 147}, {{490.0f, 0.0f, 903.0f}, {560.0f, 0.0f, 904.0f}, {630.0f, 0.0f, 905.0f}, {700.0f, 0.0f, 906.0f}, {770.0f, 0.0f, 907.0f}, {840.0f, 0.0f, 908.0f}, {910.0f, 0.0f, 909.0f}, {980.0f, 0.0f, 900.0f}, {150.0f, 0.0f, 901.0f}, {220.0f, 0.0f, 902.0f}, {290.0f, 0.0f, 903.0f}, {360.0f, 0.0f, 904.0f}, {430.0f, 0.0f, 905.0f}, {500.0f, 0.0f, 906.0f}}, 22, 0, 1, "bergmann_MANN", 0},
    {id4("WEIE"), "Wolfram", "Weidmann", {188, 204, 42, 102, 184}, {{620.0f, 0.0f, 904.0f}, {690.0f, 0.0f, 905.0f}, {760.0f, 0.0f, 906.0f}, {830.0f, 0.0f, 907.0f}, {900.0f, 0.0f, 908.0f}, {970.0f, 0.0f, 909.0f}, {140.0f, 0.0f, 900.0f}, {210.0f, 0.0f, 901.0f}, {280.0f, 0.0f, 902.0f}, {350.0f, 0.0f, 903.0f}, {420.0f, 0.0f, 904.0f}, {490.0f, 0.0f, 905.0f}, {560.0f, 0.0f, 906.0f}, {630.0f, 0.0f, 907.0f}}, 29, 0, 0, "zigeuner_MANN", 0},
    {id4("HOLF"), "Gertrud", "Hollaender", {225, 41, 79, 139, 221}, {{750.0f, 0.0f, 905.0f}, {820.0f, 0.0f, 906.0f}, {890.0f, 0.0f, 907.0f}, {960.0f, 0.0f, 908.0f}, {130.0f, 0.0f, 909.0f}, {200.0f, 0.0f, 900.0f}, {270.0f, 0.0f, 901.0f}, {340.0f, 0.0f, 902.0f}, {410.0f, 0.0f, 903.0f}, {480.0f, 0.0f, 904.0f}, {550.0f, 0.0f, 905.0f}, {620.0f, 0.0f, 906.0f}, {690.0f, 0.0f, 907.0f}, {760.0f, 0.0f, 908.0f}}, 36, 1, 1, "buergerin_FRAU", 0},
    {id4("AMBG"), "Dietrich", "Ambacher", {62, 78, 116, 176, 58}, {{880.0f, 0.0f, 906.0f}, {950.0f, 0.0f, 907.0f}, {120.0f, 0.0f, 908.0f}, {190.0f, 0.0f, 909.0f}, {260.0f, 0.0f, 900.0f}, {330.0f, 0.0f, 901.0f}, {400.0f, 0.0f, 902.0f}, {470.0f, 0.0f, 903.0f}, {540.0f, 0.0f, 904.0f}, {610.0f, 0.0f, 905.0f}, {680.0f, 0.0f, 906.0f}, {750.0f, 0.0f, 907.0f}, {820.0f, 0.0f, 908.0f}, {890.0f, 0.0f, 909.0f}}, 43, 0, 0, "offizier_SOLDAT", 0},
    {id4("ZEIH"), "Eberhard", "Zeidler", {99, 115, 153, 213, 95}, {{110.0f, 0.0f, 907.0f}, {180.0f, 0.0f, 908.0f}, {250.0f, 0.0f, 909.0f}, {320.0f, 0.0f, 900.0f}, {390.0f, 0.0f, 901.0f}, {460.0f, 0.0f, 902.0f}, {530.0f, 0.0f, 903.0f}, {600.0f, 0.0f, 904.0f}, {670.0f, 0.0f, 905.0f}, {740.0f, 0.0f, 906.0f}, {810.0f, 0.0f, 907.0f}, {880.0f, 0.0f, 908.0f}, {950.0f, 0.0f, 909.0f}, {120.0f, 0.0f, 900.0f}}, 50, 0, 1, "fechter_SOLDAT", 0},
    {id4("ROTI"), "Hedwig", "Rothgerber", {136, 152, 190, 50, 132}, {{240.0f, 0.0f, 908.0f}, {310.0f, 0.0f, 909.0f}, {380.0f, 0.0f, 900.0f}, {450.0f, 0.0f, 901.0f}, {520.0f, 0.0f, 902.0f}, {590.0f, 0.0f, 903.0f}, {660.0f, 0.0f, 904.0f}, {730.0f, 0.0f, 905.0f}, {800.0f, 0.0f, 906.0f}, {870.0f, 0.0f, 907.0f}, {940.0f, 0.0f, 908.0f}, {110.0f, 0.0f, 909.0f}, {180.0f, 0.0f, 900.0f}, {250.0f, 0.0f, 901.0f}}, 57, 1, 0, "bauerin_FRAU", 0},
    {id4("PFIJ"), "Gottfried", "Pfister", {173, 189, 227, 87, 169}, {{370.0f, 0.0f, 909.0f}, {440.0f, 0.0f, 900.0f}, {510.0f, 0.0f, 901.0f}, {580.0f, 0.0f, 902.0f}, {650.0f, 0.0f, 903.0f}, {720.0f, 0.0f, 904.0f}, {790.0f, 0.0f, 905.0f}, {860.0f, 0.0f, 906.0f}, {930.0f, 0.0f, 907.0f}, {100.0f, 0.0f, 908.0f}, {170.0f, 0.0f, 909.0f}, {240.0f, 0.0f, 900.0f}, {310.0f, 0.0f, 901.0f}, {380.0f, 0.0f, 902.0f}}, 64, 0, 1, "handwerker_MANN", 0},
    {id4("GERK"), "Lambert", "Gerlach", {210, 226, 64, 124, 206}, {{500.0f, 0.0f, 900.0f}, {570.0f, 0.0f, 901.0f}, {640.0f, 0.0f, 902.0f}, {710.0f, 0.0f, 903.0f}, {780.0f, 0.0f, 904.0f}, {850.0f, 0.0f, 905.0f}, {920.0f, 0.0f, 906.0f}, {990.0f, 0.0f, 907.0f}, {160.0f, 0.0f, 908.0f}, {230.0f, 0.0f, 909.0f}, {300.0f, 0.0f, 900.0f}, {370.0f, 0.0f, 901.0f}, {440.0f, 0.0f, 902.0f}, {510.0f, 0.0f, 903.0f}}, 71, 0, 0, "arbeiter_MANN", 0},
    {id4("OBEL"), "Kunigunde", "Oberholz", {47, 63, 101, 161, 43}, {{630.0f, 0.0f, 901.0f}, {700.0f, 0.0f, 902.0f}, {770.0f, 0.0f, 903.0f}, {840.0f, 0.0f, 904.0f}, {910.0f, 0.0f, 905.0f}, {980.0f, 0.0f, 906.0f}, {150.0f, 0.0f, 907.0f}, {220.0f, 0.0f, 908.0f}, {290.0f, 0.0f, 909.0f}, {360.0f, 0.0f, 900.0f}, {430.0f, 0.0f, 901.0f}, {500.0f, 0.0f, 902.0f}, {570.0f, 0.0f, 903.0f}, {640.0f, 0.0f, 904.0f}}, 6, 1, 1, "handwerkerin_FRAU", 0},
    {id4("TIEM"), "Rupert", "Tiefenbach", {84, 100, 138, 198, 80}, {{760.0f, 0.0f, 902.0f}, {830.0f, 0.0f, 903.0f}, {900.0f, 0.0f, 904.0f}, {970.0f, 0.0f, 905.0f}, {140.0f, 0.0f, 906.0f}, {210.0f, 0.0f, 907.0f}, {280.0f, 0.0f, 908.0f}, {350.0f, 0.0f, 909.0f}, {420.0f, 0.0f, 900.0f}, {490.0f, 0.0f, 901.0f}, {560.0f, 0.0f, 902.0f}, {630.0f, 0.0f, 903.0f}, {700.0f, 0.0f, 904.0f}, {770.0f, 0.0f, 905.0f}}, 13, 0, 0, "zigeuner_MANN", 0},
    {id4("MERN"), "Volkmar", "Mertens", {121, 137, 175, 235, 117}, {{890.0f, 0.0f, 903.0f}, {960.0f, 0.0f, 904.0f}, {130.0f, 0.0f, 905.0f}, {200.0f, 0.0f, 906.0f}, {270.0f, 0.0f, 907.0f}, {340.0f, 0.0f, 908.0f}, {410.0f, 0.0f, 909.0f}, {480.0f, 0.0f, 900.0f}, {550.0f, 0.0f, 901.0f}, {620.0f, 0.0f, 902.0f}, {690.0f, 0.0f, 903.0f}, {760.0f, 0.0f, 904.0f}, {830.0f, 0.0f, 905.0f}, {900.0f, 0.0f, 906.0f}}, 20, 0, 1, "wirt_DICKER", 0},
    {id4("SCHO"), "Mechthild", "Schoettle", {158, 174, 212, 72, 154}, {{120.0f, 0.0f, 904.0f}, {190.0f, 0.0f, 905.0f}, {260.0f, 0.0f, 906.0f}, {330.0f, 0.0f, 907.0f}, {400.0f, 0.0f, 908.0f}, {470.0f, 0.0f, 909.0f}, {540.0f, 0.0f, 900.0f}, {610.0f, 0.0f, 901.0f}, {680.0f, 0.0f, 902.0f}, {750.0f, 0.0f, 903.0f}, {820.0f, 0.0f, 904.0f}, {890.0f, 0.0f, 905.0f}, {960.0f, 0.0f, 906.0f}, {130.0f, 0.0f, 907.0f}}, 27, 1, 0, "zigeunerin_FRAU", 0},
    {id4("LINP"), "Anselm", "Lindqvist", {195, 211, 49, 109, 191}, {{250.0f, 0.0f, 905.0f}, {320.0f, 0.0f, 906.0f}, {390.0f, 0.0f, 907.0f}, {460.0f, 0.0f, 908.0f}, {530.0f, 0.0f, 909.0f}, {600.0f, 0.0f, 900.0f}, {670.0f, 0.0f, 901.0f}, {740.0f, 0.0f, 902.0f}, {810.0f, 0.0f, 903.0f}, {880.0f, 0.0f, 904.0f}, {950.0f, 0.0f, 905.0f}, {120.0f, 0.0f, 906.0f}, {190.0f, 0.0f, 907.0f}, {260.0f, 0.0f, 908.0f}}, 34, 0, 1, "fechter_SOLDAT", 0},
    {id4("HARQ"), "Bertold", "Harnisch", {232, 48, 86, 146, 228}, {{380.0f, 0.0f, 906.0f}, {450.0f, 0.0f, 907.0f}, {520.0f, 0.0f, 908.0f}, {590.0f, 0.0f, 909.0f}, {660.0f, 0.0f, 900.0f}, {730.0f, 0.0f, 901.0f}, {800.0f, 0.0f, 902.0f}, {870.0f, 0.0f, 903.0f}, {940.0f, 0.0f, 904.0f}, {110.0f, 0.0f, 905.0f}, {180.0f, 0.0f, 906.0f}, {250.0f, 0.0f, 907.0f}, {320.0f, 0.0f, 908.0f}, {390.0f, 0.0f, 909.0f}}, 41, 0, 0, "buerger_MANN", 0},
    {id4("EICR"), "Irmgard", "Eichler", {69, 85, 123, 183, 65}, {{510.0f, 0.0f, 907.0f}, {580.0f, 0.0f, 908.0f}, {650.0f, 0.0f, 909.0f}, {720.0f, 0.0f, 900.0f}, {790.0f, 0.0f, 901.0f}, {860.0f, 0.0f, 902.0f}, {930.0f, 0.0f, 903.0f}, {100.0f, 0.0f, 904.0f}, {170.0f, 0.0f, 905.0f}, {240.0f, 0.0f, 906.0f}, {310.0f, 0.0f, 907.0f}, {380.0f, 0.0f, 908.0f}, {450.0f, 0.0f, 909.0f}, {520.0f, 0.0f, 900.0f}}, 48, 1, 1, "arbeiterin_FRAU", 0},
    {id4("KRES"), "Eckhart", "Krebsbach", {106, 122, 160, 220, 102}, {{640.0f, 0.0f, 908.0f}, {710.0f, 0.0f, 909.0f}, {780.0f, 0.0f, 900.0f}, {850.0f, 0.0f, 901.0f}, {920.0f, 0.0f, 902.0f}, {990.0f, 0.0f, 903.0f}, {160.0f, 0.0f, 904.0f}, {230.0f, 0.0f, 905.0f}, {300.0f, 0.0f, 906.0f}, {370.0f, 0.0f, 907.0f}, {440.0f, 0.0f, 908.0f}, {510.0f, 0.0f, 909.0f}, {580.0f, 0.0f, 900.0f}, {650.0f, 0.0f, 901.0f}}, 55, 0, 0, "arbeiter_MANN", 0},
    {id4("WOLT"), "Friedel", "Wolters", {143, 159, 197, 57, 139}, {{770.0f, 0.0f, 909.0f}, {840.0f, 0.0f, 900.0f}, {910.0f, 0.0f, 901.0f}, {980.0f, 0.0f, 902.0f}, {150.0f, 0.0f, 903.0f}, {220.0f, 0.0f, 904.0f}, {290.0f, 0.0f, 905.0f}, {360.0f, 0.0f, 906.0f}, {430.0f, 0.0f, 907.0f}, {500.0f, 0.0f, 908.0f}, {570.0f, 0.0f, 909.0f}, {640.0f, 0.0f, 900.0f}, {710.0f, 0.0f, 901.0f}, {780.0f, 0.0f, 902.0f}}, 62, 0, 1, "bergmann_MANN", 0},
    {id4("FALU"), "Walburga", "Falkenried", {180, 196, 234, 94, 176}, {{900.0f, 0.0f, 900.0f}, {970.0f, 0.0f, 901.0f}, {140.0f, 0.0f, 902.0f}, {210.0f, 0.0f, 903.0f}, {280.0f, 0.0f, 904.0f}, {350.0f, 0.0f, 905.0f}, {420.0f, 0.0f, 906.0f}, {490.0f, 0.0f, 907.0f}, {560.0f, 0.0f, 908.0f}, {630.0f, 0.0f, 909.0f}, {700.0f, 0.0f, 900.0f}, {770.0f, 0.0f, 901.0f}, {840.0f, 0.0f, 902.0f}, {910.0f, 0.0f, 903.0f}}, 69, 1, 0, "buergerin_FRAU", 0},
    {id4("SAAV"), "Hartwig", "Saalfeld", {217, 233, 71, 131, 213}, {{130.0f, 0.0f, 901.0f}, {200.0f, 0.0f, 902.0f}, {270.0f, 0.0f, 903.0f}, {340.0f, 0.0f, 904.0f}, {410.0f, 0.0f, 905.0f}, {480.0f, 0.0f, 906.0f}, {550.0f, 0.0f, 907.0f}, {620.0f, 0.0f, 908.0f}, {690.0f, 0.0f, 909.0f}, {760.0f, 0.0f, 900.0f}, {830.0f, 0.0f, 901.0f}, {900.0f, 0.0f, 902.0f}, {970.0f, 0.0f, 903.0f}, {140.0f, 0.0f, 904.0f}}, 4, 0, 1, "wirt_DICKER", 0},
    {id4("DORW"), "Ortwin", "Dornbusch", {54, 70, 108, 168, 50}, {{260.0f, 0.0f, 902.0f}, {330.0f, 0.0f, 903.0f}, {400.0f, 0.0f, 904.0f}, {470.0f, 0.0f, 905.0f}, {540.0f, 0.0f, 906.0f}, {610.0f, 0.0f, 907.0f}, {680.0f, 0.0f, 908.0f}, {750.0f, 0.0f, 909.0f}, {820.0f, 0.0f, 900.0f}, {890.0f, 0.0f, 901.0f}, {960.0f, 0.0f, 902.0f}, {130.0f, 0.0f, 903.0f}, {200.0f, 0.0f, 904.0f}, {270.0f, 0.0f, 905.0f}}, 11, 0, 0, "offizier_SOLDAT", 0},
    {id4("KALX"), "Richardis", "Kaltwasser", {91, 107, 145, 205, 87}, {{390.0f, 0.0f, 903.0f}, {460.0f, 0.0f, 904.0f}, {530.0f, 0.0f, 905.0f}, {600.0f, 0.0f, 906.0f}, {670.0f, 0.0f, 907.0f}, {740.0f, 0.0f, 908.0f}, {810.0f, 0.0f, 909.0f}, {880.0f, 0.0f, 900.0f}, {950.0f, 0.0f, 901.0f}, {120.0f, 0.0f, 902.0f}, {190.0f, 0.0f, 903.0f}, {260.0f, 0.0f, 904.0f}, {330.0f, 0.0f, 905.0f}, {400.0f, 0.0f, 906.0f}}, 18, 1, 1, "bauerin_FRAU", 0},
    {id4("HESY"), "Reinold", "Hessler", {128, 144, 182, 42, 124}, {{520.0f, 0.0f, 904.0f}, {590.0f, 0.0f, 905.0f}, {660.0f, 0.0f, 906.0f}, {730.0f, 0.0f, 907.0f}, {800.0f, 0.0f, 908.0f}, {870.0f, 0.0f, 909.0f}, {940.0f, 0.0f, 900.0f}, {110.0f, 0.0f, 901.0f}, {180.0f, 0.0f, 902.0f}, {250.0f, 0.0f, 903.0f}, {320.0f, 0.0f, 904.0f}, {390.0f, 0.0f, 905.0f}, {460.0f, 0.0f, 906.0f}, {530.0f, 0.0f, 907.0f}}, 25, 0, 0, "buerger_MANN", 0},
    {id4("RIEZ"), "Siegmar", "Riemann", {165, 181, 219, 79, 161}, {{650.0f, 0.0f, 905.0f}, {720.0f, 0.0f, 906.0f}, {790.0f, 0.0f, 907.0f}, {860.0f, 0.0f, 908.0f}, {930.0f, 0.0f, 909.0f}, {100.0f, 0.0f, 900.0f}, {170.0f, 0.0f, 901.0f}, {240.0f, 0.0f, 902.0f}, {310.0f, 0.0f, 903.0f}, {380.0f, 0.0f, 904.0f}, {450.0f, 0.0f, 905.0f}, {520.0f, 0.0f, 906.0f}, {590.0f, 0.0f, 907.0f}, {660.0f, 0.0f, 908.0f}}, 32, 0, 1, "handwerker_MANN", 0},
    {id4("BACA"), "Odilia", "Bachstelz", {202, 218, 56, 116, 198}, {{780.0f, 0.0f, 906.0f}, {850.0f, 0.0f, 907.0f}, {920.0f, 0.0f, 908.0f}, {990.0f, 0.0f, 909.0f}, {160.0f, 0.0f, 900.0f}, {230.0f, 0.0f, 901.0f}, {300.0f, 0.0f, 902.0f}, {370.0f, 0.0f, 903.0f}, {440.0f, 0.0f, 904.0f}, {510.0f, 0.0f, 905.0f}, {580.0f, 0.0f, 906.0f}, {650.0f, 0.0f, 907.0f}, {720.0f, 0.0f, 908.0f}, {790.0f, 0.0f, 909.0f}}, 39, 1, 0, "handwerkerin_FRAU", 0},
    {id4("MOOB"), "Tankred", "Moosbrugger", {239, 55, 93, 153, 235}, {{910.0f, 0.0f, 907.0f}, {980.0f, 0.0f, 908.0f}, {150.0f, 0.0f, 909.0f}, {220.0f, 0.0f, 900.0f}, {290.0f, 0.0f, 901.0f}, {360.0f, 0.0f, 902.0f}, {430.0f, 0.0f, 903.0f}, {500.0f, 0.0f, 904.0f}, {570.0f, 0.0f, 905.0f}, {640.0f, 0.0f, 906.0f}, {710.0f, 0.0f, 907.0f}, {780.0f, 0.0f, 908.0f}, {850.0f, 0.0f, 909.0f}, {920.0f, 0.0f, 900.0f}}, 46, 0, 1, "bergmann_MANN", 0},
    {id4("WENC"), "Wendel", "Wendland", {76, 92, 130, 190, 72}, {{140.0f, 0.0f, 908.0f}, {210.0f, 0.0f, 909.0f}, {280.0f, 0.0f, 900.0f}, {350.0f, 0.0f, 901.0f}, {420.0f, 0.0f, 902.0f}, {490.0f, 0.0f, 903.0f}, {560.0f, 0.0f, 904.0f}, {630.0f, 0.0f, 905.0f}, {700.0f, 0.0f, 906.0f}, {770.0f, 0.0f, 907.0f}, {840.0f, 0.0f, 908.0f}, {910.0f, 0.0f, 909.0f}, {980.0f, 0.0f, 900.0f}, {150.0f, 0.0f, 901.0f}}, 53, 0, 0, "zigeuner_MANN", 0},
    {id4("TRAD"), "Liutgard", "Trautmann", {113, 129, 167, 227, 109}, {{270.0f, 0.0f, 909.0f}, {340.0f, 0.0f, 900.0f}, {410.0f, 0.0f, 901.0f}, {480.0f, 0.0f, 902.0f}, {550.0f, 0.0f, 903.0f}, {620.0f, 0.0f, 904.0f}, {690.0f, 0.0f, 905.0f}, {760.0f, 0.0f, 906.0f}, {830.0f, 0.0f, 907.0f}, {900.0f, 0.0f, 908.0f}, {970.0f, 0.0f, 909.0f}, {140.0f, 0.0f, 900.0f}, {210.0f, 0.0f, 901.0f}, {280.0f, 0.0f, 902.0f}}, 60, 1, 1, "zigeunerin_FRAU", 0},
    {id4("SOME"), "Arnulf", "Sommerfeld", {150, 166, 204, 64, 146}, {{400.0f, 0.0f, 900.0f}, {470.0f, 0.0f, 901.0f}, {540.0f, 0.0f, 902.0f}, {610.0f, 0.0f, 903.0f}, {680.0f, 0.0f, 904.0f}, {750.0f, 0.0f, 905.0f}, {820.0f, 0.0f, 906.0f}, {890.0f, 0.0f, 907.0f}, {960.0f, 0.0f, 908.0f}, {130.0f, 0.0f, 909.0f}, {200.0f, 0.0f, 900.0f}, {270.0f, 0.0f, 901.0f}, {340.0f, 0.0f, 902.0f}, {410.0f, 0.0f, 903.0f}}, 67, 0, 0, "offizier_SOLDAT", 0},
    {id4("GRAF"), "Gerwin", "Grauwinkel", {187, 203, 41, 101, 183}, {{530.0f, 0.0f, 901.0f}, {600.0f, 0.0f, 902.0f}, {670.0f, 0.0f, 903.0f}, {740.0f, 0.0f, 904.0f}, {810.0f, 0.0f, 905.0f}, {880.0f, 0.0f, 906.0f}, {950.0f, 0.0f, 907.0f}, {120.0f, 0.0f, 908.0f}, {190.0f, 0.0f, 909.0f}, {260.0f, 0.0f, 900.0f}, {330.0f, 0.0f, 901.0f}, {400.0f, 0.0f, 902.0f}, {470.0f, 0.0f, 903.0f}, {540.0f, 0.0f, 904.0f}}, 2, 0, 1, "fechter_SOLDAT", 0},
};

// The one record freierAvatar fills and returns a pointer to. The next successful pick overwrites
// it, so a caller that needs the values longer has to copy them.
GmAvatar s_gewaehlt;

// Turns a free preset into the record the hook's callers expect. The call uses the preset up,
// because gm_PickFreeAvatar marks it as taken; null means that none was left, and s_gewaehlt then
// keeps its old content.
const GmAvatar* freierAvatar()
{
    const GmAvatarPreset* p = gm_PickFreeAvatar();
    if (!p)
        return nullptr;
    GmAvatar& a = s_gewaehlt;
    // Clearing first removes the previous pick and supplies the zero bytes that end the model name
    // copied below.
    std::memset(&a, 0, sizeof a);
    a.id = p->id;
    a.beruf = p->beruf;
    a.geschlecht = p->geschlecht;
    a.glaube = p->glaube;
    // The copy length is the size of the target field, so the name fields of the preset must be at
    // least as large as those of GmAvatar.
    std::memcpy(a.vorname, p->vorname, sizeof a.vorname);
    std::memcpy(a.name, p->name, sizeof a.name);
    // At most one byte less than the field is copied, so the last byte stays 0 and a model name
    // that is too long is cut instead of running on.
    const size_t len = strnlen(p->modell, sizeof a.modell - 1);
    std::memcpy(a.modell, p->modell, len);
    // The icon is not part of the preset; it is looked up from the full model name, not from the
    // possibly shortened copy.
    a.kopfIcon = gm_GetHeadIcon(p->modell);
    std::memcpy(a.attribut, p->attribut, sizeof a.attribut);
    // The middle value of each profile row is already filled in here, because gm_PickFreeAvatar
    // computes it before it returns.
    std::memcpy(a.profil, p->profil, sizeof a.profil);
    return &a;
}

int saveSection(VfsFile* f)
{
    return gm_WriteAvatare(f);
}

// Reads the section into a list; 0 when the file ends before it does.
bool readEntries(VfsFile* f, std::vector<std::pair<int32_t, uint8_t>>* out)
{
    // Large enough for one entry: four bytes of identifier and one of flag. The count is read into
    // the same buffer first and needs only four of them.
    uint8_t b[5];
    if (!f || !ls_ReadChecked(b, 1, 4, f)) {
        err_Message("gm_ReadAvatare(): the avatar list has no count");
        return false;
    }
    const uint32_t n = by_GetU32(b);
    // Entries are read one by one, so a count larger than the file holds fails at the first
    // missing entry. Whatever was added to the list before that stays in it, and the caller must
    // discard it when the result is false.
    for (uint32_t i = 0; i < n; ++i) {
        if (!ls_ReadChecked(b, 1, 5, f)) {
            err_Message("gm_ReadAvatare(): the avatar list ends before its count");
            return false;
        }
        // A null list means the caller only wants to know whether the section is complete.
        if (out)
            out->emplace_back(by_GetI32(b), b[4]);
    }
    return true;
}

// Walks through the whole section like a load but passes no list, so the taken flags stay as they
// are. The file position moves on past what was read.
int checkSection(VfsFile* f)
{
    return readEntries(f, nullptr) ? 1 : 0;
}

int loadSection(VfsFile* f)
{
    return gm_ReadAvatare(f);
}

// Step of an office for the score. No office (0), a missing hook and an office the hook does not
// know all give 0, so such persons simply earn nothing for it.
int amtStufe(int amt)
{
    int klasse = 0, stufe = 0;
    if (amt && pol_PersonsHooks.amtTyp && pol_PersonsHooks.amtTyp(amt, &klasse, &stufe))
        return stufe;
    return 0;
}

}  // namespace

// Gives out the live table, not a copy: a change to benutzt or id made through this pointer
// affects the next pick and the next save.
GmAvatarPreset* gm_Avatare()
{
    return s_avatare;
}

// Takes a free preset, marks it and returns it, or returns null when all are taken. One random
// number is drawn per call even if nothing is free, so each call moves the random sequence on.
const GmAvatarPreset* gm_PickFreeAvatar()
{
    const int s = rnd_Int(GM_AVATARE);
    // Goes once round the table from the random start: from 30 with 32 presets the order is 30,
    // 31, 0, 1 and so on. A preset behind taken ones is chosen more often; with 5 and 6 taken, the
    // starts 5, 6 and 7 all lead to 7.
    for (int k = 0; k < GM_AVATARE; ++k) {
        GmAvatarPreset& a = s_avatare[(s + k) % GM_AVATARE];
        if (a.benutzt)
            continue;
        // The middle value is a thousandth of the first, so 450 gives 0.45. It is always derived
        // from the first value, which stays unchanged, so taking the same preset again after a
        // clear gives the same result.
        for (auto& e : a.profil)
            e[1] = float(double(e[0]) * 0.001);
        a.benutzt = 1;
        return &a;
    }
    return nullptr;
}

// Frees the presets for a new game. Only the flag is reset; the middle profile values of earlier
// picks stay until the preset is taken again and they are recomputed.
void gm_ClearAvatare()
{
    for (GmAvatarPreset& a : s_avatare)
        a.benutzt = 0;
}

int gm_WriteAvatare(VfsFile* f)
{
    if (!f)
        return 0;
    // Layout is a count of four bytes and then five bytes per preset, 164 bytes for 32 presets.
    std::vector<uint8_t> b(4 + 5 * GM_AVATARE);
    by_PutU32(b.data(), GM_AVATARE);
    for (int i = 0; i < GM_AVATARE; ++i) {
        // Entry i starts at 4 + 5i with its identifier, and its flag follows at 8 + 5i. For i = 2
        // these are the bytes 14 to 17 and 18. readEntries relies on the same layout.
        by_PutI32(b.data() + 4 + 5 * i, s_avatare[i].id);
        b[8 + 5 * i] = s_avatare[i].benutzt;
    }
    // The section goes out in one call, and a short write counts as failure.
    return vfs_fwrite(b.data(), 1, b.size(), f) == int(b.size()) ? 1 : 0;
}

// Restores the taken flags from the file. The whole section is read before the table is touched,
// so a truncated file returns 0 and leaves the current flags alone. Profile values are not in the
// section and are not changed here.
int gm_ReadAvatare(VfsFile* f)
{
    std::vector<std::pair<int32_t, uint8_t>> list;
    if (!readEntries(f, &list))
        return 0;
    uint8_t flag[GM_AVATARE];
    // 255 stands for "not in the file", which keeps such presets apart from those stored with flag
    // 0.
    std::memset(flag, 255, sizeof flag);
    // Entries are matched by identifier, not by position, so the order in the file does not
    // matter. Unknown identifiers are ignored, and of two entries with the same identifier the
    // later one counts. This also requires the identifiers in s_avatare to be unique.
    for (const auto& [id, v] : list)
        for (int i = 0; i < GM_AVATARE; ++i)
            if (s_avatare[i].id == id)
                flag[i] = v;
    // Presets the file does not mention become free. Every flag is rewritten, so nothing of the
    // state before the load remains.
    for (int i = 0; i < GM_AVATARE; ++i)
        s_avatare[i].benutzt = flag[i] == 255 ? 0 : flag[i];
    return 1;
}

// Connects the presets to the game: new rivals get theirs through freierAvatar, and the savegame
// code reaches the section through its three callbacks.
void gm_OpenAvatare()
{
    gm_Hooks.freierAvatar = freierAvatar;
    // The order is save, load, check. Load and check take the same parameter and return the same
    // type, so swapping them would compile and let a mere check overwrite the flags.
    ls_Hooks.section[LS_SEC_AVATARE] = LsSection{saveSection, loadSection, checkSection};
}

// Fills one row per player person, up to eight, in the order of SpielerTab. It needs two passes,
// because the share of wealth and the final points depend on the largest wealth among the rows,
// which is known only after the first pass. The rows beyond the count are not written.
void gm_CalcSpielerPunkte(int32_t* count, SpielerPunkte rows[8])
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        if (n < 8 && s.index != GM_NO_SPIELER && s.art >= PLAYER && s.art <= RELATIVE_PLAYER)
            rows[n++] = SpielerPunkte{s.index, 0, 0, 0, 0, 0, 0, 0, 0};
    // Written before the early return, so the caller gets a 0 when there is no player person.
    if (count)
        *count = n;
    if (n == 0)
        return;
    // Starts at 1, which keeps the division by m in the second pass away from zero.
    int32_t m = 1;
    for (int r = 0; r < n; ++r) {
        SpielerPunkte& p = rows[r];
        const Spieler& s = SpielerTab[p.person];
        int summe = 0;
        for (uint8_t a : s.attribut)
            summe += a;
        // Divides the sum of the attributes by 1260, so a sum of 630 gives 0.5.
        p.talente = float(summe) * 0.000793650805f;
        // One ninth per step of standing: 3 gives about 0.33.
        p.stand = float(s.stand) * 0.111111112f;
        // The steps of the public office and the guild office are added and divided by 13. Step 4
        // in one and none in the other gives about 0.31.
        p.amt = float(amtStufe(s.officeType) + amtStufe(s.guildOffice)) * 0.0769230798f;
        float gunst = 0.0f;
        int andere = 0;
        for (const Spieler& o : SpielerTab) {
            // Skips empty rows and the person itself. The range starts at NPC instead of PLAYER,
            // so the favour of computer-run persons counts here although they get no row of their
            // own.
            if (o.index == GM_NO_SPIELER || o.index == s.index || o.art < NPC || o.art > RELATIVE_PLAYER)
                continue;
            gunst += gm_GetFavour(s.index, o.index, 1);
            ++andere;
        }
        // Mean favour divided by 100: a total of 300 over 6 others gives 0.5. A person without
        // others gets 0 instead of a division by zero.
        p.gunst = andere ? gunst * 0.00999999978f / float(andere) : 0.0f;
        int32_t w = gm_GetPersonWealth(s.index);
        // Wealth below 2, debts included, counts as 1, so no share of wealth can be zero or
        // negative.
        p.vermoegen = w < 2 ? 1 : w;
        if (p.vermoegen > m)
            m = p.vermoegen;
    }
    // A ten-thousandth of the largest wealth scales the points of every row, so 200000 gives a
    // factor of 20. The points therefore grow with the richest player, not only with the person's
    // own result.
    const float f = float(m) * 0.0000999999975f;
    for (int r = 0; r < n; ++r) {
        SpielerPunkte& p = rows[r];
        // The richest person gets 1, the others their fraction of that wealth.
        p.trend = float(p.vermoegen) / float(m);
        // The weights add up to 1: three times 0.15, then 0.3 for wealth and 0.25 for talents.
        // With 0.33, 0.31 and 0.5 in the first three, wealth share 1 and talents 0.5, the sum is
        // 0.171 + 0.3 + 0.125, about 0.596.
        p.summe = 0.150000006f * (p.stand + p.amt + p.gunst) + 0.300000012f * p.trend + 0.25f * p.talente;
        // The fraction is cut off, not rounded: 0.596 with a factor of 20 is 11.92 and gives 11
        // points. With a largest wealth of 5000 the factor is 0.5, and the same sum gives 0.
        p.punkte = int32_t(p.summe * f);
    }
}
