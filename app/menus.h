// The main menu.
#pragma once

// Chooses a game (the mode byte) or sets the quit flag.
void main_Menue();
