#include "tests/harness/start_marks.h"

#include <windows.h>
#include <tlhelp32.h>

std::wstring startMarkEventName(uint32_t launcher, int mark) {
  return L"kestav-start-mark-" + std::to_wstring(launcher) + L"-" + std::to_wstring(mark);
}

bool startMarkReached(uint32_t launcher, int mark) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, startMarkEventName(launcher, mark).c_str());
  if (event == nullptr) return false;
  bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

namespace {

// The running children of `parent`: those in the snapshot that can still
// be opened and have not ended.
std::vector<uint32_t> runningChildren(uint32_t parent) {
  std::vector<uint32_t> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent || entry.th32ProcessID == parent) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

std::vector<uint32_t> endSurvivingChildren(uint32_t parent, uint32_t waitMs) {
  ULONGLONG deadline = GetTickCount64() + waitMs;
  std::vector<uint32_t> survivors = runningChildren(parent);
  while (!survivors.empty() && GetTickCount64() < deadline) {
    Sleep(20);
    survivors = runningChildren(parent);
  }
  for (uint32_t id : survivors) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (process == nullptr) continue;
    TerminateProcess(process, 0xDEAD);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
  return survivors;
}
