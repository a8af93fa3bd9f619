/*
 * Tests how per-message PDFs are named and written. message_file_stem joins sender, subject and
 * date into a bounded stem; sanitize_file_name is compared with Unicode properties for every code
 * point; take_first_words splits at white space. write_message_pdf runs in a private temporary
 * folder to show that taken names get numbers, that nothing is overwritten, and that failures name
 * a path. The write tests share a fixture whose written counter and StemNumbers carry over between
 * calls within one test, and a capability guard makes permission checks refuse root as well.
 */
#include "file_naming.h"
#include "character_data.h"
#include "report_text.h"
#include "unicode.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brevane {
namespace {

namespace fs = std::filesystem;

// The parts are joined with " - " and the result is trimmed of blanks at both ends. Characters
// outside the kept set each become '_'. Worked example: the date "Mon, 2 Jan 2006 10:30:00 +0000"
// keeps its first four words, and its comma becomes '_', giving "Mon_ 2 Jan 2006".
TEST(MessageFileStem, Cases) {
    const struct {
        std::string_view from, subject, date, stem, why;
    } cases[] = {
        {"\"Ann Lee\" <ann@example.org>", "Hi", "", "Ann Lee - Hi -", "quoted display name, address dropped"},
        {"<ann@example.org>", "Hi", "", "ann@example.org - Hi -", "bare address keeps @ and ."},
        {"ann@example.org", "", "", "ann@example.org - _no subject_ -", "empty subject"},
        {"", "", "", "- _no subject_ -", "all empty: blanks at both ends trimmed"},
        {"A", "B", "Mon, 2 Jan 2006 10:30:00 +0000", "A - B - Mon_ 2 Jan 2006", "first four date words"},
        {"A", "B", "  2  Jan ", "A - B - 2 Jan", "date words joined with one space"},
        {"A", "B", "Mon 2 Jan 10:30:00", "A - B - Mon 2 Jan 10_30_00", "colons of a time"},
        {"\"\"\"Bob\"\"", "x", "", "Bob - x -", "repeated quotes trimmed"},
        {"  <<a@b>> ", "x", "", "__a@b__  - x -", "blank before the brackets: not angle-trimmed"},
        {"<<a@b>>", "x", "", "a@b - x -", "every bracket at either end"},
        {"CON.x <a@b>", "s", "", "_CON.x - s -", "device name before the first dot"},
        {"lpt9 .x", "s", "", "_lpt9 .x - s -", "device name with a trailing blank, any case"},
        {"COM10.x", "s", "", "COM10.x - s -", "COM10 is no device"},
        {"COM\xC2\xB9.x", "s", "", "_COM\xC2\xB9.x - s -", "COM with superscript one"},
        {"lpt\xC2\xB3 .x", "s", "", "_lpt\xC2\xB3 .x - s -", "LPT with superscript three, any case, a blank"},
        {"Com\xC2\xB2", "s", "", "Com\xC2\xB2 - s -", "no dot: the whole stem is no device"},
        {"COM\xE2\x81\xB4.x", "s", "", "COM\xE2\x81\xB4.x - s -", "superscript four is no device"},
        {"LPT\xC2\xB2\xC2\xB2.x", "s", "", "LPT\xC2\xB2\xC2\xB2.x - s -", "two superscripts are no device"},
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD\xC2\xB2", "",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD - \xE4\xBD\xA0\xE5\xA5\xBD\xC2\xB2 -", "Cyrillic, Chinese, superscript two"},
        {"a\xC2\xA0"
         "b",
         "e\xCC\x81\xE2\x80\x94\xF0\x9F\x98\x80", "", "a_b - e__\x5F -", "NBSP, combining acute, em dash, emoji"},
        {"a/b\\c", "x\ty", "", "a_b_c - x_y -", "separators and tab"},
        {"\xFF", "x", "", "_ - x -", "ill-formed byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(message_file_stem(c.from, c.subject, c.date), c.stem);
    }
}

// Counts code points by calling next_code_point until pos reaches the end. This relies on every
// call moving pos forward by at least one byte, ill-formed bytes included.
std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
    return count;
}

