// The computer characters' install (main_InstallAll calls it).
#pragma once

void ai_Install();
