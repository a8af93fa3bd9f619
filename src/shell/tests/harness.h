#pragma once
// Drives a real window in this process: the tests open the application with seams for
// the dialogs, the launcher and the command handler, run the GTK main loop while they
// wait, and talk to the page through WebKit's script evaluation.
#include "running_app.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None and Bool as macros.
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace brevane::shell::testing {

using namespace std::chrono_literals;

// The bound of every wait: what takes a second alone can take a minute in a sanitizer
// build on a shared, busy machine. A wait ends as soon as its condition holds, so the
// bound costs nothing while all is well; it only decides when a wait counts as failed.
constexpr std::chrono::milliseconds kPatience = 120s;

// Runs the main loop until `done` holds or `timeout` has passed; returns `done()`.
inline bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline void spin_for(std::chrono::milliseconds duration) {
    spin_until([] { return false; }, duration);
}

// Runs `body` as the body of an async function in the page and returns its result as
// JSON text ("undefined" for no value), "exception: <message>", or "timeout" when no
// answer came within `timeout`. A call left unanswered may still be answered later, or
// failed when its view goes, so what it writes lives until its answer comes.
inline std::string page_eval(WebKitWebView* view, const std::string& body,
                             std::chrono::milliseconds timeout = kPatience) {
    struct Outcome {
        bool done = false;
        std::string text;
    };
    auto outcome = std::make_shared<Outcome>();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<Outcome>> owner(static_cast<std::shared_ptr<Outcome>*>(data));
            Outcome& out = **owner;
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                out.text = std::string("exception: ") + error->message;
            } else if (jsc_value_is_undefined(value)) {
                out.text = "undefined";
            } else {
                g_autofree char* json = jsc_value_to_json(value, 0);
                out.text = json != nullptr ? json : "undefined";
            }
            out.done = true;
        },
        new std::shared_ptr<Outcome>(outcome));
    if (!spin_until([&] { return outcome->done; }, timeout)) return "timeout";
    return outcome->text;
}

// Waits until the page's expression `condition` is true. A call sent while the page is
// being replaced may never be answered, so a call left unanswered is given up and
// another sent, each allowed twice as long as the one before.
inline bool page_wait(WebKitWebView* view, const std::string& condition,
                      std::chrono::milliseconds timeout = kPatience) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto end = std::chrono::steady_clock::now() + timeout;
    milliseconds allowed = 5s;
    for (;;) {
        const auto left = duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        const std::string answer = page_eval(view, "return Boolean(" + condition + ");", std::min(allowed, left));
        if (answer == "true") return true;
        if (answer == "timeout") {
            allowed *= 2;
        } else {
            spin_for(50ms);
        }
    }
}

// Answers dialogs from a queue and records what was asked. With `hold_next` the next
// dialog stays open: its answer path waits in `held` until the test answers it.
struct FakeDialogs {
    std::deque<DialogAnswer> answers;
    std::vector<DialogRequest> requests;
    bool hold_next = false;
    std::vector<DialogDone> held;
};

inline DialogFacility fake_dialog_facility(const std::shared_ptr<FakeDialogs>& fake) {
    return DialogFacility{[fake](GtkWindow*, const DialogRequest& request, DialogDone done) {
        fake->requests.push_back(request);
        if (std::exchange(fake->hold_next, false)) {
            fake->held.push_back(std::move(done));
            return;
        }
        DialogAnswer answer;
        if (!fake->answers.empty()) {
            answer = std::move(fake->answers.front());
            fake->answers.pop_front();
        }
        // Later, on the main loop, as a real dialog answers.
        auto* pending = new std::pair<DialogDone, DialogAnswer>(std::move(done), std::move(answer));
        g_idle_add(
            [](gpointer data) {
                std::unique_ptr<std::pair<DialogDone, DialogAnswer>> owned(
                    static_cast<std::pair<DialogDone, DialogAnswer>*>(data));
                owned->first(std::move(owned->second));
                return G_SOURCE_REMOVE;
            },
            pending);
    }};
}

