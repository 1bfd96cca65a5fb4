// Construction events: a new building (13) through payment, allocation, the site
// model growing stage by stage and the finish; and the two types registered with
// it (12 an object, 14 a wall).
#pragma once
#include "events/core/he_records.h"

struct D3SceneObject;

enum : int { HE_OBJEKT_BAUEN = 12, HE_GEBAEUDE_BAUEN = 13, HE_MAUER_BAUEN = 14 };

void he_AllocGebaeudeBauen(HeEvent* e);
void he_RunGebaeudeBauen(HeEvent* e);
void he_AllocObjektBauen(HeEvent* e);
void he_RunObjektBauen(HeEvent* e);
void he_AllocMauerBauen(HeEvent* e);
void he_RunMauerBauen(HeEvent* e);

// The site model group of a building prototype.
const char* he_SiteModelGroup(int prot);
// The stage numbers at the end of a part name: 0, 1 (a) or 2 (a and b).
int he_StageNumbers(const char* name, int* a, int* b);
// Whether a part with these numbers shows at the stage (parts without numbers: -1,
// left alone).
int he_PartVisibleAt(const char* name, int stage);
// Shows the site parts of the event's current stage (also after loading).
void he_UpdateConstructionModel(HeEvent* e);
// The share of a building's site that stands: its stages done over its stages, 0 while
// the stages are not planned, 1 once the last is done.
float he_ConstructionShare(const HeEvent* e);
// The highest stage number in the site's part names, 0 none.
int he_CountConstructionParts(HeEvent* e);
// Loads the site and the building model at the place; the building model or null.
D3SceneObject* he_PrepareConstructionSite(const float rot[3], const float pos[3], int32_t building,
                                          const char* modelFile, HeEvent* e);
// Working minutes per stage: build time x 1020 / stages, at least one stage and
// one minute.
int32_t he_MinutesPerStage(uint32_t buildTime, int stages);
// The stages and minutes per stage of a site: a site without stage numbers is built in
// one stage and a kind without build time takes a minute a stage, each with a log line.
int32_t he_StagePlan(int* stages, uint32_t buildTime, int32_t building, int prot);
// In the current universe: runs the builder script for every shown builder figure
// under the site with the nearest other building's door; the number started. And
// takes the builder figures away.
int he_StartBuilders(HeEvent* e);
void he_RemoveBuilders(HeEvent* e);
// A savegame was read: the second builder animation is gone, a site waiting for
// builders waits no more, and the model is rebuilt.
void he_AfterLoadConstruction(HeEvent* e);
// The builder-arrival callback of the builder script.
void he_BuilderArrived(D3SceneObject* figure, HeEvent* e);
// Fills ht_BuildHooks with the script interpreter and the scene (he_Install).
void ht_BindBuildHooks();
