// The player notifications: one sender a message, each formatting its text into the
// shared buffer and queueing the message box for its human receivers.
#include "events/hooks/soc_event_hooks.h"
#include "screens/ch_talent.h"
#include "screens/notify/msg_notify.h"

#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "hud/io_language.h"
#include "hud/io_text.h"
#include "world/cm_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/init_city.h"

namespace {

// Turns game events into message boxes. A notifier finds its receiver by person id, as a
// building's owner or as the local player, usually returns early when he is not human, formats a
// numbered text into s_buffer and passes that buffer to he_MessageBox or its quickjump form. Since
// all of them share the one buffer, a text must be sent before the next is formatted. msg_Install
// puts two of the notifiers and ch_RaiseTalent into hook tables.
enum { BUFFER = 1024, BIG = HE_BOX_BIG, LABOR_OBJECT = 587 };

char s_buffer[BUFFER];

// Null for the id -1 and for a record whose index marks it as an empty slot, so callers need only
// test the pointer.
Spieler* person(int32_t id)
{
    Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// Accepts null and answers false, which lets callers pass the result of person or ownerOf straight
// in.
bool human(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// An id without a live person still gives a valid argument: the index 0xFFFE takes the place of
// the record's own.
IoArg who(int32_t id)
{
    const Spieler* s = person(id);
    return io_Person(s ? s->index : 0xFFFE);
}

IoArg where(int32_t buildingId)
{
    return IoArg(static_cast<const GebaeudeInst*>(gm_GetGebaeude(buildingId)));
}

// besitzer is an index into SpielerTab, not a person id, so it is checked against GM_MAX_SPIELER
// before it is used. A missing building, an owner out of range and an empty slot all give null.
Spieler* ownerOf(int32_t buildingId)
{
    const GebaeudeInst* g = gm_GetGebaeude(buildingId);
    if (!g || g->besitzer >= GM_MAX_SPIELER)
        return nullptr;
    Spieler* s = &SpielerTab[g->besitzer];
    return s->index == GM_NO_SPIELER ? nullptr : s;
}

void format(IoTextRef text, std::initializer_list<IoArg> args)
{
    io_FormatText(s_buffer, sizeof s_buffer, text, args);
}

// Sends what s_buffer holds at this moment, so format has to run first. Null or a computer person
// is skipped silently, which lets loops call it without a test of their own.
void send(const Spieler* to, int flags, int category, const char* voice = "")
{
    if (human(to))
        he_MessageBox(to->id, -1, s_buffer, flags, category, voice);
}

void sendJump(const Spieler* to, int flags, int category, int32_t building, int32_t object, const char* voice)
{
    if (human(to))
        he_MessageBoxQuickjump(to->id, -1, s_buffer, flags, category, building, object, nullptr, voice);
}

// English puts the section before the graveyard; German, French and every other
// language keep the graveyard first.
bool english()
{
    return io_GetLanguage() == IO_ENGLISH;
}

// The salutation and the sub-text of a computer master's notice.
void masterTrade(int32_t masterId, int32_t receiverId, int text, int male, int female, int sub, bool subWithMaster)
{
    // The receiver is tested before the two draws, so a computer receiver uses up no random
    // numbers.
    const Spieler* to = person(receiverId);
    if (!human(to))
        return;
    // Three variants per sex, in a row: with male 4912 and female 4915 a draw of 2 gives 4914 or
    // 4917.
    const int salutation = (to->geschlecht == 0 ? male : female) + rnd_Int(3);
    const int r = rnd_Int(3);
    // The sub-text needs a buffer of its own, because it is an argument of the format call that
    // writes s_buffer.
    char subText[BUFFER];
    if (subWithMaster)
        io_FormatText(subText, sizeof subText, sub + r, {who(masterId)});
    else
        io_FormatText(subText, sizeof subText, sub + r);
    format(text, {who(masterId), io_Id(salutation), who(receiverId), subText, CityTab[0].anzeige});
    send(to, BIG, MSG_CAT_GENERAL);
}

// building and object are the quickjump's destination and do not enter the text; what the text
// should name has to be in args.
void residence(int text, int32_t ownerId, const char* voice, int flags, int32_t building, int32_t object,
               std::initializer_list<IoArg> args)
{
    const Spieler* to = person(ownerId);
    if (!human(to))
        return;
    format(text, args);
    sendJump(to, flags, MSG_CAT_GENERAL, building, object, voice);
}

// One text to one person, when he is human.
void tell(int32_t id, IoTextRef text, std::initializer_list<IoArg> args, int flags, int category,
          const char* voice = "")
{
    const Spieler* to = person(id);
    if (!human(to))
        return;
    format(text, args);
    send(to, flags, category, voice);
}

// A grave sold or leased again on a graveyard: its owner is told, section and
// graveyard in the language's order.
void graveSale(int text, int32_t personId, int32_t graveyardId, const char* section, int32_t price, int32_t share,
               const char* voice)
{
    // The owner of the graveyard receives the text; personId is only named in it.
    const Spieler* owner = ownerOf(graveyardId);
    if (!human(owner))
        return;
    // Arguments are matched by position, so the order here has to follow the order of the places
    // in each language's text.
    if (english())
        format(text, {who(personId), section, where(graveyardId), price, share});
    else
        format(text, {who(personId), where(graveyardId), section, price, share});
    send(owner, 0, MSG_CAT_GRAVEYARD, voice);
}

// Decay working or failing on a person.
void decay(int text, int32_t personId, const char* voice)
{
    // The sub-text, 16554 to 16556, is drawn while the arguments are built, before tell tests the
    // receiver. A random number is therefore used even when the person is not human.
    tell(personId, text, {io_Id(16554 + rnd_Int(3))}, BIG, MSG_CAT_INTRIGUE, voice);
}

// One name at a time: the next objectName call overwrites it, so a text naming two objects could
// not take both from here.
char s_name[128];
const char* objectName(int prot)
{
    // Emptied first, so that a name left from an earlier call cannot show if nothing is written.
    s_name[0] = 0;
    io_ObjectName(prot, 1, 4, s_name, sizeof s_name);
    return s_name;
}

}  // namespace

// The pointer stays the same but the text changes with the next format. A notifier that returns
// early leaves the previous text in place.
const char* msg_Buffer()
{
    return s_buffer;
}

void msg_NotifyChurch8374(int32_t buyerId, int32_t churchId, int32_t amount, int32_t share)
{
    const Spieler* owner = ownerOf(churchId);
    if (!human(owner))
        return;
    // The faith decides first and the day only matters when glaube is not 0: day 116 then gives
    // 8376, day 117 gives 8377.
    const int sub = owner->glaube == 0 ? 8375 : Jetzt.tag < 117 ? 8376 : 8377;
    format(8374, {who(buyerId), where(churchId), amount, share, io_Id(sub)});
    send(owner, 0, MSG_CAT_INCOME);
}

void msg_NotifyChurch8378(int32_t confessorId, int32_t churchId)
{
    const Spieler* owner = ownerOf(churchId);
    if (!human(owner))
        return;
    format(8378, {who(confessorId), where(churchId)});
    send(owner, 0, MSG_CAT_GENERAL);
}

void msg_NotifyText8380(int32_t buyerId, int32_t buildingId, int32_t price)
{
    const Spieler* owner = ownerOf(buildingId);
    if (!human(owner))
        return;
    format(8380, {who(buyerId), where(buildingId), price});
    send(owner, 0, MSG_CAT_INCOME);
}

void msg_NotifyText8379(int32_t challengerId, int32_t holderId)
{
    tell(holderId, 8379, {who(challengerId)}, 0, MSG_CAT_OFFICE);
}

void msg_NotifyPamphlet8381(int32_t authorId)
{
    tell(authorId, 8381, {}, 0, MSG_CAT_GENERAL);
}

void msg_NotifyPamphlet8382(int32_t targetId)
{
    tell(targetId, 8382, {}, 0, MSG_CAT_INTRIGUE);
}

void msg_NotifyPamphlet8383(int32_t targetId, int32_t authorId)
{
    // Two independent messages: the author gets his even if the target is not human, and the
    // target's text does not name the author.
    tell(targetId, 8383, {}, 0, MSG_CAT_INTRIGUE);
    tell(authorId, 8384, {who(targetId)}, 0, MSG_CAT_INTRIGUE);
}

void msg_NotifyService8385(int32_t priestId, int32_t churchId, int32_t personId)
{
    // The person concerned gets his own text, and it must be sent before 8386 overwrites the
    // buffer.
    if (const Spieler* p = person(personId); human(p)) {
        format(8385, {who(priestId), where(churchId)});
        send(p, 0, MSG_CAT_INTRIGUE);
    }
    const Spieler* priest = person(priestId);
    // Without a priest record the sub-text falls back to 8387, the same as for geschlecht 0.
    format(8386, {where(churchId), who(priestId), io_Id(priest && priest->geschlecht ? 8388 : 8387), who(personId)});
    // One formatted text serves all remaining humans. The person was told above, and the priest is
    // left out as well.
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && human(&s) && s.id != personId && s.id != priestId)
            send(&s, 0, MSG_CAT_GENERAL);
}

void msg_NotifyMasterTrade(int32_t masterId, int32_t receiverId)
{
    // The text numbers lie in blocks: 4912 to 4914 and 4915 to 4917 for the salutations, 4918 to
    // 4920 for the sub-text, which here does not name the master.
    masterTrade(masterId, receiverId, 4911, 4912, 4915, 4918, false);
}

void msg_NotifyMasterTrade2(int32_t masterId, int32_t receiverId)
{
    masterTrade(masterId, receiverId, 4921, 4922, 4925, 4928, true);
}

void msg_NotifyMasterTrade3(int32_t masterId, int32_t receiverId)
{
    masterTrade(masterId, receiverId, 4931, 4932, 4935, 4938, true);
}

void msg_NotifyLocal8389(int32_t changerId, const char* lawText)
{
    // AktSpieler is an index into SpielerTab and can lie outside it, so it is tested before the
    // access.
    if (AktSpieler >= GM_MAX_SPIELER)
        return;
    const Spieler* local = &SpielerTab[AktSpieler];
    // The person who changed the law is not told of his own act.
    if (!human(local) || local->id == changerId)
        return;
    format(8389, {who(changerId), lawText ? lawText : ""});
    send(local, 0, MSG_CAT_LAW);
}

void msg_NotifyCrime(int32_t offenderId, int32_t holderId)
{
    tell(holderId, 8390, {who(offenderId)}, 0, MSG_CAT_CRIME, "_NACHRICHTEN_HS_46");
}

void msg_NotifyPlagueAll()
{
    // One draw picks both text and voice, keeping them matched: 2 gives text 8393 and the voice
    // ending in 02. All receivers get the same variant.
    const int r = rnd_Int(3);
    char voice[40];
    std::snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_0%i", r);
    format(8391 + r, {});
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            send(&s, 0, MSG_CAT_PLAGUE, voice);
}

void msg_NotifyPlague(int32_t personId)
{
    const Spieler* to = person(personId);
    if (!human(to))
        return;
    // Continues the numbering of msg_NotifyPlagueAll: a draw of 1 gives text 8395 and the voice
    // ending in 04.
    const int s = rnd_Int(2);
    char voice[40];
    std::snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_0%i", s + 3);
    format(8394 + s, {});
    send(to, 0, MSG_CAT_PLAGUE, voice);
}

void msg_NotifyPlagueEnd()
{
    const int s = rnd_Int(2);
    char voice[40];
    std::snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_%i", s + 18);
    format(8397 + s, {});
    // Narrower than human(): a RELATIVE_PLAYER gets no message here, although the two other plague
    // notices reach him.
    for (const Spieler& p : SpielerTab)
        if (p.index != GM_NO_SPIELER && p.art == REMOTE_PLAYER)
            send(&p, 0, MSG_CAT_PLAGUE, voice);
}

void msg_NotifySesselTausch(int32_t payerId, int32_t a, int32_t b)
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return;
    const Spieler* local = &SpielerTab[AktSpieler];
    if (!human(local))
        return;
    // Tested before the payer, so a payer who is himself a or b still gets this text. It names the
    // other one of the pair: b for a, and a for b.
    if (local->id == a || local->id == b) {
        format(7628, {who(payerId), who(local->id == a ? b : a)});
        send(local, 0, MSG_CAT_OFFICE);
    } else if (local->id != payerId) {
        // Reached by onlookers only; a payer outside the pair gets no message.
        format(7629, {who(payerId), who(a), who(b)});
        send(local, 0, MSG_CAT_OFFICE_SEEN);
    }
}

