// Console lines left open.  A few start-up lines end without an
// end-of-line ("KXIRPC server init success: port 9000" is watched for as it
// stands); whatever standard output gets next still starts on a line of its
// own.

#ifndef KXOES_SUPPORT_CONSOLE_H_
#define KXOES_SUPPORT_CONSOLE_H_

#include <string>

// Writes text to standard output (std::cout) without an end-of-line and
// flushes it.  The next byte written through std::cout, from any thread, is
// preceded by one end-of-line.
void WriteOpenLine(const std::string& text);

#endif  // KXOES_SUPPORT_CONSOLE_H_
