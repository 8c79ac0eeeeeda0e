// A zero launcherState and empty fakes for every test, and the call log read
// as a compact sequence.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_processes.h"
#include "tests/fakes/fake_tree.h"
#include "launcher/platform/tree_deletion.h"

// Whether `call` begins a deletion attempt.
inline bool isAttempt(const FakeCall& call) {
  return call.name == "platformOpenEntry" && call.value == kPlatformEntryToInspect;
}

class ChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&launcherState, 0, sizeof launcherState);
    fakeCalls().clear();
    fakeProcessesReset();
    fakeStartFailWith(0);
    fakeResumeFailWith(0);
    fakeStartKnowsJobList(true);
    fakeStartRefusesJob(0);
    fakeJobsWill(FakeJobOutcome::kAssigned);
    fakeTreeReset();
  }
  void TearDown() override {
    for (const auto& fault : fakeCalls().faults()) ADD_FAILURE() << "fault: " << fault;
  }

  static void setTarget(const std::wstring& path) {
    wcscpy(launcherState.targetDirectory, path.c_str());
    launcherState.deleteTargetDirectory = true;
    launcherState.targetDirectoryCreated = true;
  }

  // The deletion calls in order: D (attempt: its first call opens the
  // target's parent to learn where the target must be), A (attributes), P
  // (pause).
  static std::string deletionSequence() {
    std::string sequence;
    for (const auto& call : fakeCalls().calls()) {
      if (isAttempt(call)) sequence += 'D';
      if (call.name == "platformFileAttributes") sequence += 'A';
      if (call.name == "platformPause") sequence += 'P';
    }
    return sequence;
  }
};