void msg_NotifyCharacter5959(int32_t personId, int32_t holderId)
{
    tell(holderId, 5959, {who(personId)}, 0, MSG_CAT_CRIME);
}

void msg_NotifyGypsy(int32_t commissionerId, int count, const int32_t* victims)
{
    if (count < 1 || count > 3 || !victims)
        return;
    // The victims' text goes out first, since the commissioner's text is then built in the same
    // buffer.
    format(16832, {who(commissionerId)});
    for (int i = 0; i < count; ++i)
        send(person(victims[i]), BIG, MSG_CAT_INTRIGUE, "_NACHRICHTEN_ZIGEUNER_06");
    // Each piece is formatted here and then appended, because formatting straight into s_buffer
    // would wipe the text gathered so far.
    char part[BUFFER];
    io_FormatText(s_buffer, sizeof s_buffer, 16827);
    auto add = [&](IoTextRef t, std::initializer_list<IoArg> args) {
        io_FormatText(part, sizeof part, t, args);
        // The bound leaves room for the closing zero, so an overlong text is cut off instead of
        // running past the buffer.
        std::strncat(s_buffer, part, sizeof s_buffer - std::strlen(s_buffer) - 1);
    };
    if (count == 1) {
        add(16828, {who(victims[0])});
        add(16830, {});
    } else {
        // All but the last victim use 16828 and the last uses 16829. With three victims the pieces
        // are 16827, 16828, 16828, 16829, 16831.
        for (int i = 0; i + 1 < count; ++i)
            add(16828, {who(victims[i])});
        add(16829, {who(victims[count - 1])});
        add(16831, {});
    }
    // Sent whether or not the commissioner is human: he_MessageBox refuses others.
    if (const Spieler* c = person(commissionerId))
        he_MessageBox(c->id, -1, s_buffer, BIG, MSG_CAT_INTRIGUE, "_NACHRICHTEN_ZIGEUNER_05");
}

