#include "desktop.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace brevane {
namespace {

using DesktopEntry = int (*)();

// The module is found beside the program itself, never through the library search path
// or the working folder, so the build tree and an installed copy both load their own.
std::filesystem::path desktop_module_path(std::error_code& error) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return program.parent_path() / kDesktopModuleName;
}

}  // namespace

int run_desktop() {
    constexpr std::string_view kPlace = "load_desktop_module";
    std::error_code error;
    const std::filesystem::path module_path = desktop_module_path(error);
    if (error) return report_start_failure(kPlace, "cannot find the program's own path: " + error.message());
    // The module is never unloaded: its entry ends the process.
    void* const module = ::dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return report_start_failure(kPlace, ::dlerror());
    const auto entry = reinterpret_cast<DesktopEntry>(::dlsym(module, kDesktopEntry));
    if (entry == nullptr) return report_start_failure(kPlace, ::dlerror());
    return entry();
}

}  // namespace brevane
