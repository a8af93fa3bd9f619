/*
 * Checks open_msg on files built with MsgFixture: which files it refuses, how it reads message
 * fields, code pages, recipients and attachments, how attached messages nest and are copied out as
 * standalone .msg files, and which notes it raises. Two tests compare against outside tools:
 * filetime_to_text against Python's datetime, and whole documents against msgconvert. The
 * comparison with msgconvert goes through expect_agreement, which walks the document tree and
 * looks each field up in msgconvert's flat key map, and through expect_rtf_agreement. The tests
 * write property headers of 32 bytes at the root, 24 in attached messages, and 8 in recipient and
 * attachment storages.
 */
#include <gtest/gtest.h>

#include <random>

#include "msg.h"
#include "msg_fixture.h"
#include "properties.h"
#include "rtf.h"

namespace brevane {
namespace {

using testing::MsgFixture;

// Property type codes used in fixed-property entries: 32-bit integer, boolean, 64-bit integer and
// time.
constexpr std::uint16_t kInt32 = 0x0003;
constexpr std::uint16_t kBool = 0x000B;
constexpr std::uint16_t kInt64 = 0x0014;
constexpr std::uint16_t kTime = 0x0040;

// Storage paths for the first recipient, the first attachment and an attached message. The
// trailing '/' lets a property name be appended to form a child path.
const std::string kRecip0 = "__recip_version1.0_#00000000/";
const std::string kAttach0 = "__attach_version1.0_#00000000/";
const std::string kEmbedded = "__substg1.0_3701000D/";

// A CFB file counts as a message only if its root holds __properties_version1.0 or a name
// beginning with __substg1.0_, compared with case. A storage with that prefix counts as much as a
// stream does.
TEST(OpenMsg, RefusesWhatIsNotAMessage) {
    constexpr std::string_view kNotMsg =
        "CFB container but not a .msg (no __properties_version1.0 or __substg1.0_ streams at the root)";
    const struct {
        MsgFixture fixture;
        std::string_view error, why;
    } cases[] = {
        {MsgFixture().storage("__nameid_version1.0"), kNotMsg, "only the named-property map"},
        {MsgFixture().stream("__PROPERTIES_VERSION1.0", {1}), kNotMsg, "the name is compared with its case"},
        {MsgFixture().unicode("", 0x0037, "only a subject"), "", "one property stream is enough"},
        {MsgFixture().storage("__substg1.0_0037001F"), "", "a storage with the prefix is enough too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto file = c.fixture.build();
        ASSERT_FALSE(file.empty()) << testing::kFixtureWriterFailed;
        const auto document = open_msg(file);
        // An empty expected error marks a case that must open.
        if (c.error.empty()) {
            ASSERT_TRUE(document.has_value()) << document.error();
        } else {
            ASSERT_FALSE(document.has_value());
            EXPECT_EQ(document.error(), c.error);
        }
    }
    // 600 bytes of 'x' are no CFB file, so open_msg must hand back open_cfb's own error.
    const std::vector<std::uint8_t> garbage(600, 'x');
    std::vector<std::string> unused;
    EXPECT_EQ(open_msg(garbage).error(), open_cfb(garbage).error()) << "the container's own error passes through";
}

// Where two properties can fill a field, the first one that is not blank wins. 0x0C1A holds only
// spaces, so 0x0042 gives the sender name; 0x5D01 holds a tab, so 0x5D02 gives the address ahead
// of 0x0C1F. A delivery time (0x0E06) of 1 tick prints as the first minute of 1601.
TEST(OpenMsg, MessageFields) {
    MsgFixture f;
    f.fixed("", 32, {{kTime, 0x0039, 0}, {kTime, 0x3007, 116444736000000000}, {kTime, 0x0E06, 1}});
    f.unicode("", 0x001A, "IPM.Note").unicode("", 0x0037, "Grüße, 世界");
    f.unicode("", 0x0C1A, "   ").unicode("", 0x0042, " Ann ");
    f.unicode("", 0x5D01, "\t").unicode("", 0x5D02, "ann@example.org").unicode("", 0x0C1F, "ann@legacy");
    f.unicode("", 0x0E04, "Bob; Cy").unicode("", 0x0E03, "Dee").unicode("", 0x0E02, "Eve");
    f.unicode("", 0x1035, "<id@x>").unicode("", 0x007D, "Received: x\r\n");
    OPEN_MSG(doc, f);
    EXPECT_EQ(doc.message_class, "IPM.Note");
    EXPECT_EQ(doc.subject, "Grüße, 世界");
    EXPECT_EQ(doc.sender_name, " Ann ") << "the first non-blank candidate, untrimmed";
    EXPECT_EQ(doc.sender_address, "ann@example.org");
    EXPECT_EQ(doc.display_to, "Bob; Cy");
    EXPECT_EQ(doc.display_cc, "Dee");
    EXPECT_EQ(doc.display_bcc, "Eve");
    EXPECT_EQ(doc.message_id, "<id@x>");
    EXPECT_EQ(doc.transport_headers, "Received: x\r\n");
    EXPECT_EQ(doc.sent_date, "1970-01-01 00:00 UTC") << "a submit time of 0 gives way to the creation time";
    EXPECT_EQ(doc.delivery_date, "1601-01-01 00:00 UTC");
    // Without any code-page property, the default is 1252.
    EXPECT_EQ(doc.code_page, 1252u);
    EXPECT_TRUE(doc.notes.empty());
}

// The message code page (0x3FFD) wins over the internet code page (0x3FDE), and a value of the
// wrong type is skipped. A 64-bit value keeps its low 32 bits: 0x1000004E3 gives 0x4E3, which is
// 1251.
TEST(OpenMsg, CodePageOfTheMessage) {
    const struct {
        std::initializer_list<testing::FixedEntry> fixed;
        std::uint32_t code_page;
        std::string_view why;
    } cases[] = {
        {{}, 1252, "neither property"},
        {{{kInt32, 0x3FDE, 65001}}, 65001, "the internet code page when the message one is absent"},
        {{{kInt32, 0x3FDE, 1250}, {kInt32, 0x3FFD, 1251}}, 1251, "the message code page first"},
        {{{kBool, 0x3FFD, 1}, {kInt32, 0x3FDE, 1250}}, 1250, "a boolean is passed over"},
        {{{kInt64, 0x3FFD, 0x1000004E3}}, 1251, "the low 32 bits of a 64-bit integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        OPEN_MSG(doc, MsgFixture().fixed("", 32, c.fixed).string8("", 0x0037, "x"));
        EXPECT_EQ(doc.code_page, c.code_page);
    }
}

// Code page 874 is not supported, so every 8-bit string here falls back to Latin-1. The expected
// list holds that note exactly once.
TEST(OpenMsg, HeaderTextNotesAreDropped) {
    MsgFixture f;
    f.fixed("", 32, {{kInt32, 0x3FFD, 874}});
    f.string8("", 0x0037, "caf\xE9").string8("", 0x0E04, "x");
    f.fixed(kAttach0, 8, {}).string8(kAttach0, 0x3707, "a.txt").string8(kAttach0, 0x370E, "text/plain");
    f.binary(kAttach0, 0x3701, {1});
    OPEN_MSG(doc, f);
    EXPECT_EQ(doc.subject, "caf\xC3\xA9");
    EXPECT_EQ(doc.notes, std::vector<std::string>{"code page 874 not supported; 8-bit strings decoded as Latin-1"})
        << "the header-type reads raise none; the attachment's two reads raise one after deduplication";
}

// The expected order follows the storage names, with the bare "#" storage first. 0x0C15 gives the
// type: 258 reads as 2, and an absent value means 1. A blank 0x39FE falls back to 0x3003 for the
// address, and an empty storage with the prefix is still a recipient, with empty fields.
TEST(OpenMsg, Recipients) {
    MsgFixture f;
    f.unicode("", 0x0037, "x");
    const std::string r1 = "__recip_version1.0_#00000001/", bare = "__recip_version1.0_#/";
    f.fixed(r1, 8, {{kInt32, 0x0C15, 258}}).unicode(r1, 0x3001, "Bob").unicode(r1, 0x3003, "bob@x");
    f.fixed(kRecip0, 8, {})
        .unicode(kRecip0, 0x3001, "Ann")
        .unicode(kRecip0, 0x39FE, " ")
        .unicode(kRecip0, 0x3003, "ann@x");
    f.fixed(bare, 8, {{kInt32, 0x0C15, 3}}).unicode(bare, 0x3001, "Cy").unicode(bare, 0x39FE, "cy@smtp");
    f.stream("__recip_version1.0_#00000009", {1});
    f.storage("__recip_version1.0_#00000005");
    OPEN_MSG(doc, f);
    const struct {
        std::string_view name, address;
        int type;
    } expected[] = {
        {"Cy", "cy@smtp", 3},
        {"Ann", "ann@x", 1},
        {"Bob", "bob@x", 2},
        {"", "", 1},
    };
    ASSERT_EQ(doc.recipients.size(), std::size(expected)) << "a stream with the prefix is no recipient";
    for (std::size_t i = 0; i < doc.recipients.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.recipients[i].display_name, expected[i].name);
        EXPECT_EQ(doc.recipients[i].address, expected[i].address);
        EXPECT_EQ(doc.recipients[i].recipient_type, expected[i].type);
    }
}

// Attachment 1 takes its name from 0x3704 and its type from the 0x3703 extension, which outranks
// the extension in its name. A boolean 1 in 0x7FFE hides it, and attachment 2, with a 64-bit and a
// 32-bit value under 0x7FFE, is hidden too. A storage without a name is called attachment-N, where
// N is its index plus one, and 0x370E is kept exactly as written. Each storage without a 0x3701
// stream gets a reference-only note that quotes its attach method, printing 0xFFFFFFFE as -2.
TEST(OpenMsg, Attachments) {
    MsgFixture f;
    f.unicode("", 0x0037, "x");
    const auto attach = [](int n) { return "__attach_version1.0_#0000000" + std::to_string(n) + "/"; };
    f.fixed(attach(0), 8, {}).unicode(attach(0), 0x3707, "report.PDF").binary(attach(0), 0x3701, {'%', 'P'});
    f.fixed(attach(1), 8, {{kBool, 0x7FFE, 1}}).unicode(attach(1), 0x3704, "x.txt").unicode(attach(1), 0x3703, ".JPG");
    f.unicode(attach(1), 0x3712, "cid1").binary(attach(1), 0x3701, {});
    f.fixed(attach(2), 8, {{kInt64, 0x7FFE, 1}, {kInt32, 0x7FFE, 5}});
    f.fixed(attach(3), 8, {{kInt32, 0x3705, 6}}).unicode(attach(3), 0x3001, "pdf");
    f.fixed(attach(4), 8, {{kInt32, 0x3705, 0xFFFFFFFE}}).unicode(attach(4), 0x3707, "archive");
    f.unicode(attach(5), 0x3707, "a.pdf").unicode(attach(5), 0x3703, ".").unicode(attach(5), 0x370E, "");
    f.unicode(attach(6), 0x3707, "b.pdf").unicode(attach(6), 0x370E, "Application/X-Thing");
    OPEN_MSG(doc, f);
    const struct {
        std::string_view name, mime_type;
        std::size_t size;
        bool hidden;
    } expected[] = {
        {"report.PDF", "application/pdf", 2, false},
        {"x.txt", "image/jpeg", 0, true},
        {"attachment-3", "application/octet-stream", 0, true},
        {"pdf", "application/pdf", 0, false},
        {"archive", "application/octet-stream", 0, false},
        {"a.pdf", "application/octet-stream", 0, false},
        {"b.pdf", "Application/X-Thing", 0, false},
    };
    ASSERT_EQ(doc.attachments.size(), std::size(expected));
    for (std::size_t i = 0; i < doc.attachments.size(); ++i) {
        SCOPED_TRACE(i);
        const MsgAttachment& a = doc.attachments[i];
        EXPECT_EQ(a.name, expected[i].name);
        EXPECT_EQ(a.mime_type, expected[i].mime_type);
        EXPECT_EQ(a.data.size(), expected[i].size);
        EXPECT_EQ(a.hidden, expected[i].hidden);
        // Only attachment 1 carries 0x3712.
        EXPECT_EQ(a.content_id, i == 1 ? std::optional<std::string>("cid1") : std::nullopt);
        EXPECT_FALSE(a.embedded);
    }
    const std::string tail =
        ", no data stream (__substg1.0_37010102) \u2014 a reference-only attachment; nothing to embed";
    EXPECT_EQ(doc.notes, (std::vector<std::string>{
                             "__attach_version1.0_#00000002: attach method 1" + tail,
                             "__attach_version1.0_#00000003: attach method 6" + tail,
                             "__attach_version1.0_#00000004: attach method -2" + tail,
                             "__attach_version1.0_#00000005: attach method 1" + tail,
                             "__attach_version1.0_#00000006: attach method 1" + tail,
                         }));
}

// Writes an attached message's streams under `prefix`, which ends in
// "__substg1.0_3701000D/".
void attached_message(MsgFixture& f, const std::string& prefix, std::string_view subject) {
    // A 24-byte header with message code page 1250, so the 8-bit subject is decoded in that page,
    // followed by a Unicode body.
    f.fixed(prefix, 24, {{kInt32, 0x3FFD, 1250}});
    f.string8(prefix, 0x0037, subject).unicode(prefix, 0x1000, "inner body");
}

// An attachment with method 5 holds its message in a __substg1.0_3701000D storage, which is read
// recursively. Such an attachment is named after its subject plus .msg, or "embedded message.msg"
// when the subject is empty. Its type is application/vnd.ms-outlook unless 0x370E says otherwise.
TEST(OpenMsg, AttachedMessagesTwoLevelsDeep) {
    MsgFixture f;
    f.fixed("", 32, {}).unicode("", 0x0037, "outer");
    const std::string level1 = kAttach0 + kEmbedded, level2 = level1 + kAttach0 + kEmbedded;
    f.fixed(kAttach0, 8, {{kInt32, 0x3705, 5}});
    attached_message(f, level1, "Q3 plan \x8A");
    f.fixed(level1 + kAttach0, 8, {{kInt32, 0x3705, 5}}).unicode(level1 + kAttach0, 0x370E, "message/rfc822");
    attached_message(f, level2, "");
    f.fixed(level2 + kAttach0, 8, {}).unicode(level2 + kAttach0, 0x3707, "deep.txt");
    f.binary(level2 + kAttach0, 0x3701, {'h', 'i'});
    // Method 5, but 3701000D is a stream rather than a storage, so no message is embedded and the
    // type stays empty.
    const std::string missing = "__attach_version1.0_#00000001/";
    f.fixed(missing, 8, {{kInt32, 0x3705, 5}}).stream(missing + "__substg1.0_3701000D", {1});
    // This attached message has no __properties_version1.0 stream. It is still read inline at the
    // default code page, but no standalone copy can be made, so its data stays empty.
    const std::string bare = "__attach_version1.0_#00000002/";
    f.fixed(bare, 8, {{kInt32, 0x3705, 5}}).unicode(bare + kEmbedded, 0x0037, "no fixed properties");
    OPEN_MSG(doc, f);

    // Three top-level storages: the two-level chain, the one whose 3701000D is a stream, and the
    // one without fixed properties.
    ASSERT_EQ(doc.attachments.size(), 3u);
    const MsgAttachment& first = doc.attachments[0];
    EXPECT_EQ(first.name, "Q3 plan \xC5\xA0.msg") << "named by its subject, decoded in its own code page";
    EXPECT_EQ(first.mime_type, "application/vnd.ms-outlook");
    ASSERT_TRUE(first.embedded);
    EXPECT_EQ(first.embedded->code_page, 1250u) << "read with a 24-byte header";
    EXPECT_EQ(first.embedded->body, "inner body");
    ASSERT_EQ(first.embedded->attachments.size(), 1u);
    const MsgAttachment& second = first.embedded->attachments[0];
    EXPECT_EQ(second.name, "embedded message.msg");
    EXPECT_EQ(second.mime_type, "message/rfc822");
    ASSERT_TRUE(second.embedded);
    ASSERT_EQ(second.embedded->attachments.size(), 1u);
    EXPECT_EQ(second.embedded->attachments[0].name, "deep.txt");
    EXPECT_EQ(second.embedded->attachments[0].data, (std::vector<std::uint8_t>{'h', 'i'}));

    EXPECT_EQ(doc.attachments[1].name, "attachment-2");
    EXPECT_EQ(doc.attachments[1].mime_type, "");
    EXPECT_FALSE(doc.attachments[1].embedded);
    ASSERT_TRUE(doc.attachments[2].embedded);
    EXPECT_EQ(doc.attachments[2].embedded->subject, "no fixed properties");
    EXPECT_EQ(doc.attachments[2].embedded->code_page, 1252u);
    EXPECT_TRUE(doc.attachments[2].data.empty());
    EXPECT_EQ(doc.notes, (std::vector<std::string>{
                             "__attach_version1.0_#00000001: attach method 5 (embedded message) but no "
                             "__substg1.0_3701000D storage",
                             "__attach_version1.0_#00000002: embedded message rendered inline but standalone .msg "
                             "extraction failed: embedded MSG has no root __properties_version1.0 stream",
                         }));

    // The standalone copy is a top-level message of its own.
    const auto standalone = open_msg(first.data);
    // first.data holds the standalone file, which opens here as a message of its own with its
    // nested attachment intact.
    ASSERT_TRUE(standalone.has_value()) << standalone.error();
    EXPECT_EQ(standalone->subject, first.embedded->subject);
    EXPECT_EQ(standalone->code_page, 1250u) << "its property header was widened to 32 bytes";
    ASSERT_EQ(standalone->attachments.size(), 1u);
    ASSERT_TRUE(standalone->attachments[0].embedded);
    EXPECT_EQ(standalone->attachments[0].embedded->attachments[0].name, "deep.txt");
}

// Writes 66 nested levels. Levels 1 to 64 are read, and the attachment at level 64 is listed
// without its message, with one note on that document.
TEST(OpenMsg, NestingDeeperThan64LevelsIsNotRead) {
    MsgFixture f;
    f.unicode("", 0x0037, "level 0");
    std::string prefix;
    for (int level = 1; level <= 66; ++level) {
        f.fixed(prefix + kAttach0, 8, {{kInt32, 0x3705, 5}});
        prefix += kAttach0 + kEmbedded;
        f.unicode(prefix, 0x0037, "level " + std::to_string(level));
    }
    OPEN_MSG(doc, f);
    const MsgDocument* current = &doc;
    for (int level = 1; level <= 64; ++level) {
        ASSERT_EQ(current->attachments.size(), 1u) << level;
        ASSERT_TRUE(current->attachments[0].embedded) << level;
        current = current->attachments[0].embedded.get();
        EXPECT_EQ(current->subject, "level " + std::to_string(level));
    }
    ASSERT_EQ(current->attachments.size(), 1u);
    EXPECT_FALSE(current->attachments[0].embedded);
    EXPECT_EQ(current->notes,
              std::vector<std::string>{
                  "__attach_version1.0_#00000000: attached message nested more than 64 levels deep; not read"});
}

// Python's datetime is an independent calendar up to the year 9999.
TEST(FiletimeToText, AgreesWithPython) {
    // A fixed seed gives the same 300 values on every run.
    std::mt19937_64 random(42);
    std::vector<std::string> command = {
        "/usr/bin/python3", "-c",
        "import sys, datetime\n"
        "for v in sys.argv[1:]:\n"
        "    t = datetime.datetime(1601, 1, 1) + datetime.timedelta(seconds=int(v) // 10**7)\n"
        "    print(f'{t.year:04}-{t.month:02}-{t.day:02} {t.hour:02}:{t.minute:02} UTC')"};
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // The bound keeps every value before the year 10000, which is as far as Python's datetime
        // goes. Python truncates to whole seconds with //, and both sides print only minutes.
        const std::uint64_t filetime = random() % 2650467743999999999ull;  // before the year 10000
        command.push_back(std::to_string(filetime));
        expected += filetime_to_text(filetime) + "\n";
    }
    // All values go to a single Python run as arguments. It prints one line per value, in the same
    // order as expected.
    const auto python = testing::tool_output(command);
    ASSERT_TRUE(python) << "python3 failed";
    EXPECT_EQ(*python, expected);
}

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Removes every character of text that occurs anywhere in characters.
std::string without(std::string text, std::string_view characters) {
    std::erase_if(text, [&](char c) { return characters.find(c) != std::string_view::npos; });
    return text;
}

// Compares what we read with what msgconvert reads from the same file, field by field;
// `prefix` selects an attached message in msgconvert's output.
void expect_agreement(const MsgDocument& doc, const std::map<std::string, std::string>& oracle,
                      const std::string& prefix = "") {
    // A missing key reads as "(absent)", so a field we fill where msgconvert has none fails the
    // comparison.
    const auto field = [&](const std::string& key) {
        const auto it = oracle.find(prefix + key);
        return it == oracle.end() ? std::string("(absent)") : it->second;
    };
    EXPECT_EQ(doc.subject, field("subject"));
    EXPECT_EQ(doc.sender_address, field("from.0.address"));
    // Only To (1) and Cc (2) recipients are compared, numbered separately for each type in
    // document order.
    for (const int type : {1, 2}) {
        int n = 0;
        for (const MsgRecipient& r : doc.recipients) {
            if (r.recipient_type != type) continue;
            const std::string key = (type == 1 ? "to." : "cc.") + std::to_string(n++);
            if (!field(key + ".name").empty()) {  // empty where transport headers give the field
                EXPECT_EQ(r.display_name, field(key + ".name")) << key;
            }
            EXPECT_EQ(r.address, field(key + ".address")) << key;
        }
        // msgconvert must list no recipient of this type beyond the ones we read.
        EXPECT_EQ(field((type == 1 ? "to." : "cc.") + std::to_string(n) + ".address"), "(absent)");
    }
    if (doc.body_source == kBodyFromPlain) {
        EXPECT_EQ(without(doc.body, "\r"), field("text")) << "msgconvert's MIME output has LF line ends";
    }
    // The HTML body is compared exactly, without removing CRs.
    if (doc.body_source == kBodyFromHtml) {
        EXPECT_EQ(*doc.html_body, field("html"));
    }
    std::size_t n = 0;
    // Attachments are numbered in order, attached messages included. For an attached message, the
    // recursion compares the inner document under the attachment's message prefix instead of
    // comparing name, type and data.
    for (const MsgAttachment& a : doc.attachments) {
        SCOPED_TRACE(a.name);
        const std::string key = "attachment." + std::to_string(n++) + ".";
        if (a.embedded) {
            expect_agreement(*a.embedded, oracle, prefix + key + "message.");
            continue;
        }
        EXPECT_EQ(a.name, field(key + "name"));
        EXPECT_EQ(a.mime_type, field(key + "type"));
        EXPECT_EQ(a.data, as_bytes(field(key + "data")));
    }
}

// The RTF of a message, decompressed by us, against msgconvert's decompression. Its
// initial dictionary holds LF CR where [MS-OXRTFCP] has CR LF, so line ends are
// compared out.
void expect_rtf_agreement(std::span<const std::uint8_t> file, const std::map<std::string, std::string>& oracle) {
    // Reads the compressed RTF stream straight from the container, without open_msg, and
    // decompresses it. Decompression notes are not checked, and a failure compares as "(failed)".
    const auto cfb = open_cfb(file);
    ASSERT_TRUE(cfb.has_value());
    const auto stream = read_cfb_stream(*cfb, std::vector<std::string>{"__substg1.0_10090102"});
    ASSERT_TRUE(stream.has_value());
    std::vector<std::string> notes;
    EXPECT_EQ(without(decompress_rtf(*stream, notes).value_or("(failed)"), "\r\n"), without(oracle.at("rtf"), "\r\n"));
}

// Beyond agreeing with msgconvert, this pins values from one real file: an RTF body with
// encapsulated HTML, one JPEG attachment of 122784 bytes, and no notes.
TEST(OpenMsg, CorpusSampleAgreesWithMsgconvert) {
    const auto corpus = testing::corpus_dir();
    const auto path = corpus / "msg" / "sample-rtf-attachment.msg";
    const auto oracle = testing::msgconvert_fields(path);
    ASSERT_TRUE(oracle) << "msgconvert failed";
    const auto file = testing::read_bytes(path);
    const auto doc = open_msg(file);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->subject, "asdf");
    EXPECT_EQ(doc->sender_address, "christoph@freiraum.xyz");
    ASSERT_EQ(doc->recipients.size(), 1u);
    EXPECT_EQ(doc->body_source, kBodyFromRtfHtml);
    ASSERT_TRUE(doc->html_body);
    EXPECT_TRUE(doc->html_body->starts_with("<html xmlns:v=\"urn:schemas-microsoft-com:vml\""));
    EXPECT_NE(doc->html_body->find("<body lang=DE link=\"#0563C1\" vlink=\"#954F72\"><div class=WordSection1>"),
              std::string::npos);
    ASSERT_EQ(doc->attachments.size(), 1u);
    EXPECT_EQ(doc->attachments[0].mime_type, "image/jpeg");
    EXPECT_EQ(doc->attachments[0].data.size(), 122784u);
    EXPECT_TRUE(doc->notes.empty());
    expect_agreement(*doc, *oracle);
    expect_rtf_agreement(file, *oracle);
}

// Generated messages read alike by us and by msgconvert.
TEST(OpenMsg, GeneratedMessagesAgreeWithMsgconvert) {
    // The test stops at once when msgconvert is missing.
    ASSERT_TRUE(testing::tools_installed({"msgconvert"}));
    // Writes a recipient storage with a type, a display name and an address in 0x39FE.
    const auto recipient = [](MsgFixture& f, const std::string& prefix, int n, int type, std::string_view name,
                              std::string_view address) {
        const std::string storage = prefix + "__recip_version1.0_#0000000" + std::to_string(n) + "/";
        f.fixed(storage, 8, {{kInt32, 0x0C15, static_cast<std::uint64_t>(type)}});
        f.unicode(storage, 0x3001, name).unicode(storage, 0x39FE, address);
    };
    // Writes an attachment storage with method 1, a name, a type and data.
    const auto attachment = [](MsgFixture& f, const std::string& prefix, int n, std::string_view name,
                               std::string_view mime_type, std::string_view data) {
        const std::string storage = prefix + "__attach_version1.0_#0000000" + std::to_string(n) + "/";
        f.fixed(storage, 8, {{kInt32, 0x3705, 1}});
        f.unicode(storage, 0x3707, name).unicode(storage, 0x370E, mime_type).binary(storage, 0x3701, as_bytes(data));
    };

    MsgFixture unicode_html;
    // Both code-page properties are 65001. Recipients are written both as display strings (0x0E04,
    // 0x0E03, 0x0E02) and as recipient storages; Dee, of type 3, is not compared.
    unicode_html.fixed("", 32, {{kInt32, 0x3FFD, 65001}, {kInt32, 0x3FDE, 65001}});
    unicode_html.unicode("", 0x0037, "Résumé 東京 😀").unicode("", 0x0C1A, "Zoë").unicode("", 0x0C1F, "zoe@example.org");
    unicode_html.unicode("", 0x0E04, "Ann; Bob").unicode("", 0x0E03, "Cy").unicode("", 0x0E02, "Dee");
    recipient(unicode_html, "", 0, 1, "Ann", "ann@example.org");
    recipient(unicode_html, "", 1, 1, "Bob", "bob@example.org");
    recipient(unicode_html, "", 2, 2, "Cy", "cy@example.org");
    recipient(unicode_html, "", 3, 3, "Dee", "dee@example.org");
    // msgconvert encodes a binary HTML body twice: its text stays ASCII here.
    unicode_html.binary("", 0x1013, as_bytes("<p>Gr&uuml;&szlig;e</p>"));
    attachment(unicode_html, "", 0, "notes.txt", "text/plain", "plain text\n");
    attachment(unicode_html, "", 1, "photo.jpg", "image/jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));

    // Code page 1251 in both properties, and an 8-bit plain body decoded in it.
    MsgFixture eight_bit;
    eight_bit.fixed("", 32, {{kInt32, 0x3FFD, 1251}, {kInt32, 0x3FDE, 1251}});
    // msgconvert leaves 8-bit header texts undecoded: the subject is compared as ASCII.
    eight_bit.string8("", 0x0037, "Cafe").string8("", 0x0C1A, "\xC8\xE2\xE0\xED").string8("", 0x0C1F, "ivan@x.org");
    eight_bit.string8("", 0x0E04, "Ann").string8("", 0x1000, "\xCF\xF0\xE8\xE2\xE5\xF2.\r\n");
    recipient(eight_bit, "", 0, 1, "Ann", "ann@example.org");

    // There is no plain or HTML body, so the RTF is the source.
    MsgFixture rtf_only;
    rtf_only.unicode("", 0x0037, "RTF only").unicode("", 0x0C1F, "r@x.org");
    rtf_only.binary("", 0x1009, testing::literal_lzfu("{\\rtf1\\ansi Plain \\b RTF\\b0\\par}"));

    // A Unicode HTML body outranks the RTF, even though the RTF holds encapsulated HTML.
    MsgFixture html_and_rtf;
    html_and_rtf.unicode("", 0x0037, "both").unicode("", 0x0C1F, "b@x.org").unicode("", 0x1013, "<p>HTML wins</p>");
    html_and_rtf.binary("", 0x1009,
                        testing::literal_lzfu("{\\rtf1\\fromhtml1 {\\*\\htmltag <p>}RTF{\\*\\htmltag </p>}}"));

    // The attached message has a 24-byte header with no properties and its own recipient and
    // attachment, compared under the oracle's attachment.0.message. prefix.
    MsgFixture nested;
    nested.unicode("", 0x0037, "outer").unicode("", 0x0C1F, "o@x.org").unicode("", 0x1000, "outer body");
    const std::string inner = kAttach0 + kEmbedded;
    nested.fixed(kAttach0, 8, {{kInt32, 0x3705, 5}});
    nested.fixed(inner, 24, {}).unicode(inner, 0x0037, "inner").unicode(inner, 0x0C1F, "i@x.org");
    nested.unicode(inner, 0x1000, "inner body").unicode(inner, 0x0E04, "Ann");
    recipient(nested, inner, 0, 1, "Ann", "ann@example.org");
    attachment(nested, inner, 0, "deep.txt", "text/plain", "deep\n");

    // Fixtures are held by reference, so the cases use the objects built above.
    const struct {
        MsgFixture& fixture;
        std::string_view source, why;
    } cases[] = {
        {unicode_html, kBodyFromHtml, "Unicode strings, To, Cc and Bcc, an HTML body and two attachments"},
        {eight_bit, kBodyFromPlain, "8-bit strings in code page 1251"},
        {rtf_only, kBodyFromRtf, "an RTF body only"},
        {html_and_rtf, kBodyFromHtml, "HTML and RTF bodies"},
        {nested, kBodyFromPlain, "an attached message"},
    };
    const auto folder = std::filesystem::temp_directory_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // One file name per process in the temp folder, reused for each case. build writes the
        // file there and also returns its bytes.
        const auto path = folder / ("brevane-msgconvert-" + std::to_string(getpid()) + ".msg");
        const auto file = c.fixture.build(path);
        ASSERT_FALSE(file.empty()) << testing::kFixtureWriterFailed;
        const auto oracle = testing::msgconvert_fields(path);
        // The file is removed as soon as msgconvert has read it, before the oracle is checked.
        std::filesystem::remove(path);
        ASSERT_TRUE(oracle.has_value());
        const auto doc = open_msg(file);
        ASSERT_TRUE(doc.has_value()) << doc.error();
        EXPECT_EQ(doc->body_source, c.source);
        expect_agreement(*doc, *oracle);
        // RTF is compared only when msgconvert's output has an rtf key.
        if (oracle->contains("rtf")) expect_rtf_agreement(file, *oracle);
    }
}

}  // namespace
}  // namespace brevane
