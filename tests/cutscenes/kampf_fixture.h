// The prototypes of the combat suites: the standard set with the nine weapons and
// a town guard (60), a robbers' camp (61) and a thieves' den (62).
#pragma once
#include "tools/writers/proto_writer.h"

inline ProtoFiles kampf_WeaponProtos()
{
    ProtoFiles p = ProtoFiles::standard();
    const struct {
        int prot;
        const char* name;
    } weapons[] = {{340, "Dolch"}, {342, "Kurzschwert"}, {344, "Langschwert"}, {350, "Pistole"},
                   {352, "Armbrust"}, {366, "Giftdolch"}, {370, "Schattendolch"}, {372, "Bombe"},
                   {374, "Brandtopf"}};
    for (const auto& w : weapons)
        p.setObj(w.prot, 8, w.name);
    p.setGeb(60, 19, "WACHE");
    p.setGeb(61, 16, "RAEUBERLAGER");
    p.setGeb(62, 4, "DIEBESHOEHLE");
    return p;
}
