// The window around the page: its flags from the window record, the page at the bare
// origin, no way to reload or navigate the page away, and a web process that dies.
#include "harness.h"
#include "run_tool.h"

#include <gdk/gdkx.h>

#include <csignal>
#include <cstdio>
#include <set>

namespace brevane::shell::testing {
namespace {

namespace fs = std::filesystem;

// What an X tool prints about the window.
std::string x_output(OpenApp& window, const std::string& property) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.app().window)));
    return brevane::testing::run_tool({"xprop", "-id", std::to_string(xid), property}).out;
}

AppContext context_with(const std::function<void(WindowSettings&)>& change) {
    AppContext context = build_app_context(embedded_asset_store());
    change(context.config.windows.front());
    return context;
}

TEST(WindowFlags, ComeFromTheWindowRecord) {
    const struct {
        std::function<void(WindowSettings&)> change;
        std::vector<std::string> states;  // the _NET_WM_STATE atoms GTK sets before mapping
        bool accepts_input;
        std::string why;
    } cases[] = {
        {[](WindowSettings&) {}, {}, true, "the record as built"},
        {[](WindowSettings& w) {
             w.closable = false;
             w.focusable = false;
             w.skip_taskbar = true;
             w.always_on_top = true;
             w.visible_on_all_workspaces = true;
             w.maximized = true;
         },
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_STICKY"},
         false,
         "every flag the record turns on"},
        {[](WindowSettings& w) {
             w.always_on_bottom = true;
             w.fullscreen = true;
         },
         {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_FULLSCREEN"},
         true,
         "below the others and full screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AppContext context = context_with(c.change);
        const WindowSettings settings = context.config.windows.front();
        OpenApp window(Builder{}, std::move(context));
        ASSERT_TRUE(window.loaded());
        const std::string state = x_output(window, "_NET_WM_STATE");
        for (const char* atom : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                 "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_STICKY",
                                 "_NET_WM_STATE_FULLSCREEN"}) {
            const bool expected = std::find(c.states.begin(), c.states.end(), atom) != c.states.end();
            EXPECT_EQ(state.find(atom) != std::string::npos, expected) << atom << " in " << state;
        }
        const std::string hints = x_output(window, "WM_HINTS");
        EXPECT_NE(hints.find(std::string("input focus: ") + (c.accepts_input ? "True" : "False")), std::string::npos)
            << hints;
        EXPECT_EQ(gtk_window_get_deletable(window.app().window), settings.closable);
    }
}

TEST(WindowPage, TheBareOriginServesThePage) {
    OpenApp window(Builder{}, build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    webkit_web_view_load_uri(window.view(), std::string(kAppOrigin).c_str());
    EXPECT_TRUE(window.wait("location.href === 'brevane://localhost' && document.readyState === 'complete' && "
                            "document.getElementById('pickFiles') !== null"))
        << window.uri();
}

// The pids of this process's children that are WebKit web processes.
std::set<pid_t> web_processes() {
    std::set<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the command name may hold blanks, so read from its end.
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(WebKitWebProces)") == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state != 'Z') {
            found.insert(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

struct ViewTest : FakeDialogWindowTest {
    std::set<pid_t> others = web_processes();  // taken before the window is made

    // The web process of this test's window, killed.
    void kill_web_process() {
        std::set<pid_t> ours;
        ASSERT_TRUE(spin_until([&] {
            ours.clear();
            for (pid_t pid : web_processes()) {
                if (!others.contains(pid)) ours.insert(pid);
            }
            return ours.size() == 1;
        }));
        const pid_t pid = *ours.begin();
        others.insert(pid);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
    }

    void choose_files() {
        dialogs->answers.push_back(std::vector<std::string>{"/mail/a.eml", "/mail/b.eml"});
        window->eval("document.getElementById('pickFiles').click();");
        ASSERT_TRUE(window->wait("document.querySelectorAll('#files li').length === 2"));
    }

    std::string log() { return window->eval("return document.getElementById('log').textContent;"); }
};

constexpr const char* kRestartText = "The view was restarted after a failure; choose the emails again.";

TEST_F(ViewTest, AKilledWebProcessGivesThePageBackWithANewKey) {
    choose_files();
    const std::string old_key = window->app().bridge_key;
    kill_web_process();
    ASSERT_TRUE(window->wait("document.readyState === 'complete' && globalThis.__brevane_bridge && "
                             "document.getElementById('log').textContent !== ''"));
    EXPECT_EQ(log(), js_string(kRestartText));
    EXPECT_EQ(window->eval("return document.querySelectorAll('#files li').length;"), "0");
    EXPECT_NE(window->app().bridge_key, old_key);
    EXPECT_EQ(window->eval("return await __brevane_bridge.post('Convert', {});"),
              js_string(rejected("Command Convert not found")));
    // The page's key is the new one: a message with the old key is dropped.
    EXPECT_EQ(window->eval("return await window.webkit.messageHandlers.brevane.postMessage({key: " +
                           js_string(old_key) + ", cmd: 'Convert', args: {}});"),
              "undefined");

    // A later crash restarts the page once more.
    window->app().restarted_at_us -= gint64{3600} * G_USEC_PER_SEC;
    choose_files();
    kill_web_process();
    EXPECT_TRUE(window->wait("document.readyState === 'complete' && document.querySelectorAll('#files li').length "
                             "=== 0 && document.getElementById('log').textContent !== ''"));
    EXPECT_EQ(log(), js_string(kRestartText));
}

TEST_F(ViewTest, ASecondCrashSoonAfterShowsTheTextInsteadOfLooping) {
    kill_web_process();
    ASSERT_TRUE(window->wait("document.getElementById('log').textContent !== ''"));
    kill_web_process();
    GtkWidget* child = nullptr;
    EXPECT_TRUE(spin_until([&] {
        child = gtk_bin_get_child(GTK_BIN(window->app().window));
        return GTK_IS_LABEL(child);
    }));
    ASSERT_TRUE(GTK_IS_LABEL(child));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(child)), kRestartText);
    // No new web process is started for the dead view.
    spin_for(1s);
    for (pid_t pid : web_processes()) EXPECT_TRUE(others.contains(pid)) << pid;
}

// ---- Nothing reloads or navigates the page away --------------------------------------

std::vector<WebKitContextMenuAction> actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> found;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        found.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)));
    }
    return found;
}

