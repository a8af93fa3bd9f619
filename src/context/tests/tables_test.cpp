// The compiled-in records: identity, policy, window, icon, permission catalogue, the main
// window's tables and the authority. Expected values are typed here independently of the
// compact data they are built from.
#include "context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace brevane {
namespace {

// Built once on first use and shared by every test in this file. Tests only read it.
const AppContext& context() {
    static const AppContext built = build_app_context(embedded_asset_store());
    return built;
}

// Always returns at least one part. Empty text gives a single empty string, and a trailing
// separator gives an empty last part. For example, "a; b" split on "; " gives {"a", "b"}.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

TEST(AppConfig, IdentityAndPolicy) {
    const AppConfig& config = context().config;
    EXPECT_EQ(config.product_name, "Brevane");
    EXPECT_EQ(config.version, "0.1.3");
    EXPECT_EQ(config.identifier, "com.kestrow.brevane");
    EXPECT_EQ(config.frontend_folder, "../web");
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    ASSERT_TRUE(config.content_security_policy);
    // The stored policy has plain script-src 'self' with no hashes or nonce; serve adds those for
    // each response.
    EXPECT_EQ(*config.content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data:; font-src 'self' data:; "
              "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
              "frame-ancestors 'none'");
    // Nine directives, each separated by "; ", with no trailing separator.
    EXPECT_EQ(split(*config.content_security_policy, "; ").size(), 9u);
}

TEST(PackageDetails, Values) {
    const PackageDetails& details = context().package_details;
    EXPECT_EQ(details.product_name, "Brevane");
    // Fields are major, minor, patch, pre-release and build, and the last two are empty here.
    EXPECT_EQ(details.version, (SemanticVersion{0, 1, 3, "", ""}));
    EXPECT_EQ(details.authors, "Kestrow");
    EXPECT_EQ(details.description, "Brevane \xE2\x80\x94 email to PDF, converted locally, by Kestrow.");
    EXPECT_EQ(details.short_name, "brevane");
    // No app icon and no global scripts are set.
    EXPECT_FALSE(context().app_icon);
    EXPECT_FALSE(context().global_scripts);
}

// A valid version has exactly three decimal fields, no leading zero and values within 64 bits. An
// optional pre-release and build may follow, and each must be non-empty with no empty
// dot-separated identifier. Surrounding blanks and the empty string are refused.
TEST(SemanticVersion, Parsing) {
    const struct {
        std::string_view text;
        std::optional<SemanticVersion> expected;
        std::string_view why;
    } cases[] = {
        {"0.1.3", SemanticVersion{0, 1, 3, "", ""}, "plain"},
        {"1.2.3-rc.1+build.5", SemanticVersion{1, 2, 3, "rc.1", "build.5"}, "pre-release and build"},
        {"18446744073709551615.0.0", SemanticVersion{18446744073709551615u, 0, 0, "", ""}, "64-bit maximum"},
        {"18446744073709551616.0.0", std::nullopt, "past 64 bits"},
        {"0.1", std::nullopt, "two fields"},
        {"0.1.3.4", std::nullopt, "four fields"},
        {"01.1.3", std::nullopt, "leading zero"},
        {"0.1.3-", std::nullopt, "empty pre-release"},
        {"0.1.3-a..b", std::nullopt, "empty identifier"},
        {" 0.1.3", std::nullopt, "blank"},
        {"", std::nullopt, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parse_semantic_version(c.text), c.expected);
    }
}

TEST(WindowSettings, MainWindow) {
    ASSERT_EQ(context().config.windows.size(), 1u);
    const WindowSettings& w = context().config.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    // The window title must equal the product name in both the config and the package details.
    EXPECT_EQ(w.title, *context().config.product_name);
    EXPECT_EQ(w.title, context().package_details.product_name);
    EXPECT_EQ(w.width, 760);
    EXPECT_EQ(w.height, 620);
    EXPECT_EQ(w.min_width, 560);
    EXPECT_EQ(w.min_height, 480);
    // Optional size bounds and position are all unset, and overflow prevention is off.
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.prevent_overflow);
    // Settings that are on.
    for (const bool on :
         {w.create, w.drag_drop_enabled, w.center, w.resizable, w.maximizable, w.minimizable, w.closable, w.focus,
          w.focusable, w.visible, w.decorations, w.shadow, w.allow_link_preview, w.general_autofill_enabled}) {
        EXPECT_TRUE(on);
    }
    // Settings that are off.
    for (const bool off : {w.fullscreen, w.transparent, w.maximized, w.always_on_bottom, w.always_on_top,
                           w.visible_on_all_workspaces, w.content_protected, w.skip_taskbar, w.hidden_title,
                           w.accept_first_mouse, w.incognito, w.zoom_hotkeys_enabled, w.browser_extensions_enabled,
                           w.use_https_scheme, w.javascript_disabled, w.disable_input_accessory_view}) {
        EXPECT_FALSE(off);
    }
    EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
    EXPECT_EQ(w.scroll_bar_style, ScrollBarStyle::Default);
    // Every optional window setting that has no value in the records must be absent, not set to an
    // empty value.
    EXPECT_FALSE(w.user_agent || w.window_classname || w.theme || w.traffic_light_position || w.tabbing_identifier ||
                 w.additional_browser_args || w.window_effects || w.parent || w.proxy_url || w.devtools ||
                 w.background_color || w.background_throttling || w.data_directory || w.data_store_identifier ||
                 w.activity_name || w.created_by_activity_name || w.requested_by_scene_identifier);
}

