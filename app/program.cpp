// Program entry of both clients: the command line rebuilt from argv for
// win_main; exit status 0 after a normal end, else 1.
#include "app/spine_entry.h"
#include "platform/frame_pace.h"

int main(int argc, char** argv)
{
    pl_EnableFramePacing();
    char line[2048];
    main_BuildCommandLine(argc, argv, line, sizeof line);
    return win_main(nullptr, nullptr, line, 1) == 1 ? 0 : 1;
}
