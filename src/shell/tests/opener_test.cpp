/*
 * Tests the opener commands the page reaches through the bridge, and what the window does with
 * link clicks, popups and dropped files. The fixture builds a fresh window for each test, with an
 * opener that appends every URI it is asked to launch to a shared list, so tests can check what
 * was or was not handed to the default program. Reveal replies are compared as the bridge's JSON
 * text. A FakeFileManager declared in a test collects file-manager calls; in the test without one,
 * the launcher gets the containing folder.
 */
#include "harness.h"

namespace brevane::shell::testing {
namespace {

struct OpenerTest : ::testing::Test {
    // Shared so that the opener built from it still writes into this same vector after the builder
    // has been moved into the window.
    std::shared_ptr<std::vector<std::string>> launched = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<OpenApp> window;

    void SetUp() override {
        Builder builder;
        builder.opener = recording_opener(launched);
        window = std::make_unique<OpenApp>(std::move(builder), build_app_context(embedded_asset_store()));
        // An assertion failing in SetUp ends the test before its body runs, so no test ever runs
        // against a window that did not load.
        ASSERT_TRUE(window->loaded());
    }

    // The reply comes back from eval as a JSON-encoded string, and parsing it once leaves the
    // bridge's own reply text. parse with exceptions off returns a discarded value on bad input,
    // which is not a string. Any result that is not a string, such as a failed eval, is returned
    // raw, so the failing comparison shows what actually came back.
    std::string reveal(const std::string& path) {
        const std::string result =
            window->eval("return await __brevane_bridge.post('plugin:opener|reveal_item_in_dir', {paths: [" +
                         js_string(path) + "]});");
        const auto parsed = nlohmann::json::parse(result, nullptr, false);
        return parsed.is_string() ? parsed.get<std::string>() : result;
    }
};

TEST_F(OpenerTest, RevealAsksTheFileManagerToShowTheItem) {
    const Scratch scratch("reveal");
    const std::string item = path_in(scratch, "a b#ü.pdf");
    std::ofstream(item) << "%PDF";
    const std::string folder_uri = "file://" + scratch.path().string();
    // Declared before the first reveal so that both reveals are recorded; each entry of calls is
    // the URI list of one call.
    FakeFileManager files;

    EXPECT_EQ(reveal(item), R"({"ok":true,"value":null})");
    // A trailing separator or a "." names the same item.
    EXPECT_EQ(reveal(scratch.path().string() + "/./"), R"({"ok":true,"value":null})");
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0], std::vector<std::string>{folder_uri + "/a%20b%23%C3%BC.pdf"});
    EXPECT_EQ(files.calls[1], std::vector<std::string>{folder_uri});

    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {"/", "Cannot show / in the file manager: it has no containing folder."},
        {"//", "Cannot show // in the file manager: it has no containing folder."},
        {path_in(scratch, "missing.pdf"),
         "Cannot show " + path_in(scratch, "missing.pdf") + " in the file manager: it does not exist."},
        {"a.pdf", "Cannot show a.pdf in the file manager: it is not an absolute path."},
        {"", "Cannot show  in the file manager: it is not an absolute path."},
        {item + std::string("\0", 1) + "x",
         "invalid args for reveal_item_in_dir: a path cannot hold the character U+0000"},
    };
    for (const auto& c : refused) {
        // Labels any failure with its path, which matters for the empty path and the one holding a
        // NUL byte.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reveal(c.path), rejected(c.error));
    }
    // Still two: none of the refused reveals added a call.
    EXPECT_EQ(files.calls.size(), 2u);
    EXPECT_TRUE(launched->empty()) << "nothing is opened";
}

TEST_F(OpenerTest, WithoutAFileManagerTheFolderIsOpenedNeverTheItem) {
    const Scratch scratch("fallback");
    const std::string item = path_in(scratch, "report.pdf");
    std::ofstream(item) << "%PDF";
    EXPECT_EQ(reveal(item), R"({"ok":true,"value":null})");
    // Only the containing folder's URI is launched, never the item's own.
    EXPECT_EQ(*launched, std::vector<std::string>{"file://" + scratch.path().string()});
}

