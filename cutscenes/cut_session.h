// The cutscene module's session start.
#pragma once

// Fills the cutscene type table and clears the request slots.
void cut_Register();
