// Start-up of the desktop window, measured: from the process's start (the time the
// caller passes, CLOCK_REALTIME in nanoseconds, taken just before starting us) to the
// page's script answering a click, and the memory of the window's processes then (this
// one and WebKit's web and network processes). Run by bench/window_startup.sh.
#include <time.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "running_app.h"

namespace {

using namespace brevane;
using namespace brevane::shell;

double now_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Resident and proportional set sizes in KiB of `pid` and all its descendants.
void add_memory(const std::string& pid, long& rss, long& pss) {
    std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        std::istringstream fields(line);
        std::string name;
        long kib = 0;
        fields >> name >> kib;
        if (name == "Rss:") rss += kib;
        if (name == "Pss:") pss += kib;
    }
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    for (std::string child; children >> child;) add_memory(child, rss, pss);
}

}  // namespace

int main(int argc, char** argv) {
    const double started = argc > 1 ? std::stod(argv[1]) : now_ns();
    AppContext context = create_app_context(embedded_asset_store());
    if (!gtk_init_check(nullptr, nullptr)) return 1;

    bool clicked = false;
    Builder builder;
    builder.dialog = DialogFacility{[&](GtkWindow*, const DialogRequest&, DialogDone done) {
        clicked = true;
        done(std::nullopt);
    }};
    auto app = open_app(std::move(builder), std::move(context));
    if (!app) return 1;
    // Click "Choose email files…" until the page's script answers through the bridge.
    while (!clicked) {
        webkit_web_view_evaluate_javascript((*app)->view, "document.getElementById('pickFiles')?.click()", -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < 5 && !clicked; ++i) g_main_context_iteration(nullptr, TRUE);
    }
    const double ready_ms = (now_ns() - started) / 1e6;
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    long own_rss = 0, own_pss = 0, rss = 0, pss = 0;
    const std::string self = std::to_string(getpid());
    add_memory(self, rss, pss);
    std::ifstream rollup("/proc/" + self + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Rss:")) own_rss = std::stol(line.substr(4));
        if (line.starts_with("Pss:")) own_pss = std::stol(line.substr(4));
    }
    const auto mb = [](long kib) { return static_cast<double>(kib) / 1024; };
    std::printf("%.0f ms to the page's script; this process %.0f MB resident (%.0f MB proportional); "
                "with WebKit's processes %.0f MB resident (%.0f MB proportional)\n",
                ready_ms, mb(own_rss), mb(own_pss), mb(rss), mb(pss));
    std::fflush(stdout);
    _exit(0);
}
