/*
 * Compares the base64, quoted-printable and encoded-word decoders with Python's standard library.
 * A Python script encodes three rounds of every byte value and a UTF-8 header, then writes the
 * four results joined by 0x01 bytes, and the test splits that output and checks each decoder
 * against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base64_decode.h"
#include "header.h"
#include "mime.h"
#include "test_support.h"
#include "transfer.h"

namespace brevane {
namespace {

using namespace std::literals;

// On well-formed input Python's decoders are an independent reading of RFC 2045/2047.
TEST(TransferDecoders, AgreeWithPythonOnWellFormedInput) {
    const auto expected = testing::tool_output(
        {"python3", "-c",
         "import sys, base64, quopri, email.header\n"
         "data = bytes(range(256)) * 3\n"
         "b64 = base64.encodebytes(data)\n"
         "qp = quopri.encodestring(data)\n"
         "word = email.header.Header('caf\\u00e9 \\u20ac \\u4e2d\\u6587 _=?', 'utf-8').encode()\n"
         "text = str(email.header.make_header(email.header.decode_header(word)))\n"
         "sys.stdout.buffer.write(b64 + b'\\x01' + qp + b'\\x01' + word.encode() + b'\\x01' + text.encode())"});
    ASSERT_TRUE(expected);
    const std::string_view all(*expected);
    // These are the three separators. No part can hold 0x01: base64 and encoded words are ASCII
    // text, quoted-printable escapes it, and the decoded header text has none.
    const std::size_t a = all.find('\x01'), b = all.find('\x01', a + 1), c = all.rfind('\x01');
    std::string data;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(decode_base64(all.substr(0, a)), data);
    EXPECT_EQ(decode_quoted_printable(all.substr(a + 1, b - a - 1)), data);
    EXPECT_EQ(decode_encoded_words(all.substr(b + 1, c - b - 1)), all.substr(c + 1));
}

}  // namespace
}  // namespace brevane
