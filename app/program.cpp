// Program entry of both clients.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "Ostrand: the program spine is not built yet.\n");
    return 1;
}
