// The product and raw-material tables of the master under evaluation.
#include "ai/ai_produkt.h"

AiProdukt ai_Produkte[AI_PRODUKTE];
int ai_ProduktAnzahl = 0;
AiRohstoff ai_Rohstoffe[AI_ROHSTOFFE];
int ai_RohstoffAnzahl = 0;

namespace {

constexpr float kUnknown = -1.0e10f;

}  // namespace

void ai_ClearProduktTabellen()
{
    ai_ProduktAnzahl = 0;
    ai_RohstoffAnzahl = 0;
}

AiProdukt* ai_AddProdukt(int32_t product)
{
    if (ai_ProduktAnzahl < 0 || ai_ProduktAnzahl >= AI_PRODUKTE)
        return nullptr;
    AiProdukt& e = ai_Produkte[ai_ProduktAnzahl++];
    e = AiProdukt{};
    e.product = product;
    for (int32_t& i : e.inputs)
        i = -1;
    e.saleBuilding = -1;
    e.saleContainer = -1;
    e.unitCost = kUnknown;
    e.rank = AI_UNRANKED;
    return &e;
}

AiRohstoff* ai_AddRohstoff(int32_t goods)
{
    if (ai_RohstoffAnzahl < 0 || ai_RohstoffAnzahl >= AI_ROHSTOFFE)
        return nullptr;
    AiRohstoff& e = ai_Rohstoffe[ai_RohstoffAnzahl++];
    e = AiRohstoff{};
    e.goods = goods;
    e.maker = -1;
    e.source = -1;
    e.sourceContainer = -1;
    e.unitPrice = kUnknown;
    e.rank = AI_UNRANKED;
    return &e;
}
