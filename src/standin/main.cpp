// Placeholder entry point; the game stand-in is being built.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "qorsa-standin: not built yet\n");
    return 1;
}
