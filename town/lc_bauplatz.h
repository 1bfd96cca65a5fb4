// Building plots: the building-kind table, free plots and their vegetation, the plot
// under a building, the town's small position helpers and the placement of a new
// building on a plot.
#pragma once
#include <cstdint>

struct D3SceneObject;
struct GebaeudeInst;

enum { LC_BK_ROWS = 15, LC_BK_SLOTS = 12, LC_PLOTS = 256, LC_NEAR = 100 };

struct BkKindRow {
    char name[32];
    int32_t prots[LC_BK_SLOTS];
};
extern const BkKindRow lc_BkKinds[LC_BK_ROWS];

struct BauplatzInfo {
    char name[65];
    float pos[3];
    D3SceneObject* plot;
};

// The kind name of the first row listing the prototype (empty slots included, so 0
// finds "bk_BRUNNEN"); 0 when none lists it (out unchanged).
int lc_GetGebaeudeKindName(int gebProt, char out[32]);
// The free plots of the current universe whose name (or name after its first letter)
// begins with the prefix ("bk_" without one); entries of plots found taken after the
// walk are null. The count written, at most LC_PLOTS.
int lc_CollectFreeBauplaetze(const char* prefix, D3SceneObject** out);
// Shows the vegetation of every free plot by [Gfx] details (0 none, 1 the first, 2 all).
void lc_UpdateBauplatzMarkers();
// One plot's used-or-free test and its vegetation shown by details.
void lc_UpdatePlotVegetation(D3SceneObject* plot, int details);
// The plot under a building: 1 with the record filled.
int lc_GetGebaeudeBauplatz(BauplatzInfo* out, const GebaeudeInst* building);
// The world position of an object's origin, in universe 0.
void lc_GetObjectOrigin(float out[3], D3SceneObject* object);
// (0, yaw, 0): the signed angle from world +z to the object's +z, in universe 0.
void lc_GetObjectYaw(float out[3], D3SceneObject* object);
// The object of the table nearest in the ground plane, if nearer than 100; else null.
D3SceneObject* lc_FindNearestObject(const float pos[3], D3SceneObject* const* table, int count = LC_PLOTS);
// Places an object, sets it on the ground, and back at the height asked when the
// ground lies below it.
void lc_SetObjectPosition(D3SceneObject* object, const float pos[3]);
// Whether a building's model lies within 100 units of a world position in every axis.
bool lc_BuildingNear(const float pos[3]);

// The plot list the current placement publishes for the target picker (null none).
D3SceneObject* const* lc_PublishedPlots();
void lc_PublishPlots(D3SceneObject* const* plots);

// The placement: the chosen plot or null; file gets the chosen group (empty none).
D3SceneObject* lc_GebaeudeAusrichten(int gebProt, char* file, int fileSize);
// The candidate group files of a prototype: "gebaeude/*gb_<NAME>.ogr", then "_A",
// "_B" ... up to "_Z", the first missing letter ending the list. The count.
int lc_GroupCandidates(int gebProt, char names[][96], int max);
// Whether a group file name is one of the prototype's own ("<groups>gebaeude/*gb_
// <NAME>.ogr" or "..._<letter>.ogr").
bool lc_IsBuildingGroupFile(int gebProt, const char* file);

// Fills the set-up's and the events' plot hooks.
void lc_InstallBauplatzHooks();
