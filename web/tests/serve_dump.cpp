// Prints the asset server's answer to one request path, as the shell's scheme handler
// would send it: the status line, the headers, a blank line, then the body bytes.
//   serve_dump <path>
// Each run draws its own nonce, so every page load of the page tests gets a fresh one.
#include "context.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: serve_dump <path>\n";
        return 2;
    }
    const auto nonce = brevane::draw_style_nonce();
    if (!nonce) {
        std::cerr << "serve_dump: " << nonce.error() << '\n';
        return 1;
    }
    const brevane::AppConfig config = brevane::make_app_config();
    const brevane::AssetResponse response = brevane::serve(
        brevane::embedded_asset_store(), config.content_security_policy.value(), argv[1], *nonce);

    std::string head = std::to_string(response.status) + '\n';
    if (!response.content_type.empty()) head += "Content-Type: " + response.content_type + '\n';
    for (const auto& [name, value] : response.headers) head += name + ": " + value + '\n';
    head += '\n';
    if (std::fwrite(head.data(), 1, head.size(), stdout) != head.size() ||
        std::fwrite(response.body.data(), 1, response.body.size(), stdout) != response.body.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "serve_dump: cannot write the response\n";
        return 1;
    }
    return 0;
}
