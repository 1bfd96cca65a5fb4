// The game model's own install: the savegame sections and model entries that the
// model's modules fill for each other (main_InstallAll and the server's install call
// it; the model's opening fills them again).
#pragma once

void gm_Install();
