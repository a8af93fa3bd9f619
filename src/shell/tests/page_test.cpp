#include "harness.h"
#include "run_tool.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <regex>

namespace brevane::shell::testing {
namespace {

namespace fs = std::filesystem;

struct PageTest : ::testing::Test {
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<std::vector<std::string>> launched = std::make_shared<std::vector<std::string>>();

    Builder builder(DialogFacility dialog) {
        Builder result;
        result.dialog = std::move(dialog);
        result.opener = recording_opener(launched);
        result.handler = &dispatch_command;
        return result;
    }
};

using brevane::testing::run_tool;
using brevane::testing::tool_output;

// Saves the window's pixels next to the test binary, for CI to keep and a person to look at.
void save_screenshot(OpenApp& window, const std::string& name) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.app().window)));
    EXPECT_TRUE(tool_output({"import", "-window", std::to_string(xid), name})) << "screenshot " << name;
}

// The page's inline script runs under the served policy: a click changes the page, and the
// styles admitted by the response's nonce apply.
TEST_F(PageTest, PageScriptRunsUnderThePolicy) {
    OpenApp window(builder(fake_dialog_facility(dialogs)), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    dialogs->answers.push_back(std::vector<std::string>{"/mail/A.EML"});
    window.eval("document.getElementById('pickFiles').click();");
    EXPECT_TRUE(window.wait("document.getElementById('files').textContent.includes('/mail/A.EML')"));
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_TRUE(dialogs->requests[0].multiple);
    EXPECT_EQ(window.eval("return getComputedStyle(document.getElementById('pickFiles')).backgroundColor;"),
              js_string("rgb(31, 111, 80)"));
}

// The negative control: served with a digest that is not the script's, the same page
// does nothing, which proves the policy is enforced.
TEST_F(PageTest, ScriptWithAWrongDigestIsBlocked) {
    static constexpr PolicyHash wrong[] = {{HashKind::Script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"}};
    static constexpr PageHashes page[] = {{"/index.html", wrong}};
    AssetStore store = embedded_asset_store();
    store.page_hashes = page;
    OpenApp window(builder(fake_dialog_facility(dialogs)), build_app_context(store));
    ASSERT_TRUE(window.loaded());
    dialogs->answers.push_back(std::vector<std::string>{"/mail/A.EML"});
    window.eval("document.getElementById('pickFiles').click();");
    // A call made after the click is answered after anything the click sent.
    EXPECT_EQ(window.eval("return await __brevane_bridge.post('Convert', {});"),
              js_string(rejected("Command Convert not found")));
    EXPECT_EQ(window.eval("return document.getElementById('files').textContent;"), js_string(""));
    EXPECT_TRUE(dialogs->requests.empty());
}

// Behind the bridge stands the real dispatcher.
TEST_F(PageTest, ApplicationCommandsReachTheDispatcher) {
    OpenApp window(builder(fake_dialog_facility(dialogs)), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    EXPECT_EQ(window.eval("return await __brevane_bridge.post('Convert', {});"),
              js_string(rejected("Command Convert not found")));
    const auto invalid = nlohmann::json::parse(window.eval("return await __brevane_bridge.post('convert', {});"));
    ASSERT_TRUE(invalid.is_string());
    EXPECT_TRUE(
        invalid.get<std::string>().starts_with(R"({"ok":false,"error":"invalid args `files` for command `convert`: )"))
        << invalid;
}

// The whole road through the real commands and engine: choose emails and a folder,
// convert, then combine.
TEST_F(PageTest, ConvertAndCombineThroughTheWindow) {
    const Scratch scratch("scenario");
    const std::string first = write_email(scratch.path() / "first.eml", "First", "Tue, 2 Jan 2024 10:00:00 +0000");
    const std::string second = write_email(scratch.path() / "second.eml", "Second", "Wed, 3 Jan 2024 10:00:00 +0000");
    const std::string out = path_in(scratch, "out");
    fs::create_directory(out);
    OpenApp window(builder(fake_dialog_facility(dialogs)), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());

    dialogs->answers.push_back(std::vector<std::string>{first, second});
    dialogs->answers.push_back(std::vector<std::string>{out});
    window.eval("document.getElementById('pickFiles').click();");
    ASSERT_TRUE(window.wait("document.querySelectorAll('#files li').length === 2"));
    window.eval("document.getElementById('pickOutDir').click();");
    ASSERT_TRUE(window.wait("!document.getElementById('convertBtn').disabled"));
    window.eval("document.getElementById('convertBtn').click();");
    ASSERT_TRUE(window.wait("document.querySelectorAll('#log .result.ok').length === 2"))
        << window.eval("return document.getElementById('log').textContent;");
    std::vector<fs::path> pdfs;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    }
    EXPECT_EQ(pdfs.size(), 2u);
    for (const fs::path& pdf : pdfs) EXPECT_EQ(run_tool({"qpdf", "--check", pdf.string()}).exit_code, 0) << pdf;

    const std::string combined = out + "/Both.pdf";
    dialogs->answers.push_back(std::vector<std::string>{combined});
    window.eval("document.getElementById('combineBtn').click();");
    ASSERT_TRUE(window.wait("document.querySelectorAll('#log .result.ok').length === 1 && "
                            "document.getElementById('log').textContent.includes('Both.pdf')"))
        << window.eval("return document.getElementById('log').textContent;");
    const std::string info = tool_output({"pdfinfo", combined}).value_or("");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex("(^|\n)Pages: *([0-9]+)"))) << info;
    EXPECT_GE(std::stoi(pages[2]), 2) << info;

    ASSERT_EQ(dialogs->requests.size(), 3u);
    const DialogRequest& files = dialogs->requests[0];
    EXPECT_TRUE(files.multiple);
    ASSERT_EQ(files.filters.size(), 1u);
    EXPECT_EQ(files.filters[0].extensions, (std::vector<std::string>{"eml", "msg", "mbox"}));
    EXPECT_TRUE(dialogs->requests[1].directory);
    EXPECT_TRUE(dialogs->requests[2].save);
    EXPECT_EQ(dialogs->requests[2].default_path, out + "/Combined emails.pdf");
    save_screenshot(window, "shell-scenario.png");
}

// Combining into a taken name writes beside it: the result's heading and "Show output
// folder" name the file written, not the one the dialog returned.
TEST_F(PageTest, CombineIntoATakenNameShowsTheNumberedFile) {
    const Scratch scratch("taken");
    const std::string mail = write_email(scratch.path() / "one.eml", "One", "Tue, 2 Jan 2024 10:00:00 +0000");
    const std::string taken = path_in(scratch, "Both.pdf");
    const std::string written = path_in(scratch, "Both (2).pdf");
    std::ofstream(taken) << "kept";
    FakeFileManager files;
    OpenApp window(builder(fake_dialog_facility(dialogs)), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());

    dialogs->answers.push_back(std::vector<std::string>{mail});
    dialogs->answers.push_back(std::vector<std::string>{taken});
    window.eval("document.getElementById('pickFiles').click();");
    ASSERT_TRUE(window.wait("document.querySelectorAll('#files li').length === 1"));
    window.eval("document.getElementById('combineBtn').click();");
    ASSERT_TRUE(window.wait("document.querySelectorAll('#log .result.ok').length === 1"))
        << window.eval("return document.getElementById('log').textContent;");
    EXPECT_TRUE(window.wait("document.querySelector('#log .result.ok .path').textContent.endsWith(" +
                            js_string(" " + written) + ")"))
        << window.eval("return document.getElementById('log').textContent;");
    EXPECT_EQ(run_tool({"qpdf", "--check", written}).exit_code, 0);

    window.eval("document.getElementById('revealBtn').click();");
    ASSERT_TRUE(spin_until([&] { return !files.calls.empty(); }));
    g_autofree char* uri = g_filename_to_uri(written.c_str(), nullptr, nullptr);
    EXPECT_EQ(files.calls[0], std::vector<std::string>{uri});
    EXPECT_TRUE(launched->empty());
}

// Once through the real GTK file chooser, typed into from outside as a person would:
// each key goes in once the chooser shows that it took the one before.
TEST_F(PageTest, RealFileChooserTypedInto) {
    const Scratch scratch("chooser");
    const std::string mail = write_email(scratch.path() / "Typed In.EML", "Typed", "Thu, 4 Jan 2024 10:00:00 +0000");
    OpenApp window(builder(DialogFacility{}), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    window.eval("document.getElementById('pickFiles').click();");
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = shown_file_chooser()) != nullptr; })) << "no chooser";
    focus_from_outside(chooser);
    run_x_tool({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
    ASSERT_TRUE(spin_until([&] { return focused_entry_text(chooser).has_value(); })) << "no location field";
    run_x_tool({"xdotool", "type", "--delay", "5", mail});
    ASSERT_TRUE(spin_until([&] { return focused_entry_text(chooser) == mail; }))
        << focused_entry_text(chooser).value_or("");
    ASSERT_TRUE(press_until_closed(chooser, "Return"));
    EXPECT_TRUE(window.wait("document.getElementById('files').textContent.includes(" + js_string(mail) + ")"));
}

// The real save chooser takes the name of an existing file at once: nothing is ever
// replaced (the PDF goes beside it), so there is no replace question to answer.
TEST_F(PageTest, RealSaveChooserTakesATakenNameWithoutAsking) {
    const Scratch scratch("save");
    const std::string taken = path_in(scratch, "Combined emails.pdf");
    std::ofstream(taken) << "kept";
    OpenApp window(builder(DialogFacility{}), build_app_context(embedded_asset_store()));
    ASSERT_TRUE(window.loaded());
    DialogRequest request;
    request.save = true;
    request.default_path = taken;
    std::optional<DialogAnswer> answer;
    show_native_dialog(GTK_WINDOW(window.app().window), request,
                       [&](DialogAnswer chosen) { answer = std::move(chosen); });
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = shown_file_chooser()) != nullptr; })) << "no chooser";
    focus_from_outside(chooser);
    ASSERT_TRUE(spin_until([&] { return focused_entry_text(chooser) == "Combined emails.pdf"; }))
        << focused_entry_text(chooser).value_or("no name field");
    // A replace question would run a loop of its own until answered: a watcher on the main
    // loop, which that loop runs too, answers it, so the test fails instead of waiting.
    bool asked = false;
    const guint watcher = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            const auto is_question = [](GtkWindow* shown) { return GTK_IS_MESSAGE_DIALOG(shown) != FALSE; };
            if (GtkWindow* question = shown_window(is_question)) {
                *static_cast<bool*>(data) = true;
                gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
            }
            return G_SOURCE_CONTINUE;
        },
        &asked);
    // One Return accepts the suggested name; a replace question would need a second.
    run_x_tool({"xdotool", "key", "--clearmodifiers", "Return"});
    EXPECT_TRUE(spin_until([&] { return answer.has_value() || asked; }));
    g_source_remove(watcher);
    EXPECT_FALSE(asked) << "a replace question was asked";
    EXPECT_EQ(answer.value_or(DialogAnswer{}), DialogAnswer(std::vector<std::string>{taken}));
    std::ifstream kept(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

}  // namespace
}  // namespace brevane::shell::testing