// The context menus as WebKit offered them, and as they are shown after the window's
// own handler pruned them (a menu left empty is not shown at all).
struct SeenMenus {
    std::vector<std::vector<WebKitContextMenuAction>> offered;
    std::vector<std::vector<WebKitContextMenuAction>> shown;
};

SeenMenus& menus_seen() {
    static SeenMenus menus;
    return menus;
}

// Emission hooks run before the signal's handlers.
gboolean record_offered_menu(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    menus_seen().offered.push_back(actions(WEBKIT_CONTEXT_MENU(g_value_get_object(&values[1]))));
    return TRUE;
}

gboolean record_shown_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    menus_seen().shown.push_back(actions(menu));
    return FALSE;
}

bool is_navigation(WebKitContextMenuAction action) {
    return action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK || action == WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD ||
           action == WEBKIT_CONTEXT_MENU_ACTION_STOP || action == WEBKIT_CONTEXT_MENU_ACTION_RELOAD;
}

TEST_F(ViewTest, NoMenuItemOrKeyReloadsOrNavigates) {
    choose_files();
    window->eval("globalThis.stillHere = true;");
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->app().window)));
    const auto on_window = [&](std::vector<std::string> keys_or_clicks) {
        run_x_tool({"xdotool", "windowfocus", "--sync", std::to_string(xid)});
        keys_or_clicks.insert(keys_or_clicks.begin(), "xdotool");
        run_x_tool(keys_or_clicks);
    };

    const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(signal, 0, &record_offered_menu, nullptr, nullptr);
    g_signal_connect_after(window->view(), "context-menu", G_CALLBACK(record_shown_menu), nullptr);
    // On the page's background WebKit offers only navigation; on selected text, Copy.
    on_window({"mousemove", "--window", std::to_string(xid), "700", "560", "click", "3"});
    ASSERT_TRUE(spin_until([] { return menus_seen().offered.size() == 1; }));
    window->eval("const range = document.createRange();"
                 "range.selectNodeContents(document.querySelector('h1'));"
                 "getSelection().removeAllRanges(); getSelection().addRange(range);");
    on_window({"mousemove", "--window", std::to_string(xid), "60", "40", "click", "3"});
    ASSERT_TRUE(spin_until([] { return menus_seen().offered.size() == 2; }));
    // Once the selection's menu is on the screen it has the keyboard: Escape closes it.
    const auto is_menu = [](GtkWindow* popup) { return GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(popup))); };
    EXPECT_TRUE(spin_until([&] { return shown_window(is_menu) != nullptr; })) << "no menu shown";
    run_x_tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(spin_until([&] { return shown_window(is_menu) == nullptr; })) << "the menu stays";
    g_signal_remove_emission_hook(signal, hook);

    const SeenMenus& menus = menus_seen();
    EXPECT_NE(std::find_if(menus.offered[0].begin(), menus.offered[0].end(), is_navigation), menus.offered[0].end());
    // The background's menu was all navigation: none is shown; the selection's keeps Copy.
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_NE(std::find(menus.shown[0].begin(), menus.shown[0].end(), WEBKIT_CONTEXT_MENU_ACTION_COPY),
              menus.shown[0].end());
    EXPECT_EQ(std::find_if(menus.shown[0].begin(), menus.shown[0].end(), is_navigation), menus.shown[0].end());

    // The keys browsers reload and navigate with, then one that nothing binds: once the
    // page has seen it, every key before it was handled. Then the page's own reload and
    // the view's, each done once the window decided about it.
    window->eval("globalThis.keysSeen = []; addEventListener('keydown', (e) => keysSeen.push(e.key));");
    on_window({"key", "F5", "ctrl+r", "ctrl+shift+r", "ctrl+F5", "alt+Left", "alt+Right", "BackSpace", "x"});
    EXPECT_TRUE(window->wait("globalThis.stillHere !== true || keysSeen.includes('x')"));
    SeenDecisions decisions;
    const auto is_reload = [](const SeenDecisions::Decision& d) {
        return d.navigation == WEBKIT_NAVIGATION_TYPE_RELOAD;
    };
    window->eval("location.reload();");
    webkit_web_view_reload(window->view());  // what the menu's Reload item did
    EXPECT_TRUE(decisions.wait_for(is_reload, 2));
    EXPECT_EQ(window->eval("return globalThis.stillHere === true && "
                           "document.querySelectorAll('#files li').length === 2;"),
              "true");
}

}  // namespace
}  // namespace brevane::shell::testing
