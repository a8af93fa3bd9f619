// The brevane program.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc < 2) {
        std::fputs("usage: brevane --rescue-run <file.eml|file.msg|file.mbox|folder> <out-dir>\n", stderr);
        return 2;
    }
    std::fputs("error while running Brevane: this build converts nothing yet\n", stderr);
    return 101;
}
