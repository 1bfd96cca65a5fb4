// The program's one install: every layer fills the tables of the layers below it,
// in one written order. The clients call it first thing; so do the checks of the
// install.
#pragma once

void main_InstallAll();
