// The configuration, the window settings, the package details and the version parser.
#include "config.h"

#include <charconv>

#include "ascii.h"

namespace brevane {
namespace {

// Every one of the 61 settings is written here, in declaration order.
WindowSettings main_window_settings() {
    // Designated initializers must follow the declaration order of WindowSettings, so a new field
    // goes in here at its declared position. A field left out takes the struct's default, which is
    // false or empty for most fields and so differs from many values set here, such as resizable
    // or visible.
    return WindowSettings{
        .label = std::string(kMainWindowLabel),
        .create = true,
        .url = "index.html",
        .user_agent = std::nullopt,
        .drag_drop_enabled = true,
        .center = true,
        .x = std::nullopt,
        .y = std::nullopt,
        .width = 760,
        .height = 620,
        .min_width = 560,
        .min_height = 480,
        .max_width = std::nullopt,
        .max_height = std::nullopt,
        .prevent_overflow = std::nullopt,
        .resizable = true,
        .maximizable = true,
        .minimizable = true,
        .closable = true,
        .title = std::string(kProductName),
        .fullscreen = false,
        .focus = true,
        .focusable = true,
        .transparent = false,
        .maximized = false,
        .visible = true,
        .decorations = true,
        .always_on_bottom = false,
        .always_on_top = false,
        .visible_on_all_workspaces = false,
        .content_protected = false,
        .skip_taskbar = false,
        .window_classname = std::nullopt,
        .theme = std::nullopt,
        .title_bar_style = TitleBarStyle::Visible,
        .traffic_light_position = std::nullopt,
        .hidden_title = false,
        .accept_first_mouse = false,
        .tabbing_identifier = std::nullopt,
        .additional_browser_args = std::nullopt,
        .shadow = true,
        .window_effects = std::nullopt,
        .incognito = false,
        .parent = std::nullopt,
        .proxy_url = std::nullopt,
        .zoom_hotkeys_enabled = false,
        .browser_extensions_enabled = false,
        .use_https_scheme = false,
        .devtools = std::nullopt,
        .background_color = std::nullopt,
        .background_throttling = std::nullopt,
        .javascript_disabled = false,
        .allow_link_preview = true,
        .disable_input_accessory_view = false,
        .data_directory = std::nullopt,
        .data_store_identifier = std::nullopt,
        .scroll_bar_style = ScrollBarStyle::Default,
        .activity_name = std::nullopt,
        .created_by_activity_name = std::nullopt,
        .requested_by_scene_identifier = std::nullopt,
        .general_autofill_enabled = true,
    };
}

// One decimal field of a version: digits only, no leading zero, fits 64 bits.
std::optional<std::uint64_t> parse_version_number(std::string_view text) {
    // A lone "0" passes, but "01" or "00" fails, because a leading zero is allowed only for zero
    // itself. from_chars alone would accept both.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes only decimal digits for an unsigned type, so a sign fails. A value above 64
    // bits, such as "18446744073709551616", sets ec to result_out_of_range. The ptr check rejects
    // trailing text, as in "1a".
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool is_identifier_list(std::string_view text) {
    // A leading, trailing or doubled dot would leave an empty identifier. For "alpha..1" the loop
    // fails at the second dot, because previous is still '.'.
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    char previous = '\0';
    for (const char c : text) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '.') return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The '+' is cut off first, so a '-' inside build metadata, as in "1.0.0+build-7", is not
    // taken for a pre-release. The first '-' of what remains then starts the pre-release:
    // "1.0.0-rc-1" gives pre_release "rc-1".
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!is_identifier_list(version.build)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!is_identifier_list(version.pre_release)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto major = parse_version_number(text.substr(0, first));
    const auto minor = parse_version_number(text.substr(first + 1, second - first - 1));
    const auto patch = parse_version_number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

AppConfig make_app_config() {
    AppConfig config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersionText);
    config.identifier = std::string(kIdentifier);
    config.windows.push_back(main_window_settings());
    config.content_security_policy = std::string(kContentSecurityPolicy);
    config.frontend_folder = "../web";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    return config;
}

}  // namespace brevane
