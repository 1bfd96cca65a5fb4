/*
 * Adds and removes the six savegame sections of politics as one group. Both functions go through
 * the modules in the same order, so a section added to one must also be added to the other.
 */
#include "politics/pol_save_sections.h"

#include "politics/ahm_offers.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/hmt_state.h"
#include "politics/cannons/kan_records.h"
#include "politics/mis_records.h"

void pol_InstallSaveSections()
{
    amt_InstallSaveSection();
    gs_InstallSaveSection();
    mis_InstallSaveSection();
    ahm_InstallSaveSection();
    hmt_InstallSaveSection();
    kan_InstallSaveSection();
}

void pol_RemoveSaveSections()
{
    amt_RemoveSaveSection();
    gs_RemoveSaveSection();
    mis_RemoveSaveSection();
    ahm_RemoveSaveSection();
    hmt_RemoveSaveSection();
    kan_RemoveSaveSection();
}
