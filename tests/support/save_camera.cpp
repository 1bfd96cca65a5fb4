/*
 * Moves a person's saved camera to look at a given building, using the building's world position
 * from the model hooks. All conditions are checked before the first write, so a failure leaves the
 * saved view untouched and only sets the error text.
 */
#include "tests/support/save_camera.h"

#include <cstring>

#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"

bool sc_CameraOver(const Spieler* person, const GebaeudeInst* building, std::string* error)
{
    float at[3] = {0, 0, 0};
    SpielerExtra* x = person ? gm_GetSpielerExtra(person) : nullptr;
    if (!building || !x || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(building->hNode, at)) {
        *error = "the building has no place in the town";
        return false;
    }
    // The default view's height and distance, its place moved by the building's.
    const float camera[3] = {at[0], 829.5f, at[2] - 1300.0f}, turn[3] = {0, 0, 0};
    // Only x and z follow the building; the height is fixed. A building at (500, 20, 4000) gives
    // the camera (500, 829.5, 2700) with no turn.
    std::memcpy(x->kamera1, camera, sizeof camera);
    std::memcpy(x->kamera2, turn, sizeof turn);
    x->kameraZoom = 0.33f;
    return true;
}
