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

// The window's text once restarts loop; empty before.
std::string loop_text(App& app) { return app.loop_label != nullptr ? gtk_label_get_text(app.loop_label) : ""; }

constexpr const char* kRestartText = "The view was restarted after a failure; choose the emails again.";
constexpr const char* kRestartLoopText =
    "The view failed again right after a restart, so it was not restarted. Close Brevane and start it again.";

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
    EXPECT_TRUE(spin_until([&] { return window->app().loop_label != nullptr; }));
    EXPECT_EQ(loop_text(window->app()), kRestartLoopText);
    EXPECT_FALSE(gtk_widget_get_parent(GTK_WIDGET(window->view())));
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

// ---- Runs and choosers when the page goes ----------------------------------------

// Holds every command call unanswered until the test answers or drops it.
std::vector<CommandCall>& held_calls() {
    static std::vector<CommandCall> calls;
    return calls;
}

bool holding_handler(CommandCall&& call) {
    held_calls().push_back(std::move(call));
    return true;
}

struct RunningViewTest : ViewTest {
    void SetUp() override {
        held_calls().clear();
        Builder builder;
        builder.dialog = fake_dialog_facility(dialogs);
        builder.handler = &holding_handler;
        window = std::make_unique<OpenApp>(std::move(builder), build_app_context(embedded_asset_store()));
        ASSERT_TRUE(window->loaded());
    }
};

// A run goes on when the page that started it dies: the page that comes back names the
// folders its PDFs go into, each once, however the path is spelled.
TEST_F(RunningViewTest, ARestartDuringARunSaysWhereItsPdfsGo) {
    window->eval("for (const args of [{files: ['/m/a.eml'], outDir: '/home/ann/PDFs'},"
                 "  {files: ['/m/a.eml'], outFile: '/home/ann/Binders/all.pdf'},"
                 "  {files: ['/m/b.eml'], outDir: '/home/ann/PDFs'},"
                 "  {files: ['/m/c.eml'], outDir: '/home/ann/A & B #1 %41+ü?x=y'}])"
                 "  __brevane_bridge.post(args.outDir ? 'convert' : 'combine', args);");
    ASSERT_TRUE(spin_until([] { return held_calls().size() == 4; }));
    kill_web_process();
    const std::string restarted = "document.readyState === 'complete' && globalThis.__brevane_bridge && "
                                  "document.getElementById('log').textContent !== ''";
    ASSERT_TRUE(window->wait(restarted));
    EXPECT_EQ(log(), js_string("The view was restarted after a failure. A conversion that was still running goes on "
                               "and writes its PDFs into:\n/home/ann/A & B #1 %41+ü?x=y\n/home/ann/Binders\n"
                               "/home/ann/PDFs\nLook there before you choose the emails again."));

    // Answered or dropped unanswered, a run is over: a later restart names no folder.
    held_calls().front().reply.resolve("{}");
    held_calls().clear();
    ASSERT_TRUE(spin_until([&] { return window->app().writing_folders.empty(); }));
    window->app().restarted_at_us -= gint64{3600} * G_USEC_PER_SEC;
    kill_web_process();
    ASSERT_TRUE(window->wait(restarted));
    EXPECT_EQ(log(), js_string(kRestartText));
}

// `name` as the window's text shows a name: isolated, so that it reorders nothing.
std::string isolated(const std::string& name) { return "\u2068" + name + "\u2069"; }

// A convert reply: a result for each of the `failed` inputs, then one for an input that
// wrote `pdfs` PDFs and had `unread` files inside it that could not be read.
std::string convert_reply(const std::vector<std::string>& failed, int pdfs, int unread) {
    nlohmann::json results = nlohmann::json::array();
    for (const std::string& input : failed) {
        results.push_back({{"input", input}, {"ok", false}, {"message", "Could not convert this file."}});
    }
    const std::string summary = "SUMMARY: " + std::to_string(pdfs + unread) + " input file(s), " +
                                std::to_string(pdfs) + " read, " + std::to_string(unread) + " failed, " +
                                std::to_string(pdfs) + " message(s) -> 9000 PDF byte(s) in 0.100 s (10.0 msg/s)";
    results.push_back({{"input", "/m/box"}, {"ok", true}, {"message", "box/a.eml: -> a.pdf (9000 bytes)\n" + summary}});
    return nlohmann::json{{"results", results}, {"out_dir", "/out"}}.dump();
}

