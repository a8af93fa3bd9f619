/*
 * Builds a fixed mbox corpus and runs the engine's reader over it. All randomness comes from one
 * Random passed by reference through generated_message and its helpers, so the bytes depend on the
 * exact order of draws. generated_mbox seeds a fresh Random on each call, so every call returns
 * the same corpus. read_mbox_with_brevane splits a private copy, parses each message in place and
 * totals the decoded body sizes.
 */
#pragma once
// A deterministic mbox of generated messages for the MIME reader's benchmarks: plain
// 7bit text, multipart/alternative in quoted-printable, and multipart/mixed with a
// base64 attachment, with encoded words in some subjects.
#include <cstdint>
#include <string>
#include <string_view>

#include "mime.h"

namespace brevane::bench {

inline constexpr int kMboxMessages = 10'000;

class Random {
public:
    // Advances a 64-bit linear congruential state and keeps its top 31 bits modulo `bound`, which
    // must be nonzero.
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 42;
};

// Adds words until the line reaches 68 bytes, so a line runs 68 to 77 bytes: at most 67, then a
// space and the nine-byte longest word.
inline std::string words_line(Random& random) {
    static constexpr std::string_view kWords[] = {
        "the",      "quarterly", "report",      "is",       "attached", "please", "review", "meeting",
        "tomorrow", "budget",    "caf\xC3\xA9", "schedule", "notes",    "from",   "our",    "team"};
    std::string line;
    while (line.size() < 68) {
        if (!line.empty()) line += ' ';
        line += kWords[random.next(std::size(kWords))];
    }
    return line;
}

// Escapes only bytes from 0x80 up and '=', which becomes "=3D". CR LF passes through, and no soft
// line breaks are added.
inline std::string quoted_printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '=') {
            out += '=';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string base64_lines(Random& random, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Enough characters for `size` bytes, unpadded: size 2000 gives 2002 / 3 = 667 groups, or 2668
    // characters, laid out as 35 full lines and one line of 8.
    const std::size_t chars = (size + 2) / 3 * 4;
    for (std::size_t i = 0; i < chars; ++i) {
        out += kAlphabet[random.next(64)];
        if (i % 76 == 75) out += "\r\n";
    }
    return out + "\r\n";
}

inline std::string generated_message(Random& random, int index) {
    std::string m = "From: Sender " + std::to_string(index) + " <sender" + std::to_string(index) + "@example.com>\r\n";
    m += "To: Receiver <receiver@example.org>\r\n";
    // One subject in three uses encoded words.
    m += random.next(3) == 0
             ? "Subject: =?utf-8?Q?R=C3=A9union_" + std::to_string(index) + "?= =?utf-8?B?w6l0w6k=?=\r\n"
             : "Subject: Message " + std::to_string(index) + "\r\n";
    m += "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(index) + "@example.com>\r\n";
    m += "MIME-Version: 1.0\r\n";
    std::string text;
    const std::uint32_t lines = 10 + random.next(40);
    for (std::uint32_t i = 0; i < lines; ++i) text += words_line(random) + "\r\n";
    // Two in five messages are plain 8bit text, two in five are multipart/alternative with
    // quoted-printable text and HTML, and one in five is multipart/mixed with a base64 attachment
    // worth 2,000 to 31,999 bytes.
    switch (random.next(5)) {
    case 0:
    case 1:
        m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text;
        break;
    case 2:
    case 3:
        m += "Content-Type: multipart/alternative; boundary=\"alt-" + std::to_string(index) + "\"\r\n\r\n";
        m += "--alt-" + std::to_string(index) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
             quoted_printable(text);
        m += "--alt-" + std::to_string(index) +
             "\r\nContent-Type: text/html; charset=utf-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\n<html><body><p>" +
             quoted_printable(text) + "</p></body></html>\r\n";
        m += "--alt-" + std::to_string(index) + "--\r\n";
        break;
    default:
        m += "Content-Type: multipart/mixed; boundary=\"mix-" + std::to_string(index) + "\"\r\n\r\n";
        m += "--mix-" + std::to_string(index) + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text;
        m += "--mix-" + std::to_string(index) +
             "\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
             "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             base64_lines(random, 2'000 + random.next(30'000));
        m += "--mix-" + std::to_string(index) + "--\r\n";
        break;
    }
    return m;
}

inline std::string generated_mbox() {
    Random random;
    std::string mbox;
    for (int i = 0; i < kMboxMessages; ++i) {
        mbox += "From sender" + std::to_string(i) + "@example.com Mon Jan  1 10:00:00 2024\r\n";
        mbox += generated_message(random, i);
        mbox += "\r\n";
    }
    return mbox;
}

// Split, parse every message and transfer-decode every leaf; returns the decoded bytes.
// Leaves are decoded in place, so the run starts from its own copy of the file's bytes,
// as a conversion starts from the bytes it read.
inline std::size_t read_mbox_with_brevane(std::string_view mbox) {
    std::string bytes(mbox);
    std::size_t decoded = 0;
    for (const std::string_view message : split_mbox(bytes)) {
        // Each view must point into `bytes`. It is turned back into a writable span at the same
        // offset because parsing decodes bodies in place.
        const std::span<char> writable(bytes.data() + (message.data() - bytes.data()), message.size());
        for (const MimePart& part : parse_mime_message(writable).parts) decoded += part.body.size();
    }
    return decoded;
}

}  // namespace brevane::bench