void msg_NotifyGraveyard16725(int32_t graveyardId)
{
    const Spieler* owner = ownerOf(graveyardId);
    if (!human(owner))
        return;
    format(16725, {where(graveyardId)});
    send(owner, 0, MSG_CAT_GRAVEYARD);
}

void msg_NotifyGraveyard16719(int32_t buyerId, int32_t graveyardId, const char* section, int32_t price,
                              int32_t share)
{
    graveSale(16719, buyerId, graveyardId, section, price, share, "_NACHRICHTEN_FRIEDHOF_08");
}

void msg_NotifyGraveyard16722(int32_t graveyardId, int count, int32_t total)
{
    const Spieler* owner = ownerOf(graveyardId);
    if (!human(owner))
        return;
    // Only a count of exactly 1 takes 16723; 0 takes 16724 like the larger counts.
    format(16722, {where(graveyardId), count, io_Id(count == 1 ? 16723 : 16724), total});
    send(owner, 0, MSG_CAT_GRAVEYARD);
}

void msg_NotifyGraveyard16720(int32_t personId, int32_t graveyardId, const char* section, int32_t price,
                              int32_t share)
{
    graveSale(16720, personId, graveyardId, section, price, share, "");
}

void msg_NotifyGraveyard16721(int32_t personId, int32_t graveyardId, const char* section)
{
    const Spieler* owner = ownerOf(graveyardId);
    if (!human(owner))
        return;
    if (english())
        format(16721, {who(personId), section, where(graveyardId)});
    else
        format(16721, {who(personId), where(graveyardId), section});
    send(owner, 0, MSG_CAT_GRAVEYARD);
}