// Runs the main loop until the window has drawn `frames` more frames: by then GTK has
// done what a new text does to the window's size.
void wait_frames(GtkWindow* window, int frames) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    int painted = 0;
    const gulong counter =
        g_signal_connect(clock, "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);
    for (int frame = 1; frame <= frames; ++frame) {
        gtk_widget_queue_draw(GTK_WIDGET(window));
        EXPECT_TRUE(spin_until([&] { return painted >= frame; })) << "no frame drawn";
    }
    g_signal_handler_disconnect(clock, counter);
}

struct LoopViewTest : RunningViewTest {
    int width = 0;
    int height = 0;

    // Restarts loop while the calls of `runs` (each a command and its arguments) go on.
    void loop_during(const std::vector<std::pair<std::string, nlohmann::json>>& runs) {
        gtk_window_get_size(window->app().window, &width, &height);
        for (const auto& [command, args] : runs) {
            window->eval("__brevane_bridge.post(" + js_string(command) + ", " + args.dump() + ");");
        }
        ASSERT_TRUE(spin_until([&] { return held_calls().size() == runs.size(); }));
        kill_web_process();
        ASSERT_TRUE(window->wait("document.getElementById('log').textContent !== ''"));
        kill_web_process();
        ASSERT_TRUE(spin_until([&] { return window->app().loop_label != nullptr; }));
    }

    // Waits until the window's text is `expected`; then checks its place (expect_placed).
    void expect_shown(const std::string& expected) {
        App& app = window->app();
        ASSERT_TRUE(spin_until([&] { return loop_text(app) == expected; })) << loop_text(app);
        expect_placed();
    }

    // The window has kept its size, and the text starts at its top and, wrapped to its
    // width, ends inside it.
    void expect_placed() {
        App& app = window->app();
        wait_frames(app.window, 3);
        int now_width = 0;
        int now_height = 0;
        gtk_window_get_size(app.window, &now_width, &now_height);
        EXPECT_EQ(now_width, width);
        EXPECT_EQ(now_height, height);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(app.loop_label), GTK_WIDGET(app.window), 0, 0, &x, &y));
        PangoLayout* layout = gtk_label_get_layout(app.loop_label);
        PangoRectangle text{};
        pango_layout_get_pixel_extents(layout, nullptr, &text);
        EXPECT_GE(y, 0);
        // Within a line's height of the margin above it: a centred text, or one at the
        // bottom, starts far lower in this window.
        const int line_height = text.height / pango_layout_get_line_count(layout);
        EXPECT_LT(y + text.y, 2 * line_height) << "the text does not start at the top";
        EXPECT_LE(y + text.y + text.height, now_height) << "the last line is below the window";
        EXPECT_LE(x + text.x + text.width, now_width) << "the text is wider than the window";
    }
};

constexpr const char* kLoopHead = "The view failed again right after a restart, so it was not restarted. ";

// Closing the window would stop a run that goes on after restarts loop: the window's
// text names the folders still written into and says to wait, and once the last run has
// ended, what each wrote, in words that count the runs and the files.
TEST_F(LoopViewTest, ARestartLoopDuringARunSaysToWaitUntilItEnds) {
    // Names long enough to wrap, one of them with no blank to break at.
    const std::string pdfs = "/home/ann/" + std::string(221, 'p');
    const std::string binders = "/home/ann/Binders of the year " + std::string(30, 'b') + " and more words";
    ASSERT_NO_FATAL_FAILURE(loop_during({{"convert", {{"files", {"/m/a.eml"}}, {"outDir", pdfs}}},
                                         {"combine", {{"files", {"/m/b.eml"}}, {"outFile", binders + "/all.pdf"}}},
                                         {"convert", {{"files", {"/m/c.eml"}}, {"outDir", pdfs}}}}));
    const std::string folders = "\n" + isolated(binders) + "\n" + isolated(pdfs) + "\n";
    ASSERT_NO_FATAL_FAILURE(
        expect_shown(kLoopHead + std::string("3 conversions that were still running go on and write their PDFs into:") +
                     folders + "Leave Brevane open: this text will say when they have ended."));
    // One of two runs into a folder ends: the folder is still written into.
    held_calls().front().reply.resolve(convert_reply({}, 2, 1));
    held_calls().erase(held_calls().begin());
    ASSERT_NO_FATAL_FAILURE(
        expect_shown(kLoopHead + std::string("2 conversions that were still running go on and write their PDFs into:") +
                     folders + "Leave Brevane open: this text will say when they have ended."));
    held_calls().erase(held_calls().begin());  // ends unanswered
    ASSERT_NO_FATAL_FAILURE(expect_shown(
        kLoopHead + std::string("A conversion that was still running goes on and writes its PDFs into:\n") +
        isolated(pdfs) + "\nLeave Brevane open: this text will say when it has ended."));
    held_calls().front().reply.resolve(convert_reply({"/m/c.eml"}, 1, 0));
    held_calls().clear();
    ASSERT_NO_FATAL_FAILURE(
        expect_shown(kLoopHead + std::string("The 3 conversions that were still running have ended:\n") +
                     isolated(pdfs) + ": 2 PDFs written; could not convert 1 file.\n" + isolated(binders) +
                     ": the run did not say what it wrote.\n" + isolated(pdfs) + ": 1 PDF written; could not convert " +
                     isolated("/m/c.eml") + ".\nClose Brevane and start it again."));
}