TEST(MessageFileStem, LengthLimits) {
    const std::string long_ascii(300, 'x');
    // A 300-byte subject gives a stem of 120 bytes: "a - " takes 4 of them, leaving 116 'x'.
    const std::string stem = message_file_stem("a", long_ascii, "");
    EXPECT_EQ(stem.size(), 120u);
    EXPECT_EQ(stem, "a - " + std::string(116, 'x'));

    std::string cjk;
    // 200 three-byte characters make 600 bytes, far over the limit.
    for (int i = 0; i < 200; ++i) cjk += "\xE4\xBD\xA0";
    const std::string cut = message_file_stem(cjk, "", "");
    EXPECT_TRUE(is_valid_utf8(cut));
    // After the cut there is still room for the widest numbered suffix, using the largest 64-bit
    // number, within the file name limit.
    EXPECT_LE(cut.size() + std::string_view(" (18446744073709551615).pdf").size(), kMaxFileNameBytes);
    // The cut is by bytes, so a stem of three-byte characters holds fewer than 120 characters.
    EXPECT_LT(count_chars(cut), 120u) << "bytes, not characters, limit CJK stems";
    EXPECT_EQ(cut.size() % 3, 0u) << "cut at a character boundary";
}

TEST(SanitizeFileName, EveryCodePointAgainstUnicode) {
    // Walks every Unicode scalar value and skips the surrogates, which UTF-8 cannot encode. Each
    // value is sanitized on its own. ASSERT stops at the first mismatch and prints that code point
    // in hex.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text;
        append_utf8(text, cp);
        const bool ascii_kept = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') ||
                                cp == ' ' || cp == '-' || cp == '_' || cp == '.' || cp == '@';
        const auto category = general_category(cp);
        // Above ASCII, a character is kept if it is alphabetic or a number (Nd, Nl or No).
        // Anything else must become a single '_'.
        const bool kept = cp < 0x80 ? ascii_kept
                                    : is_alphabetic(cp) || category == GeneralCategory::Nd ||
                                          category == GeneralCategory::Nl || category == GeneralCategory::No;
        ASSERT_EQ(sanitize_file_name(text), kept ? text : "_") << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(TakeFirstWords, SplitsAtWhiteSpaceRuns) {
    // The leading em space, the tab, the no-break space and the double space all count as
    // separators, and runs of them give no empty words. "five" is past the limit of 4.
    const auto words = take_first_words("\xE2\x80\x83 one\t two\xC2\xA0three  four five", 4);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], "one");
    EXPECT_EQ(words[2], "three");
    EXPECT_EQ(words[3], "four");
    EXPECT_TRUE(take_first_words(" \t ", 4).empty());
}

class WriteMessagePdf : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep this folder apart from parallel runs and other
        // tests. Removing it first clears anything a crashed run left behind.
        dir = fs::temp_directory_path() / ("brevane-naming-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Tests take away the owner's rights on the folder, so those rights are given back before
        // remove_all tries to empty it.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // Writes one PDF with the sender "A", no date and the given bytes as the only data span. The
    // fixture's written and numbers are passed each time, so what one call changes is seen by the
    // next.
    std::expected<std::string, ConvertError> write(std::string_view subject, std::string_view bytes) {
        const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return write_message_pdf(written, numbers, dir, "A", subject, "", std::span(&data, 1));
    }
    fs::path dir;
    // Counts successful writes: three writes leave 3, and failed writes leave 0.
    std::uint64_t written = 0;
    StemNumbers numbers;
};

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WriteMessagePdf, NumbersTakenNamesAndNeverOverwrites) {
    // "A - S -.pdf" is taken by a regular file and "(2)" by a dangling link, so the first free
    // name for S is (3).
    std::ofstream(dir / "A - S -.pdf") << "older";
    fs::create_symlink(dir / "missing", dir / "A - S - (2).pdf");  // a dangling link counts as taken
    EXPECT_EQ(write("S", "one").value(), "A - S - (3).pdf");
    EXPECT_EQ(write("S", "two").value(), "A - S - (4).pdf");
    // A different stem gets its own sequence and starts unnumbered.
    EXPECT_EQ(write("T", "three").value(), "A - T -.pdf");
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(read_whole(dir / "A - S -.pdf"), "older");
    // The link points at "missing". That target is still absent, so nothing was written through
    // the link.
    EXPECT_FALSE(fs::exists(dir / "missing")) << "the link was not followed";
    EXPECT_EQ(read_whole(dir / "A - S - (4).pdf"), "two");
}

