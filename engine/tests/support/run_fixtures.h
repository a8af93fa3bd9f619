#pragma once
// Inputs and a report sink for tests that drive convert_emails and combine_emails.
#include "msg_fixture.h"
#include "test_support.h"

#include <brevane/convert.h>

#include <sstream>

namespace brevane::testing {

// Collects report lines as the caller of a run would.
struct StringReport : ReportWriter {
    std::string text;
    bool write_fmt(std::string_view line) override {
        text += line;
        return true;
    }
    std::vector<std::string> lines() const { return lines_of(text); }
};

inline std::filesystem::path write_input(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string simple_eml(std::string_view subject, std::string_view body = "Hello there.") {
    return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + std::string(subject) +
           "\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\n\r\n" + std::string(body) + "\r\n";
}

// The properties of one message storage at `prefix` ("" for the root, else ending in
// '/'): class, subject, sender, plain body, and `header_bytes` before its fixed entries
// (32 at the root, 24 for an attached message).
inline void add_message(MsgFixture& fixture, const std::string& prefix, std::size_t header_bytes,
                        std::string_view subject, std::string_view body) {
    fixture
        .fixed(prefix, header_bytes, {{0x0040, 0x0039, 132'000'000'000'000'000}})  // 2019-04-17 18:40 UTC
        .unicode(prefix, 0x001A, "IPM.Note")
        .unicode(prefix, 0x0037, subject)
        .unicode(prefix, 0x0C1A, "Ann Example")
        .unicode(prefix, 0x5D01, "ann@example.org")
        .unicode(prefix, 0x1000, body);
}

// Attachment storage number `index` of the message at `prefix`, holding an attached
// message; returns the attached message's prefix.
inline std::string add_attached_message(MsgFixture& fixture, const std::string& prefix, int index,
                                        std::string_view subject, std::string_view body) {
    const std::string attachment = prefix + "__attach_version1.0_#0000000" + std::to_string(index) + "/";
    fixture.fixed(attachment, 8, {{0x0003, 0x3705, 5}}).unicode(attachment, 0x3707, std::string(subject) + ".msg");
    const std::string inner = attachment + "__substg1.0_3701000D/";
    add_message(fixture, inner, 24, subject, body);
    return inner;
}

// An Outlook message with one attached message, which has one of its own.
inline std::vector<std::uint8_t> nested_msg_file() {
    MsgFixture fixture;
    add_message(fixture, "", 32, "Quarterly numbers", "Top body.");
    const std::string child = add_attached_message(fixture, "", 0, "Child note", "Child body.");
    add_attached_message(fixture, child, 0, "Grandchild note", "Grandchild body.");
    return fixture.build();
}

}  // namespace brevane::testing