// One run: its folder and the inputs it could not convert are each shown in the order
// they are stored, whatever direction controls they hold, the first eight by name and a
// long one by its start and its end.
TEST_F(LoopViewTest, ARunsFailedInputsAreNamedInStoredOrderWithinBounds) {
    const std::string folder = "/home/ann/loop\u202Efdp.exe";
    const std::string long_name = "/m/" + std::string(600, 'x') + std::string(600, 'y') + ".eml";
    std::vector<std::string> failed{"/m/\u202Egpj.eml", "/m/x\u2069\u202Ey\nz.eml", long_name};
    for (int i = 4; i <= 10; ++i) failed.push_back("/m/" + std::to_string(i) + ".eml");
    ASSERT_NO_FATAL_FAILURE(loop_during({{"convert", {{"files", {"/m/box"}}, {"outDir", folder}}}}));
    const std::string shown_folder = "\u2068/home/ann/loop\u2068\u202E\u2069fdp.exe\u2069";
    ASSERT_NO_FATAL_FAILURE(expect_shown(
        kLoopHead + std::string("A conversion that was still running goes on and writes its PDFs into:\n") +
        shown_folder + "\nLeave Brevane open: this text will say when it has ended."));
    held_calls().front().reply.resolve(convert_reply(failed, 3, 2));
    held_calls().clear();
    std::string named = isolated("/m/\u2068\u202E\u2069gpj.eml") + ", " + isolated("/m/x\u2068\u202E\u2069y z.eml") +
                        ", " + isolated("/m/" + std::string(507, 'x') + "\u2026" + std::string(506, 'y') + ".eml");
    for (int i = 4; i <= 8; ++i) named += ", " + isolated("/m/" + std::to_string(i) + ".eml");
    ASSERT_NO_FATAL_FAILURE(expect_shown(kLoopHead + std::string("The conversion that was still running has ended:\n") +
                                         shown_folder + ": 3 PDFs written; could not convert " + named +
                                         " and 4 more files.\nClose Brevane and start it again."));
}

// The window's text once one run into "/o" that `tally` describes has ended.
std::string ended_run_text(RunTally tally) {
    App app{Builder{}, build_app_context(embedded_asset_store()), ""};
    app.ended_runs.push_back({"/o", std::move(tally)});
    return restart_loop_text(app);
}

