// What the character question asks of the missions: the mission module's
// category byte (255 free play, 0 to 5 a category, 254 network game). Filled
// by the missions when they start; null reads as free play (255).
#pragma once
#include <cstdint>

struct MisPlayersHooks {
    uint8_t (*category)();
};

inline MisPlayersHooks mis_PlayersHooks{};