inline OpenerFacility recording_opener(const std::shared_ptr<std::vector<std::string>>& launched) {
    return OpenerFacility{true, [launched](const std::string& uri) -> std::expected<void, std::string> {
                              launched->push_back(uri);
                              return {};
                          }};
}

// An open window whose page has loaded; closed at the end of the test.
class OpenApp {
public:
    OpenApp(Builder builder, AppContext context) {
        auto app = open_app(std::move(builder), std::move(context));
        if (!app) throw std::runtime_error(app.error());
        app_ = *app;
        // The tests end the window themselves; no main loop is there to quit.
        g_signal_handlers_disconnect_by_func(app_->window, reinterpret_cast<gpointer>(&gtk_main_quit), nullptr);
        loaded_ = page_wait(app_->view, "document.readyState === 'complete' && globalThis.__brevane_bridge");
    }
    ~OpenApp() {
        gtk_widget_destroy(GTK_WIDGET(app_->window));
        spin_for(20ms);
    }
    OpenApp(const OpenApp&) = delete;
    OpenApp& operator=(const OpenApp&) = delete;

    App& app() { return *app_; }
    WebKitWebView* view() { return app_->view; }
    bool loaded() const { return loaded_; }
    std::string eval(const std::string& body) { return page_eval(app_->view, body); }
    bool wait(const std::string& condition, std::chrono::milliseconds timeout = kPatience) {
        return page_wait(app_->view, condition, timeout);
    }
    const char* uri() { return webkit_web_view_get_uri(app_->view); }

private:
    App* app_ = nullptr;
    bool loaded_ = false;
};

// A test with a window whose dialogs the test answers.
struct FakeDialogWindowTest : ::testing::Test {
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::unique_ptr<OpenApp> window;

    void SetUp() override {
        Builder builder;
        builder.dialog = fake_dialog_facility(dialogs);
        window = std::make_unique<OpenApp>(std::move(builder), build_app_context(embedded_asset_store()));
        ASSERT_TRUE(window->loaded());
    }
};

// Runs an X tool (xdotool) from a child while this thread keeps the main loop going, and
// waits for it to end: the windows it acts on belong to this process.
inline void run_x_tool(std::vector<std::string> command) {
    std::vector<gchar*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                              nullptr, &pid, nullptr));
    // Kept until the child ends, which may be after this wait has failed.
    auto ended = std::make_shared<bool>(false);
    g_child_watch_add(
        pid,
        [](GPid child, gint, gpointer data) {
            const std::unique_ptr<std::shared_ptr<bool>> owner(static_cast<std::shared_ptr<bool>*>(data));
            **owner = true;
            g_spawn_close_pid(child);
        },
        new std::shared_ptr<bool>(ended));
    ASSERT_TRUE(spin_until([&] { return *ended; })) << command.front();
}

inline std::string x_window_id(GtkWindow* window) {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

// Gives `window` the keyboard focus from outside, as a click of the person would, and
// waits until GTK knows it has it: keys sent after that reach it.
inline void focus_from_outside(GtkWindow* window) {
    run_x_tool({"xdotool", "windowfocus", "--sync", x_window_id(window)});
    ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(window) != FALSE; })) << "no focus";
}

// The mapped toplevel of this process that `is_wanted` accepts, or null.
inline GtkWindow* shown_window(const std::function<bool(GtkWindow*)>& is_wanted) {
    g_autoptr(GList) windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* node = windows; node != nullptr && found == nullptr; node = node->next) {
        GtkWindow* window = GTK_WINDOW(node->data);
        if (gtk_widget_get_mapped(GTK_WIDGET(window)) && is_wanted(window)) found = window;
    }
    return found;
}

inline bool is_shown(GtkWindow* window) {
    return shown_window([&](GtkWindow* candidate) { return candidate == window; }) != nullptr;
}

// Presses `key` in `dialog` (which has the focus) until the dialog has closed; false when
// it is still open after kPatience. GTK drops a key that meets an entry's completion popup
// while the popup is half shown, so a key that has not closed the dialog within a while is
// pressed again.
inline bool press_until_closed(GtkWindow* dialog, const std::string& key) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (is_shown(dialog) && std::chrono::steady_clock::now() < end) {
        run_x_tool({"xdotool", "key", "--clearmodifiers", key});
        spin_until([&] { return !is_shown(dialog); }, 10s);
    }
    return !is_shown(dialog);
}

