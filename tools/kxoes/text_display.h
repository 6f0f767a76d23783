// How kxoes shows values that may hold any bytes.

#ifndef KXOES_TOOLS_KXOES_TEXT_DISPLAY_H_
#define KXOES_TOOLS_KXOES_TEXT_DISPLAY_H_

#include <string>
#include <vector>

namespace kxoes {

// A double-quoted, one-line form: '"' and '\' escaped, \n \r \t written so,
// other control bytes and (in text that is not UTF-8) bytes from 0x80 up as
// \xNN.  Well-formed UTF-8 characters stay as they are.
std::string QuoteText(const std::string& bytes);

// Printable UTF-8 on one line as it stands; anything else as
// "base64:" followed by its base64.
std::string ShowBytes(const std::string& bytes);

// Lower-case hexadecimal, two digits a byte.
std::string Hex(const std::string& bytes);

// Rows as columns two blanks apart; the last column is not padded.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace kxoes

#endif  // KXOES_TOOLS_KXOES_TEXT_DISPLAY_H_
