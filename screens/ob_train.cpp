// ob_CanTrainHere, least form.
#include "screens/ob_train.h"

#include "world/gm_proto.h"

// Yields 1 for a given person and an item with a prototype.
int ob_CanTrainHere(const Spieler* master, int goods)
{
    return master && gm_ObjProt(goods) ? 1 : 0;
}
