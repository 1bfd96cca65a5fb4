#include "app/spine_pending.h"

#include "platform/window.h"

int32_t main_AppActive = 1;
int32_t main_QuitRequested = 0;
int32_t main_FastForwardRunning = 0;

void main_WndProc(const PlMessage* m)
{
    if (m && m->type == PL_MSG_ACTIVATE)
        main_AppActive = m->a ? 1 : 0;
}

void main_Session() {}
void main_QuickChat() {}
void main_ChatConsole() {}
void main_AdvanceGame() {}
