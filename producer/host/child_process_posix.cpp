#include "producer/host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "producer/host/child_process_parts.h"
#include "producer/host/errors.h"

extern char** environ;

namespace {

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

}  // namespace

char pathListSeparator() { return ':'; }

std::vector<std::string> programSuffixes() { return {""}; }

bool isRunnableFile(const std::string& candidate) {
  struct stat info;
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

ChildOutcome runCapturedProgram(const std::vector<std::string>& arguments) {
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
      if (output.size() < kKeptChildOutput) output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
  });
  posix_spawn_file_actions_destroy(&actions);
  outcome.output = output;
  return outcome;
}

ChildOutcome runShellCommand(const std::string& commandLine) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  ChildOutcome outcome = spawnAndWait({"/bin/sh", "-c", commandLine}, &actions, [](bool) {});
  posix_spawn_file_actions_destroy(&actions);
  return outcome;
}

std::string quoteForShell(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
