// The masters' equipment checks: the combat's weapon table and the item screens.
#include "app/spine_master_services.h"

#include "ai/ai_master_hooks.h"
#include "cutscenes/cmb_helper.h"
#include "screens/ob_train.h"

void main_InstallMasterServices()
{
    ai_MasterHooks.equipment = cmb_Helper;
    ai_MasterHooks.canTrainHere = ob_CanTrainHere;
}
