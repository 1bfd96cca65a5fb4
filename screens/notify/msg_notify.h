// The player notifications: each sender formats one text with the event's details
// and queues a message box for the human players concerned (kinds 6 and 7) through
// he_MessageBox, with the box's category, big flag, voice and quick jump. Persons
// and buildings are given by identifier; a receiver that is no human gets nothing.
#pragma once
#include <cstdint>

struct GameTime;

// Message categories (event-bar graphic and filter category).
enum : int {
    MSG_CAT_GENERAL = 1516, MSG_CAT_CRIME = 1530, MSG_CAT_INTRIGUE = 1531, MSG_CAT_GRAVEYARD = 1532,
    MSG_CAT_OFFICE = 1533, MSG_CAT_OFFICE_SEEN = 1534, MSG_CAT_INCOME = 1535, MSG_CAT_PLAGUE = 1536,
    MSG_CAT_LAW = 1541,
};

// The shared text buffer the senders format into (1024 characters).
const char* msg_Buffer();

void msg_NotifyChurch8374(int32_t buyerId, int32_t churchId, int32_t amount, int32_t ownerShare);
void msg_NotifyChurch8378(int32_t confessorId, int32_t churchId);
void msg_NotifyText8380(int32_t buyerId, int32_t buildingId, int32_t price);
void msg_NotifyText8379(int32_t challengerId, int32_t holderId);
void msg_NotifyPamphlet8381(int32_t authorId);
void msg_NotifyPamphlet8382(int32_t targetId);
void msg_NotifyPamphlet8383(int32_t targetId, int32_t authorId);
void msg_NotifyService8385(int32_t priestId, int32_t churchId, int32_t personId);
void msg_NotifyMasterTrade(int32_t masterId, int32_t receiverId);
void msg_NotifyMasterTrade2(int32_t masterId, int32_t receiverId);
void msg_NotifyMasterTrade3(int32_t masterId, int32_t receiverId);
void msg_NotifyLocal8389(int32_t changerId, const char* lawText);
void msg_NotifyCrime(int32_t offenderId, int32_t holderId);
void msg_NotifyPlagueAll();
void msg_NotifyPlague(int32_t personId);
void msg_NotifyPlagueEnd();
void msg_NotifySesselTausch(int32_t payerId, int32_t holderA, int32_t holderB);
void msg_NotifyCharacter5959(int32_t personId, int32_t holderId);
// 1 to 3 victims; nothing for other counts.
void msg_NotifyGypsy(int32_t commissionerId, int count, const int32_t* victimIds);
void msg_NotifyGraveyard16725(int32_t graveyardId);
void msg_NotifyGraveyard16719(int32_t buyerId, int32_t graveyardId, const char* section, int32_t price,
                              int32_t ownerShare);
void msg_NotifyGraveyard16722(int32_t graveyardId, int count, int32_t totalPrice);
void msg_NotifyGraveyard16720(int32_t personId, int32_t graveyardId, const char* section, int32_t price,
                              int32_t ownerShare);
void msg_NotifyGraveyard16721(int32_t personId, int32_t graveyardId, const char* section);
void msg_NotifyGraveyard16540(int32_t targetId, int32_t haunterId, const GameTime* time);
void msg_NotifyGraveyard16553(int32_t personId);
void msg_NotifyGraveyard16557(int32_t personId);
// Alchemy results for the laboratory's owner: the alchemist's two name parts, the
// laboratory (quick jump to its object 587) and the text's own value.
void msg_NotifyResidence16501(int32_t ownerId, const char* first, const char* family, int32_t laborId, int k);
void msg_NotifyResidence16502(int32_t ownerId, const char* first, const char* family, int32_t laborId, int prot);
void msg_NotifyResidence16504(int32_t ownerId, const char* first, const char* family, int32_t laborId, int prot);
void msg_NotifyResidence16507(int32_t ownerId, const char* first, const char* family, int32_t buildingId);
void msg_NotifyResidence16508(int32_t ownerId, const char* first, const char* family, int32_t buildingId);
void msg_NotifyResidence16509(int32_t ownerId, const char* first, const char* family, int32_t buildingId,
                              int32_t objectId, int prot);
void msg_NotifyResidence16512(int32_t ownerId, const char* first, const char* family, int32_t buildingId, int prot);
// A cannon hit on a building: s 0 no direct hit, 1 damage up to 25, 2 above.
void msg_NotifyResidence16497(int32_t buildingId, int s);

// Fills the screens' notice entries of the model's hooks.
void msg_Install();
