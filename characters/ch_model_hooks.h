// What the game model asks of the characters: the figures that pull carts. Filled by
// the character module when it opens; null entries mean no figures (server, tests).
// Characters are 32-bit handles handed out by the character module, 0 = none.
#pragma once
#include <cstdint>

struct ChModelHooks {
    // ch_New in the current universe.
    uint32_t (*create)(const char* model, const float pos[3]);
    // ch_Delete.
    void (*destroy)(uint32_t character);
    // The universe a character lives in.
    int (*universe)(uint32_t character);
    // The character's own scene node.
    uint32_t (*node)(uint32_t character);
    // ch_PreloadAnimations with one name.
    void (*preloadAnimation)(uint32_t character, const char* name);
    // ch_AttachTransport: the character pulls the mesh.
    void (*attachTransport)(uint32_t character, uint32_t mesh);
    // The transport mesh a character pulls (0 none).
    uint32_t (*transport)(uint32_t character);
    // ch_SetVisible.
    void (*setVisible)(uint32_t character, int on);
    // The building the character is in (-1 outdoors) and its target (-1 none).
    void (*setPlace)(uint32_t character, int32_t buildingId, int32_t targetId);

    // The n-th character living in a universe (0 past the last).
    uint32_t (*inUniverse)(int universe, int n);
    bool (*position)(uint32_t character, float out[3]);
    // ch_SetPosition, then kept on a walkable cell.
    void (*place)(uint32_t character, const float pos[3]);
    // Whether the character drives a cart.
    bool (*isTransporter)(uint32_t character);
    // ch_GetRandomStandDummy: a standing-place dummy node's name, or null.
    const char* (*randomStandDummy)(int universe);

    // Texture sets of the character's mesh: their count, the stored set, storing one,
    // and the n-th texture name of the current set (null past the last).
    int (*textureSetCount)(uint32_t character);
    void (*setTextureSet)(uint32_t character, int set);
    const char* (*textureName)(uint32_t character, int n);
    // The character's mesh (for SelectTextureSet, 0 none).
    uint32_t (*mesh)(uint32_t character);
    // The building the character stands in (-1 outdoors).
    int32_t (*building)(uint32_t character);
    // The building (-1 outdoors) and the room object (-1 none) the character is in.
    void (*setInside)(uint32_t character, int32_t buildingId, int32_t roomId);
};

inline ChModelHooks ch_ModelHooks{};
