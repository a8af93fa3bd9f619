// The command bridge: a script injected into the page defines the frozen global
// `__brevane_bridge`, whose `post(cmd, args)` posts {key, cmd, args} to our script
// message handler and returns a promise of the answer. Every call that carries the key
// is answered exactly once with the JSON envelope text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, on the main thread; arguments that cannot be read as JSON
// are refused with a text like any other.
#include "running_app.h"

#include <array>
#include <memory>
#include <optional>

#include "ascii.h"

namespace brevane::shell {
namespace {

constexpr const char* kHandlerName = "brevane";

// Holds the WebKit reference of one call until its answer is handed back on the main
// thread. One that goes away unanswered answers with a rejection, so no call stays silent.
class ReplyPath {
public:
    explicit ReplyPath(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
    ReplyPath(ReplyPath&& other) noexcept : reply_(std::exchange(other.reply_, nullptr)) {}
    ReplyPath(const ReplyPath&) = delete;
    ReplyPath& operator=(const ReplyPath&) = delete;
    ReplyPath& operator=(ReplyPath&&) = delete;
    ~ReplyPath() {
        if (reply_ != nullptr) answer({false, "the command ended without an answer"});
    }

    // Callable from any thread: the delivery always waits for the main loop, which runs on
    // the main thread only (g_main_context_invoke would run it here when this thread can
    // take the loop's context for a moment).
    void answer(const CommandAnswer& outcome) {
        auto* delivery = new Delivery{std::exchange(reply_, nullptr), write_answer_envelope(outcome)};
        g_idle_add_full(G_PRIORITY_DEFAULT, &deliver, delivery, nullptr);
    }

private:
    struct Delivery {
        WebKitScriptMessageReply* reply;
        std::string envelope;
    };

    // The envelope travels as the text of an error message, which the injected script
    // turns back into the text its promise resolves with. A value would have to be made
    // in the JavaScript context that WebKit is using at that moment, which is not the one
    // the message arrived in once the answer took longer than about ten seconds (WebKit
    // releases an idle context and makes a new one), and a value of another context
    // corrupts WebKit's heap.
    static gboolean deliver(gpointer data) {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        webkit_script_message_reply_return_error_message(delivery->reply, delivery->envelope.c_str());
        webkit_script_message_reply_unref(delivery->reply);
        return G_SOURCE_REMOVE;
    }

    WebKitScriptMessageReply* reply_;
};

ReplyHandle reply_handle(WebKitScriptMessageReply* reply) {
    return ReplyHandle([path = ReplyPath(reply)](CommandAnswer outcome) mutable { path.answer(outcome); });
}

// The injected script. It captures the handler's post at document start, before any
// script of the page runs, so nothing the page does later can read the key. Our answers
// arrive as the messages of rejections (see ReplyPath::deliver): the bridge resolves with
// their envelope text, and passes any rejection of WebKit's own on.
std::string bridge_script(std::string_view key) {
    return std::string("(() => {\n"
                       "  const handler = window.webkit.messageHandlers.brevane;\n"
                       "  const send = handler.postMessage.bind(handler);\n"
                       "  const key = '") +
           std::string(key) +
           "';\n"
           "  const envelope = (error) => {\n"
           "    const text = error && typeof error.message === 'string' ? error.message : '';\n"
           "    if (text.startsWith('{\"ok\":')) return text;\n"
           "    throw error;\n"
           "  };\n"
           "  const bridge = Object.freeze({ post: (cmd, args) => send({ key, cmd, args }).catch(envelope) });\n"
           "  Object.defineProperty(globalThis, '__brevane_bridge', { value: bridge });\n"
           "})();\n";
}

// Puts the script with the app's current key in place of the one it had, if any.
void set_bridge_script(App& app) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(app.view);
    if (app.bridge_script != nullptr) {
        webkit_user_content_manager_remove_script(manager, app.bridge_script);
        webkit_user_script_unref(app.bridge_script);
    }
    app.bridge_script =
        webkit_user_script_new(bridge_script(app.bridge_key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, app.bridge_script);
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
    if (app.builder.opener && command == "plugin:opener|reveal_item_in_dir")
        return reveal_item_in_dir(app, args, reply);
    if (app.builder.opener && command == "plugin:opener|open_url") return open_url(app, args, reply);
    // Admitted by the tables, but nothing of ours serves it.
    reply.reject("Command " + command + " not found");
}

// A member of the message as the bytes of its UTF-8 text; nothing when it is not a text.
std::optional<std::string> text_member(JSCValue* message, const char* name) {
    g_autoptr(JSCValue) member = jsc_value_object_get_property(message, name);
    if (!jsc_value_is_string(member)) return std::nullopt;
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(member);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data != nullptr ? data : "", size);
}

// The message's `args` as JSON (null when absent), or why they cannot be read: JavaScript
// writes no JSON for a cycle, and writes a lone surrogate as an escape that stands for no
// UTF-8 text.
[[nodiscard]] std::expected<nlohmann::json, std::string> read_arguments(JSCValue* message) {
    g_autoptr(JSCValue) args = jsc_value_object_get_property(message, "args");
    if (jsc_value_is_undefined(args)) return nlohmann::json();
    JSCContext* js = jsc_value_get_context(args);
    g_autofree char* text = jsc_value_to_json(args, 0);
    if (text == nullptr) {
        JSCException* exception = jsc_context_get_exception(js);
        const char* reason = exception != nullptr ? jsc_exception_get_message(exception) : nullptr;
        std::string detail = reason != nullptr ? reason : "JavaScript wrote no JSON for them";
        jsc_context_clear_exception(js);
        return std::unexpected(std::move(detail));
    }
    return parse_arguments(text);
}

// Marks a call's output folder as written into (`App::writing_folders`) until the last
// copy of the call's answer path is gone, answered or not, and carries what the call
// wrote once it is answered. That can happen on any thread; the mark is taken off on the
// main thread, which owns the app.
class WritingMark {
public:
    WritingMark(App& app, std::string folder) : app_(&app), run_{std::move(folder), std::nullopt} {
        app.writing_folders.insert(run_.folder);
    }
    WritingMark(WritingMark&& other) noexcept : app_(std::exchange(other.app_, nullptr)), run_(std::move(other.run_)) {}
    WritingMark(const WritingMark&) = delete;
    WritingMark& operator=(const WritingMark&) = delete;
    WritingMark& operator=(WritingMark&&) = delete;
    ~WritingMark() {
        if (app_ == nullptr) return;
        g_idle_add_full(G_PRIORITY_DEFAULT, &take_off, new WritingMark(std::move(*this)), nullptr);
    }

