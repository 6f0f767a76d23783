// Whole-file reads and writes for the commands; failures become usage
// errors that name the file and the system's reason.  The output path "-"
// is standard output.

#ifndef KXOES_TOOLS_KXOES_FILES_H_
#define KXOES_TOOLS_KXOES_FILES_H_

#include <ostream>
#include <string>

#include "tools/kxoes/cli_error.h"

namespace kxoes {

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// "cannot read PATH: <reason>" for the error number (errno) of a failed read.
CliError CannotRead(const std::string& path, int error_number);

// Where a command reports what it wrote: standard error when the output
// itself goes to standard output, else standard output.
std::ostream& ReportStream(const std::string& output_path);
// The output path as a report names it.
std::string OutputName(const std::string& output_path);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_FILES_H_
