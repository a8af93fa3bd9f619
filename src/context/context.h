#pragma once
// The application context: the fixed description of the desktop application that the
// shell is started with. Configuration, the settings of window "main", package details,
// the default window icon, the permission catalogue and the window's permission tables
// behind the authority, and the embedded web assets with their script hashes and the
// pure `serve` that the shell's asset scheme answers from. Plain C++: no GTK in here.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brevane {

// ---- Identity and configuration -------------------------------------------------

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

// The token that the page's style element carries as its nonce attribute; `serve`
// replaces it with the response's nonce. The build refuses a page without it.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BREVANE_STYLE_NONCE__";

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

// Straight RGBA, 8 bits a channel, rows top to bottom; a view of constant data.
struct IconImage {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The 16x16 window icon compiled in from icons/window-icon.rgba (1,024 bytes).
IconImage default_window_icon();

// ---- Permissions ----------------------------------------------------------------

// A scope value: null, boolean, number, text, list, or map ordered by key.
struct StructuredValue {
    std::variant<std::monostate, bool, double, std::string, std::vector<StructuredValue>,
                 std::map<std::string, StructuredValue>>
        value;
};

struct PermissionEntry {
    std::string identifier;
    std::optional<std::string> description;  // absent in every entry
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<StructuredValue>> allowed_scope;
    std::optional<std::vector<StructuredValue>> denied_scope;
    std::optional<std::vector<std::uint8_t>> platforms;  // absent in every entry
    std::optional<std::uint64_t> schema_version;         // absent in every entry
};

struct PermissionGroup {
    std::string identifier;
    std::string description;           // present and empty in every group
    std::vector<std::string> members;  // in their own order, not sorted
};

struct PluginPermissions {
    std::optional<PermissionGroup> default_group;
    std::map<std::string, PermissionEntry> permissions;
    std::map<std::string, PermissionGroup> named_groups;
    std::optional<StructuredValue> group_scope;
};

// Group key ("core", "core:app", ..., "dialog", "opener") to its permissions.
using PermissionCatalogue = std::map<std::string, PluginPermissions>;

// The shell's plugin permissions: 12 groups, 343 permissions. Never fails.
PermissionCatalogue build_permission_catalogue();

// The app plugin's command that reports the shell's version; sorts between
// supports_multiple_windows and version.
inline constexpr std::string_view kShellVersionCommand = "toolkit_version";

enum class CallerOrigin {
    Local,   // a page our asset scheme served
    Remote,  // anything else
};

struct AllowedCommand {
    CallerOrigin origin = CallerOrigin::Local;
    std::optional<std::string> remote_url_pattern;  // only for Remote
    std::vector<std::string> window_patterns;       // glob patterns on the window label
    std::vector<std::string> webview_patterns;      // glob patterns on the web view label
    std::optional<std::uint64_t> scope_ref;
};

struct ScopeLists {
    std::vector<StructuredValue> allow;
    std::vector<StructuredValue> deny;
};

struct WindowPermissions {
    std::map<std::string, std::vector<AllowedCommand>> allowed_commands;
    std::map<std::string, std::vector<AllowedCommand>> denied_commands;
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists> global_scopes;
    bool covers_app_commands = false;
};

// What granting every default group of `catalogue` to window "main" yields: one local
// record per allowed command ("plugin:<name>|<command>"), and the scope values of those
// permissions as the plugins' global scopes. Never fails.
WindowPermissions derive_window_permissions(const PermissionCatalogue& catalogue);

// Whole-text glob match: '*' matches any run (slashes included), '/' matches '/' or
// '\', every other character only itself, case counting. At most pattern x text steps,
// whatever the number of stars; never fails.
bool glob_matches(std::string_view pattern, std::string_view text);

// One command call as the bridge sees it.
struct CommandCaller {
    CallerOrigin origin = CallerOrigin::Remote;
    std::string_view url;  // the calling document's; matched only by Remote records
    std::string_view window_label;
    std::string_view webview_label;
};

// Decides every command call of the page. Owns the catalogue and the window's tables.
class PermissionAuthority {
public:
    PermissionAuthority(PermissionCatalogue catalogue, WindowPermissions window);

    // Whether `command` may run for `caller`; the error is "Command {command} not allowed
    // by ACL". A plugin command ("plugin:...") needs an allowed record that matches and no
    // denied one; any other command is the application's own and is admitted only from
    // a local page.
    [[nodiscard]] std::expected<void, std::string> admit(std::string_view command, const CommandCaller& caller) const;

    // Whether `url` matches a `url` pattern among the allow values of `plugin`'s global
    // scope and none among its deny values.
    bool url_in_scope(std::string_view plugin, std::string_view url) const;

    const PermissionCatalogue& catalogue() const { return catalogue_; }
    const WindowPermissions& window() const { return window_; }

private:
    PermissionCatalogue catalogue_;
    WindowPermissions window_;
};

// ---- Embedded web assets --------------------------------------------------------

enum class HashKind { Script, Style };

struct PolicyHash {
    HashKind kind = HashKind::Script;
    std::string_view expression;  // "'sha256-<44 base64 characters>'"
};

struct AssetEntry {
    std::string_view path;               // begins with "/"
    std::span<const std::uint8_t> data;  // the complete Brotli stream
};

struct PageHashes {
    std::string_view path;
    std::span<const PolicyHash> hashes;
};

// Views of tables in the program image; copying it copies three views.
struct AssetStore {
    std::span<const AssetEntry> entries;        // slot order
    std::span<const PolicyHash> shared_hashes;  // the script modules', every page gets them
    std::span<const PageHashes> page_hashes;
};

// The five files of web/ as the build embedded them. Decodes nothing.
AssetStore embedded_asset_store();

// The decoded content of the entry whose path equals `path` byte for byte; decoded
// afresh on every call. Nothing for an unknown path and for a stream that does not
// decode completely: never partial content.
std::optional<std::vector<std::uint8_t>> get_asset(const AssetStore& store, std::string_view path);

// Every entry once, in slot order, with its stored (compressed) bytes.
std::span<const AssetEntry> list_assets(const AssetStore& store);

// The shared hashes in stored order, then those stored for exactly `page_path`.
std::vector<PolicyHash> page_script_hashes(const AssetStore& store, std::string_view page_path);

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
