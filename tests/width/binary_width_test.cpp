// ReadBinaryWidth: the width of a library file from its PE or ELF header,
// on headers made here (every shape a reader can trip on) and on real files
// of this build.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixture_paths.h"
#include "support/binary_width.h"
#include "support/platform.h"
#include "tests/common/temp_dir.h"

namespace {

void PutLittle(std::string* bytes, size_t offset, uint32_t value, size_t width) {
  if (bytes->size() < offset + width) bytes->resize(offset + width, '\0');
  for (size_t i = 0; i < width; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
}

// A DOS header pointing at a PE signature at pe_offset, then the Machine
// field and a little of the file header.
std::string Pe(uint16_t machine, uint32_t pe_offset = 0x80) {
  std::string bytes = "MZ";
  PutLittle(&bytes, 0x3C, pe_offset, 4);
  bytes.resize(pe_offset, '\0');
  bytes += std::string("PE\0\0", 4);
  PutLittle(&bytes, bytes.size(), machine, 2);
  bytes.append(18, '\0');
  return bytes;
}

// e_ident (class, byte order), e_type and e_machine.
std::string Elf(unsigned char elf_class, uint16_t machine, unsigned char byte_order = 1) {
  std::string bytes = "\x7F" "ELF";
  bytes += static_cast<char>(elf_class);
  bytes += static_cast<char>(byte_order);
  bytes += '\1';
  bytes.resize(16, '\0');
  PutLittle(&bytes, 16, 3, 2);  // ET_DYN
  PutLittle(&bytes, 18, machine, 2);
  bytes.append(32, '\0');
  return bytes;
}

struct HeaderCase {
  const char* what;
  std::string head;
  BinaryWidth width;
};

TEST(BinaryWidthTest, HeadersOfEveryShape) {
  std::string pe_cut = Pe(0x14C);
  pe_cut.resize(0x80 + 5);  // one byte of Machine
  std::string pe_other_signature = Pe(0x14C);
  pe_other_signature[0x80] = 'N';
  std::string pe_far = "MZ";
  PutLittle(&pe_far, 0x3C, 0xFFFFFFF0u, 4);
  const HeaderCase cases[] = {
      {"PE, i386", Pe(0x014C), BinaryWidth::k32},
      {"PE, AMD64", Pe(0x8664), BinaryWidth::k64},
      {"PE header placed late", Pe(0x014C, 0x400), BinaryWidth::k32},
      {"PE, ARM64", Pe(0xAA64), BinaryWidth::kUnknown},
      {"PE, Machine cut off", pe_cut, BinaryWidth::kUnknown},
      {"MZ without a PE signature", pe_other_signature, BinaryWidth::kUnknown},
      {"PE offset past the file", pe_far, BinaryWidth::kUnknown},
      {"MZ shorter than a DOS header", "MZ\x90", BinaryWidth::kUnknown},
      {"ELF32, i386", Elf(1, 3), BinaryWidth::k32},
      {"ELF64, x86-64", Elf(2, 62), BinaryWidth::k64},
      {"ELF32, ARM", Elf(1, 40), BinaryWidth::kUnknown},
      {"ELF64, AArch64", Elf(2, 183), BinaryWidth::kUnknown},
      {"ELF32 of x86-64 (x32)", Elf(1, 62), BinaryWidth::kUnknown},
      {"ELF, big-endian", Elf(1, 3, 2), BinaryWidth::kUnknown},
      {"ELF, no class", Elf(0, 3), BinaryWidth::kUnknown},
      {"ELF cut before e_machine", Elf(1, 3).substr(0, 19), BinaryWidth::kUnknown},
      {"empty", "", BinaryWidth::kUnknown},
      {"text", "PluinLib1=seal.dll\n", BinaryWidth::kUnknown},
  };
  TempDir dir;
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(BinaryWidthOf(c.head), c.width) << c.what;
    EXPECT_EQ(ReadBinaryWidth(dir.WriteFile("lib", c.head)), c.width) << c.what << " (file)";
  }
}

TEST(BinaryWidthTest, FilesOfThisBuild) {
  EXPECT_EQ(ReadBinaryWidth(platform::ExecutablePath()), kOwnBinaryWidth);
  EXPECT_EQ(ReadBinaryWidth(FIXTURE_WIDTH_PATH), kOwnBinaryWidth);
#ifdef KX_FIXTURE_WIDTH32_PATH
  EXPECT_EQ(ReadBinaryWidth(KX_FIXTURE_WIDTH32_PATH), BinaryWidth::k32);
#endif
  TempDir dir;
  EXPECT_EQ(ReadBinaryWidth(dir.path() + "absent.so"), BinaryWidth::kUnknown);
  EXPECT_EQ(ReadBinaryWidth(dir.path()), BinaryWidth::kUnknown);
}

}  // namespace
