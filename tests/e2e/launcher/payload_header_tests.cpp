// A launcher whose attached payload is missing or does not begin with "QVH"
// refuses it before anything reaches the disk.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

constexpr char kHeaderNotFound[] = "Error, couldn't find attached data header.\r\n";

struct Launch {
  ProcessResult result;
  std::vector<std::wstring> temporaryDirectoryAfterwards;
};

// Runs a copy of the stub carrying `resource` (none when null), with its
// temporary directory pointed at an empty scratch directory.
Launch launchWith(const std::string* resource, bool connectStandardStreams = true) {
  Launch launch;
  std::wstring scratch = makeScratchDirectory(L"header");
  std::wstring temp = scratch + L"\\temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  std::wstring exe = scratch + L"\\launcher.exe";
  EXPECT_TRUE(writeExecutableWithResource(stubPath(), exe, resource));
  ProcessRun run;
  run.application = exe;
  run.commandLine = L"launcher.exe";
  run.setEnvironment = {{L"TMP", temp}, {L"TEMP", temp}};
  run.connectStandardStreams = connectStandardStreams;
  launch.result = runProcess(run);
  launch.temporaryDirectoryAfterwards = listTree(temp);
  removeTree(scratch);
  return launch;
}

void expectRefused(const Launch& launch, const std::string& what) {
  EXPECT_TRUE(launch.result.started) << what << ", start error " << launch.result.startError;
  EXPECT_EQ(launch.result.standardOutput, kHeaderNotFound) << what;
  EXPECT_EQ(launch.result.standardError, "") << what;
  EXPECT_EQ(launch.result.exitCode, 2u) << what;
  EXPECT_TRUE(launch.temporaryDirectoryAfterwards.empty()) << what;
}

TEST(AttachedPayload, AStubWithoutPayloadIsRefused) { expectRefused(launchWith(nullptr), "no resource"); }

TEST(AttachedPayload, AResourceShorterThanTheSignatureIsRefused) {
  for (const std::string& resource : {std::string("Q"), std::string("QV")}) {
    expectRefused(launchWith(&resource), "resource \"" + resource + "\"");
  }
}

TEST(AttachedPayload, EveryWrongSignatureIsRefused) {
  // A valid payload behind the signature, so that only the signature is wrong.
  std::string good = payloadFor({{L"app.exe", "MZ"}});
  std::vector<std::string> wrong;
  for (size_t position = 0; position < 3; ++position) {
    for (char replacement : {'\0', 'X', '\xFF'}) {
      std::string bad = good;
      bad[position] = replacement;
      wrong.push_back(bad);
    }
    std::string lower = good;  // the same letter in lower case
    lower[position] = static_cast<char>(lower[position] + ('a' - 'A'));
    wrong.push_back(lower);
  }
  wrong.push_back("qvh" + good.substr(3));
  wrong.push_back("VQH" + good.substr(3));
  wrong.push_back(good.substr(1));  // the frame right at the start
  for (const std::string& resource : wrong) {
    expectRefused(launchWith(&resource), "signature bytes " + resource.substr(0, 3));
  }
}

TEST(AttachedPayload, WithoutConnectedStreamsTheStatusStillTellsTheFailure) {
  Launch launch = launchWith(nullptr, false);
  EXPECT_EQ(launch.result.exitCode, 2u);
  EXPECT_TRUE(launch.temporaryDirectoryAfterwards.empty());
}

}  // namespace
