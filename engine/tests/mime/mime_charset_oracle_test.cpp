#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "mime.h"
#include "test_support.h"

namespace brevane {
namespace {

// Python's codecs are an independent reading of the published tables: cp1252 with the
// five undefined bytes kept as C1 controls, and iso8859_15 for the bytes outside 80-9F.
TEST(DecodeCharset, MatchesPythonCodecsOnEveryByte) {
    const auto expected = testing::tool_output(
        {"python3", "-c",
         "import sys\n"
         "b = bytes(range(256))\n"
         "w = ''.join(chr(x) if 0x80 <= x <= 0x9f and x in (0x81, 0x8d, 0x8f, 0x90, 0x9d) else bytes([x]).decode('cp1252') for x in b)\n"
         "i = ''.join(w[x] if 0x80 <= x <= 0x9f else bytes([x]).decode('iso8859_15') for x in b)\n"
         "sys.stdout.buffer.write(w.encode() + b'|' + i.encode())"});
    ASSERT_TRUE(expected);
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::string windows;
    decode_windows_1252(bytes, windows);
    EXPECT_EQ(windows + "|" + decode_charset(bytes, "iso-8859-15").text, *expected);
    EXPECT_EQ(decode_charset(bytes, "cp1252").text, windows);
}

}  // namespace
}  // namespace brevane
