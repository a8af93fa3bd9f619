// The facility "dialog": native open and save dialogs for the page.
#include "running_app.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "ascii.h"
#include "utf8.h"

namespace brevane::shell {
namespace {

using nlohmann::json;

// Each is followed by the path it refuses.
constexpr std::string_view kNotUtf8Text =
    "The name of the chosen item is not valid UTF-8 text, so Brevane cannot use it: ";
constexpr std::string_view kMissingItemText = "The chosen item does not exist, so Brevane cannot use it: ";

// Reads {options: {multiple, directory, title, defaultPath, filters: [{name, extensions}]}}.
// Absent and null members keep their defaults; other members are not ours and are ignored.
[[nodiscard]] std::expected<DialogRequest, std::string> read_request(const json& args, bool save) {
    DialogRequest request;
    request.save = save;
    if (!args.is_object() || !args.contains("options") || args["options"].is_null()) return request;
    const json& options = args["options"];
    if (!options.is_object()) return std::unexpected(std::string("invalid dialog options: not an object"));
    const auto given = [&](const char* name) { return options.contains(name) && !options[name].is_null(); };
    const auto flag = [&](const char* name, bool& into) {
        if (!given(name)) return true;
        if (!options[name].is_boolean()) return false;
        into = options[name].get<bool>();
        return true;
    };
    const auto text = [&](const char* name, std::optional<std::string>& into) {
        if (!given(name)) return true;
        if (!options[name].is_string()) return false;
        into = options[name].get<std::string>();
        return true;
    };
    if (!flag("multiple", request.multiple) || !flag("directory", request.directory) || !text("title", request.title) ||
        !text("defaultPath", request.default_path)) {
        return std::unexpected(std::string("invalid dialog options: a member has the wrong type"));
    }
    if (given("filters")) {
        const auto invalid = std::unexpected(std::string("invalid dialog options: filters"));
        if (!options["filters"].is_array()) return invalid;
        for (const json& filter : options["filters"]) {
            if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
                !filter.contains("extensions") || !filter["extensions"].is_array()) {
                return invalid;
            }
            DialogFilter entry{filter["name"].get<std::string>(), {}};
            for (const json& extension : filter["extensions"]) {
                if (!extension.is_string()) return invalid;
                entry.extensions.push_back(extension.get<std::string>());
            }
            request.filters.push_back(std::move(entry));
        }
    }
    if (save) request.multiple = false;
    return request;
}

// `text` followed by the path as GTK shows it (a name that is not UTF-8 shown readable).
[[nodiscard]] std::string refusal(std::string_view text, const std::string& path) {
    g_autofree char* shown = g_filename_display_name(path.c_str());
    return std::string(text) + shown;
}

// The page's answer: null, one path, or (for a multiple choice) a list. A name that is
// not UTF-8 cannot travel in JSON unchanged, and a changed name would make the engine
// read or write another file, so such a choice is refused.
[[nodiscard]] std::expected<std::string, std::string> dialog_reply(const DialogAnswer& answer, bool multiple) {
    if (!answer) return std::unexpected(answer.error());
    const std::optional<std::vector<std::string>>& paths = *answer;
    if (!paths || paths->empty()) return "null";
    for (const std::string& path : *paths) {
        if (!is_valid_utf8(path)) {
            return std::unexpected(refusal(kNotUtf8Text, path));
        }
    }
    const json value = multiple ? json(*paths) : json(paths->front());
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// GTK's chooser has no title of its own.
const char* default_title(const DialogRequest& request) {
    if (request.save) return "Save File";
    return request.directory ? "Select Folder" : "Open File";
}

GtkFileChooserAction chooser_action(const DialogRequest& request) {
    if (request.save) return GTK_FILE_CHOOSER_ACTION_SAVE;
    return request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
}

// Suggests the folder of `path` and, for a save, its file name; an open dialog preselects
// an existing file.
void suggest_default_path(GtkFileChooser* chooser, const DialogRequest& request, const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    g_autofree char* name = g_path_get_basename(path.c_str());
    if (g_path_is_absolute(folder) && g_file_test(folder, G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, folder);
    }
    if (request.save) {
        gtk_file_chooser_set_current_name(chooser, name);
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
}

// The entry of the folder of `path` that GTK shows under the name that `path` ends in, when
// that entry's own name is not UTF-8: GTK's location field completes such a name to the
// display name that GIO gives it, which names nothing on disk.
std::optional<std::string> entry_shown_as(const std::string& path) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFile) folder = g_file_get_parent(file);
    if (folder == nullptr) return std::nullopt;
    g_autoptr(GFileEnumerator) entries =
        g_file_enumerate_children(folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                  G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    if (entries == nullptr) return std::nullopt;
    g_autofree char* name = g_file_get_basename(file);
    for (;;) {
        g_autoptr(GFileInfo) info = g_file_enumerator_next_file(entries, nullptr, nullptr);
        if (info == nullptr) return std::nullopt;
        const char* entry = g_file_info_get_name(info);
        if (!is_valid_utf8(entry) && std::string_view(g_file_info_get_display_name(info)) == name) {
            g_autofree char* entry_path = g_build_filename(g_file_peek_path(folder), entry, nullptr);
            return std::string(entry_path);
        }
    }
}

// The items chosen, each by the local path of the chooser's file object; an item to open
// that is not there is refused (a name to save is new, and GTK saves into no folder that
// is not there), as not UTF-8 when it is the display name of a name that is not.
[[nodiscard]] DialogAnswer chosen_paths(GtkFileChooser* chooser, bool save) {
    g_autoslist(GFile) files = gtk_file_chooser_get_files(chooser);
    std::vector<std::string> paths;
    for (GSList* item = files; item != nullptr; item = item->next) {
        g_autofree char* path = g_file_get_path(G_FILE(item->data));
        // A choice with no local path (a remote location) is no choice for us.
        if (path != nullptr) paths.emplace_back(path);
    }
    for (const std::string& path : paths) {
        if (!save && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            const std::optional<std::string> meant = entry_shown_as(path);
            return std::unexpected(meant ? refusal(kNotUtf8Text, *meant) : refusal(kMissingItemText, path));
        }
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

// The native dialogs that are open, so that they can be closed when the page that asked
// is gone. Touched on the main thread only, like every GTK object.
std::vector<GtkNativeDialog*>& open_native_dialogs() {
    static std::vector<GtkNativeDialog*> dialogs;
    return dialogs;
}

constexpr const char* kDoneKey = "brevane-dialog-done";

// Answers the dialog's call once and lets the dialog go: takes the reference that
// show_native_dialog made it with.
void finish_native_dialog(GtkNativeDialog* dialog, DialogAnswer answer) {
    g_autoptr(GtkNativeDialog) made = dialog;
    std::erase(open_native_dialogs(), dialog);
    std::unique_ptr<DialogDone> done(static_cast<DialogDone*>(g_object_steal_data(G_OBJECT(dialog), kDoneKey)));
    if (done) (*done)(std::move(answer));
}

void on_native_response(GtkNativeDialog* dialog, gint response, gpointer) {
    const bool save = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_SAVE;
    DialogAnswer answer =
        response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog), save) : DialogAnswer(std::nullopt);
    finish_native_dialog(dialog, std::move(answer));
}

// The dialogs that GTK itself shows over a chooser of `parent`.
std::vector<GtkDialog*> dialogs_over_choosers(GtkWindow* parent) {
    std::vector<GtkDialog*> found;
    // The list is ours; the windows in it are not.
    g_autoptr(GList) windows = gtk_window_list_toplevels();
    for (GList* node = windows; node != nullptr; node = node->next) {
        if (!GTK_IS_DIALOG(node->data) || GTK_IS_FILE_CHOOSER_DIALOG(node->data)) continue;
        GtkWindow* under = gtk_window_get_transient_for(GTK_WINDOW(node->data));
        if (GTK_IS_FILE_CHOOSER_DIALOG(under) && gtk_window_get_transient_for(under) == parent) {
            found.push_back(GTK_DIALOG(node->data));
        }
    }
    return found;
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = ascii_lower(c);
        const char upper = ascii_upper(c);
        if (lower != upper) {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        } else {
            if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}

void show_native_dialog(GtkWindow* parent, const DialogRequest& request, DialogDone done) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title ? request.title->c_str() : default_title(request), parent,
                                    chooser_action(request), nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    // Nothing is ever replaced: a taken name is written beside it, numbered, so asking
    // whether to replace it would promise what does not happen.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    for (const DialogFilter& filter : request.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    if (request.default_path) suggest_default_path(chooser, request, *request.default_path);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_object_set_data(G_OBJECT(dialog), kDoneKey, new DialogDone(std::move(done)));
    g_signal_connect(dialog, "response", G_CALLBACK(on_native_response), nullptr);
    open_native_dialogs().push_back(GTK_NATIVE_DIALOG(dialog));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void close_native_dialogs(GtkWindow* parent) {
    std::vector<GtkNativeDialog*> closing;
    std::ranges::copy_if(open_native_dialogs(), std::back_inserter(closing), [parent](GtkNativeDialog* dialog) {
        return gtk_native_dialog_get_transient_for(dialog) == parent;
    });
    for (GtkNativeDialog* dialog : closing) {
        g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&on_native_response), nullptr);
        // Kept until it is hidden below; the call is answered now.
        g_object_ref(dialog);
        finish_native_dialog(dialog, std::nullopt);
    }
    if (closing.empty()) return;
    // GTK shows its own dialogs over a chooser (an error such as a folder it cannot list)
    // in a main loop of their own, and destroys each once that loop returns. A chooser
    // closed under one would destroy it first, so such a dialog is answered here and the
    // choosers are closed only once control is back in the main loop.
    for (GtkDialog* over : dialogs_over_choosers(parent)) gtk_dialog_response(over, GTK_RESPONSE_DELETE_EVENT);
    auto* hiding = new std::vector<GtkNativeDialog*>(std::move(closing));
    g_idle_add(
        [](gpointer data) {
            const std::unique_ptr<std::vector<GtkNativeDialog*>> dialogs(
                static_cast<std::vector<GtkNativeDialog*>*>(data));
            for (GtkNativeDialog* dialog : *dialogs) {
                g_autoptr(GtkNativeDialog) kept = dialog;  // the reference taken above
                gtk_native_dialog_hide(kept);
            }
            return G_SOURCE_REMOVE;
        },
        hiding);
}

void dialog_command(App& app, bool save, const json& args, ReplyHandle reply) {
    auto request = read_request(args, save);
    if (!request) {
        reply.reject(request.error());
        return;
    }
    const bool multiple = request->multiple;
    app.builder.dialog->run(app.window, *request, [reply, multiple](DialogAnswer answer) {
        auto value = dialog_reply(answer, multiple);
        if (value) {
            reply.resolve(*value);
        } else {
            reply.reject(value.error());
        }
    });
}

}  // namespace brevane::shell