// A run's line without a window: the count beside inputs that stopped, the stopped inputs
// bounded as the failed ones are, each cause said where it changes, and names spelled as
// the page shows them.
TEST(RestartLoopText, SaysWhatARunWroteWhatStoppedAndWhy) {
    constexpr std::string_view kFull = "No space left on device";
    constexpr std::string_view kTooLarge = "File too large";
    const auto stop = [](int number, std::string_view cause) {
        const std::string name = std::to_string(number);
        return StoppedInput{"/m/" + name + ".eml", "/o/" + name + ".pdf: cannot write the PDF: " + std::string(cause)};
    };
    // A stopped input as the text names it: with its error, or bare where the cause is
    // that of the one before.
    const auto with_error = [](const StoppedInput& s) { return isolated(s.input) + " (" + isolated(s.error) + ")"; };
    const auto bare = [](const StoppedInput& s) { return isolated(s.input); };
    std::vector<StoppedInput> stops;
    for (const std::string_view cause :
         {kFull, kFull, kTooLarge, kFull, kFull, kFull, kFull, kFull, kTooLarge, kFull}) {
        stops.push_back(stop(static_cast<int>(stops.size()) + 1, cause));
    }
    const std::string one_stopped = isolated(stops[0].input) + " stopped: " + isolated(stops[0].error) +
                                    "; any PDFs it wrote before that are in this folder";
    const struct {
        std::uint64_t pdfs_written;
        std::vector<std::string> failed_inputs;
        std::vector<StoppedInput> stopped;
        std::string line;
        std::string_view why;
    } cases[] = {
        {3, {}, {stops[0]}, "at least 3 PDFs written; " + one_stopped, "the others' PDFs are a lower bound"},
        {0, {}, {stops[0]}, one_stopped, "no count where none ran to its end"},
        {1,
         {"/m/x.eml"},
         stops,
         "at least 1 PDF written; 10 files stopped: " + with_error(stops[0]) + ", " + bare(stops[1]) + ", " +
             with_error(stops[2]) + ", " + with_error(stops[3]) + ", " + bare(stops[4]) + ", " + bare(stops[5]) + ", " +
             bare(stops[6]) + ", " + bare(stops[7]) +
             " and 2 more; any PDFs they wrote before that are in this folder; could not convert " +
             isolated("/m/x.eml"),
         "eight stopped inputs named, in order, each cause once where it changes, and the folder once"},
        {0,
         {},
         {stops[0], stops[1]},
         "2 files stopped: " + with_error(stops[0]) + ", " + bare(stops[1]) +
             "; any PDFs they wrote before that are in this folder",
         "two stopped for one cause"},
        {0,
         {"/m/a\rb.eml"},
         {},
         "0 PDFs written; could not convert " + isolated("/m/a b.eml"),
         "a carriage return is a blank"},
        {0,
         {"/m/a\u2066b.eml"},
         {},
         "0 PDFs written; could not convert " + isolated("/m/ab.eml"),
         "LEFT-TO-RIGHT ISOLATE is left out"},
        {0,
         {"/m/a\u2067b.eml"},
         {},
         "0 PDFs written; could not convert " + isolated("/m/ab.eml"),
         "RIGHT-TO-LEFT ISOLATE is left out"},
        {0,
         {"/m/a\u2068b.eml"},
         {},
         "0 PDFs written; could not convert " + isolated("/m/ab.eml"),
         "FIRST STRONG ISOLATE is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RunTally tally{
            .pdfs_written = c.pdfs_written, .failed_inputs = c.failed_inputs, .unread_files = 0, .stopped = c.stopped};
        EXPECT_EQ(ended_run_text(tally), kLoopHead + std::string("The conversion that was still running has ended:\n") +
                                             isolated("/o") + ": " + c.line + ".\nClose Brevane and start it again.");
    }
}

// The real engine answers the runs that went on: the text says what they wrote.
struct RealEngineLoopTest : LoopViewTest {
    // Restarts loop during `runs`, which the engine then runs; waits until the text says
    // that they have ended.
    void run_after_loop(const std::vector<std::pair<std::string, nlohmann::json>>& runs) {
        ASSERT_NO_FATAL_FAILURE(loop_during(runs));
        for (CommandCall& call : held_calls()) ASSERT_TRUE(dispatch_command(std::move(call)));
        held_calls().clear();
        ASSERT_TRUE(spin_until([&] { return loop_text(window->app()).ends_with("Close Brevane and start it again."); }))
            << loop_text(window->app());
    }
};

// The PDFs in `folder`, each checked whole by qpdf.
std::size_t whole_pdfs_in(const fs::path& folder) {
    std::size_t pdfs = 0;
    for (const fs::path& file : brevane::testing::files_in(folder)) {
        EXPECT_EQ(file.extension(), ".pdf") << file;
        EXPECT_EQ(brevane::testing::run_tool({"qpdf", "--check", file.string()}).exit_code, 0) << file;
        ++pdfs;
    }
    return pdfs;
}

