/*
 * Declares the compiled-in tables that decode_code_page reads: eight single-byte tables for pages
 * 1250-1258 other than 1252, and four packed double-byte tables that are unpacked on first use.
 */
#pragma once
// Declarations of the generated code-page tables (tools/gen_codepages.py).
#include "page_tables.h"

namespace brevane::codepage_tables {

extern const SingleByteTable kCp1250;
extern const SingleByteTable kCp1251;
extern const SingleByteTable kCp1253;
extern const SingleByteTable kCp1254;
extern const SingleByteTable kCp1255;
extern const SingleByteTable kCp1256;
extern const SingleByteTable kCp1257;
extern const SingleByteTable kCp1258;

extern const PackedDbcsTable kPacked932;
extern const PackedDbcsTable kPacked936;
extern const PackedDbcsTable kPacked949;
extern const PackedDbcsTable kPacked950;

}  // namespace brevane::codepage_tables
