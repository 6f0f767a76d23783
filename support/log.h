// The server log: one log4cpp category "m3kframe" writing a rolling file.
//
// Log texts are part of the interface and are frozen, misspellings
// included; code names are free.
//
// Nothing is written before InitLog has run.  Callers pass variable text
// through "%s" so that it is never read as a format.

#ifndef KXOES_SUPPORT_LOG_H_
#define KXOES_SUPPORT_LOG_H_

#include <string>

// Chooses the log file (log_folder + "KxOESServer.log", the folder created
// when missing and standard error told when no file can be had there; else
// cur_folder's; else the server's temporary folder's), prints "LogConf: "
// and the path, and attaches the rolling appender at INFO.  Returns the
// chosen path.
std::string InitLog(const std::string& log_folder, const std::string& cur_folder);

// Sets the priority by name ("DEBUG", "INFO", ...); an unknown name keeps
// the priority and logs a warning.
void SetLogLevel(const std::string& level_name);

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The level-coded callback handed to the registry and the adapters:
// 0 ERROR, 1 WARN, 3 DEBUG, anything else INFO.
void LogCallback(int level, std::string message);

// Lines are written by a writer thread, in order.  Returns once every line
// the calling thread has logged is in the file (a reply waits for this
// outside the dispatch lock, so a client never sees a reply before its
// lines).
void WaitForLogWritten();

// Writes what is still queued and closes the appenders; also registered to
// run at exit.
void ShutdownLog();

#endif  // KXOES_SUPPORT_LOG_H_