// A folder run that fills its output folder's file system stops partway: the text gives
// the engine's error and no count that it does not know, and the PDFs written before it
// are whole.
TEST_F(RealEngineLoopTest, AFolderRunStoppedByAFullDiskGivesTheErrorAndNoCount) {
    const Scratch scratch("loop-full");
    const fs::path mail = scratch.path() / "mail";
    fs::create_directories(mail);
    constexpr int kEmails = 40;  // some 16 PDFs of a few KB fill 64 KiB
    for (int i = 1; i <= kEmails; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        write_email(mail / (number + ".eml"), "Note " + number, "Mon, 2 Mar 2026 10:" + number + ":00 +0000");
    }
    const fs::path out = scratch.path() / "out";
    const brevane::testing::SmallFileSystem small(out, "64k");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root: " << small.error();
    ASSERT_NO_FATAL_FAILURE(run_after_loop({{"convert", {{"files", {mail.string()}}, {"outDir", out.string()}}}}));

    const std::string text = loop_text(window->app());
    const std::string head = kLoopHead + std::string("The conversion that was still running has ended:\n") +
                             isolated(out.string()) + ": " + isolated(mail.string()) + " stopped: \u2068" +
                             out.string() + "/";
    const std::string tail = ": cannot write the PDF: No space left on device\u2069; any PDFs it wrote before that are "
                             "in this folder.\nClose Brevane and start it again.";
    EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    EXPECT_EQ(text.find("PDFs written"), std::string::npos) << text;
    ASSERT_NO_FATAL_FAILURE(expect_placed());
    const std::size_t written = whole_pdfs_in(out);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, std::size_t{kEmails});
}

// Twenty chosen files stop on a full disk: the text names the first eight, in the order
// chosen, gives the error once and says once where any PDFs written before a stop are.
TEST_F(RealEngineLoopTest, ManyInputsStoppedByAFullDiskAreNamedWithinBounds) {
    const Scratch scratch("loop-many-full");
    constexpr int kInputs = 20;
    std::vector<std::string> chosen;
    for (int i = 1; i <= kInputs; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        chosen.push_back(write_email(scratch.path() / (number + ".eml"), "Note " + number,
                                     "Mon, 2 Mar 2026 10:" + number + ":00 +0000"));
    }
    const fs::path out = scratch.path() / "out";
    const brevane::testing::SmallFileSystem small(out, "64k");
    ASSERT_TRUE(small.mounted()) << "mounting a tmpfs needs root: " << small.error();
    std::ofstream(out / "filler", std::ios::binary) << std::string(std::size_t{128} << 10, 'f');  // fills it
    ASSERT_NO_FATAL_FAILURE(run_after_loop({{"convert", {{"files", chosen}, {"outDir", out.string()}}}}));

    const std::string text = loop_text(window->app());
    const std::string head = kLoopHead + std::string("The conversion that was still running has ended:\n") +
                             isolated(out.string()) + ": 20 files stopped: " + isolated(chosen[0]) + " (\u2068" +
                             out.string() + "/";
    std::string tail = ": cannot write the PDF: No space left on device\u2069)";
    for (std::size_t i = 1; i < 8; ++i) tail += ", " + isolated(chosen[i]);
    tail += " and 12 more; any PDFs they wrote before that are in this folder.\nClose Brevane and start it again.";
    EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    EXPECT_EQ(text.find("No space left on device"), text.rfind("No space left on device")) << text;
    ASSERT_NO_FATAL_FAILURE(expect_placed());
    EXPECT_EQ(brevane::testing::files_in(out), std::vector<fs::path>{out / "filler"});
}

// A combine names the chosen files it could not read as a convert does, in the order
// they were chosen, and counts its one PDF.
TEST_F(RealEngineLoopTest, ACombineNamesItsUnreadableFilesInStoredOrder) {
    const Scratch scratch("loop-combine");
    const fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    const std::string gone = path_in(scratch, "z gone.eml");
    const std::string picture = path_in(scratch, "a picture.eml");
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const std::vector<std::string> chosen{
        write_email(scratch.path() / "1.eml", "One", "Mon, 2 Mar 2026 10:00:00 +0000"), gone,
        write_email(scratch.path() / "2.eml", "Two", "Tue, 3 Mar 2026 10:00:00 +0000"), picture,
        write_email(scratch.path() / "3.eml", "Three", "Wed, 4 Mar 2026 10:00:00 +0000")};
    ASSERT_NO_FATAL_FAILURE(
        run_after_loop({{"combine", {{"files", chosen}, {"outFile", (out / "all.pdf").string()}}}}));

    EXPECT_EQ(loop_text(window->app()), kLoopHead + std::string("The conversion that was still running has ended:\n") +
                                            isolated(out.string()) + ": 1 PDF written; could not convert " +
                                            isolated(gone) + ", " + isolated(picture) +
                                            ".\nClose Brevane and start it again.");
    ASSERT_NO_FATAL_FAILURE(expect_placed());
    EXPECT_EQ(whole_pdfs_in(out), 1u);
}

