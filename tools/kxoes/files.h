// Whole-file reads and writes for the commands; failures become usage
// errors that name the file.

#ifndef KXOES_TOOLS_KXOES_FILES_H_
#define KXOES_TOOLS_KXOES_FILES_H_

#include <string>

namespace kxoes {

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_FILES_H_
