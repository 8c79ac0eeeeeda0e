#include "tests/fakes/fake_calls.h"

void FakeCallLog::record(const std::string& name, uintptr_t handle, uint32_t value,
                         const std::wstring& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.push_back({std::this_thread::get_id(), name, handle, value, text});
}

void FakeCallLog::fault(const std::string& description) {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.push_back(description);
}

std::vector<FakeCall> FakeCallLog::calls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return calls_;
}

std::vector<FakeCall> FakeCallLog::calls(const std::string& name) const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<FakeCall> matching;
  for (const auto& call : calls_) {
    if (call.name == name) matching.push_back(call);
  }
  return matching;
}

std::vector<std::string> FakeCallLog::faults() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return faults_;
}

void FakeCallLog::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.clear();
  faults_.clear();
}

FakeCallLog& fakeCalls() {
  static FakeCallLog log;
  return log;
}
