/*
 * Starts and ends programs through CreateProcessW, which takes one command line and one
 * environment block where Process is given lists, so Quoted and EnvironmentWith build those two
 * texts. Start keeps the process handle in id_. Ended and Wait pass it to EndingOf, which reads
 * the exit code and closes it, so they set id_ to -1 first and later calls find nothing to do.
 */
#include <windows.h>

#include <cwctype>

#include "tests/common/test_process.h"

namespace test_process {

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // This first call only measures; empty text has returned above because the API rejects a length
  // of 0.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote, while backslashes before other characters stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so trailing backslashes are doubled: one at the end becomes two.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// This process's environment block with variables set on top (Windows'
// names are alike in any case).
std::wstring EnvironmentWith(const Variables& variables) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // Searches from index 1 because Windows keeps entries whose names begin with an equals sign,
    // such as =C:.
    const size_t equals = text.find(L'=', 1);
    bool replaced = false;
    for (const auto& variable : variables) {
      replaced = replaced || Upper(text.substr(0, equals)) == Upper(Widen(variable.first));
    }
    if (!replaced) block += text + L'\0';
  }
  if (current != nullptr) FreeEnvironmentStringsW(current);
  for (const auto& variable : variables) {
    block += Widen(variable.first) + L"=" + Widen(variable.second) + L'\0';
  }
  // Each entry already ends with its own null; this extra one ends the block.
  return block + L'\0';
}

Ending EndingOf(HANDLE process) {
  Ending ending;
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) ending.exit_code = static_cast<int>(code);
  CloseHandle(process);
  return ending;
}

}  // namespace

const bool kStopAsks = false;

Process::~Process() { Stop(); }

bool Process::Start(const std::string& executable, const std::vector<std::string>& args,
                    const std::string& output_path, const Variables& variables) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const HANDLE output = CreateFileW(Widen(output_path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return false;
  // CreateProcessW gets no separate program name below, so it takes the program from this first
  // argument, quoted to keep a path with blanks whole.
  std::wstring command_line = Quoted(Widen(executable));
  for (const std::string& arg : args) command_line += L" " + Quoted(Widen(arg));
  std::wstring environment = EnvironmentWith(variables);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, &environment[0], nullptr,
                     &startup, &process) != 0;
  // The child has its own inherited handle, so this one is closed whether or not the start worked.
  CloseHandle(output);
  if (!started) return false;
  CloseHandle(process.hThread);
  id_ = reinterpret_cast<intptr_t>(process.hProcess);
  return true;
}

bool Process::Ended(Ending* ending) {
  if (id_ == -1) return true;
  const HANDLE process = reinterpret_cast<HANDLE>(id_);
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
  id_ = -1;
  *ending = EndingOf(process);
  return true;
}

Ending Process::Stop() {
  if (id_ == -1) return Ending();
  // Has no effect on a program that has ended already, whose own exit code Wait then returns;
  // otherwise the code is 1.
  TerminateProcess(reinterpret_cast<HANDLE>(id_), 1);
  return Wait();
}

Ending Process::Wait() {
  if (id_ == -1) return Ending();
  const HANDLE process = reinterpret_cast<HANDLE>(id_);
  WaitForSingleObject(process, INFINITE);
  id_ = -1;
  return EndingOf(process);
}

int Run(const std::string& executable, const std::vector<std::string>& args,
        const Variables& variables) {
  Process process;
  if (!process.Start(executable, args, "NUL", variables)) return -1;
  return process.Wait().exit_code;
}

}  // namespace test_process
