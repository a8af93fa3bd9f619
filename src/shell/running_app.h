#pragma once
// The running application, and what the shell's files do with it: open it, and serve the
// bridge's keys, the dialogs and the opener. Shared by the shell's files and its tests.
#include "shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::shell {

// The scheme the page and its modules are served from: brevane://localhost/<path>.
inline constexpr std::string_view kScheme = "brevane";
inline constexpr std::string_view kAppOrigin = "brevane://localhost";

// A run that ended after restarts looped: the folder it wrote into, and what it wrote
// (nothing known when it ended without an answer, or with one that does not say).
struct EndedRun {
    std::string folder;
    std::optional<RunTally> tally;
};

// The running application: the window, its web view and the bridge's state.
struct App {
    Builder builder;
    AppContext context;
    std::string bridge_key;  // drawn at every start; only the injected script knows it
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserScript* bridge_script = nullptr;  // holds `bridge_key`; replaced with it
    gint64 restarted_at_us = 0;                 // monotonic time of the last restart of the web process; 0 for none
    // The output folder of each `convert` and `combine` call not answered yet, once per
    // call: such a run goes on writing when the web process that asked for it dies.
    std::multiset<std::string> writing_folders{};
    // Once restarts loop: the window's text (null once destroyed), and the runs that ended
    // since, in the order they ended.
    GtkLabel* loop_label = nullptr;
    std::vector<EndedRun> ended_runs{};
};

// ---- window.cpp

// Makes the window "main" from the context's settings with its web view showing the
// page, ready for the event loop. GTK must be initialised. An error text when the window
// or the web view cannot be made.
[[nodiscard]] std::expected<App*, std::string> open_app(Builder builder, AppContext context);

// Called once a run has taken its folder off `App::writing_folders`: after a restart
// loop, the run joins `App::ended_runs` and the window's text is written anew.
void show_run_ended(App& app, EndedRun run);

// ---- loop_text.cpp

// Each folder that a conversion still running writes into, once, in order.
std::vector<std::string> distinct_writing_folders(const App& app);
// The window's text after restarts loop: to close Brevane at once when no conversion was
// running; else the folders still written into and to wait; once the last run has ended,
// for each run its folder, the PDFs it wrote, the inputs that an error stopped (the first
// few by name, each error said where its cause changes) and the inputs it could not
// convert (the first few by name). Each name is isolated, so that its direction controls
// reorder nothing, and spelled as the page shows it.
std::string restart_loop_text(const App& app);

// ---- bridge.cpp

// 256 bits from the system's CSPRNG as hex; an error text when there are none.
[[nodiscard]] std::expected<std::string, std::string> draw_bridge_key();
// The arguments text that JavaScript wrote, read as JSON; why it cannot be read
// otherwise (a syntax error, or a number beyond the range of a double such as 1e999).
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_arguments(const char* text);
// Whether `uri` is a document of our asset scheme (brevane://localhost/...).
bool is_app_uri(const char* uri);
// Adds the bridge script and the message handler to the view's content manager.
void install_bridge(App& app);
// Draws a new key for the next page load and replaces the bridge script with one that
// holds it. Keeps the old key when the system has no random bytes: it never left the
// web process that died.
void renew_bridge_key(App& app);

// ---- dialog.cpp

// A GTK file-name pattern for files ending in ".<extension>" in any letter case.
std::string extension_pattern(std::string_view extension);
// Serves plugin:dialog|open (`save` false) and plugin:dialog|save.
void dialog_command(App& app, bool save, const nlohmann::json& args, ReplyHandle reply);
// Closes every native dialog still open over `parent`; each answers as cancelled.
void close_native_dialogs(GtkWindow* parent);

// ---- opener.cpp

// Serves plugin:opener|reveal_item_in_dir: shows each of `paths` (existing, absolute)
// selected in the file manager over D-Bus, else opens their folders; answers null, or
// rejects with what was wrong or what failed.
void reveal_item_in_dir(App& app, const nlohmann::json& args, ReplyHandle reply);
// Serves plugin:opener|open_url: `url` as open_in_scope opens it; answers null or rejects
// with its error text.
void open_url(App& app, const nlohmann::json& args, ReplyHandle reply);
// Opens `uri` with the default program when the opener's scope admits it. Returns an
// error text when it does not, or when no program took it.
[[nodiscard]] std::expected<void, std::string> open_in_scope(App& app, const std::string& uri);

}  // namespace brevane::shell