// Root writes into read-only folders through CAP_DAC_OVERRIDE and looks into folders it
// may not search through CAP_DAC_READ_SEARCH. While this lives the calling thread has
// neither, so such a folder refuses root as it refuses anyone else; without root it
// changes nothing.
class WithoutDacCapabilities {
public:
    // Drops the capabilities on construction and remembers whether the drop succeeded. The
    // destructor raises them again only in that case.
    WithoutDacCapabilities() : dropped_(set_effective(false)) {}
    ~WithoutDacCapabilities() {
        if (dropped_) set_effective(true);
    }
    // Not copyable, so the capabilities are restored exactly once.
    WithoutDacCapabilities(const WithoutDacCapabilities&) = delete;
    WithoutDacCapabilities& operator=(const WithoutDacCapabilities&) = delete;
    bool dropped() const { return dropped_; }

private:
    static bool set_effective(bool on) {
        // Version 3 with pid 0 refers to the calling thread. Version 3 reads and writes two data
        // words.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        // Both capability numbers are below 32, so their bits lie in data[0].
        constexpr std::uint32_t bits = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
        // On restore, only bits that are also permitted are raised, since an effective bit outside
        // the permitted set would make capset fail. Without root both bits are already clear, so
        // dropping them still succeeds.
        data[0].effective = on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    bool dropped_;
};

TEST_F(WriteMessagePdf, ReadOnlyFolderFailsWithThePath) {
    const struct {
        fs::perms folder;
        std::string_view subject, named, why;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_exec, "S", "A - S -.pdf", "the name it would have taken"},
        {fs::perms::none, "T", "", "no name can be looked up: the folder"},
    };
    // In the first case the folder can be searched but not written, so the name it would take is
    // known and appears in the error. In the second case nothing in the folder can be looked up,
    // so the error names the folder itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::permissions(dir, c.folder);
        // Lives for one iteration, so the capabilities are restored before the next case changes
        // the permissions again.
        const WithoutDacCapabilities as_anyone;
        ASSERT_TRUE(as_anyone.dropped());
        const auto result = write(c.subject, "x");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ConvertErrorKind::Failed);
        const fs::path named = c.named.empty() ? dir : dir / c.named;
        EXPECT_EQ(result.error().message, named.string() + ": cannot write the PDF: Permission denied");
        // A failed write is not counted.
        EXPECT_EQ(written, 0u);
    }
}

// A file size limit makes the write stop part-way, as a full disk would, before any
// name is tried: the error names the file that would have been written, never one that
// is there.
TEST_F(WriteMessagePdf, FailedWriteLeavesNothingAndNamesAFreeName) {
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with "File too large" instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The limit is 10 bytes, while the PDF holds at least the 100 data bytes, so the write stops
    // part-way.
    small.rlim_cur = 10;
    // The limit is set only around the write and restored right after, so the test's own file
    // writes are not limited.
    const auto write_past_limit = [&](std::string_view subject) {
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto result = write(subject, std::string(100, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        return result;
    };
    const auto first = write_past_limit("S");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message, (dir / "A - S -.pdf").string() + ": cannot write the PDF: File too large");
    // The partly written file is removed, leaving the folder empty.
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing of the file is left";

    std::ofstream(dir / "A - T -.pdf") << "older";
    fs::create_symlink(dir / "missing", dir / "A - T - (2).pdf");  // a dangling link holds its name
    const auto taken = write_past_limit("T");
    ASSERT_FALSE(taken);
    // The older file and the dangling link hold the first two names, so the error names (3), the
    // first free name.
    EXPECT_EQ(taken.error().message, (dir / "A - T - (3).pdf").string() + ": cannot write the PDF: File too large");
    EXPECT_EQ(read_whole(dir / "A - T -.pdf"), "older");
    // Only the two entries made by the test remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace brevane
