// One running copy of the program: an exclusive lock on a file (flock).
#pragma once

// Takes the lock on the file (made when missing). 0 taken, 1 another process
// holds it, -1 the file could not be opened.
int pl_LockInstance(const char* path);
// Gives the lock back (nothing when none is held).
void pl_UnlockInstance();
