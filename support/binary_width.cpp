/*
 * Tells 32-bit from 64-bit x86 libraries by the first bytes of a file. ReadBinaryWidth loads those
 * bytes and hands them to BinaryWidthOf, which picks the PE or ELF reader by the magic. Both
 * readers fetch integers through Read16, whose bounds check turns a truncated header into
 * kUnknown.
 */
#include "support/binary_width.h"

#include <cstdint>
#include <fstream>

namespace {

constexpr uint16_t kPeMachineI386 = 0x014C;
constexpr uint16_t kPeMachineAmd64 = 0x8664;
constexpr unsigned char kElfClass32 = 1;
constexpr unsigned char kElfClass64 = 2;
constexpr unsigned char kElfLittleEndian = 1;
constexpr uint16_t kElfMachine386 = 3;
constexpr uint16_t kElfMachineX86_64 = 62;

// Little-endian integers at offset; false when they run past the end.
bool Read16(std::string_view bytes, size_t offset, uint16_t* value) {
  // Subtracting after the first test cannot wrap, whereas offset + 2 could for a huge offset.
  if (offset > bytes.size() || bytes.size() - offset < 2) return false;
  *value = static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                 static_cast<unsigned char>(bytes[offset + 1]) << 8);
  return true;
}

bool Read32(std::string_view bytes, size_t offset, uint32_t* value) {
  uint16_t low = 0;
  uint16_t high = 0;
  if (!Read16(bytes, offset, &low) || !Read16(bytes, offset + 2, &high)) return false;
  *value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
  return true;
}

BinaryWidth PeWidth(std::string_view head) {
  uint32_t pe_offset = 0;
  uint16_t machine = 0;
  // The offset comes from the file, so it is checked before substr, which throws past the end. An
  // offset equal to the size gives an empty view, which fails the signature test. With offset
  // 0x80, machine is read at 0x84.
  if (!Read32(head, 0x3C, &pe_offset) || pe_offset > head.size() ||
      head.substr(pe_offset, 4) != std::string_view("PE\0\0", 4) ||
      !Read16(head, size_t{pe_offset} + 4, &machine)) {
    return BinaryWidth::kUnknown;
  }
  if (machine == kPeMachineI386) return BinaryWidth::k32;
  if (machine == kPeMachineAmd64) return BinaryWidth::k64;
  return BinaryWidth::kUnknown;
}

BinaryWidth ElfWidth(std::string_view head) {
  uint16_t machine = 0;
  // e_ident: magic, class, data (byte order); e_machine at 18.
  if (head.size() < 20 || static_cast<unsigned char>(head[5]) != kElfLittleEndian ||
      !Read16(head, 18, &machine)) {
    return BinaryWidth::kUnknown;
  }
  const auto elf_class = static_cast<unsigned char>(head[4]);
  // Class and machine must agree: ELFCLASS32 with machine 62 is kUnknown.
  if (elf_class == kElfClass32 && machine == kElfMachine386) return BinaryWidth::k32;
  if (elf_class == kElfClass64 && machine == kElfMachineX86_64) return BinaryWidth::k64;
  return BinaryWidth::kUnknown;
}

}  // namespace

BinaryWidth BinaryWidthOf(std::string_view head) {
  if (head.substr(0, 2) == "MZ") return PeWidth(head);
  if (head.substr(0, 4) == "\x7F" "ELF") return ElfWidth(head);
  return BinaryWidth::kUnknown;
}

BinaryWidth ReadBinaryWidth(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return BinaryWidth::kUnknown;
  std::string head(kBinaryHeadBytes, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A short file fails the read, but gcount still holds the bytes obtained; uncut, the zero
  // padding would pass for content.
  head.resize(static_cast<size_t>(file.gcount()));
  return BinaryWidthOf(head);
}