// The visible file choosers of this process.
std::vector<GtkWindow*> visible_choosers() {
    std::vector<GtkWindow*> found;
    g_autoptr(GList) windows = gtk_window_list_toplevels();
    for (GList* node = windows; node != nullptr; node = node->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data))) {
            found.push_back(GTK_WINDOW(node->data));
        }
    }
    return found;
}

struct ChooserViewTest : ViewTest {
    void SetUp() override {
        Builder builder;
        builder.dialog = DialogFacility{};
        window = std::make_unique<OpenApp>(std::move(builder), build_app_context(embedded_asset_store()));
        ASSERT_TRUE(window->loaded());
    }
};

// The answer of a chooser left open would go to the page that died, and the chooser would
// stand in the way of the page that comes back.
TEST_F(ChooserViewTest, ARestartClosesAnOpenChooser) {
    window->eval("document.getElementById('pickFiles').click();");
    ASSERT_TRUE(spin_until([] { return visible_choosers().size() == 1; }));
    kill_web_process();
    EXPECT_TRUE(spin_until([] { return visible_choosers().empty(); }));
    ASSERT_TRUE(window->wait("document.getElementById('log').textContent !== ''"));
    EXPECT_EQ(log(), js_string(kRestartText));
    // Closed for any reason, a chooser answers its call as cancelled.
    window->eval("globalThis.answer = ''; __brevane_bridge.post('plugin:dialog|open', {options: {}})"
                 "  .then((envelope) => { answer = envelope; });");
    EXPECT_TRUE(spin_until([] { return visible_choosers().size() == 1; }));
    close_native_dialogs(window->app().window);
    EXPECT_TRUE(spin_until([] { return visible_choosers().empty(); }));
    EXPECT_TRUE(window->wait("answer !== ''"));
    EXPECT_EQ(window->eval("return answer;"), js_string(R"({"ok":true,"value":null})"));
}

// The dialogs that GTK itself shows over a chooser.
std::vector<GtkWindow*> dialogs_over_choosers() {
    std::vector<GtkWindow*> found;
    for (GtkWindow* chooser : visible_choosers()) {
        g_autoptr(GList) windows = gtk_window_list_toplevels();
        for (GList* node = windows; node != nullptr; node = node->next) {
            if (gtk_window_get_transient_for(GTK_WINDOW(node->data)) == chooser &&
                gtk_widget_get_visible(GTK_WIDGET(node->data))) {
                found.push_back(GTK_WINDOW(node->data));
            }
        }
    }
    return found;
}

// GTK's chooser shows an error of its own (a folder it cannot list) as a modal dialog
// over itself, destroyed with it, in a main loop of its own, and destroys that dialog
// when the loop returns. The web process's end can come in within that loop: closing the
// chooser there must leave GTK that one dialog to destroy, once. As root every folder can
// be listed, so the test shows such a dialog the way GTK does.
TEST_F(ChooserViewTest, ARestartUnderTheChoosersErrorDialogClosesEachDialogOnce) {
    const auto criticals = std::make_shared<std::vector<std::string>>();
    const guint handler = g_log_set_handler(
        "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        },
        criticals.get());
    window->eval("globalThis.answer = ''; __brevane_bridge.post('plugin:dialog|open', {options: {}})"
                 "  .then((envelope) => { answer = envelope; });");
    ASSERT_TRUE(spin_until([] { return visible_choosers().size() == 1; }));
    static GtkWindow* parent;
    static bool error_shown;
    parent = window->app().window;
    error_shown = false;
    g_idle_add(
        [](gpointer chooser) -> gboolean {
            GtkWidget* error = gtk_message_dialog_new(
                GTK_WINDOW(chooser), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "The folder contents could not be displayed");
            // Within the error's loop, the window closes the choosers as when its web process ends.
            g_timeout_add(
                20,
                [](gpointer) -> gboolean {
                    if (dialogs_over_choosers().empty()) return G_SOURCE_CONTINUE;
                    error_shown = true;
                    close_native_dialogs(parent);
                    return G_SOURCE_REMOVE;
                },
                nullptr);
            gtk_dialog_run(GTK_DIALOG(error));
            gtk_widget_destroy(error);
            return G_SOURCE_REMOVE;
        },
        visible_choosers().front());
    EXPECT_TRUE(
        spin_until([] { return error_shown && visible_choosers().empty() && dialogs_over_choosers().empty(); }));
    EXPECT_TRUE(window->wait("answer !== ''"));
    EXPECT_EQ(window->eval("return answer;"), js_string(R"({"ok":true,"value":null})"));
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(*criticals, std::vector<std::string>{});
}

