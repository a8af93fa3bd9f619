// The permission catalogue, the main window's tables derived from it, the glob matcher
// and the authority.
#include "permissions.h"

#include <set>

#include "config.h"

namespace brevane {
namespace {

using Names = std::initializer_list<std::string_view>;

// An ordinary plugin group: every command has an allow and a deny permission, and the
// default group allows the listed commands, in that order.
struct OrdinaryGroup {
    // The catalogue key, such as "core:window". command_key and plugin_name later drop the "core:"
    // prefix.
    std::string_view key;
    // Each command becomes an allow- and deny- pair in build_permission_catalogue.
    Names commands;
    // These become the default group's members as allow- names. Order has no effect, because
    // resolution collects grants into a set.
    Names default_commands;
};

// Every name in a group's default_commands must also stand in its commands. Otherwise its allow-
// name has no permission entry, and derive_window_permissions skips it without a word.
const OrdinaryGroup kOrdinaryGroups[] = {
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier",
      "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
      "supports_multiple_windows", kShellVersionCommand, "version"},
     {"version", "name", kShellVersionCommand, "identifier", "bundle_type", "register_listener", "remove_listener",
      "supports_multiple_windows"}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"new", "from_bytes", "from_path", "rgba", "size"}},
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
      "text"},
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "is_checked",
      "set_checked",
      "set_icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"core:resources", {"close"}, {"close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
      "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_position", "webview_show", "webview_size"},
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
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
      "unminimize"},
     {"get_all_windows",    "scale_factor",
      "inner_position",     "outer_position",
      "inner_size",         "outer_size",
      "is_fullscreen",      "is_minimized",
      "is_maximized",       "is_focused",
      "is_decorated",       "is_resizable",
      "is_maximizable",     "is_minimizable",
      "is_closable",        "is_visible",
      "is_enabled",         "title",
      "current_monitor",    "primary_monitor",
      "monitor_from_point", "available_monitors",
      "cursor_position",    "theme",
      "is_always_on_top",   "activity_name",
      "scene_identifier",   "internal_toggle_maximize"}},
};

