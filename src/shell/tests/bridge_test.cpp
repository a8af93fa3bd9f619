#include "harness.h"

#include <mutex>

namespace brevane::shell::testing {
namespace {

// The command handler of these tests: records every name it sees; "echo" answers twice
// from a worker thread, "drop" lets its answer path go unanswered, anything else is
// declined.
std::vector<std::string>& handled() {
    static std::vector<std::string> names;
    return names;
}

bool recording_handler(CommandCall&& call) {
    handled().push_back(call.command);
    if (call.command == "echo") {
        std::thread([call = std::move(call)] {
            call.reply.resolve(nlohmann::json{{"args", call.payload}}.dump());
            call.reply.resolve("\"second\"");
        }).detach();
        return true;
    }
    return call.command == "drop";
}

struct BridgeTest : ::testing::Test {
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<std::vector<std::string>> launched = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<OpenApp> window;

    void SetUp() override {
        handled().clear();
        Builder builder;
        builder.dialog = fake_dialog_facility(dialogs);
        builder.opener = recording_opener(launched);
        builder.handler = &recording_handler;
        window = std::make_unique<OpenApp>(std::move(builder), build_app_context(embedded_asset_store()));
        ASSERT_TRUE(window->loaded());
    }

    // The envelope text that the bridge's promise resolves with.
    std::string post(const std::string& command, const std::string& args_js) {
        const std::string result =
            window->eval("return await __brevane_bridge.post(" + js_string(command) + ", " + args_js + ");");
        const auto parsed = nlohmann::json::parse(result, nullptr, false);
        return parsed.is_string() ? parsed.get<std::string>() : "not a text: " + result;
    }
};

TEST_F(BridgeTest, EveryKeyedCallIsAnsweredOnceWithTheEnvelope) {
    const struct {
        std::string command;
        std::string args;
        std::string envelope;
        bool reaches_handler;
    } cases[] = {
        {"echo", "{a: [1, 'ü']}", R"({"ok":true,"value":{"args":{"a":[1,"ü"]}}})", true},
        {"echo", "undefined", R"({"ok":true,"value":{"args":null}})", true},
        // WebKit hands a BigInt over as undefined.
        {"echo", "{n: 1n, m: [1n]}", R"({"ok":true,"value":{"args":{"m":[null]}}})", true},
        {"Convert", "{}", R"({"ok":false,"error":"Command Convert not found"})", true},
        {"convert ", "{}", R"({"ok":false,"error":"Command convert  not found"})", true},
        {"drop", "{}", R"({"ok":false,"error":"the command ended without an answer"})", true},
        {"plugin:opener|open_path", "{path: '/tmp'}",
         R"({"ok":false,"error":"Command plugin:opener|open_path not allowed by ACL"})", false},
        {"plugin:nothing|here", "{}", R"({"ok":false,"error":"Command plugin:nothing|here not allowed by ACL"})",
         false},
        // Admitted by the tables, but not one of the facilities' commands we serve.
        {"plugin:dialog|message", "{message: 'hi'}",
         R"({"ok":false,"error":"Command plugin:dialog|message not found"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        handled().clear();
        EXPECT_EQ(post(c.command, c.args), c.envelope);
        EXPECT_EQ(handled().size(), c.reaches_handler ? 1u : 0u);
    }
    EXPECT_TRUE(dialogs->requests.empty());
}

// Arguments that JavaScript cannot write as JSON, or not as JSON we can read, are refused
// with a text the page's `invoke` rejects with, before any handler or dialog sees the call.
TEST_F(BridgeTest, ArgumentsThatAreNoJsonAreRefusedWithAText) {
    const struct {
        std::string command;
        std::string args;
        std::string reason_word;
        std::string why;
    } cases[] = {
        {"echo", "{p: '\\ud800'}", "surrogate", "a lone surrogate is escaped into JSON that is no UTF-8 text"},
        {"echo", "(() => { const a = {}; a.self = a; return a; })()", "cyclic", "a cycle has no JSON"},
        {"plugin:dialog|open", "{options: {title: 'x\\udc00'}}", "surrogate", "a facility's call alike"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string page_sees = window->eval("const { invoke } = await import('./vendor/core.js');\n"
                                                   "try { return 'resolved: ' + JSON.stringify(await invoke(" +
                                                   js_string(c.command) + ", " + c.args +
                                                   ")); }\n"
                                                   "catch (e) { return typeof e + ': ' + e; }");
        const auto text = nlohmann::json::parse(page_sees, nullptr, false);
        ASSERT_TRUE(text.is_string()) << page_sees;
        const std::string prefix = "string: the arguments of " + c.command + " are not readable JSON: ";
        EXPECT_TRUE(text.get<std::string>().starts_with(prefix)) << text;
        EXPECT_NE(text.get<std::string>().find(c.reason_word), std::string::npos) << text;
    }
    EXPECT_TRUE(handled().empty());
    EXPECT_TRUE(dialogs->requests.empty());
}

// What JavaScript wrote for the arguments is read here; no text ends the process. No
// page can make JavaScript write the first rows, but a failed read is refused like any.
TEST(BridgeArguments, EveryTextThatIsNoJsonIsRefusedWithTheReason) {
    const struct {
        const char* text;
        std::string reason;
        std::string why;
    } cases[] = {
        {R"({"n":1e999})", "number overflow parsing '1e999'", "a number beyond the range of a double"},
        {"[-1e400]", "number overflow parsing '-1e400'", "and below it"},
        {R"({"a":)", "parse error at line 1, column 6: syntax error", "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto read = parse_arguments(c.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_TRUE(read.error().starts_with(c.reason)) << read.error();
    }
    EXPECT_EQ(parse_arguments(R"({"n":1.7976931348623157e308,"m":5e-324})").value_or(nullptr).size(), 2u);
}

// WebKit releases the context a message arrived in about ten seconds after its last use;
// a dialog kept open longer is still answered, and the bridge goes on answering.
TEST_F(BridgeTest, AnswerAfterWebKitReleasedTheMessagesContext) {
    dialogs->hold_next = true;
    window->eval("globalThis.pending = __brevane_bridge.post('plugin:dialog|open', {options: {directory: true}});");
    ASSERT_TRUE(spin_until([&] { return !dialogs->held.empty(); }));
    spin_for(12s);  // WebKit releases it ten seconds after its last use
    EXPECT_EQ(post("Convert", "{}"), rejected("Command Convert not found"));
    dialogs->held.front()(std::vector<std::string>{"/tmp"});
    EXPECT_EQ(window->eval("return await globalThis.pending;"), js_string(R"({"ok":true,"value":"/tmp"})"));
    EXPECT_EQ(post("echo", "{}"), R"({"ok":true,"value":{"args":{}}})");
}

TEST_F(BridgeTest, MessagesWithoutTheKeyAreDropped) {
    const std::string send = "return await window.webkit.messageHandlers.brevane.postMessage(";
    // WebKit settles an unanswered message with no value; the envelope never comes.
    EXPECT_EQ(window->eval(send + "{cmd: 'echo', args: {}});"), "undefined");
    EXPECT_EQ(window->eval(send + "{key: 'guess', cmd: 'echo', args: {}});"), "undefined");
    EXPECT_EQ(window->eval(send + "{key: 1, cmd: 'plugin:dialog|open', args: {}});"), "undefined");
    EXPECT_EQ(window->eval(send + "'echo');"), "undefined");
    EXPECT_TRUE(handled().empty());
    EXPECT_TRUE(dialogs->requests.empty());
    // The page holds the bridge but cannot read its key or replace it.
    EXPECT_EQ(
        window->eval("return String(__brevane_bridge.post).includes(" + js_string(window->app().bridge_key) + ");"),
        "false");
    EXPECT_EQ(window->eval("globalThis.__brevane_bridge = null; return Object.isFrozen(__brevane_bridge);"), "true");
}

TEST_F(BridgeTest, KeyIsFreshAtEveryStart) {
    Builder builder;
    OpenApp second(std::move(builder), build_app_context(embedded_asset_store()));
    EXPECT_EQ(second.app().bridge_key.size(), 64u);
    EXPECT_NE(second.app().bridge_key, window->app().bridge_key);
}

TEST_F(BridgeTest, DocumentsOfAnotherOriginCannotCallAnything) {
    // Put a foreign document into the view, past the guard that normally keeps it out.
    const guint guards = g_signal_handlers_disconnect_matched(
        window->view(), static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, &window->app());
    ASSERT_EQ(guards, 1u);
    webkit_web_view_load_html(window->view(), "<p>foreign</p>", "http://foreign.example/");
    ASSERT_TRUE(window->wait("location.origin === 'http://foreign.example' && document.readyState === 'complete' "
                             "&& globalThis.__brevane_bridge"));
    EXPECT_EQ(post("convert", "{files: ['/etc/passwd'], outDir: '/tmp'}"),
              R"({"ok":false,"error":"Command convert not allowed by ACL"})");
    EXPECT_EQ(post("echo", "{}"), R"({"ok":false,"error":"Command echo not allowed by ACL"})");
    EXPECT_EQ(post("plugin:dialog|open", "{options: {}}"),
              R"({"ok":false,"error":"Command plugin:dialog|open not allowed by ACL"})");
    EXPECT_TRUE(handled().empty());
    EXPECT_TRUE(dialogs->requests.empty());
}

}  // namespace
}  // namespace brevane::shell::testing
