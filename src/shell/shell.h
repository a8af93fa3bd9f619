#pragma once
// The desktop shell: the GTK window "main" with its web view, the asset scheme that
// serves the page from the application context, the command bridge between the page and
// the program, and the two facilities the page uses (native file dialogs and the opener).
// This header is what the program starts the shell with; the running application and its
// parts are in running_app.h. This folder is the only code that includes GTK, WebKit or
// GIO headers; this header names their types only by declaration.
#include "commands.h"
#include "context.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace brevane::shell {

// What the page asks of a native file dialog.
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; matched in any letter case
};
struct DialogRequest {
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    std::vector<DialogFilter> filters;
};
// The chosen paths as the file system names them, nothing when the user cancelled, or
// the text that refuses the choice.
using DialogAnswer = std::expected<std::optional<std::vector<std::string>>, std::string>;
using DialogDone = std::move_only_function<void(DialogAnswer)>;
// Shows a dialog for `request` over `parent` and calls `done` once, later, on the main thread.
using DialogRunner = std::function<void(GtkWindow* parent, const DialogRequest& request, DialogDone done)>;

// The GTK file chooser (GtkFileChooserNative: the desktop portal where there is one).
// An item chosen to open that is not there is refused: GTK makes an item of what was
// typed, which may be its display text of a name that is not UTF-8, or a prefix that
// autocompletion left.
void show_native_dialog(GtkWindow* parent, const DialogRequest& request, DialogDone done);

// Hands a URI to the desktop's default program for it; an error text when none takes it.
// Never runs a shell.
using UriLauncher = std::function<std::expected<void, std::string>(const std::string& uri)>;
[[nodiscard]] std::expected<void, std::string> launch_default_for_uri(const std::string& uri);

// The facility "dialog": plugin:dialog|open and plugin:dialog|save.
struct DialogFacility {
    DialogRunner run = &show_native_dialog;
};

// The facility "opener": plugin:opener|reveal_item_in_dir (the file manager shows the
// item selected, or else its folder; the item itself is never opened) and
// plugin:opener|open_url (addresses within the opener's scope), and with `link_clicks`
// links that the page opens in a new window, or clicked with Ctrl or Shift, go to the
// default program instead.
struct OpenerFacility {
    bool link_clicks = true;
    UriLauncher launch = &launch_default_for_uri;
};

// Takes an application command call (a name without "plugin:"); false when it does not
// know the name, and the bridge then answers "Command {} not found".
using CommandHandler = bool (*)(CommandCall&& call);

// What the shell is started with. Without a facility its commands are unknown; the
// default handler takes no command.
struct Builder {
    std::optional<DialogFacility> dialog;
    std::optional<OpenerFacility> opener;
    CommandHandler handler = [](CommandCall&&) { return false; };
};

// Initialises GTK, opens the application and runs the event loop; when the window has
// been closed it flushes standard output and error and ends the process with exit code 0
// at once (static destructors do not run under command jobs that are still converting).
// Returns only when the application cannot be made or started, with the description.
std::string run(Builder builder, AppContext context);

}  // namespace brevane::shell
