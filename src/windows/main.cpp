// The entry of brevane.exe: the command line arrives as UTF-16 and goes to run_app as
// UTF-8, so both modes start as on Linux.
#include "app.h"

#include <fcntl.h>
#include <io.h>

#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace {

// A lone surrogate keeps its own three bytes, which are not UTF-8: run_app then refuses
// the argument instead of opening a path that differs from the one given.
std::string to_utf8(std::wstring_view text) {
    std::string out;
    brevane::append_utf16(out, std::u16string(text.begin(), text.end()), brevane::UnpairedSurrogate::Keep);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The report's bytes as on Linux: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(to_utf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return brevane::run_app(argc, pointers.data());
}