    void record(std::optional<RunTally> tally) { run_.tally = std::move(tally); }

private:
    static gboolean take_off(gpointer data) {
        std::unique_ptr<WritingMark> mark(static_cast<WritingMark*>(data));
        App& app = *std::exchange(mark->app_, nullptr);
        const auto found = app.writing_folders.find(mark->run_.folder);
        if (found != app.writing_folders.end()) app.writing_folders.erase(found);
        show_run_ended(app, std::move(mark->run_));
        return G_SOURCE_REMOVE;
    }

    App* app_;
    EndedRun run_;
};

// The answer path handed to the command: the call's own, or for a call that writes PDFs
// one that keeps its folder marked until the call is answered, and tallies its answer.
ReplyHandle tracked_reply(App& app, const std::string& command, const nlohmann::json& args, const ReplyHandle& reply) {
    std::optional<std::string> folder = command_output_folder(command, args);
    if (!folder) return reply;
    return ReplyHandle(
        [reply, command, args, mark = WritingMark(app, std::move(*folder))](CommandAnswer answer) mutable {
            mark.record(tally_run(command, args, answer));
            if (answer.ok) {
                reply.resolve(std::move(answer.text));
            } else {
                reply.reject(std::move(answer.text));
            }
        });
}

// One keyed message: the origin first, then the tables, then the arguments, then the
// facility or the handler.
void handle_call(App& app, JSCValue* message, const ReplyHandle& reply) {
    const std::optional<std::string> command = text_member(message, "cmd");
    if (!command) {
        reply.reject("the command name is not a text");
        return;
    }
    const char* page = webkit_web_view_get_uri(app.view);
    if (!is_app_uri(page)) {
        reply.reject("Command " + *command + " not allowed by ACL");
        return;
    }
    CommandCaller caller;
    caller.origin = CallerOrigin::Local;
    caller.url = page;
    caller.window_label = kMainWindowLabel;
    caller.webview_label = kMainWindowLabel;
    if (auto admitted = app.context.permission_authority.admit(*command, caller); !admitted) {
        reply.reject(admitted.error());
        return;
    }
    auto args = read_arguments(message);
    if (!args) {
        reply.reject("the arguments of " + *command + " are not readable JSON: " + args.error());
        return;
    }
    if (command->starts_with("plugin:")) {
        route_plugin_command(app, *command, *args, reply);
        return;
    }
    const ReplyHandle handed = tracked_reply(app, *command, *args, reply);
    if (!app.builder.handler(CommandCall{*command, std::move(*args), handed})) {
        handed.reject("Command " + *command + " not found");
    }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    App& app = *static_cast<App*>(data);
    // Without our key the message is dropped: we answer nothing.
    if (!jsc_value_is_object(value)) return TRUE;
    const std::optional<std::string> key = text_member(value, "key");
    if (!key || !same_key(*key, app.bridge_key)) return TRUE;
    handle_call(app, value, reply_handle(reply));
    return TRUE;
}

}  // namespace

std::expected<std::string, std::string> draw_bridge_key() {
    std::array<std::uint8_t, 32> bytes{};
    if (auto filled = fill_random_bytes(bytes); !filled) {
        return std::unexpected("no random bytes for the bridge key: " + filled.error());
    }
    std::string key;
    for (const std::uint8_t byte : bytes) append_hex(key, byte, 2, HexCase::Lower);
    return key;
}

std::expected<nlohmann::json, std::string> parse_arguments(const char* text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Without the library's tag, such as "[json.exception.parse_error.101] ".
        const std::string_view reason = error.what();
        const auto tag_end = reason.find("] ");
        return std::unexpected(std::string(tag_end == std::string_view::npos ? reason : reason.substr(tag_end + 2)));
    }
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
    set_bridge_script(app);
    g_signal_connect(manager, "script-message-with-reply-received::brevane", G_CALLBACK(on_script_message), &app);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void renew_bridge_key(App& app) {
    auto key = draw_bridge_key();
    if (!key) return;
    app.bridge_key = std::move(*key);
    set_bridge_script(app);
}

}  // namespace brevane::shell