// Lowercase https, http, mailto and tel open; file, javascript, the app's own scheme and an
// uppercase HTTPS are refused. The uppercase case shows the scheme check is case-sensitive.
TEST_F(OpenerTest, UrlsOpenOnlyWithinTheScope) {
    const struct {
        std::string url;
        bool opened;
    } cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org/", true},
        {"mailto:ann@example.org", true},
        {"tel:+4412345", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"brevane://localhost/index.html", false},
        {"HTTPS://EXAMPLE.ORG/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case, so the check after it sees only this URL.
        launched->clear();
        const std::string result = window->eval(
            "return await __brevane_bridge.post('plugin:opener|open_url', {url: " + js_string(c.url) + "});");
        if (c.opened) {
            // The raw eval result is compared against the JSON-encoded reply, since here it is not
            // unwrapped the way reveal does.
            EXPECT_EQ(result, js_string(R"({"ok":true,"value":null})"));
            EXPECT_EQ(*launched, std::vector<std::string>{c.url});
        } else {
            EXPECT_EQ(result, js_string(rejected("Not allowed to open url " + c.url)));
            EXPECT_TRUE(launched->empty());
        }
    }
}

// Links that would open a new window go to the default program, within the scope; the
// view itself never leaves the page.
TEST_F(OpenerTest, LinkClicksOpenOutsideAndTheViewStays) {
    const std::string page = window->uri();
    // Created before any click so it sees every navigation decision the window makes from here on.
    SeenDecisions decisions;
    window->eval(R"(
        for (const [id, href, target] of [['out', 'https://example.org/x', '_blank'],
                                          ['file', 'file:///etc/passwd', '_blank'],
                                          ['same', 'https://example.org/same', ''],
                                          ['last', 'https://example.org/last', '_blank']]) {
          const a = document.createElement('a');
          a.id = id; a.href = href; a.target = target; a.textContent = id;
          document.body.append(a);
        })");
    window->eval("document.getElementById('out').click();");
    window->eval("document.getElementById('file').click();");
    window->eval("document.getElementById('same').click();");
    window->eval("window.open('https://example.org/popup');");
    // The file link and the popup never reach the window (WebKit refuses them itself); the
    // window decides about the others in turn, so once the last link has opened outside,
    // everything before it was decided.
    window->eval("document.getElementById('last').click();");
    EXPECT_TRUE(
        decisions.wait_for([](const SeenDecisions::Decision& d) { return d.uri == "https://example.org/same"; }));
    // Waits until both _blank links have been launched, the last one being the sign that all the
    // earlier decisions are done.
    EXPECT_TRUE(spin_until([&] { return launched->size() >= 2; }));
    EXPECT_EQ(*launched, (std::vector<std::string>{"https://example.org/x", "https://example.org/last"}));
    EXPECT_EQ(window->uri(), page);
    EXPECT_EQ(window->eval("return document.getElementById('out') !== null;"), "true") << "the page stayed";
}

// A dropped file is never delivered to the view, and loading it (what WebKit does with a
// drop by default) is refused like every navigation away from the page.
TEST_F(OpenerTest, DroppedFilesLeaveThePage) {
    const Scratch scratch("drop");
    const std::string dropped =
        write_email(scratch.path() / "dropped.eml", "Dropped", "Mon, 1 Jan 2024 10:00:00 +0000");
    const std::string page = window->uri();
    // A null target list means the view accepts no drag-and-drop at all.
    EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(window->view())), nullptr);
    SeenDecisions decisions;
    g_autofree char* uri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
    const std::string dropped_uri = uri;
    // Loads the dropped file's URI the way a drop would by default; the window must refuse the
    // navigation, so the view stays on the page.
    webkit_web_view_load_uri(window->view(), uri);
    window->eval("location.href = 'file://" + dropped + "';");  // WebKit itself refuses this one
    // Waits on the decision for the direct load, because the location.href attempt never reaches
    // the window.
    EXPECT_TRUE(decisions.wait_for([&](const SeenDecisions::Decision& d) { return d.uri == dropped_uri; }));
    EXPECT_EQ(window->uri(), page);
    EXPECT_EQ(window->eval("return location.href;"), js_string(page));
    EXPECT_TRUE(launched->empty());
}

}  // namespace
}  // namespace brevane::shell::testing
