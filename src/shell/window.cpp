// The window "main" and its web view: made from the context's window settings, showing
// the page from our asset scheme, and kept there: a navigation to anything else, a new
// window and a dropped file are refused.
#include "internal.h"

#include <cstdio>
#include <unistd.h>

namespace brevane::shell {
namespace {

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
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of this application");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto nonce = draw_style_nonce();
    if (!nonce) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, nonce.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string policy = app.context.config.content_security_policy.value_or("");
    AssetResponse served = serve(*app.context.assets, policy, webkit_uri_scheme_request_get_path(request), *nonce);

    auto* body = new std::vector<std::uint8_t>(std::move(served.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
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
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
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
    if (!new_window && is_app_uri(uri) && !is_link_click_to_open_outside(action, false)) {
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
    const std::optional<IconImage>& icon = context.default_window_icon;
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->pixels.size() == std::size_t{icon->width} * icon->height * 4) {
        GBytes* pixels = g_bytes_new(icon->pixels.data(), icon->pixels.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                      static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(pixels);
    }
}

WebKitWebView* make_web_view(App& app, const WindowSettings& settings) {
    // Ephemeral: the page keeps nothing, so nothing is written under the user's home.
    WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.data());
    webkit_web_context_register_uri_scheme(web_context, kScheme.data(), &on_scheme_request, &app, nullptr);

    WebKitSettings* web_settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings",
                                              web_settings, nullptr));
    g_object_unref(web_settings);
    g_object_unref(web_context);
    // Dropped files never reach the view: it would navigate to them.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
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
    auto* app = new App{std::move(builder), std::move(context), std::move(*key), nullptr, nullptr};
    const WindowSettings* settings = main_window_settings(app->context);

    app->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_window_settings(app->window, *settings, app->context);
    app->view = make_web_view(*app, *settings);
    install_bridge(*app);
    gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
    g_signal_connect(app->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(app->view, (std::string(kAppOrigin) + "/" + settings->url).c_str());
    gtk_widget_show_all(GTK_WIDGET(app->window));
    return app;
}

GtkWindow* app_window(const App& app) { return app.window; }
WebKitWebView* app_view(const App& app) { return app.view; }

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
