// The document model, pages and text runs, embedded files and the finished file.
#include "pdfout.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace brevane {
namespace {

TEST(PdfDocument, NewDocumentHoldsTheFixedSlots) {
    const PdfDocument document = new_pdf_document();
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string bold = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
    // Pins the byte length of each font dictionary, so any change to the text of either one shows
    // here.
    EXPECT_EQ(helvetica.size(), 81u);
    EXPECT_EQ(bold.size(), 86u);
    // Index 0 holds object 1 (see set_object below): the two empty slots come first, the regular
    // font sits at indexes 2, 8 and 13, and the bold one at 3.
    const std::vector<std::string> expected = {"", "", helvetica, bold, "null", "null", "null", "null", helvetica,
                                               "null", "null", "null", "null", helvetica};
    EXPECT_EQ(document.objects, expected);
    EXPECT_TRUE(document.pages.empty());
    EXPECT_TRUE(document.embedded_files.empty());
    EXPECT_TRUE(document.used_glyphs.empty());
}

TEST(PdfDocument, ObjectsAreNumberedInCreationOrder) {
    PdfDocument document = new_pdf_document();
    // Fourteen fixed slots exist, so the first added object gets number 15, the size of the list
    // after the push.
    EXPECT_EQ(add_object(document, "<< /A 1 >>"), 15u);
    // The explicit length keeps the lone NUL byte, which a bare "\0" literal would drop; the body
    // is stored exactly as given.
    EXPECT_EQ(add_object(document, std::string("\0", 1)), 16u);
    // set_object takes a 1-based object number, so object 2 lands at index 1.
    set_object(document, 2, "<< /Type /Pages >>");
    EXPECT_EQ(document.objects[1], "<< /Type /Pages >>");
    EXPECT_EQ(document.objects[15], std::string("\0", 1));
}

}  // namespace
}  // namespace brevane
