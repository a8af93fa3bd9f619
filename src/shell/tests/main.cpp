// The shell's tests need a display (Xvfb in CI) and a session bus; without them they fail.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "shell tests: no display; run them under xvfb-run\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
