#pragma once
// The permission catalogue of the shell's plugins, the tables of window "main" derived
// from it, and the authority that decides every command call of the page.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevane {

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

    // The tables it decides by, for the tests that check them.
    const PermissionCatalogue& catalogue() const { return catalogue_; }
    const WindowPermissions& window() const { return window_; }

private:
    PermissionCatalogue catalogue_;
    WindowPermissions window_;
};

}  // namespace brevane
