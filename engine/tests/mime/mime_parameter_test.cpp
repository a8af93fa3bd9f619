/*
 * Checks two readers of header values against tables of cases. find_header_parameter looks up a
 * named parameter after the first ';'-separated piece, and leading_transfer_encoding takes the
 * first token of a transfer-encoding value. Each case carries its reason for SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mime.h"
#include "parameter.h"

namespace brevane {
namespace {

// Names match whole and without regard to case. The value is split at every ';', even one inside
// quotes, then trimmed of Unicode white space and stripped of all double quotes. A name* form
// holds charset'language'percent-escapes and is decoded into UTF-8, but a plain form of the same
// name wins over it in either order, and among several name* forms the last one wins. Fewer than
// two apostrophes give a value that is present but empty, and malformed escapes stay literal.
// nullopt means absent, which is not the same as an empty string.
TEST(FindHeaderParameter, Cases) {
    const struct {
        std::string_view value, name;
        std::optional<std::string> out;
        std::string_view why;
    } cases[] = {
        {"multipart/mixed; boundary=\"b1\"", "boundary", "b1", "quoted"},
        {"multipart/mixed; boundary=b1", "boundary", "b1", "unquoted"},
        {"text/plain; CHARSET=UTF-8", "charset", "UTF-8", "name ignores case, value keeps it"},
        {"attachment; filename=\"a;b.txt\"", "filename", "a", "';' splits inside quotes"},
        {"x; name=\"\"a\\b\"\"", "name", "a\\b", "doubled quotes all go, backslash stays"},
        {"x;\xC2\xA0 name \t= \xE2\x80\x83v ", "name", "v", "White_Space trimmed around key and value"},
        {"name=first; other=1", "name", std::nullopt, "the first piece is never a parameter"},
        {"x; a; b=; name=", "name", "", "present but empty"},
        {"x; namex=1; xname=2", "name", std::nullopt, "no partial matches"},
        {"x; filename*=UTF-8''%E2%82%AC.pdf", "filename", "\xE2\x82\xAC.pdf", "RFC 2231 UTF-8"},
        {"x; filename*=iso-8859-1'en'caf%E9.txt", "filename", "caf\xC3\xA9.txt", "RFC 2231 Latin-1 with language"},
        {"x; filename*=UTF-8''x.txt; filename=y.txt", "filename", "y.txt", "plain wins after extended"},
        {"x; filename=y.txt; filename*=UTF-8''x.txt", "filename", "y.txt", "plain wins before extended"},
        {"x; filename*=utf-8''a; FILENAME*=utf-8''b", "filename", "b", "last extended value wins"},
        {"x; filename*=report.pdf", "filename", "", "no apostrophes: present, empty"},
        {"x; filename*=utf-8'en", "filename", "", "one apostrophe: present, empty"},
        {"x; filename*=utf-8''%zz%4%+1%", "filename", "%zz%4%+1%", "malformed escapes kept"},
        {"x; filename*=utf-8''a'b%00", "filename", std::string("a'b\0", 4), "later apostrophes and NUL kept"},
        {"x; filename*=koi8-r''%E9", "filename", "\xC3\xA9", "unknown charset gives Latin-1"},
        {"x; filename*0=a; filename*1=b", "filename", std::nullopt, "continuations are ignored"},
        {"", "name", std::nullopt, "empty value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(find_header_parameter(c.value, c.name), c.out);
    }
}

// The token is lowercased. Comments in parentheses, nested ones included, are skipped before and
// after it. An unclosed comment or a quoted word leaves an empty result.
TEST(LeadingTransferEncoding, Cases) {
    const struct {
        std::string_view value, out, why;
    } cases[] = {
        {"base64", "base64", "a plain name"},
        {" \xC2\xA0Quoted-Printable\r", "quoted-printable", "White_Space around it, case ignored"},
        {"base64 (data follows)", "base64", "a comment after it"},
        {"(a (nested) one) 7BIT", "7bit", "a nested comment before it"},
        {"base64; x", "base64", "what follows the token does not count"},
        {"(unclosed base64", "", "an unclosed comment hides the rest"},
        {"\"base64\"", "", "a quoted name is no token"},
        {"", "", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(leading_transfer_encoding(c.value), c.out);
    }
}

}  // namespace
}  // namespace brevane
