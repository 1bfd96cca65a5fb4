// Fills the engines' record notices: a freed record's script handles end.
#include "script/groups/ecmd_install.h"

#include "script/groups/ecmd_groups.h"

void ecmd_Install()
{
    ecmd_InstallRecordHooks();
}
