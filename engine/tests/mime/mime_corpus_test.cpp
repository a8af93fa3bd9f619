// The leaf structure of third-party messages, compared with Python's email package.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

// Python walks every leaf with compat32 and get_payload(decode=True). An attached message
// is one raw leaf here but a parsed subtree there, so both sides print it as
// "message/rfc822|*"; every other leaf's bytes compare exactly.
constexpr std::string_view kPythonLeaves = R"PY(
import email, email.policy, sys
for path in sys.argv[1:]:
    message = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.compat32)
    leaves = []
    def visit(part):
        kind = part.get_content_type()
        if kind == 'message/rfc822':
            leaves.append('message/rfc822|*')
        elif part.is_multipart():
            for child in part.get_payload():
                visit(child)
        else:
            body = part.get_payload(decode=True) or b''
            leaves.append('|'.join([kind, str(part.get_content_charset()), str(part.get_content_disposition()),
                                    str(part.get_filename()), body.hex()]))
    visit(message)
    sys.stdout.write(path.rsplit('/', 1)[-1] + '\n' + ''.join(leaf + '\n' for leaf in leaves) + '\x01')
)PY";

// Lower-case hex, two digits per byte with the high nibble first, the same form Python's
// bytes.hex() prints, so bodies compare as plain text.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

// Writes the same line form as the Python script: type, charset, disposition, file name and hex
// body joined by "|", with "None" for an absent value as Python's str(None) prints. Attached
// messages shrink to "message/rfc822|*" on both sides.
std::string our_leaves(const std::filesystem::path& path) {
    std::string bytes = testing::read_file(path);
    const MimeMessage message = parse_mime_message(bytes);
    std::string out = path.filename().string() + "\n";
    for (const MimePart& part : message.parts) {
        if (part.content_type == "message/rfc822") {
            out += "message/rfc822|*\n";
            continue;
        }
        out += part.content_type + "|" + part.charset.value_or("None") + "|" + part.disposition.value_or("None") + "|" +
               part.filename.value_or("None") + "|" + hex(part.body) + "\n";
    }
    return out;
}

// Messages whose leaves differ from Python's by design.
const std::map<std::string, std::string_view> kExpectedDifferences = {
    {"msg_15.txt", "two nested multiparts share one boundary: every delimiter line splits the outer one here"},
    {"msg_16.txt", "message/delivery-status is one leaf here; Python splits it into header blocks"},
    {"msg_17.txt", "a multipart body without any delimiter line is text/plain with a note here"},
    {"sample.eml", "the quoted-printable \"=0=\" before a soft break loses its first '=' here; Python keeps it"},
    {"msg_25.txt", "a multipart with a cut-off boundary parameter is text/plain with a note here"},
};

// Gathers every file of the two corpus folders, sorts them, and runs Python once over all of them.
// The order of its output blocks then matches the order of paths.
TEST(MimeCorpus, LeavesAgreeWithPythonEmail) {
    const auto corpus = testing::corpus_dir();
    std::vector<std::filesystem::path> paths;
    for (const char* folder : {"eml/python-email", "eml/misc"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> command = {"python3", "-c", std::string(kPythonLeaves)};
    for (const auto& path : paths) command.push_back(path.string());
    const auto python = testing::tool_output(command);
    ASSERT_TRUE(python);

    // Python ends each file's block with byte 0x01, and start walks past one block per path.
    std::size_t start = 0, compared = 0;
    for (const auto& path : paths) {
        const std::size_t end = python->find('\x01', start);
        ASSERT_NE(end, std::string::npos);
        const std::string theirs = python->substr(start, end - start);
        start = end + 1;
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        // A listed difference must still differ. If the two outputs ever match, the test fails so
        // that the entry can be taken out.
        if (const auto expected = kExpectedDifferences.find(name); expected != kExpectedDifferences.end()) {
            EXPECT_NE(our_leaves(path), theirs) << "no longer differs: " << expected->second;
            continue;
        }
        EXPECT_EQ(our_leaves(path), theirs);
        ++compared;
    }
    // Every file was either compared or listed, so a listed name that is not in the corpus also
    // fails.
    EXPECT_EQ(compared + kExpectedDifferences.size(), paths.size());
}

}  // namespace
}  // namespace brevane