void msg_NotifyGraveyard16540(int32_t targetId, int32_t haunterId, const GameTime* time)
{
    const Spieler* to = person(targetId);
    if (!human(to))
        return;
    const int r = rnd_Int(3);
    // The haunter fills two places in the text. The time comes last in English and between the two
    // names otherwise.
    if (english())
        format(16540, {io_Id(16541 + r), who(haunterId), who(haunterId), time});
    else
        format(16540, {io_Id(16541 + r), who(haunterId), time, who(haunterId)});
    send(to, BIG, MSG_CAT_INTRIGUE, "_NACHRICHTEN_FRIEDHOF_11");
}

void msg_NotifyGraveyard16553(int32_t personId)
{
    decay(16553, personId, "_NACHRICHTEN_FRIEDHOF_12");
}

void msg_NotifyGraveyard16557(int32_t personId)
{
    decay(16557, personId, "_NACHRICHTEN_FRIEDHOF_13");
}

void msg_NotifyResidence16501(int32_t ownerId, const char* first, const char* family, int32_t laborId, int k)
{
    // k is added to the text number without a range check, so the caller must keep it within the
    // texts that start at 16755.
    residence(16501, ownerId, "_NACHRICHTEN_DOMIZIL_03", 0, laborId, LABOR_OBJECT, {first, family, io_Id(16755 + k)});
}

