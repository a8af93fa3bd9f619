#pragma once
// The fixed configuration of the desktop application: its identity, the page's
// Content-Security-Policy, the settings of window "main", and the package details with
// the version they carry.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevane {

inline constexpr std::string_view kProductName = "Brevane";
inline constexpr std::string_view kVersionText = "0.1.3";
inline constexpr std::string_view kIdentifier = "com.kestrow.brevane";
inline constexpr std::string_view kMainWindowLabel = "main";

// The policy the page is served with, before the hashes and the nonce are added. The
// http origin in connect-src stands for the command bridge; ours is a script message
// handler, which connect-src does not govern.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; "
    "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct OverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct Position {
    double x = 0;
    double y = 0;
};
struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};
struct WindowEffects {
    std::vector<std::string> effects;
};

// The one window. `make_app_config` writes every setting, also those that only other
// platforms know; the Linux shell applies the ones it has and ignores the rest. Field
// names are the setting keys in snake_case. Sizes are logical pixels.
struct WindowSettings {
    std::string label;
    bool create = false;
    std::string url;  // a path among the embedded assets, without the leading "/"
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = false;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 0;
    double height = 0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<std::variant<bool, OverflowMargin>> prevent_overflow;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    std::string title;
    bool fullscreen = false;
    bool focus = false;
    bool focusable = false;
    bool transparent = false;
    bool maximized = false;
    bool visible = false;
    bool decorations = false;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<Position> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = false;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Rgba> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = false;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = false;
};

struct AppConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    std::optional<std::string> content_security_policy;
    std::optional<std::string> frontend_folder;  // only the build reads it
    std::vector<std::string> bundle_icons;       // packaging only
};

// The configuration with its one window "main". Never fails.
AppConfig make_app_config();

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    // Field by field; the build metadata counts too.
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH" with optional "-pre-release" and "+build" parts; numbers are
// decimal without leading zeros and fit 64 bits. Nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageDetails {
    std::string product_name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view short_name;
};

}  // namespace brevane
