#include "producer/host/child_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "producer/host/errors.h"

namespace {

constexpr size_t kKeptOutput = 64 * 1024;

#ifdef _WIN32

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

// One argument as the C runtime's parser of a command line reads it back.
std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

ChildOutcome runWindowsCommand(std::wstring commandLine, bool captured) {
  ChildOutcome outcome;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (captured) {
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
      outcome.ending = "could not be started (no pipe)";
      return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
  }
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &process);
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    outcome.ending = "could not be started (error " + std::to_string(GetLastError()) + ")";
    return outcome;
  }
  if (readEnd) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      if (outcome.output.size() < kKeptOutput) outcome.output.append(buffer, got);
    }
    CloseHandle(readEnd);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.succeeded = code == 0;
  outcome.ending = "exit status " + std::to_string(code);
  return outcome;
}

#else

// A signal that asks the packer to end (Ctrl+C, a terminal closing, kill),
// noted while a child runs: the child is ended and the packer unwinds, so
// that the private folder and the temporary output go with it.
volatile sig_atomic_t gEndingSignal = 0;

void noteEndingSignal(int signal) { gEndingSignal = signal; }

class EndingSignalsNoted {
 public:
  EndingSignalsNoted() {
    gEndingSignal = 0;
    struct sigaction noted {};
    noted.sa_handler = noteEndingSignal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = 0;  // no SA_RESTART: a wait or a read is interrupted
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &noted, &previous_[i]);
  }
  ~EndingSignalsNoted() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  EndingSignalsNoted(const EndingSignalsNoted&) = delete;
  EndingSignalsNoted& operator=(const EndingSignalsNoted&) = delete;

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[kCount];
};

[[noreturn]] void endForSignal() {
  int signal = gEndingSignal;
  throw ProducerError("ended by signal " + std::to_string(signal) + " while a signer ran; nothing was written",
                      128 + signal);
}

std::string describeWait(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

// Spawns `arguments` with the file actions given, and waits for it after
// `whileRunning` (which reads a pipe to its end) returns.
template <typename Reader>
ChildOutcome spawnAndWait(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions,
                          Reader whileRunning) {
  ChildOutcome outcome;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  EndingSignalsNoted noted;
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ);
  if (error != 0) {
    whileRunning(false);
    outcome.ending = std::string("could not be started: ") + std::strerror(error);
    return outcome;
  }
  whileRunning(true);
  if (gEndingSignal) ::kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.ending = std::string("could not be waited for: ") + std::strerror(errno);
      return outcome;
    }
    if (gEndingSignal) ::kill(pid, SIGTERM);
  }
  if (gEndingSignal) endForSignal();
  outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.ending = describeWait(status);
  return outcome;
}

#endif

}  // namespace

std::string findProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
#ifdef _WIN32
  const char separator = ';';
  const char* suffixes[] = {".exe", ".cmd", ".bat", ""};
#else
  const char separator = ':';
  const char* suffixes[] = {""};
#endif
  std::string directories = path;
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(separator, start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;  // an empty entry (the current directory) is not searched
    for (const char* suffix : suffixes) {
      std::string candidate = directory + "/" + program + suffix;
#ifdef _WIN32
      DWORD attributes = GetFileAttributesW(wide(candidate).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
#else
      struct stat info;
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
#endif
    }
  }
  return "";
}

ChildOutcome runCapturedProgram(const std::vector<std::string>& arguments) {
#ifdef _WIN32
  std::wstring commandLine;
  for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument(wide(argument));
  return runWindowsCommand(commandLine, true);
#else
  ChildOutcome outcome;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    outcome.ending = std::string("could not be started: ") + std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::string output;
  outcome = spawnAndWait(arguments, &actions, [&](bool) {
    ::close(pipeEnds[1]);
    char buffer[4096];
    while (true) {
      ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR && !gEndingSignal) continue;
      if (got <= 0) break;
      if (output.size() < kKeptOutput) output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
  });
  posix_spawn_file_actions_destroy(&actions);
  outcome.output = output;
  return outcome;
#endif
}

ChildOutcome runShellCommand(const std::string& commandLine) {
#ifdef _WIN32
  // /d: no AutoRun commands; /s with the outer quotes: cmd takes the line between them as it stands.
  return runWindowsCommand(L"cmd.exe /d /s /c \"" + wide(commandLine) + L"\"", false);
#else
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  ChildOutcome outcome = spawnAndWait({"/bin/sh", "-c", commandLine}, &actions, [](bool) {});
  posix_spawn_file_actions_destroy(&actions);
  return outcome;
#endif
}

std::string quoteForShell(const std::string& path) {
#ifdef _WIN32
  if (path.find_first_of("\"%!") != std::string::npos) {
    throw ProducerError(path + ": holds '\"', '%' or '!', which cmd would not read as part of a path; "
                        "set TMP to a folder without them");
  }
  return "\"" + path + "\"";
#else
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}