TEST(DefaultWindowIcon, SixteenBySixteenWithClearCorners) {
    ASSERT_TRUE(context().default_window_icon);
    const IconImage& icon = *context().default_window_icon;
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.pixels.size(), 1024u);
    // The pixels are RGBA in row-major order: 16 x 16 x 4 = 1024 bytes. Pixels 0, 15, 240 (row 15,
    // column 0) and 255 are the four corners. Byte pixel*4+3 is the alpha, which must be zero at
    // each corner.
    for (const std::size_t pixel : {0u, 15u, 240u, 255u}) EXPECT_EQ(icon.pixels[pixel * 4 + 3], 0) << pixel;
}

// ---- Catalogue -------------------------------------------------------------------

TEST(PermissionCatalogue, GroupsAndCounts) {
    const PermissionCatalogue& catalogue = context().permission_authority.catalogue();
    // The groups are listed in the catalogue's key order, since "core" sorts before "core:app".
    // The counts sum to 343, which is checked at the end.
    const std::pair<std::string_view, std::size_t> expected[] = {
        {"core", 0},          {"core:app", 30},     {"core:event", 8},     {"core:image", 10},
        {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
        {"core:webview", 36}, {"core:window", 156}, {"dialog", 10},        {"opener", 7},
    };
    ASSERT_EQ(catalogue.size(), std::size(expected));
    std::size_t total = 0;
    // The iterator walks in step with the expected list, so both the order and the membership of
    // the groups are checked.
    auto group = catalogue.begin();
    for (const auto& [key, count] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(group->first, key);
        EXPECT_EQ(group->second.permissions.size(), count);
        ASSERT_TRUE(group->second.default_group);
        EXPECT_EQ(group->second.default_group->identifier, "default");
        EXPECT_EQ(group->second.default_group->description, "");
        EXPECT_TRUE(group->second.named_groups.empty());
        EXPECT_FALSE(group->second.group_scope);
        total += group->second.permissions.size();
        ++group;
    }
    EXPECT_EQ(total, 343u);
}

// Every permission follows the naming rule, except the dialog's ask/confirm pairs and
// the opener's allow-default-urls; only the latter carries scope values.
TEST(PermissionCatalogue, NamingRuleAndExceptions) {
    const PermissionCatalogue& catalogue = context().permission_authority.catalogue();
    for (const auto& [key, group] : catalogue) {
        for (const auto& [id, entry] : group.permissions) {
            SCOPED_TRACE(key + " " + id);
            EXPECT_EQ(entry.identifier, id);
            EXPECT_FALSE(entry.description || entry.platforms || entry.schema_version);
            // allow-default-urls is left out here and checked on its own after the loop.
            if (id == "allow-default-urls") continue;
            EXPECT_FALSE(entry.allowed_scope || entry.denied_scope);
            // The prefix decides which command list must hold exactly one command; the other list
            // must be empty.
            const bool allow = id.starts_with("allow-");
            const auto& commands = allow ? entry.allowed_commands : entry.denied_commands;
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_TRUE((allow ? entry.denied_commands : entry.allowed_commands).empty());
            std::string named = commands.front();
            std::replace(named.begin(), named.end(), '_', '-');
            // The identifier after its first dash must equal the command with underscores turned
            // to dashes. For example, allow-set-icon has the suffix "set-icon", and its command
            // set_icon becomes "set-icon".
            const std::string suffix = id.substr(id.find('-') + 1);
            if (key == "dialog" && (suffix == "ask" || suffix == "confirm")) {
                EXPECT_EQ(commands.front(), "message");
            } else {
                EXPECT_EQ(suffix, named);
            }
        }
    }
    const PermissionEntry& urls = catalogue.at("opener").permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.allowed_commands.empty());
    EXPECT_TRUE(urls.denied_commands.empty());
    EXPECT_FALSE(urls.denied_scope);
    ASSERT_TRUE(urls.allowed_scope);
    std::vector<std::string> patterns;
    // Each scope value must be a map with the single key "url" whose value is a string pattern.
    for (const StructuredValue& value : *urls.allowed_scope) {
        const auto& map = std::get<std::map<std::string, StructuredValue>>(value.value);
        ASSERT_EQ(map.size(), 1u);
        patterns.push_back(std::get<std::string>(map.at("url").value));
    }
    EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// Default group members are kept in their declared order, not sorted. The "core" group lists other
// groups' defaults by their full names.
TEST(PermissionCatalogue, DefaultGroupsKeepTheirOrder) {
    const PermissionCatalogue& catalogue = context().permission_authority.catalogue();
    const struct {
        std::string_view group;
        std::vector<std::string> members;
    } cases[] = {
        {"core",
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
          "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
        {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:app",
         {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
          "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
        {"core:image", {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        {"core:menu",
         {"allow-new",
          "allow-append",
          "allow-prepend",
          "allow-insert",
          "allow-remove",
          "allow-remove-at",
          "allow-items",
          "allow-get",
          "allow-popup",
          "allow-create-default",
          "allow-set-as-app-menu",
          "allow-set-as-window-menu",
          "allow-text",
          "allow-set-text",
          "allow-is-enabled",
          "allow-set-enabled",
          "allow-set-accelerator",
          "allow-set-as-windows-menu-for-nsapp",
          "allow-set-as-help-menu-for-nsapp",
          "allow-is-checked",
          "allow-set-checked",
          "allow-set-icon"}},
        {"core:path",
         {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
          "allow-basename", "allow-is-absolute"}},
        {"core:resources", {"allow-close"}},
        {"core:tray",
         {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
          "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
          "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
        {"core:webview",
         {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
        {"core:window", {"allow-get-all-windows",    "allow-scale-factor",
                         "allow-inner-position",     "allow-outer-position",
                         "allow-inner-size",         "allow-outer-size",
                         "allow-is-fullscreen",      "allow-is-minimized",
                         "allow-is-maximized",       "allow-is-focused",
                         "allow-is-decorated",       "allow-is-resizable",
                         "allow-is-maximizable",     "allow-is-minimizable",
                         "allow-is-closable",        "allow-is-visible",
                         "allow-is-enabled",         "allow-title",
                         "allow-current-monitor",    "allow-primary-monitor",
                         "allow-monitor-from-point", "allow-available-monitors",
                         "allow-cursor-position",    "allow-theme",
                         "allow-is-always-on-top",   "allow-activity-name",
                         "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
        {"dialog", {"allow-message", "allow-save", "allow-open"}},
        {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
    };
    ASSERT_EQ(std::size(cases), catalogue.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(catalogue.at(std::string(c.group)).default_group->members, c.members);
    }
    // kShellVersionCommand must sort strictly between these two command names under string
    // comparison.
    EXPECT_GT(kShellVersionCommand, "supports_multiple_windows");
    EXPECT_LT(kShellVersionCommand, "version");
    // core:window: all allow- permissions, then all deny- ones; toggle_maximize is its own.
    const auto& window = catalogue.at("core:window").permissions;
    EXPECT_EQ(window.begin()->first, "allow-activity-name");
    // core:window holds 156 permissions, an allow and a deny for each of 78 commands. In sorted
    // order the 79th entry, at index 78, is therefore the first deny- permission.
    EXPECT_EQ(std::next(window.begin(), 78)->first, "deny-activity-name");
    // Both internal-toggle-maximize and toggle-maximize exist as separate permissions.
    EXPECT_TRUE(window.contains("allow-internal-toggle-maximize") && window.contains("allow-toggle-maximize"));
}

// Every permission of every group, typed out: a misspelt or missing command anywhere
// fails, not only in a default group.
TEST(PermissionCatalogue, EveryGroupHoldsTheAllowAndDenyPairOfItsCommands) {
    const PermissionCatalogue& catalogue = context().permission_authority.catalogue();
    const struct {
        std::string_view group;
        std::vector<std::string_view> names;  // one allow- and one deny- permission each
    } cases[] = {
        {"core", {}},
        {"core:app",
         {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier",
          "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
          "supports_multiple_windows", "toolkit_version", "version"}},
        {"core:event", {"emit", "emit_to", "listen", "unlisten"}},
        {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"core:menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"core:path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"core:resources", {"close"}},
        {"core:tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"core:webview",
         {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
          "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
          "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
          "webview_hide", "webview_position", "webview_show", "webview_size"}},
        {"core:window",
         {"activity_name",
          "available_monitors",
          "center",
          "close",
          "create",
          "current_monitor",
          "cursor_position",
          "destroy",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "maximize",
          "minimize",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "request_user_attention",
          "scale_factor",
          "scene_identifier",
          "set_always_on_bottom",
          "set_always_on_top",
          "set_background_color",
          "set_badge_count",
          "set_badge_label",
          "set_closable",
          "set_content_protected",
          "set_cursor_grab",
          "set_cursor_icon",
          "set_cursor_position",
          "set_cursor_visible",
          "set_decorations",
          "set_effects",
          "set_enabled",
          "set_focus",
          "set_focusable",
          "set_fullscreen",
          "set_icon",
          "set_ignore_cursor_events",
          "set_max_size",
          "set_maximizable",
          "set_min_size",
          "set_minimizable",
          "set_overlay_icon",
          "set_position",
          "set_progress_bar",
          "set_resizable",
          "set_shadow",
          "set_simple_fullscreen",
          "set_size",
          "set_size_constraints",
          "set_skip_taskbar",
          "set_theme",
          "set_title",
          "set_title_bar_style",
          "set_visible_on_all_workspaces",
          "show",
          "start_dragging",
          "start_resize_dragging",
          "theme",
          "title",
          "toggle_maximize",
          "unmaximize",
          "unminimize"}},
        // ask and confirm govern the command message.
        {"dialog", {"ask", "confirm", "message", "open", "save"}},
        // Besides allow-default-urls, which governs no command.
        {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    };
    // Every group must have a row here, so a group added to the catalogue without a row fails.
    ASSERT_EQ(std::size(cases), catalogue.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // Each name yields its allow- and deny- identifiers, both mapped to the command they
        // govern.
        std::map<std::string, std::string> expected;  // identifier -> the command it governs
        for (const std::string_view name : c.names) {
            std::string id(name);
            std::replace(id.begin(), id.end(), '_', '-');
            const bool asks = c.group == "dialog" && (name == "ask" || name == "confirm");
            expected["allow-" + id] = asks ? "message" : std::string(name);
            expected["deny-" + id] = asks ? "message" : std::string(name);
        }
        // This permission governs no command, so it maps to the empty string, the same value found
        // gives an entry with no commands.
        if (c.group == "opener") expected["allow-default-urls"] = "";
        const auto group = catalogue.find(std::string(c.group));
        ASSERT_NE(group, catalogue.end());
        std::map<std::string, std::string> found;
        for (const auto& [id, entry] : group->second.permissions) {
            // The identifier's prefix picks the list to read, so an allow- entry that only held
            // denied commands would show up as governing nothing.
            const auto& commands = id.starts_with("allow-") ? entry.allowed_commands : entry.denied_commands;
            found[id] = commands.empty() ? "" : commands.front();
        }
        // Comparing whole maps catches extra permissions as well as missing or misspelt ones.
        EXPECT_EQ(found, expected);
    }
}

// ---- The main window's tables ----------------------------------------------------

const std::vector<std::string>& expected_allowed_commands() {
    // Built once inside a lambda. Keys take the form "plugin:<plugin>|<command>", using the plugin
    // name without its "core:" prefix. The dialog's ask, confirm and message all come down to the
    // single key for message. The lists total 97 keys.
    static const std::vector<std::string> keys = [] {
        const std::pair<std::string_view, std::vector<std::string_view>> plugins[] = {
            {"app",
             {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
              "toolkit_version", "version"}},
            {"dialog", {"message", "open", "save"}},
            {"event", {"emit", "emit_to", "listen", "unlisten"}},
            {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
            {"menu",
             {"append",
              "create_default",
              "get",
              "insert",
              "is_checked",
              "is_enabled",
              "items",
              "new",
              "popup",
              "prepend",
              "remove",
              "remove_at",
              "set_accelerator",
              "set_as_app_menu",
              "set_as_help_menu_for_nsapp",
              "set_as_window_menu",
              "set_as_windows_menu_for_nsapp",
              "set_checked",
              "set_enabled",
              "set_icon",
              "set_text",
              "text"}},
            {"opener", {"open_url", "reveal_item_in_dir"}},
            {"path",
             {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
            {"resources", {"close"}},
            {"tray",
             {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
            {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
            {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                        "scale_factor",       "scene_identifier",   "theme",           "title"}},
        };
        std::vector<std::string> all;
        for (const auto& [plugin, commands] : plugins) {
            for (const std::string_view command : commands) {
                all.push_back("plugin:" + std::string(plugin) + "|" + std::string(command));
            }
        }
        return all;
    }();
    return keys;
}

TEST(WindowPermissions, AllowedCommandsInByteOrder) {
    const WindowPermissions& window = context().permission_authority.window();
    std::vector<std::string> keys;
    // Every key must hold exactly one record, for local callers in the window labelled main, with
    // no webview pattern, scope reference or remote URL pattern.
    for (const auto& [key, records] : window.allowed_commands) {
        keys.push_back(key);
        ASSERT_EQ(records.size(), 1u) << key;
        const AllowedCommand& record = records.front();
        EXPECT_EQ(record.origin, CallerOrigin::Local);
        EXPECT_EQ(record.window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(record.webview_patterns.empty());
        EXPECT_FALSE(record.scope_ref || record.remote_url_pattern);
    }
    EXPECT_EQ(keys.size(), 97u);
    // The literal list is grouped by plugin; the table iterates in byte order, which puts
    // set_icon before set_icon_as_template and set_as_window_menu before set_as_windows_....
    std::vector<std::string> sorted = expected_allowed_commands();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // Gives the position of a key in the table's iteration order, or keys.size() when the key is
    // absent.
    const auto at = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_LT(at("plugin:tray|set_icon"), at("plugin:tray|set_icon_as_template"));
    EXPECT_LT(at("plugin:menu|set_as_window_menu"), at("plugin:menu|set_as_windows_menu_for_nsapp"));

    // Nothing is denied, there are no per-command scopes, and the application's own commands are
    // not covered by this table.
    EXPECT_TRUE(window.denied_commands.empty());
    EXPECT_TRUE(window.command_scopes.empty());
    EXPECT_FALSE(window.covers_app_commands);
    ASSERT_EQ(window.global_scopes.size(), 1u);
    const ScopeLists& opener = window.global_scopes.at("opener");
    // Opener is the only global scope, and it holds the four URL patterns checked in the catalogue
    // test.
    EXPECT_EQ(opener.allow.size(), 4u);
    EXPECT_TRUE(opener.deny.empty());
}

// ---- Glob, URL scope, authority -----------------------------------------------------

TEST(Glob, Matching) {
    const struct {
        std::string_view pattern, text;
        bool matches;
        std::string_view why;
    } cases[] = {
        {"main", "main", true, "exact"},
        {"main", "Main", false, "case counts"},
        {"main", "main2", false, "whole text"},
        {"main", "xmain", false, "whole text"},
        {"main", "main ", false, "trailing blank"},
        {"main", "", false, "empty label"},
        {"", "", true, "empty pattern matches empty text"},
        {"http://*", "http://example.com/a/b", true, "star spans slashes"},
        {"http://*", "http:\\\\example.com", true, "slash matches backslash"},
        {"http:\\\\*", "http://x", false, "backslash in a pattern is literal"},
        {"http://*", "HTTP://x", false, "scheme case counts"},
        {"a*b*c", "aXbYbZc", true, "backtracking over two stars"},
        {"a*b*c", "aXbYbZ", false, "missing tail"},
        {"*", "", true, "star matches nothing"},
        {"a?c", "abc", false, "question mark is literal"},
        {"a?c", "a?c", true, "question mark matches itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

// Small patterns and texts over the characters that matter, against a regex reading of
// the same rules.
TEST(Glob, AgreesWithARegexReference) {
    // A fixed seed makes every run draw the same 3000 cases.
    std::mt19937 random(1234);
    const std::string_view pattern_chars = "ab/\\*";
    const std::string_view text_chars = "ab/\\";
    // Draws a length from 0 to max_length inclusive, then fills each character from the given set.
    const auto draw = [&](std::string_view chars, std::size_t max_length) {
        std::string out(random() % (max_length + 1), ' ');
        for (char& c : out) c = chars[random() % chars.size()];
        return out;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string pattern = draw(pattern_chars, 6);
        const std::string text = draw(text_chars, 8);
        std::string expression;
        // Turns the pattern into a regex: '*' becomes ".*", '/' becomes a class of either slash, a
        // backslash is escaped, and 'a' and 'b' stand for themselves.
        for (const char c : pattern) {
            expression += c == '*' ? ".*" : c == '/' ? "[/\\\\]" : c == '\\' ? "\\\\" : std::string(1, c);
        }
        EXPECT_EQ(glob_matches(pattern, text), std::regex_match(text, std::regex(expression)))
            << pattern << " / " << text;
    }
}

TEST(Glob, ManyStarsStayFast) {
    // A pattern that defeats naive recursion: the matcher's work stays pattern x text.
    const std::string pattern = std::string(30, '*') + "b";
    EXPECT_FALSE(glob_matches(pattern, std::string(100000, 'a')));
}

TEST(PermissionAuthority, OpenerUrlScope) {
    const PermissionAuthority& authority = context().permission_authority;
    const struct {
        std::string_view url;
        bool allowed;
    } cases[] = {
        {"mailto:someone@example.com", true}, {"tel:+44123", true},           {"http://example.com", true},
        {"https://example.com/x?y", true},    {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
        {"ftp://example.com", false},         {"HTTPS://example.com", false}, {"", false},
        {" https://example.com", false},
    };
    // A URL is in scope only if it matches one of opener's allow patterns. Scheme case counts, and
    // a leading blank or the empty string is refused.
    for (const auto& c : cases) EXPECT_EQ(authority.url_in_scope("opener", c.url), c.allowed) << c.url;
    // A plugin with no global scope admits no URL.
    EXPECT_FALSE(authority.url_in_scope("dialog", "https://example.com"));
}

TEST(PermissionAuthority, AdmitsAndRefuses) {
    const PermissionAuthority& authority = context().permission_authority;
    // Fields are origin, page URL, window label and webview label, in that order.
    const CommandCaller main_page{CallerOrigin::Local, "brevane://localhost/index.html", "main", "main"};
    const CommandCaller other_window{CallerOrigin::Local, "brevane://localhost/index.html", "main2", "main2"};
    const CommandCaller foreign_page{CallerOrigin::Remote, "https://example.com/", "main", "main"};
    const struct {
        std::string_view command;
        CommandCaller caller;
        bool admitted;
        std::string_view why;
    } cases[] = {
        {"plugin:dialog|open", main_page, true, "a command the page uses"},
        {"plugin:dialog|save", main_page, true, "a command the page uses"},
        {"plugin:opener|reveal_item_in_dir", main_page, true, "a command the page uses"},
        {"plugin:resources|close", main_page, true, "admitted; the window's close is not"},
        {"plugin:opener|open_path", main_page, false, "known to the catalogue, in no default group"},
        {"plugin:window|close", main_page, false, "not in the window plugin's default group"},
        {"plugin:app|app_hide", main_page, false, "not in the app plugin's default group"},
        {"plugin:dialog|ask", main_page, false, "ask is a permission, not a command"},
        {"plugin:dialog|open", other_window, false, "another window label"},
        {"plugin:dialog|open", foreign_page, false, "a page we did not serve"},
        {"plugin:dialog|Open", main_page, false, "command names are exact"},
        {"convert", main_page, true, "the application's own command from its own page"},
        {"combine", main_page, true, "the application's own command from its own page"},
        {"convert", foreign_page, false, "an application command from a foreign page"},
        {"Convert", main_page, true, "unknown names pass to the dispatcher, which declines them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // admit gives an expected value whose error on refusal is a fixed sentence built from the
        // command name, checked exactly below.
        const auto admitted = authority.admit(c.command, c.caller);
        if (c.admitted) {
            EXPECT_TRUE(admitted) << c.command;
        } else {
            ASSERT_FALSE(admitted) << c.command;
            // Every refusal gives the same message, whatever the reason: a command missing from
            // the table, the wrong window or a remote origin.
            EXPECT_EQ(admitted.error(), "Command " + std::string(c.command) + " not allowed by ACL");
        }
    }
}

TEST(PermissionAuthority, DeniedRecordsWin) {
    // Builds the authority from its parts, so a denied record can be added that the compiled
    // tables lack.
    PermissionCatalogue catalogue = build_permission_catalogue();
    WindowPermissions window = derive_window_permissions(catalogue);
    // Copies the allowed record for dialog|open into the denied table, so that command is both
    // allowed and denied.
    window.denied_commands["plugin:dialog|open"] = window.allowed_commands.at("plugin:dialog|open");
    const PermissionAuthority authority(std::move(catalogue), std::move(window));
    // An empty page URL still lets save through, so the admissions here do not depend on the URL.
    const CommandCaller main_page{CallerOrigin::Local, "", "main", "main"};
    EXPECT_FALSE(authority.admit("plugin:dialog|open", main_page));
    // The denial stays on its own command: save is still admitted.
    EXPECT_TRUE(authority.admit("plugin:dialog|save", main_page));
}

}  // namespace
}  // namespace brevane
