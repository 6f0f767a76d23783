// The word width a library file was built for, read from its header, so
// that the server can hand a library to a plug-in host able to load it.
//
//   PE (Windows):  "MZ", the PE offset at 0x3C, "PE\0\0", then the Machine
//                  field: IMAGE_FILE_MACHINE_I386 (0x14c) is 32-bit,
//                  IMAGE_FILE_MACHINE_AMD64 (0x8664) is 64-bit.
//   ELF (Linux):   ELFCLASS32 with EM_386 is 32-bit, ELFCLASS64 with
//                  EM_X86_64 is 64-bit.
// Anything else (another machine, a short, malformed or unreadable file)
// is kUnknown; the caller then keeps the server's own width.

#ifndef KXOES_SUPPORT_BINARY_WIDTH_H_
#define KXOES_SUPPORT_BINARY_WIDTH_H_

#include <string>
#include <string_view>

enum class BinaryWidth { kUnknown, k32, k64 };

// The width of the file at path.  Only its first kBinaryHeadBytes are read.
BinaryWidth ReadBinaryWidth(const std::string& path);
// The same from the first bytes of a file.
BinaryWidth BinaryWidthOf(std::string_view head);

// A PE header further into the file than this is not looked for.
constexpr size_t kBinaryHeadBytes = 64 * 1024;

// The width of this process.
constexpr BinaryWidth kOwnBinaryWidth = sizeof(void*) == 8 ? BinaryWidth::k64 : BinaryWidth::k32;

#endif  // KXOES_SUPPORT_BINARY_WIDTH_H_
