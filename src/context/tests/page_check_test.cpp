// The build-time checks on the page and the text its hash is taken over.
#include "asset_pipeline.h"
#include "context.h"
#include "run_tool.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace brevane {
namespace {

// A style element whose nonce attribute holds the placeholder. Every accepted page below includes
// a style like this.
const std::string kStyle = "<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\">p{}</style>\n";
// An inline module script whose body, between the tags, is "\nlet a = 1;\n".
const std::string kModule = "<script type=\"module\">\nlet a = 1;\n</script>\n";

TEST(InlineModuleScript, AcceptedPages) {
    const struct {
        std::string page;
        std::string script;
        std::string_view why;
    } cases[] = {
        {kStyle + kModule, "\nlet a = 1;\n", "style, then the module"},
        {"<!-- <script>x</script> -->" + kStyle + kModule, "\nlet a = 1;\n", "commented-out script ignored"},
        {kStyle + "<script src=\"./vendor/core.js\"></script>" + kModule, "\nlet a = 1;\n", "external script ignored"},
        {kStyle + "<SCRIPT Type=' Module '>x</Script >", "x", "names and type in any case"},
        {kStyle + "<script type=module>if (a</b) {}</script>", "if (a</b) {}", "'</b' does not close the script"},
        {"<style nonce='" + std::string(kStyleNoncePlaceholder) +
             "'></style><script type=\"module\">\r\na\rb\r\n</script>",
         "\na\nb\n", "CR LF and lone CR hashed as LF, as browsers do"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // inline_module_script gives the text between the module script's tags, with newlines
        // normalised, or an error that names the reason.
        const auto script = inline_module_script(c.page);
        ASSERT_TRUE(script) << script.error();
        EXPECT_EQ(*script, c.script);
    }
}

// A page is refused if it has no style element, has any style element without the placeholder
// nonce, or has the placeholder anywhere but in a nonce attribute. It is also refused if it has
// anything other than exactly one inline module script and no inline classic script. Unclosed
// scripts and comments are refused too.
TEST(InlineModuleScript, RefusedPages) {
    const std::string placeholder(kStyleNoncePlaceholder);
    const struct {
        std::string page;
        std::string_view why;
    } cases[] = {
        {kStyle, "no script"},
        {kStyle + kModule + kModule, "two inline modules"},
        {kStyle + "<script>let a;</script>", "an inline classic script"},
        {kStyle + kModule + "<script>let b;</script>", "a classic script beside the module"},
        {"<style>p{}</style>" + kModule, "style without nonce"},
        {"<style nonce=\"abc\">p{}</style>" + kModule, "style with another nonce"},
        {kStyle + "<style>q{}</style>" + kModule, "a second style without the placeholder"},
        {kModule, "no style element"},
        {kStyle + "<script type=\"module\">const n = \"" + placeholder + "\";</script>",
         "placeholder inside the script"},
        {kStyle + "<p>" + placeholder + "</p>" + kModule, "placeholder outside a nonce attribute"},
        {kStyle + "<script type=\"module\">let a;", "unclosed script"},
        {kStyle + kModule + "<!-- open", "unterminated comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Only the refusal is checked here, not the wording of the error.
        EXPECT_FALSE(inline_module_script(c.page));
    }
}

TEST(Newlines, Normalisation) {
    // crlf_to_lf folds only CR LF pairs and keeps a lone CR. normalize_newlines also turns each
    // lone CR into LF, so the trailing "\r\r" becomes two LFs.
    EXPECT_EQ(crlf_to_lf("a\r\nb\rc\n\r\n"), "a\nb\rc\n\n");
    EXPECT_EQ(normalize_newlines("a\r\nb\rc\n\r\n\r\r"), "a\nb\nc\n\n\n\n");
}

// The build fails on a malformed page: the generator exits non-zero and writes nothing.
TEST(AssetGenerator, FailsTheBuildOnAMalformedPage) {
    // A fixed directory under the test framework's temp root, reused and overwritten on each run.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "brevane_malformed_web";
    std::filesystem::create_directories(dir);
    // The style has no nonce, so the generator must refuse this page.
    std::ofstream(dir / "index.html") << "<style>p{}</style>" << kModule;
    // 1024 bytes, the icon size the generator accepts, as the 1023-byte run below shows.
    std::ofstream(dir / "icon.rgba") << std::string(1024, '\0');
    const std::filesystem::path out = dir / "out.cpp";
    // Arguments are the output file, the web directory, the icon file and the page's path within
    // the store.
    const std::vector<std::string> command = {BREVANE_ASSET_GENERATOR, out.string(), dir.string(),
                                              (dir / "icon.rgba").string(), "/index.html"};
    auto result = testing::run_tool(command);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("lacks nonce"), std::string::npos) << result.err;
    // On failure no output file may be left behind, even a partial one.
    EXPECT_FALSE(std::filesystem::exists(out));

    // Opening the stream truncates the file, so the page is replaced by a valid one with the
    // placeholder nonce.
    std::ofstream(dir / "index.html") << kStyle << kModule;
    result = testing::run_tool(command);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(out));

    // The page is valid now, so only the short icon can cause this refusal.
    std::ofstream(dir / "icon.rgba") << std::string(1023, '\0');
    result = testing::run_tool(command);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("not 1024"), std::string::npos) << result.err;
    // Removes the whole directory so the next run starts with no page, icon or output left over.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevane
