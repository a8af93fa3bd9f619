// The command bridge: a script injected into the page defines the frozen global
// `__brevane_bridge`, whose `post(cmd, args)` posts {key, cmd, args} to our script
// message handler and returns the reply's promise. Every call that carries the key is
// answered exactly once with the JSON envelope text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, on the main thread.
#include "internal.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brevane::shell {
namespace {

constexpr const char* kHandlerName = "brevane";

// Holds the WebKit references of one call until its answer is handed back on the main
// thread. One that goes away unanswered answers with a rejection, so no call stays silent.
class ReplyPath {
public:
    ReplyPath(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
    ReplyPath(ReplyPath&& other) noexcept
        : reply_(std::exchange(other.reply_, nullptr)), js_(std::exchange(other.js_, nullptr)) {}
    ReplyPath(const ReplyPath&) = delete;
    ReplyPath& operator=(const ReplyPath&) = delete;
    ReplyPath& operator=(ReplyPath&&) = delete;
    ~ReplyPath() {
        if (reply_ != nullptr) answer({false, "the command ended without an answer"});
    }

    // Callable from any thread.
    void answer(const CommandAnswer& outcome) {
        auto* delivery = new Delivery{std::exchange(reply_, nullptr), std::exchange(js_, nullptr),
                                      write_answer_envelope(outcome)};
        g_main_context_invoke(nullptr, &deliver, delivery);
    }

private:
    struct Delivery {
        WebKitScriptMessageReply* reply;
        JSCContext* js;
        std::string envelope;
    };

    static gboolean deliver(gpointer data) {
        auto* delivery = static_cast<Delivery*>(data);
        JSCValue* text = jsc_value_new_string(delivery->js, delivery->envelope.c_str());
        webkit_script_message_reply_return_value(delivery->reply, text);
        g_object_unref(text);
        webkit_script_message_reply_unref(delivery->reply);
        g_object_unref(delivery->js);
        delete delivery;
        return G_SOURCE_REMOVE;
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

ReplyHandle reply_handle(WebKitScriptMessageReply* reply, JSCContext* js) {
    return ReplyHandle([path = ReplyPath(reply, js)](CommandAnswer outcome) mutable { path.answer(outcome); });
}

// The injected script. It captures the handler's post at document start, before any
// script of the page runs, so nothing the page does later can read the key.
std::string bridge_script(std::string_view key) {
    return std::string(
               "(() => {\n"
               "  const handler = window.webkit.messageHandlers.brevane;\n"
               "  const send = handler.postMessage.bind(handler);\n"
               "  const key = '") +
           std::string(key) +
           "';\n"
           "  const bridge = Object.freeze({ post: (cmd, args) => send({ key, cmd, args }) });\n"
           "  Object.defineProperty(globalThis, '__brevane_bridge', { value: bridge });\n"
           "})();\n";
}

void add_bridge_script(WebKitUserContentManager* manager, std::string_view key) {
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script(key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

bool same_key(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

void route_plugin_command(App& app, const std::string& command, const nlohmann::json& args, ReplyHandle reply) {
    if (app.builder.dialog && command == "plugin:dialog|open") return dialog_command(app, false, args, reply);
    if (app.builder.dialog && command == "plugin:dialog|save") return dialog_command(app, true, args, reply);
    if (app.builder.opener && command == "plugin:opener|reveal_item_in_dir") return reveal_item_in_dir(app, args, reply);
    if (app.builder.opener && command == "plugin:opener|open_url") return open_url(app, args, reply);
    // Admitted by the tables, but nothing of ours serves it.
    reply.reject("Command " + command + " not found");
}

// One keyed message: the origin first, then the tables, then the facility or the handler.
void handle_call(App& app, nlohmann::json& message, const ReplyHandle& reply) {
    const auto command_member = message.find("cmd");
    if (command_member == message.end() || !command_member->is_string()) {
        reply.reject("the command name is not a text");
        return;
    }
    std::string command = command_member->get<std::string>();
    nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json();
    const char* page = webkit_web_view_get_uri(app.view);
    if (!is_app_uri(page)) {
        reply.reject("Command " + command + " not allowed by ACL");
        return;
    }
    CommandCaller caller;
    caller.origin = CallerOrigin::Local;
    caller.url = page;
    caller.window_label = kMainWindowLabel;
    caller.webview_label = kMainWindowLabel;
    if (auto refusal = app.context.permission_authority.refusal(command, caller)) {
        reply.reject(*refusal);
        return;
    }
    if (command.starts_with("plugin:")) {
        route_plugin_command(app, command, args, reply);
        return;
    }
    if (!app.builder.handler(CommandCall{command, std::move(args), reply})) {
        reply.reject("Command " + command + " not found");
    }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    App& app = *static_cast<App*>(data);
    char* text = jsc_value_to_json(value, 0);
    nlohmann::json message = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
    g_free(text);
    // Without our key the message is dropped: we answer nothing.
    if (!message.is_object()) return TRUE;
    const auto key = message.find("key");
    if (key == message.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), app.bridge_key)) {
        return TRUE;
    }
    handle_call(app, message, reply_handle(reply, jsc_value_get_context(value)));
    return TRUE;
}

}  // namespace

std::expected<std::string, std::string> draw_bridge_key() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string("no random bytes for the bridge key: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        key += kHex[byte >> 4];
        key += kHex[byte & 15];
    }
    return key;
}

bool is_app_uri(const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view text(uri);
    // The origin alone has the empty path, which is the page.
    if (!text.starts_with(kAppOrigin)) return false;
    return text.size() == kAppOrigin.size() || std::string_view("/?#").contains(text[kAppOrigin.size()]);
}

void install_bridge(App& app) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(app.view);
    add_bridge_script(manager, app.bridge_key);
    g_signal_connect(manager, "script-message-with-reply-received::brevane", G_CALLBACK(on_script_message), &app);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void renew_bridge_key(App& app) {
    auto key = draw_bridge_key();
    if (!key) return;
    app.bridge_key = std::move(*key);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(app.view);
    webkit_user_content_manager_remove_all_scripts(manager);
    add_bridge_script(manager, app.bridge_key);
}

}  // namespace brevane::shell
