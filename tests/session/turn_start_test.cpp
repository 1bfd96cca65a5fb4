// Turn start and round start cases (below).
