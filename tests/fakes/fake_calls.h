// A record of the platform calls that the fakes in this folder receive, for
// tests that check which calls a piece of launcher code makes, on which
// thread and in which order, and the faults the fakes can see (a handle used
// after it was closed, a lock taken twice, ...).
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FakeCall {
  std::thread::id thread;
  std::string name;    // the platform function, e.g. "platformDeleteTree"
  uintptr_t handle;    // the handle or lock it was given, 0 when none
  uint32_t value;      // its number argument (timeout, exit code, ...)
  std::wstring text;   // its text argument (for a path list: the whole list,
                       // up to and including the double NUL)
};

class FakeCallLog {
 public:
  void record(const std::string& name, uintptr_t handle = 0, uint32_t value = 0,
              const std::wstring& text = L"");
  void fault(const std::string& description);
  std::vector<FakeCall> calls() const;
  std::vector<FakeCall> calls(const std::string& name) const;
  std::vector<std::string> faults() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<FakeCall> calls_;
  std::vector<std::string> faults_;
};

FakeCallLog& fakeCalls();
