/*
 * Checks two things: the file-name pattern built for an extension, using GTK's own filter matcher,
 * and the plugin:dialog commands sent through the page's bridge to a fake dialog. Each dialog case
 * queues an answer in FakeDialogs, posts the command from the page, and compares the envelope the
 * bridge resolves with. The fake also records each DialogRequest, so the options the page sent can
 * be inspected.
 */
#include "harness.h"

namespace brevane::shell::testing {
namespace {

// GTK's own matcher decides, on the pattern we build from an extension.
TEST(DialogFilter, ExtensionsMatchInAnyLetterCase) {
    // Extensions containing glob characters show that they are matched literally: "a*" matches
    // "x.a*" but not "x.abc".
    const struct {
        std::string extension;
        std::string name;
        bool matches;
    } cases[] = {
        {"eml", "a.eml", true},      {"eml", "A.EML", true}, {"eml", "b.Eml", true},   {"mbox", "box.MBox", true},
        {"eml", "a.eml.txt", false}, {"eml", "aeml", false}, {"pdf", "x.eml", false},  {"tar.gz", "x.TAR.GZ", true},
        {"a*", "x.a*", true},        {"a*", "x.abc", false}, {"[ab]", "x.[ab]", true}, {"[ab]", "x.a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension + " / " + c.name);
        // Sinking the floating reference lets g_autoptr's unref free the filter at the end of each
        // iteration.
        g_autoptr(GtkFileFilter) filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
        gtk_file_filter_add_pattern(filter, extension_pattern(c.extension).c_str());
        // Only the display name is filled in, and the filter is told that only that field is
        // present.
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name.c_str();
        EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.matches);
    }
}

using DialogTest = FakeDialogWindowTest;

TEST_F(DialogTest, RequestsAndReplies) {
    const std::vector<std::string> two{"/home/ann/a.eml", "/home/ann/Ünïcode b.EML"};
    // A directory or single-file answer comes back as one string, a multiple open as an array, and
    // a cancel as null.
    const struct {
        std::string command;
        std::string args;
        DialogAnswer answer;
        std::string envelope;
    } cases[] = {
        {"open", "{options: {multiple: true}}", two,
         R"({"ok":true,"value":["/home/ann/a.eml","/home/ann/Ünïcode b.EML"]})"},
        {"open", "{options: {directory: true}}", std::vector<std::string>{"/home/ann/out"},
         R"({"ok":true,"value":"/home/ann/out"})"},
        {"open", "{options: {multiple: true}}", std::nullopt, R"({"ok":true,"value":null})"},
        {"save", "{options: {}}", std::nullopt, R"({"ok":true,"value":null})"},
        {"save", "{}", std::vector<std::string>{"/tmp/x.pdf"}, R"({"ok":true,"value":"/tmp/x.pdf"})"},
        // A name that is not UTF-8 would reach the engine changed: refused.
        {"open", "{options: {}}", std::vector<std::string>{"/tmp/caf\xE9.eml"},
         R"({"ok":false,"error":"The name of the chosen item is not valid UTF-8 text, so Brevane cannot use it: /tmp/caf�.eml"})"},
        {"open", "{options: {multiple: 'yes'}}", std::nullopt,
         R"({"ok":false,"error":"invalid dialog options: a member has the wrong type"})"},
        {"open", "{options: {filters: [{name: 'x', extensions: 'eml'}]}}", std::nullopt,
         R"({"ok":false,"error":"invalid dialog options: filters"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // The answer is queued before the post because the fake takes it when the dialog is shown.
        // It is cleared afterwards so that an answer left unused by a call refused before any
        // dialog opens cannot leak into the next case.
        dialogs->answers.push_back(c.answer);
        const std::string result =
            window->eval("return await __brevane_bridge.post('plugin:dialog|" + c.command + "', " + c.args + ");");
        // The page returns the envelope as a JSON string, so the expected envelope is wrapped as a
        // JSON string value as well.
        EXPECT_EQ(nlohmann::json::parse(result, nullptr, false), nlohmann::json(c.envelope)) << result;
        dialogs->answers.clear();
    }
}

// The page's calls reach the dialog with what the page asked for.
TEST_F(DialogTest, OptionsReachTheDialog) {
    // A cancel answer lets the post resolve, after which the recorded request is checked.
    dialogs->answers.push_back(std::nullopt);
    window->eval(
        "return await __brevane_bridge.post('plugin:dialog|save', {options: {title: 'Save the combined PDF as…', "
        "defaultPath: '/x/Combined emails.pdf', filters: [{name: 'PDF', extensions: ['pdf']}], multiple: true, "
        "canCreateDirectories: true}});");
    ASSERT_EQ(dialogs->requests.size(), 1u);
    const DialogRequest& request = dialogs->requests[0];
    EXPECT_TRUE(request.save);
    EXPECT_FALSE(request.multiple) << "a save dialog names one file";
    EXPECT_EQ(request.title, "Save the combined PDF as…");
    EXPECT_EQ(request.default_path, "/x/Combined emails.pdf");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "PDF");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"pdf"});
}

}  // namespace
}  // namespace brevane::shell::testing