// Members of the "core" entry's default group. Each splits at its last ':' into a catalogue key
// and the group "default", so resolving "core:default" pulls in these nine groups.
const std::string_view kCoreDefaultMembers[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

// The URL scope of opener's allow-default-urls. '*' in them matches any run of characters, '/'
// included.
const std::string_view kDefaultUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kCorePrefix = "core:";
// Every default group carries this identifier. resolve_member compares it with the part of a
// member after its last ':'.
constexpr std::string_view kDefaultGroup = "default";

// "allow-" or "deny-" and the command with '_' written as '-'.
std::string permission_name(std::string_view verb, std::string_view command) {
    // ("allow", "set_always_on_top") gives "allow-set-always-on-top". The command stored in the
    // entry keeps its underscores.
    std::string name(verb);
    name += '-';
    for (const char c : command) name += c == '_' ? '-' : c;
    return name;
}

void add_entry(PluginPermissions& group, PermissionEntry entry) {
    // The key is copied out before entry is moved, because the move leaves entry.identifier in an
    // unspecified state. A later entry with the same identifier replaces the earlier one.
    std::string key = entry.identifier;
    group.permissions.insert_or_assign(std::move(key), std::move(entry));
}

// The allow and deny permissions named after `name`, governing `command`.
void add_pair(PluginPermissions& group, std::string_view name, std::string_view command) {
    // name and command differ only for dialog's ask and confirm, whose pairs govern the command
    // message.
    PermissionEntry allow;
    allow.identifier = permission_name("allow", name);
    allow.allowed_commands.emplace_back(command);
    add_entry(group, std::move(allow));
    PermissionEntry deny;
    deny.identifier = permission_name("deny", name);
    deny.denied_commands.emplace_back(command);
    add_entry(group, std::move(deny));
}

PermissionGroup default_group(std::vector<std::string> members) {
    return PermissionGroup{.identifier = std::string(kDefaultGroup), .description = "", .members = std::move(members)};
}

std::vector<std::string> allow_names(Names commands) {
    std::vector<std::string> names;
    for (const std::string_view command : commands) names.push_back(permission_name("allow", command));
    return names;
}

PluginPermissions dialog_group() {
    PluginPermissions group;
    // The default group allows message, save and open. allow-ask and allow-confirm are not granted
    // by default, although allow-message already admits the same command.
    group.default_group = default_group(allow_names({"message", "save", "open"}));
    // Asking and confirming are message dialogs: their permissions govern `message`.
    add_pair(group, "ask", "message");
    add_pair(group, "confirm", "message");
    for (const std::string_view command : {"message", "open", "save"}) add_pair(group, command, command);
    return group;
}

StructuredValue url_pattern_value(std::string_view pattern) {
    std::map<std::string, StructuredValue> map;
    // Each pattern becomes the map {"url": pattern}, the only shape that any_url_matches reads.
    map.insert_or_assign("url", StructuredValue{std::string(pattern)});
    return StructuredValue{std::move(map)};
}

PluginPermissions opener_group() {
    PluginPermissions group;
    // allow-default-urls carries a scope and no commands. It adds the four URL patterns to
    // opener's global scope and admits no command itself.
    group.default_group = default_group({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    std::vector<StructuredValue> urls;
    for (const std::string_view pattern : kDefaultUrlPatterns) urls.push_back(url_pattern_value(pattern));
    PermissionEntry default_urls;
    default_urls.identifier = "allow-default-urls";
    default_urls.allowed_scope = std::move(urls);
    add_entry(group, std::move(default_urls));
    for (const std::string_view command : {"open_path", "open_url", "reveal_item_in_dir"}) {
        add_pair(group, command, command);
    }
    return group;
}

// "plugin:<plugin>|<command>", the plugin being the group key without "core:".
std::string command_key(std::string_view group_key, std::string_view command) {
    // ("core:window", "set_title") gives "plugin:window|set_title", and ("opener", "open_url")
    // gives "plugin:opener|open_url".
    if (group_key.starts_with(kCorePrefix)) group_key.remove_prefix(kCorePrefix.size());
    std::string key(kPluginPrefix);
    key.append(group_key).append("|").append(command);
    return key;
}

// The result keys global_scopes, so opener's URL scope is found under "opener".
std::string_view plugin_name(std::string_view group_key) {
    if (group_key.starts_with(kCorePrefix)) group_key.remove_prefix(kCorePrefix.size());
    return group_key;
}

// Ordered by group key, then identifier. A set of these merges the same permission reached through
// several groups.
struct GrantedPermission {
    std::string group_key;
    std::string identifier;
    auto operator<=>(const GrantedPermission&) const = default;
};

// Adds the permissions that `member` of a group of `group_key` names: a bare permission
// identifier, or "<group key>:<group identifier>" for a whole group. `visiting` cuts
// groups that name each other.
void resolve_member(const PermissionCatalogue& catalogue, std::string_view group_key, std::string_view member,
                    std::set<GrantedPermission>& granted, std::set<std::string>& visiting);

void resolve_group(const PermissionCatalogue& catalogue, std::string_view group_key, const PermissionGroup& group,
                   std::set<GrantedPermission>& granted, std::set<std::string>& visiting) {
    // The key pairs the catalogue key with the group identifier, and visiting is shared for a
    // whole derivation. Each group is therefore expanded at most once, and a cycle stops at its
    // second visit.
    std::string visit_key = std::string(group_key) + ":" + group.identifier;
    if (!visiting.insert(visit_key).second) return;
    for (const std::string& member : group.members) resolve_member(catalogue, group_key, member, granted, visiting);
}

void resolve_member(const PermissionCatalogue& catalogue, std::string_view group_key, std::string_view member,
                    std::set<GrantedPermission>& granted, std::set<std::string>& visiting) {
    // The last ':' splits a reference: "core:window:default" gives key "core:window" and group
    // "default". A member without ':' is a permission of the current key. It is recorded without
    // checking that an entry for it exists.
    const auto colon = member.rfind(':');
    if (colon == std::string_view::npos) {
        granted.insert({std::string(group_key), std::string(member)});
        return;
    }
    const auto other = catalogue.find(std::string(member.substr(0, colon)));
    // A reference to an unknown key or to an unknown group is dropped without an error.
    if (other == catalogue.end()) return;
    const std::string_view identifier = member.substr(colon + 1);
    const PluginPermissions& plugin = other->second;
    // The default group is tried before the named groups of the same key.
    if (plugin.default_group && plugin.default_group->identifier == identifier) {
        resolve_group(catalogue, other->first, *plugin.default_group, granted, visiting);
    } else if (const auto named = plugin.named_groups.find(std::string(identifier));
               named != plugin.named_groups.end()) {
        resolve_group(catalogue, other->first, named->second, granted, visiting);
    }
}

// Each derived command admits local callers whose window label matches "main". The record has no
// webview pattern and no remote URL pattern.
AllowedCommand main_window_record() {
    AllowedCommand record;
    record.origin = CallerOrigin::Local;
    record.window_patterns.emplace_back(kMainWindowLabel);
    return record;
}

// A '/' in a pattern also matches '\\' in the text, so "C:/x" matches "C:\\x". Every other
// character matches only itself, case included.
bool chars_match(char pattern, char text) { return pattern == '/' ? text == '/' || text == '\\' : pattern == text; }

bool record_matches(const AllowedCommand& record, const CommandCaller& caller) {
    // Origins must be equal. A remote record also needs a URL pattern that matches, so one without
    // a pattern admits no remote caller. After that, one matching webview or window pattern is
    // enough; if both lists are empty, the record fails.
    if (record.origin != caller.origin) return false;
    if (record.origin == CallerOrigin::Remote &&
        !(record.remote_url_pattern && glob_matches(*record.remote_url_pattern, caller.url))) {
        return false;
    }
    for (const std::string& pattern : record.webview_patterns) {
        if (glob_matches(pattern, caller.webview_label)) return true;
    }
    for (const std::string& pattern : record.window_patterns) {
        if (glob_matches(pattern, caller.window_label)) return true;
    }
    return false;
}

bool any_record_matches(const std::map<std::string, std::vector<AllowedCommand>>& table, std::string_view command,
                        const CommandCaller& caller) {
    // Command keys are looked up exactly; only labels and URLs go through glob_matches.
    const auto found = table.find(std::string(command));
    if (found == table.end()) return false;
    for (const AllowedCommand& record : found->second) {
        if (record_matches(record, caller)) return true;
    }
    return false;
}

bool any_url_matches(const std::vector<StructuredValue>& values, std::string_view url) {
    for (const StructuredValue& value : values) {
        // Values that are not a map with a string "url" member are passed over, not treated as
        // errors.
        const auto* map = std::get_if<std::map<std::string, StructuredValue>>(&value.value);
        if (!map) continue;
        const auto member = map->find("url");
        if (member == map->end()) continue;
        const auto* pattern = std::get_if<std::string>(&member->second.value);
        if (pattern && glob_matches(*pattern, url)) return true;
    }
    return false;
}

}  // namespace

// insert_or_assign lets a later key replace an earlier one. Here the twelve keys are distinct:
// "core", the nine core: groups, "dialog" and "opener".
PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;
    PluginPermissions core;
    // The "core" entry holds only this default group and no permission entries.
    core.default_group = default_group({std::begin(kCoreDefaultMembers), std::end(kCoreDefaultMembers)});
    catalogue.insert_or_assign("core", std::move(core));
    for (const OrdinaryGroup& data : kOrdinaryGroups) {
        PluginPermissions group;
        group.default_group = default_group(allow_names(data.default_commands));
        for (const std::string_view command : data.commands) add_pair(group, command, command);
        catalogue.insert_or_assign(std::string(data.key), std::move(group));
    }
    catalogue.insert_or_assign("dialog", dialog_group());
    catalogue.insert_or_assign("opener", opener_group());
    return catalogue;
}

WindowPermissions derive_window_permissions(const PermissionCatalogue& catalogue) {
    std::set<GrantedPermission> granted;
    std::set<std::string> visiting;
    // Every key's default group is resolved, not only core's. Because visiting is shared, groups
    // already reached through core:default are not walked again here.
    for (const auto& [key, plugin] : catalogue) {
        if (plugin.default_group) resolve_group(catalogue, key, *plugin.default_group, granted, visiting);
    }
    WindowPermissions window;
    for (const GrantedPermission& grant : granted) {
        // at() finds its key here, since every group key in granted was taken from a catalogue
        // entry.
        const PluginPermissions& plugin = catalogue.at(grant.group_key);
        const auto entry = plugin.permissions.find(grant.identifier);
        // A granted identifier with no entry under its key is skipped.
        if (entry == plugin.permissions.end()) continue;
        const PermissionEntry& permission = entry->second;
        for (const std::string& command : permission.allowed_commands) {
            // Each command gets a fresh one-record vector, so a command granted by several
            // permissions still ends with one record.
            window.allowed_commands.insert_or_assign(command_key(grant.group_key, command),
                                                     std::vector{main_window_record()});
        }
        // No default group in this catalogue grants a deny- permission, so this table stays empty.
        // It fills only once a default group names one.
        for (const std::string& command : permission.denied_commands) {
            window.denied_commands.insert_or_assign(command_key(grant.group_key, command),
                                                    std::vector{main_window_record()});
        }
        if (permission.allowed_scope || permission.denied_scope) {
            // operator[] creates the plugin's lists on first use. Scopes from several permissions
            // are appended, not replaced.
            ScopeLists& scope = window.global_scopes[std::string(plugin_name(grant.group_key))];
            if (permission.allowed_scope) {
                scope.allow.insert(scope.allow.end(), permission.allowed_scope->begin(),
                                   permission.allowed_scope->end());
            }
            if (permission.denied_scope) {
                scope.deny.insert(scope.deny.end(), permission.denied_scope->begin(), permission.denied_scope->end());
            }
        }
    }
    // Commands without the "plugin:" prefix are therefore not looked up in the tables; admit lets
    // every local caller run them.
    window.covers_app_commands = false;
    return window;
}

// Returning only to the last '*' is enough, because a '*' matches any run of characters. "a*b" on
// "axyb": the '*' first takes nothing, 'x' and 'y' fail against 'b' and are absorbed one at a
// time, then 'b' matches. The final loop lets trailing '*'s match nothing, so "a*" matches "a".
bool glob_matches(std::string_view pattern, std::string_view text) {
    // Greedy match that, on a mismatch, lets the last '*' take one more character.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && chars_match(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

PermissionAuthority::PermissionAuthority(PermissionCatalogue catalogue, WindowPermissions window)
    : catalogue_(std::move(catalogue)), window_(std::move(window)) {}

std::expected<void, std::string> PermissionAuthority::admit(std::string_view command,
                                                            const CommandCaller& caller) const {
    // Without "plugin:", an app command passes for a local caller and fails for a remote one, with
    // no table look-up. A plugin command passes only when no deny record matches and an allow
    // record does, so deny wins. With the derived tables, "plugin:window|title" from local window
    // "main" passes; from window "other", or as "plugin:window|set_title", it fails.
    const bool plugin_command = command.starts_with(kPluginPrefix);
    if (!plugin_command && !window_.covers_app_commands) {
        if (caller.origin == CallerOrigin::Local) return {};
    } else if (!any_record_matches(window_.denied_commands, command, caller) &&
               any_record_matches(window_.allowed_commands, command, caller)) {
        return {};
    }
    // Every refusal reads "Command <command> not allowed by ACL".
    std::string text = "Command ";
    text.append(command).append(" not allowed by ACL");
    return std::unexpected(std::move(text));
}

bool PermissionAuthority::url_in_scope(std::string_view plugin, std::string_view url) const {
    // A plugin with no scope refuses every URL. Otherwise a deny match wins over an allow match.
    // For "opener", a URL beginning with "mailto:" is in scope through the "mailto:*" pattern.
    const auto scope = window_.global_scopes.find(std::string(plugin));
    if (scope == window_.global_scopes.end()) return false;
    return !any_url_matches(scope->second.deny, url) && any_url_matches(scope->second.allow, url);
}

}  // namespace brevane
