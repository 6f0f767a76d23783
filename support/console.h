// Console lines: whole lines written at once from any thread, and lines
// left open.  A few start-up lines end without an end-of-line ("KXIRPC
// server init success: port 9000" is watched for as it stands); whatever
// standard output gets next still starts on a line of its own.

#ifndef KXOES_SUPPORT_CONSOLE_H_
#define KXOES_SUPPORT_CONSOLE_H_

#include <string>

// Makes C stdio's standard output unbuffered, so that what is printed
// through it (or std::cout) has left the process by the time the call
// returns.  Called once, first thing, before anything is printed.
void PrepareConsole();

// Writes text to standard output (std::cout) without an end-of-line and
// flushes it.  The next byte written through std::cout, from any thread, is
// preceded by one end-of-line.
void WriteOpenLine(const std::string& text);

// Writes text and an end-of-line to standard output in one write(), after
// ending a line WriteOpenLine left open.  Lines of concurrent callers never
// mix, and no caller waits for another's write: the request path prints
// through this, bypassing stdio's lock.  Keeps its order with lines printed
// through stdio once PrepareConsole has run.
void WriteConsoleLine(const std::string& text);

#endif  // KXOES_SUPPORT_CONSOLE_H_
