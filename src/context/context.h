#pragma once
// The application context: the fixed description of the desktop application that the
// shell is started with, built on a thread of its own; the embedded assets with the pure
// `serve` that the shell's asset scheme answers from; and the window's random secrets.
// The configuration, the permissions, and the asset table with the window icon have their
// own headers beside their sources. Plain C++: no GTK in here.
#include "assets.h"
#include "config.h"
#include "permissions.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevane {

// The five files of web/ as the build embedded them. Decodes nothing.
AssetStore embedded_asset_store();

struct AssetResponse {
    int status = 404;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// The answer to a request of the page's origin for `path` (the URI's path part, e.g.
// "/index.html", "/vendor/core.js", "/" or ""). Tries the path, then the path with
// ".html", then with "/index.html" ("/" counts as ""). A page (".html") goes out with a
// Content-Security-Policy header: `policy` with the page's script hashes added to
// script-src and "'nonce-<nonce>'" to style-src, and `nonce` in place of the style-nonce
// placeholder in the body. Other assets go out unchanged without a policy; anything else
// is 404. `nonce` must be a fresh value of `draw_style_nonce`. Pure: never fails.
AssetResponse serve(const AssetStore& store, std::string_view policy, std::string_view path, std::string_view nonce);

// 144 bits from the system's CSPRNG (getrandom), base64: 24 characters. An error text
// when the kernel gives no random bytes.
[[nodiscard]] std::expected<std::string, std::string> draw_style_nonce();

// Fills `bytes` from the system's CSPRNG (getrandom), the one source of the window's
// secrets. Error: the system's description.
[[nodiscard]] std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> bytes);

// ---- The context ----------------------------------------------------------------

struct AppContext {
    AppConfig config;
    PackageDetails package_details;
    std::optional<IconImage> app_icon;  // absent
    std::optional<IconImage> default_window_icon;
    PermissionAuthority permission_authority;
    std::unique_ptr<const AssetStore> assets;
    std::optional<std::string_view> global_scripts;  // absent
};

// Builds the context around `store`. Throws only on a broken invariant (a constant that
// fails to parse) or allocation failure.
AppContext build_app_context(AssetStore store);

using ContextBuilder = AppContext (*)(AssetStore store);

// Runs `builder` on a thread of its own ("create-context", 8 MiB stack) and waits for
// it. Never returns on failure: when the thread cannot start, or `builder` throws, it
// writes the failure report to standard error ("thread '<name>' failed at <place>:
// <message>"; for a throw also "brevane: the generated context panicked during its
// creation") and ends the process with exit code 101.
AppContext create_app_context(AssetStore store, ContextBuilder builder = &build_app_context);

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "create-context";

}  // namespace brevane