// The file chooser that GTK shows in this process (the tests run with GTK_USE_PORTAL=0).
inline GtkWindow* shown_file_chooser() {
    return shown_window([](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
}

// The text of the entry that has the focus within `window`, or nullopt when none has.
inline std::optional<std::string> focused_entry_text(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus == nullptr || !GTK_IS_ENTRY(focus) || !gtk_widget_get_mapped(focus)) return std::nullopt;
    return std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
}

// The navigation and new-window decisions the views were asked for, in order, recorded
// before the window's own handler decides: a test waits until the decisions its action
// causes have been made, then looks at what they did.
class SeenDecisions {
public:
    struct Decision {
        WebKitNavigationType navigation;
        std::string uri;
    };

    SeenDecisions()
        : signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
          hook_(g_signal_add_emission_hook(signal_, 0, &record, this, nullptr)) {}
    ~SeenDecisions() { g_signal_remove_emission_hook(signal_, hook_); }
    SeenDecisions(const SeenDecisions&) = delete;
    SeenDecisions& operator=(const SeenDecisions&) = delete;

    // Waits until `count` decisions that `is_wanted` accepts were made.
    bool wait_for(const std::function<bool(const Decision&)>& is_wanted, std::size_t count = 1) {
        return spin_until([&] {
            return static_cast<std::size_t>(std::count_if(decisions.begin(), decisions.end(), is_wanted)) >= count;
        });
    }

    std::vector<Decision> decisions;

private:
    static gboolean record(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1])));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        static_cast<SeenDecisions*>(data)->decisions.push_back(
            {webkit_navigation_action_get_navigation_type(action), uri != nullptr ? uri : ""});
        return TRUE;
    }

    guint signal_;
    gulong hook_;
};

// A folder of its own under the system's temporary folder, removed at the end.
using Scratch = brevane::testing::ScratchFolder;

// `name` in `scratch`, as the text the page and the commands take.
inline std::string path_in(const Scratch& scratch, const std::string& name) { return (scratch.path() / name).string(); }

inline std::string write_email(const std::filesystem::path& path, const std::string& subject, const std::string& date) {
    std::ofstream(path, std::ios::binary)
        << "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
        << "Subject: " << subject << "\r\nDate: " << date
        << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello from " << subject << ".\r\n";
    return path.string();
}

// The envelope of a rejection.
inline std::string rejected(const std::string& text) {
    return R"({"ok":false,"error":)" + nlohmann::json(text).dump() + "}";
}

// A JavaScript string literal for `text`.
inline std::string js_string(const std::string& text) { return nlohmann::json(text).dump(); }

// A file manager on the session bus that records what it is asked to show.
class FakeFileManager {
public:
    FakeFileManager() {
        g_autoptr(GError) error = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (bus_ == nullptr) throw std::runtime_error(std::string("no session bus: ") + error->message);
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto& self = *static_cast<FakeFileManager*>(data);
                if (std::string_view(method) == "ShowItems") {
                    GVariantIter* uris = nullptr;
                    const char* startup = nullptr;
                    g_variant_get(parameters, "(as&s)", &uris, &startup);
                    std::vector<std::string> call;
                    const char* uri = nullptr;
                    while (g_variant_iter_next(uris, "&s", &uri)) call.emplace_back(uri);
                    g_variant_iter_free(uris);
                    self.calls.push_back(std::move(call));
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeFileManager*>(data)->owned_ = true; },
            nullptr, this, nullptr);
        if (!spin_until([this] { return owned_; })) throw std::runtime_error("the fake file manager got no name");
    }
    ~FakeFileManager() {
        g_bus_unown_name(owner_);
        g_autoptr(GDBusConnection) bus = std::exchange(bus_, nullptr);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    std::vector<std::vector<std::string>> calls;

private:
    GDBusConnection* bus_ = nullptr;
    guint owner_ = 0;
    bool owned_ = false;
};

}  // namespace brevane::shell::testing