void msg_NotifyResidence16502(int32_t ownerId, const char* first, const char* family, int32_t laborId, int prot)
{
    residence(16502, ownerId, "_NACHRICHTEN_DOMIZIL_03", 0, laborId, LABOR_OBJECT, {first, family, objectName(prot)});
}

void msg_NotifyResidence16504(int32_t ownerId, const char* first, const char* family, int32_t laborId, int prot)
{
    residence(16504, ownerId, "_NACHRICHTEN_DOMIZIL_01", 0, laborId, LABOR_OBJECT, {first, family, objectName(prot)});
}

void msg_NotifyResidence16507(int32_t ownerId, const char* first, const char* family, int32_t buildingId)
{
    residence(16507, ownerId, "_NACHRICHTEN_DOMIZIL_04", BIG, buildingId, -1, {first, family, where(buildingId)});
}

void msg_NotifyResidence16508(int32_t ownerId, const char* first, const char* family, int32_t buildingId)
{
    residence(16508, ownerId, "_NACHRICHTEN_DOMIZIL_04", BIG, buildingId, -1, {first, family});
}

void msg_NotifyResidence16509(int32_t ownerId, const char* first, const char* family, int32_t buildingId,
                              int32_t objectId, int prot)
{
    // Passes a real object to the quickjump, where the other notices that jump to buildingId pass
    // -1.
    residence(16509, ownerId, "_NACHRICHTEN_DOMIZIL_04", BIG, buildingId, objectId,
              {first, family, where(buildingId), objectName(prot)});
}

void msg_NotifyResidence16512(int32_t ownerId, const char* first, const char* family, int32_t buildingId, int prot)
{
    residence(16512, ownerId, "_NACHRICHTEN_DOMIZIL_04", BIG, buildingId, -1, {first, family, objectName(prot)});
}

void msg_NotifyResidence16497(int32_t buildingId, int s)
{
    const Spieler* owner = ownerOf(buildingId);
    if (!human(owner))
        return;
    // s picks the sub-text counting from 16498 and is not checked here: 0 gives 16498, 1 gives
    // 16499.
    format(16497, {where(buildingId), io_Id(16498 + s)});
    sendJump(owner, BIG, MSG_CAT_GENERAL, buildingId, -1, "_NACHRICHTEN_DOMIZIL_12");
}

// Overwrites whatever these three slots held. Callers that go through the tables reach these
// functions only after this has run.
void msg_Install()
{
    cm_Hook.notifyCrime = msg_NotifyCrime;
    soc_ScreenHooks.notifyService = msg_NotifyService8385;
    soc_ScreenHooks.raiseTalent = ch_RaiseTalent;
}
