// The window "main" and its web view: made from the context's window settings, showing
// the page from our asset scheme, and kept there: a navigation to anything else, a new
// window, a reload, a move through the history and a dropped file are refused. A web
// process that dies is replaced and the page reloaded with a fresh bridge key, told which
// folders conversions still running write into; a dialog open for it is closed. One that
// dies again soon after is not replaced: the window shows a text instead (loop_text.cpp).
#include "running_app.h"

#include <cstdio>
#include <unistd.h>

namespace brevane::shell {
namespace {

// After a restart the page says so; each folder that a conversion still running writes
// into follows as "&writing=<folder>", so the page can say where its PDFs go.
constexpr std::string_view kRestartedFragment = "#restarted";
constexpr std::string_view kWritingParameter = "&writing=";
// A web process that dies again this soon after a restart dies of the page itself:
// loading it once more would only repeat the crash.
constexpr gint64 kCrashLoopMicroseconds = 30 * G_USEC_PER_SEC;
// Pixels between the window's edge and its text after restarts loop.
constexpr gint kLoopTextMargin = 12;

const WindowSettings* main_window_settings(const AppContext& context) {
    for (const WindowSettings& settings : context.config.windows) {
        if (settings.label == kMainWindowLabel) return &settings;
    }
    return nullptr;
}

// The asset scheme: every request is answered from the context's `serve`, the page with
// its Content-Security-Policy header and a nonce of its own.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const App& app = *static_cast<const App*>(data);
    if (!is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
        g_autoptr(GError) error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of this application");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    auto nonce = draw_style_nonce();
    if (!nonce) {
        g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, nonce.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    const std::string policy = app.context.config.content_security_policy.value_or("");
    AssetResponse served = serve(*app.context.assets, policy, webkit_uri_scheme_request_get_path(request), *nonce);

    auto* body = new std::vector<std::uint8_t>(std::move(served.body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
        body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
    if (!served.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
    }
    // These headers replace the response's own, the content type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!served.content_type.empty()) soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
    for (const auto& [name, value] : served.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

bool is_link_click_to_open_outside(WebKitNavigationAction* action, bool new_window) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    if (new_window) return true;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return webkit_navigation_action_get_mouse_button(action) == 1 &&
           (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// The view stays on our own pages. A dropped file would otherwise be loaded as a page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    App& app = *static_cast<App*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A reload or a move through the history would drop what the user chose.
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const bool leaves_the_work = kind == WEBKIT_NAVIGATION_TYPE_RELOAD || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    if (!new_window && !leaves_the_work && is_app_uri(uri) && !is_link_click_to_open_outside(action, false)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (app.builder.opener && app.builder.opener->link_clicks && uri != nullptr &&
        is_link_click_to_open_outside(action, new_window) && !is_app_uri(uri)) {
        (void)open_in_scope(app, uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void apply_window_settings(GtkWindow* window, const WindowSettings& settings, const AppContext& context) {
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(settings.width), static_cast<gint>(settings.height));
    if (settings.min_width || settings.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<gint>(settings.min_width.value_or(0));
        hints.min_height = static_cast<gint>(settings.min_height.value_or(0));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_accept_focus(window, settings.focusable);
    gtk_window_set_focus_on_map(window, settings.focus);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_keep_below(window, settings.always_on_bottom);
    if (settings.visible_on_all_workspaces) gtk_window_stick(window);
    if (settings.maximized) gtk_window_maximize(window);
    if (settings.fullscreen) gtk_window_fullscreen(window);
    const std::optional<IconImage>& icon = context.default_window_icon;
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->pixels.size() == std::size_t{icon->width} * icon->height * 4) {
        g_autoptr(GBytes) pixels = g_bytes_new(icon->pixels.data(), icon->pixels.size());
        g_autoptr(GdkPixbuf) pixbuf =
            gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                      static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
        gtk_window_set_icon(window, pixbuf);
    }
}

bool is_navigation_item(WebKitContextMenuItem* item) {
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        return true;
    default:
        return false;
    }
}

// Removes the navigation items, then the separators left at either end or doubled.
void prune_context_menu(WebKitContextMenu* menu) {
    g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
    bool after_item = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (is_navigation_item(item)) {
            webkit_context_menu_remove(menu, item);
        } else if (webkit_context_menu_item_is_separator(item)) {
            if (!after_item || pending_separator != nullptr) {
                webkit_context_menu_remove(menu, item);
            } else {
                pending_separator = item;
            }
        } else {
            after_item = true;
            pending_separator = nullptr;
        }
    }
    if (pending_separator != nullptr) webkit_context_menu_remove(menu, pending_separator);
}

// The menu keeps copying and selecting; navigating would lose the page's state.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    prune_context_menu(menu);
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

std::string page_uri(const App& app) { return std::string(kAppOrigin) + "/" + main_window_settings(app.context)->url; }

std::string restarted_page_uri(const App& app) {
    std::string uri = page_uri(app) + std::string(kRestartedFragment);
    for (const std::string& folder : distinct_writing_folders(app)) {
        g_autofree char* escaped = g_uri_escape_string(folder.c_str(), nullptr, FALSE);
        uri += kWritingParameter;
        uri += escaped;
    }
    return uri;
}

// Restarts loop: the window shows the text alone instead of the dead view, wrapped to
// the window's width from its top, and scrolled when it is longer than the window is
// high: the window keeps its size whatever the text holds.
void show_restart_loop_text(App& app) {
    // Kept alive outside the window: the bridge and the tests still name the view.
    g_object_ref(app.view);
    gtk_container_remove(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
    GtkWidget* label = gtk_label_new(restart_loop_text(app).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // A folder's name may have no blank to break at; where it breaks, no hyphen is added
    // that the name does not have.
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    g_autoptr(PangoAttrList) attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_yalign(GTK_LABEL(label), 0);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    g_object_set(label, "margin", kLoopTextMargin, nullptr);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), label);
    gtk_container_add(GTK_CONTAINER(app.window), scrolled);
    gtk_widget_show_all(scrolled);
    // A run can end after the window is gone: the pointer is cleared with the label.
    app.loop_label = GTK_LABEL(label);
    g_object_add_weak_pointer(G_OBJECT(label), reinterpret_cast<gpointer*>(&app.loop_label));
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    App& app = *static_cast<App*>(data);
    // A dialog's answer would go to the page that died: it is closed as cancelled.
    close_native_dialogs(app.window);
    const gint64 now = g_get_monotonic_time();
    if (app.restarted_at_us != 0 && now - app.restarted_at_us < kCrashLoopMicroseconds) {
        show_restart_loop_text(app);
        return;
    }
    app.restarted_at_us = now;
    renew_bridge_key(app);
    webkit_web_view_load_uri(app.view, restarted_page_uri(app).c_str());
}

WebKitWebView* make_web_view(App& app, const WindowSettings& settings) {
    // Ephemeral: the page keeps nothing, so nothing is written under the user's home.
    g_autoptr(WebKitWebContext) web_context = webkit_web_context_new_ephemeral();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.data());
    webkit_web_context_register_uri_scheme(web_context, kScheme.data(), &on_scheme_request, &app, nullptr);

    g_autoptr(WebKitSettings) web_settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
    // WebKit's default draws through GL even where GL is Mesa's software rasteriser (virtual
    // machines, remote desktops), where its web process was seen to crash. The page is one
    // static form: drawing without GL costs it nothing.
    webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", web_settings, nullptr));
    // Dropped files never reach the view: it would navigate to them.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);
    return view;
}

}  // namespace

std::expected<App*, std::string> open_app(Builder builder, AppContext context) {
    if (main_window_settings(context) == nullptr) {
        return std::unexpected(std::string("the configuration has no window \"main\""));
    }
    auto key = draw_bridge_key();
    if (!key) return std::unexpected(key.error());
    // Lives as long as the process: the window, the view and every pending call use it.
    auto* app = new App{std::move(builder), std::move(context), std::move(*key)};
    const WindowSettings* settings = main_window_settings(app->context);

    app->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_window_settings(app->window, *settings, app->context);
    app->view = make_web_view(*app, *settings);
    install_bridge(*app);
    gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
    g_signal_connect(app->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(app->view, page_uri(*app).c_str());
    gtk_widget_show_all(GTK_WIDGET(app->window));
    return app;
}

void show_run_ended(App& app, EndedRun run) {
    if (app.loop_label == nullptr) return;
    app.ended_runs.push_back(std::move(run));
    gtk_label_set_text(app.loop_label, restart_loop_text(app).c_str());
}

std::string run(Builder builder, AppContext context) {
    if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display for the window";
    auto app = open_app(std::move(builder), std::move(context));
    if (!app) return app.error();
    gtk_main();
    // Command jobs may still be converting on their threads: end without running static
    // destructors under them.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

}  // namespace brevane::shell
