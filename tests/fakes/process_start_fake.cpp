// launcher/platform/process_start.h: recorded, with fake standard handles 0x10, 0x11,
// 0x12 and fake processes (tests/fakes/fake_processes.h).
#include "launcher/platform/process_start.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_processes.h"

namespace {
uint32_t nextStartError = 0;
bool jobListKnown = true;
uint32_t jobRefusal = 0;
uint32_t nextResumeError = 0;
wchar_t commandLine[] = L"\"C:\\apps\\my launcher.exe\"  first \"\" last";
}  // namespace

void fakeStartFailWith(uint32_t error) { nextStartError = error; }

void fakeStartKnowsJobList(bool known) { jobListKnown = known; }

void fakeStartRefusesJob(uint32_t error) { jobRefusal = error; }

void fakeResumeFailWith(uint32_t error) { nextResumeError = error; }

wchar_t* fakeCommandLine() { return commandLine; }

PlatformHandle platformStandardHandle(PlatformStandardStream stream) {
  fakeCalls().record("platformStandardHandle", 0, stream);
  return reinterpret_cast<PlatformHandle>(static_cast<uintptr_t>(0x10 + stream));
}

wchar_t* platformCommandLine() {
  fakeCalls().record("platformCommandLine");
  return commandLine;
}

PlatformStartResult platformStartProcess(const wchar_t* application, wchar_t* line,
                                         const PlatformChildStreams& streams, PlatformHandle job,
                                         PlatformHandle* process, PlatformHandle* thread, uint32_t* error) {
  // The text records the application, then the command line's address and
  // the three stream handles, so a test can check each; the job given is
  // the call's handle.
  auto number = [](const void* value) {
    return L"|" + std::to_wstring(reinterpret_cast<uintptr_t>(value));
  };
  std::wstring details = number(line) + number(streams.input) + number(streams.output) +
                         number(streams.error);
  fakeCalls().record("platformStartProcess", reinterpret_cast<uintptr_t>(job), 0,
                     std::wstring(application) + details);
  if (job != nullptr && !jobListKnown) return kPlatformJobListUnavailable;
  if (job != nullptr && jobRefusal != 0) {
    *error = jobRefusal;
    return kPlatformStartFailed;
  }
  if (nextStartError != 0) {
    *error = nextStartError;
    return kPlatformStartFailed;
  }
  *process = fakeProcessCreate();
  *thread = fakeProcessCreate();
  return kPlatformStarted;
}

uint32_t platformResumeThread(PlatformHandle thread) {
  fakeCalls().record("platformResumeThread", reinterpret_cast<uintptr_t>(thread), nextResumeError);
  return nextResumeError;
}