// The other window tests turn compositing and the DMA-BUF renderer off, either of which
// makes WebKit's own default the same: this one runs alone without (test shell_drawing).
TEST(WindowDrawing, NeverThroughGl) {
    for (const char* name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
        ASSERT_EQ(g_getenv(name), nullptr) << name;
    }
    OpenApp window(Builder{}, build_app_context(embedded_asset_store()));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(window.view())),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// GTK makes the chosen item of what was typed into the location field: its display text
// of a name that is not UTF-8, or a prefix that autocompletion left, names nothing on
// disk. Such a choice is refused with a text: the first as not UTF-8, as when the same
// folder is picked from the list.
TEST(RealChooser, RefusesAnItemThatIsNotThere) {
    const Scratch scratch("missing");
    fs::create_directory(scratch.path() / "bad-\xE9-dir");
    write_email(scratch.path() / "report-one.eml", "One", "Tue, 2 Jan 2024 10:00:00 +0000");
    write_email(scratch.path() / "report-two.eml", "Two", "Tue, 2 Jan 2024 10:00:00 +0000");
    const std::string missing = "The chosen item does not exist, so Brevane cannot use it: ";
    const struct {
        bool directory;
        std::string typed, completed;  // typed, and the text autocompletion makes of it
        std::string refusal;
    } cases[] = {
        {true, "bad", "bad-\uFFFD-dir (invalid encoding)/",
         "The name of the chosen item is not valid UTF-8 text, so Brevane cannot use it: " +
             path_in(scratch, "bad-\uFFFD-dir")},
        {false, "rep", "report-", missing + path_in(scratch, "report-")},
    };
    OpenApp window(Builder{}, build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogRequest request;
        request.directory = c.directory;
        request.default_path = scratch.path().string();
        std::optional<DialogAnswer> answer;
        show_native_dialog(window.app().window, request, [&](DialogAnswer chosen) { answer = std::move(chosen); });
        GtkWindow* chooser = nullptr;
        ASSERT_TRUE(spin_until([&] {
            const auto shown = visible_choosers();
            chooser = shown.empty() ? nullptr : shown.front();
            return chooser != nullptr && gtk_widget_get_mapped(GTK_WIDGET(chooser));
        }));
        const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(chooser)));
        run_x_tool({"xdotool", "windowfocus", "--sync", std::to_string(xid)});
        ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(chooser); }));
        run_x_tool({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
        GtkEntry* location = nullptr;
        ASSERT_TRUE(spin_until([&] {
            GtkWidget* focus = gtk_window_get_focus(chooser);
            location = GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
            return location != nullptr;
        }));
        run_x_tool({"xdotool", "type", "--delay", "5", c.typed});
        // Autocompletion fills the rest in, selected; End takes it, Return chooses.
        EXPECT_TRUE(spin_until([&] { return gtk_entry_get_text(location) == c.completed; }))
            << gtk_entry_get_text(location);
        run_x_tool({"xdotool", "key", "End"});
        EXPECT_TRUE(
            spin_until([&] { return !gtk_editable_get_selection_bounds(GTK_EDITABLE(location), nullptr, nullptr); }));
        run_x_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
        ASSERT_FALSE(answer->has_value()) << (**answer ? (**answer)->front() : "cancelled");
        EXPECT_EQ(answer->error(), c.refusal);
    }
}

}  // namespace
}  // namespace brevane::shell::testing
