// Builders of the money commands.
#include "world/cm_money.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"

namespace {

// Payload: receiver, payer, the identifier slot the server fills, city, amount.
int putPayment(int type, int32_t receiver, int32_t payer, int city, int32_t amount)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = static_cast<uint8_t>(type);
    cm_SetI32(&r, 16, receiver);
    cm_SetI32(&r, 20, payer);
    cm_SetI32(&r, 24, 0);
    cm_SetU8(&r, 28, static_cast<uint8_t>(city));
    cm_SetI32(&r, 29, amount);
    return cm_PutCommand(&r);
}

}  // namespace

int cm_RequestPayChecked(int32_t receiver, int32_t payer, int city, int32_t amount)
{
    return putPayment(CM_PAY_CHECKED, receiver, payer, city, amount);
}

int cm_RequestPay(int32_t receiver, int32_t payer, int city, int32_t amount)
{
    return putPayment(CM_PAY, receiver, payer, city, amount);
}
