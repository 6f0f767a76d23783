// Console lines: whole lines written at once from any thread, lines left
// open, and the request path's lines, which many requests share a write()
// for.  A few start-up lines end without an end-of-line ("KXIRPC server
// init success: port 9000" is watched for as it stands); whatever standard
// output gets next still starts on a line of its own.
//
// Every function here is thread-safe, and lines keep their order with each
// other and with std::cout's output.  C stdio's output (once PrepareConsole
// has run) keeps its order with lines written, not with lines still queued:
// the server prints through stdio only at start-up, before any request.

#ifndef KXOES_SUPPORT_CONSOLE_H_
#define KXOES_SUPPORT_CONSOLE_H_

#include <string>
#include <vector>

// Makes C stdio's standard output unbuffered, so that what is printed
// through it (or std::cout) has left the process by the time the call
// returns.  Called once, first thing, before anything is printed.
void PrepareConsole();

// Writes text to standard output (std::cout) without an end-of-line and
// flushes it.  The next byte written through std::cout, from any thread, is
// preceded by one end-of-line.
void WriteOpenLine(const std::string& text);

// Writes text and an end-of-line to standard output in one write(), after
// ending a line WriteOpenLine left open and after the lines queued before
// it.  Lines of concurrent callers never mix.
void WriteConsoleLine(const std::string& text);

// Writes each of lines with an end-of-line, all in one write(), as
// WriteConsoleLine does for one; nothing when lines is empty.  For a long
// run of lines: written one by one, each would take the turn to write
// again, and a request waiting for that turn would be woken behind the
// writing thread every time.
void WriteConsoleLines(const std::vector<std::string>& lines);

// Queues text and an end-of-line for standard output: the request path's
// lines (a trace line for nearly every request), for which a write() each
// would cost more than the rest of a small request's own work.
//
// WriteOwnConsoleLines writes them when they are the only lines waiting,
// so that a lone request's lines are out before its reply.  When other
// threads' lines wait as well (concurrent requests), they are all written
// together by a background thread within a few milliseconds.  A crash
// report counts the lines that were still waiting.
void QueueConsoleLine(const std::string& text);
void WriteOwnConsoleLines();

// Writes every queued line now (tests; the process's exit does it too).
void FlushConsole();

#endif  // KXOES_SUPPORT_CONSOLE_H_
