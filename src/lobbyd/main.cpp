// Placeholder entry point; the server is being built.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "qorsa-lobbyd: not built yet\n");
    return 1;
}
