// The extraction on writer threads over real frames and the real reader,
// with real threads, locks and condition variables, and in-memory files and
// directories that share one name space (case-insensitive, as on Windows;
// a file opened twice at once is refused, as FILE_SHARE_READ refuses it).
// Hooks in the fakes hold a writer back at a chosen moment, so that each
// test makes the moment it is about happen, whatever the scheduling.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "launcher/extraction/directory_creation.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/parallel_extraction.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/conditions.h"
#include "launcher/platform/directories.h"
#include "launcher/platform/confined_files.h"
#include "launcher/platform/files.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/private_directory.h"
#include "launcher/platform/worker_threads.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/noise.h"

namespace {

const std::wstring kTarget = L"D:\\Out\\T";

std::wstring upper(std::wstring text) {
  for (wchar_t& unit : text) unit = static_cast<wchar_t>(towupper(unit));
  return text;
}

std::wstring parentOf(const std::wstring& path) {
  size_t separator = path.find_last_of(L'\\');
  return separator == std::wstring::npos ? L"" : path.substr(0, separator);
}

// The fakes' one name space; keys are upper-case full paths.
struct FakeDisk {
  std::mutex mutex;
  std::set<std::wstring> directories;
  std::map<std::wstring, std::string> files;
  std::set<std::wstring> open;
  std::vector<std::wstring> directoryCalls;
  std::map<std::wstring, uint64_t> numbers;
  uint64_t lastNumber = 0;
  // Run outside the mutex, on the calling thread, before the call's work.
  std::function<void(const std::wstring& path)> beforeOpen;
  std::function<uint32_t(const std::wstring& path)> beforeWrite;  // a code to fail with, or 0
  std::function<void()> onMainThreadWait;
  std::thread::id mainThread;
  std::atomic<int> writersRunning{0};
  std::atomic<bool> joinBegun{false};
  std::vector<std::thread> threads;
};

FakeDisk* disk = nullptr;

struct FakeFile {
  std::wstring key;   // upper case
  std::wstring path;  // as made
  bool directory;
};

}  // namespace

// ---- the fakes of the platform concerns that the extraction calls --------

uint32_t platformCreateDirectory(const wchar_t* path) {
  std::lock_guard<std::mutex> hold(disk->mutex);
  disk->directoryCalls.push_back(path);
  std::wstring key = upper(path);
  if (disk->directories.count(key) != 0 || disk->files.count(key) != 0) return kPlatformErrorAlreadyExists;
  if (disk->directories.count(parentOf(key)) == 0) return kPlatformErrorPathNotFound;
  disk->directories.insert(key);
  return 0;
}

// A directory handle and a file handle are both a FakeFile: its key (the
// upper-case path it is open on) and what it is.
uint32_t platformOpenDirectory(const wchar_t* path, PlatformHandle* directory) {
  std::lock_guard<std::mutex> hold(disk->mutex);
  if (disk->directories.count(upper(path)) == 0) return kPlatformErrorPathNotFound;
  *directory = new FakeFile{upper(path), path, true};
  return 0;
}

static uint32_t makeDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                PlatformHandle* directory) {
  std::wstring path = static_cast<FakeFile*>(parent)->path + L"\\" + std::wstring(name, length);
  std::lock_guard<std::mutex> hold(disk->mutex);
  disk->directoryCalls.push_back(path);
  std::wstring key = upper(path);
  if (disk->directories.count(key) != 0 || disk->files.count(key) != 0) return kPlatformErrorAlreadyExists;
  disk->directories.insert(key);
  disk->numbers[key] = ++disk->lastNumber;
  *directory = new FakeFile{key, path, true};
  return 0;
}

uint32_t platformCreatePrivateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                          PlatformHandle* directory) {
  return makeDirectoryIn(parent, name, length, directory);
}

uint32_t platformCreateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                   PlatformHandle* directory) {
  return makeDirectoryIn(parent, name, length, directory);
}

uint32_t platformOpenDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* directory) {
  std::wstring path = static_cast<FakeFile*>(parent)->path + L"\\" + std::wstring(name, length);
  std::wstring key = upper(path);
  std::lock_guard<std::mutex> hold(disk->mutex);
  if (disk->directories.count(key) == 0) return 267;  // ERROR_DIRECTORY
  *directory = new FakeFile{key, path, true};
  return 0;
}

// A file open for writing cannot be opened again meanwhile, as
// FILE_SHARE_READ refuses it.
static uint32_t openFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, bool create,
                           PlatformHandle* file) {
  std::wstring path = static_cast<FakeFile*>(parent)->path + L"\\" + std::wstring(name, length);
  if (disk->beforeOpen) disk->beforeOpen(path);
  std::lock_guard<std::mutex> hold(disk->mutex);
  std::wstring key = upper(path);
  if (disk->directories.count(key) != 0) return create ? static_cast<uint32_t>(kPlatformErrorAlreadyExists) : 5u;
  if (disk->open.count(key) != 0) return 32;  // ERROR_SHARING_VIOLATION
  if (create && disk->files.count(key) != 0) return kPlatformErrorAlreadyExists;
  if (!create && disk->files.count(key) == 0) return kPlatformErrorFileNotFound;
  if (create) {
    disk->files[key].clear();
    disk->numbers[key] = ++disk->lastNumber;
  }
  disk->open.insert(key);
  *file = new FakeFile{key, path, false};
  return 0;
}

uint32_t platformCreateFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return openFileIn(parent, name, length, true, file);
}

uint32_t platformOpenFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return openFileIn(parent, name, length, false, file);
}

uint32_t platformEmptyFile(PlatformHandle file) {
  std::lock_guard<std::mutex> hold(disk->mutex);
  disk->files[static_cast<FakeFile*>(file)->key].clear();
  return 0;
}

uint32_t platformHandleFileNumber(PlatformHandle handle, uint64_t* number) {
  std::lock_guard<std::mutex> hold(disk->mutex);
  *number = disk->numbers[static_cast<FakeFile*>(handle)->key];
  return 0;
}

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  *attributes = static_cast<FakeFile*>(handle)->directory ? static_cast<uint32_t>(kPlatformAttributeDirectory) : 0x80u;
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  wcscpy(finalPath, (L"\\\\?\\" + static_cast<FakeFile*>(handle)->key).c_str());
  return 0;
}

uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length) {
  FakeFile* fake = static_cast<FakeFile*>(file);
  if (disk->beforeWrite) {
    uint32_t error = disk->beforeWrite(fake->key);
    if (error != 0) return error;
  }
  std::lock_guard<std::mutex> hold(disk->mutex);
  disk->files[fake->key].append(static_cast<const char*>(bytes), length);
  return 0;
}

void platformCloseHandle(PlatformHandle handle) {
  FakeFile* fake = static_cast<FakeFile*>(handle);
  if (!fake->directory) {
    std::lock_guard<std::mutex> hold(disk->mutex);
    disk->open.erase(fake->key);
  }
  delete fake;
}

void platformConditionWait(PlatformCondition* condition, PlatformLock* lock, uint32_t milliseconds) {
  if (std::this_thread::get_id() == disk->mainThread && disk->onMainThreadWait) disk->onMainThreadWait();
  SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(condition), reinterpret_cast<SRWLOCK*>(lock),
                            milliseconds, 0);
}

void platformConditionWakeAll(PlatformCondition* condition) {
  WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(condition));
}

void platformStartWorkers(PlatformWorkers& workers, uint32_t threads, PlatformWorkFunction work, void* context) {
  workers.work = work;
  workers.context = context;
  workers.count = 0;
  for (uint32_t i = 1; i < threads; ++i) {
    ++disk->writersRunning;
    disk->threads.emplace_back([work, context] {
      work(context);
      --disk->writersRunning;
    });
    ++workers.count;
  }
}

void platformJoinWorkers(PlatformWorkers& workers) {
  disk->joinBegun = true;
  workers.work(workers.context);
  for (std::thread& thread : disk->threads) thread.join();
  disk->threads.clear();
  workers.count = 0;
}

uint32_t platformProcessorCount() { return 4; }

namespace {

// Polls, without a time limit, until `done` holds.
void awaitCondition(const std::function<bool()>& done) {
  while (!done()) Sleep(1);
}

class WriterExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::make_unique<FakeDisk>();
    disk = disk_.get();
    disk->directories = {L"D:", L"D:\\OUT"};
    disk->mainThread = std::this_thread::get_id();
    directoryMemory.rememberedDirectoryCount = 0;
    launcherState.firstEntryPath[0] = L'\0';
    launcherState.targetDirectoryCreated = false;
    launcherState.launchHalted = false;
    setFailureSettle(nullptr);
    writerExtraction = nullptr;
    wcscpy(launcherState.targetDirectory, kTarget.c_str());
    fakeProfileFolder = L"C:\\Users\\tester";
    fakeProfileFolderFails = false;
  }
  void TearDown() override {
    if (payloadReader.decoder != nullptr) closePayloadReader();
    disk = nullptr;
  }
  // Extracts `entries` on `writers` threads (0: the one-thread extraction).
  bool extract(const std::vector<PayloadEntry>& entries, uint32_t writers) {
    compressed_ = compressFrame(entryStream(entries), FrameOptions{.checksum = true});
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed_.data()), compressed_.size()});
    bool complete = writers == 0 ? extractEntries() : extractEntriesWithWriters(writers);
    closePayloadReader();
    return complete;
  }
  std::string file(const std::wstring& name) { return disk->files.at(upper(kTarget + L"\\" + name)); }

  std::unique_ptr<FakeDisk> disk_;
  std::string compressed_;
};

using WriterExtractionDeathTest = WriterExtractionTest;

TEST_F(WriterExtractionTest, TheDecoderWaitsOnceTheRingIsFullAndTheWriterGetsEveryByte) {
  const uint64_t ceiling = static_cast<uint64_t>(kExtractionDataSlots) * kWriteBufferSize;
  const std::string big = noise(ceiling + ceiling / 2, 1);
  const ZSTD_inBuffer& input = payloadReader.input;
  // The first write of big.bin waits until the decoder, on the main thread,
  // has had to wait for room (or, if it never does, has consumed all input).
  std::atomic<bool> decoderWaited{false};
  std::atomic<uint64_t> consumedAtTheWait{0};
  std::atomic<bool> firstWrite{true};
  disk->onMainThreadWait = [&] {
    if (decoderWaited) return;
    consumedAtTheWait = input.pos;
    decoderWaited = true;
  };
  disk->beforeWrite = [&](const std::wstring& key) -> uint32_t {
    if (key != upper(kTarget + L"\\big.bin") || !firstWrite.exchange(false)) return 0;
    awaitCondition([&] { return decoderWaited || input.pos == input.size; });
    return 0;
  };
  ASSERT_TRUE(extract({{L"app.exe", "MZ"}, {L"big.bin", big}}, 4));
  ASSERT_TRUE(decoderWaited) << "the decoder never waited for room";
  // Stored blocks: the compressed bytes consumed are the decoded bytes and
  // a 3-byte header for each block of 128 KiB. At the wait, the ring held
  // big.bin's first `ceiling` bytes, none written; beyond them the reader's
  // output window and one block inside the decoder may hold bytes decoded
  // and not yet handed out.
  const uint64_t block = 128 * 1024;
  EXPECT_GE(consumedAtTheWait.load(), ceiling);
  EXPECT_LE(consumedAtTheWait.load(), ceiling + kOutputWindowSize + block + 4096);
  EXPECT_LT(consumedAtTheWait.load(), input.size) << "the decoder ran to the end before it waited";
  EXPECT_EQ(file(L"app.exe"), "MZ");
  EXPECT_TRUE(file(L"big.bin") == big) << "big.bin differs from its entry";
  EXPECT_EQ(disk->writersRunning, 0);
}

// The same tree as the one-thread extraction: files of the same name (in
// any letter case) written in stream order, the later one winning, names
// that cannot be compared, and the directories made in the same order.
TEST_F(WriterExtractionTest, WritesWhatTheOneThreadExtractionWrites) {
  std::vector<PayloadEntry> entries = {{L"app.exe", "MZ main"}};
  for (int i = 0; i < 300; ++i) {
    entries.push_back({L"lib\\d" + std::to_wstring(i % 7) + L"\\sub\\f" + std::to_wstring(i) + L".bin",
                       std::string(static_cast<size_t>(i * 97 % 70000), static_cast<char>('a' + i % 26))});
    if (i == 40) entries.push_back({L"lib\\dup.bin", noise(200000, 2)});
    if (i == 41) entries.push_back({L"LIB\\Dup.bin", "the later one"});
    if (i == 90) entries.push_back({L"lib\\PROGRA~1.TXT", "short-looking"});
    if (i == 91) entries.push_back({L"lib\\d1\\x.", "trailing dot"});
  }
  ASSERT_TRUE(extract(entries, 0));
  std::map<std::wstring, std::string> oneThread = disk->files;
  std::vector<std::wstring> oneThreadDirectories = disk->directoryCalls;
  SetUp();
  // The later dup.bin's open is tried while the earlier one is still being
  // written, whenever it can be: the earlier one's writes wait for it a
  // little (the open of the later one need not come while it waits).
  std::atomic<bool> laterDupOpened{false};
  disk->beforeOpen = [&](const std::wstring& path) {
    if (path == kTarget + L"\\LIB\\Dup.bin") laterDupOpened = true;
  };
  disk->beforeWrite = [&](const std::wstring& key) -> uint32_t {
    if (key == upper(kTarget + L"\\lib\\dup.bin") && !laterDupOpened) Sleep(1);
    return 0;
  };
  ASSERT_TRUE(extract(entries, 4));
  EXPECT_EQ(disk->files, oneThread);
  EXPECT_EQ(disk->directoryCalls, oneThreadDirectories);
  EXPECT_EQ(file(L"lib\\dup.bin"), "the later one");
  EXPECT_TRUE(disk->open.empty());
}

// m\blocker is a file, and the next entry wants it as a directory. Its file
// is opened slowly here: a directory made for the next entry meanwhile
// would take its place, and the report would name the wrong entry.
TEST_F(WriterExtractionDeathTest, NoDirectoryIsMadeWhereAnEarlierEntrysFileIsStillToCome) {
  disk->beforeOpen = [&](const std::wstring& path) {
    if (path != kTarget + L"\\m\\blocker") return;
    // Long enough for another writer to make the next entry's directories,
    // were it allowed to.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> hold(disk->mutex);
        if (disk->directories.count(upper(kTarget + L"\\m\\blocker")) != 0) return;
      }
      Sleep(5);
    }
  };
  EXPECT_EXIT(extract({{L"app.exe", "MZ"}, {L"m\\first.txt", "1"}, {L"m\\blocker", "file"},
                       {L"m\\blocker\\inner.txt", "inner"}, {L"z.txt", "after"}}, 4),
              ::testing::ExitedWithCode(2), "failed to open 'D:\\\\Out\\\\T\\\\m\\\\blocker\\\\inner.txt' for writing");
}

// A directory that this launch did not make, found on the way of a later
// entry by a writer thread, is reported as the one-thread extraction
// reports it, with its path.
TEST_F(WriterExtractionDeathTest, ADirectoryThisLaunchDidNotMakeIsReportedWithItsPath) {
  disk->beforeOpen = [&](const std::wstring& path) {
    if (path != kTarget + L"\\app.exe") return;
    std::lock_guard<std::mutex> hold(disk->mutex);
    disk->directories.insert(upper(kTarget + L"\\planted"));
  };
  std::vector<PayloadEntry> entries = {{L"app.exe", "MZ"}};
  for (int i = 0; i < 40; ++i) entries.push_back({L"a\\f" + std::to_wstring(i), "x"});
  entries.push_back({L"planted\\inner\\f.txt", "never"});
  EXPECT_EXIT(
      {
        extract(entries, 4);
        _exit(0);
      },
      ::testing::ExitedWithCode(2), "^Error, failed to create target directory 'D:\\\\Out\\\\T\\\\planted'\\.\n$");
}

// The decoding thread refuses a later entry's directory while a writer
// still opens an earlier entry's file, which then fails too: the earlier
// failure is the one reported, as the one-thread extraction reports it.
TEST_F(WriterExtractionDeathTest, AnEarlierOpenFailureIsReportedBeforeALaterDirectoryRefusal) {
  const std::wstring planted = kTarget + L"\\planted";
  disk->beforeOpen = [&](const std::wstring& path) {
    if (path == kTarget + L"\\app.exe") {
      std::lock_guard<std::mutex> hold(disk->mutex);
      disk->directories.insert(upper(planted));
      disk->files[upper(kTarget + L"\\early.txt")] = "someone else's";
    }
    // The earlier open goes on only once the decoder has tried the planted
    // directory (or after a second, so that a lost wake-up cannot hang it).
    if (path != kTarget + L"\\early.txt") return;
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard<std::mutex> hold(disk->mutex);
        for (const std::wstring& call : disk->directoryCalls) {
          if (call == planted) return;
        }
      }
      Sleep(5);
    }
  };
  std::vector<PayloadEntry> entries = {{L"app.exe", "MZ"}, {L"early.txt", "ours"}};
  for (int i = 0; i < 20; ++i) entries.push_back({L"a\\f" + std::to_wstring(i), "x"});
  entries.push_back({L"planted\\inner\\f.txt", "never"});
  EXPECT_EXIT(
      {
        extract(entries, 4);
        _exit(0);
      },
      ::testing::ExitedWithCode(2), "^Error, failed to open 'D:\\\\Out\\\\T\\\\early\\.txt' for writing\\.\n$");
}

// A write that fails for an earlier entry is reported, not the damaged data
// that the decoder finds later in the stream: here the write fails only
// once the decoder has stopped and waits for the writers.
TEST_F(WriterExtractionDeathTest, AnEarlierWriteFailureIsReportedBeforeALaterDecodingFailure) {
  disk->beforeWrite = [&](const std::wstring& key) -> uint32_t {
    if (key != upper(kTarget + L"\\big.bin")) return 0;
    awaitCondition([&] { return disk->joinBegun.load(); });
    return 112;
  };
  EXPECT_EXIT(extract({{L"app.exe", "MZ"}, {L"big.bin", noise(100000, 3)}, {L"..\\climbs-out", "x"}}, 4),
              ::testing::ExitedWithCode(2), "couldn't unpack file to target path. \\(\\[Error 112\\]");
}

// A console event's halt during a large file: the extraction returns false
// only once every writer has closed its file and ended, and the handler's
// raise returns only then too.
TEST_F(WriterExtractionTest, TheHaltEndsEveryWriterBeforeTheHandlerGoesOn) {
  std::thread handler;
  std::atomic<int> openAtRaiseReturn{-1};
  std::atomic<int> runningAtRaiseReturn{-1};
  std::atomic<int> writes{0};
  disk->beforeWrite = [&](const std::wstring& key) -> uint32_t {
    if (key != upper(kTarget + L"\\big.bin") || ++writes != 2) return 0;
    handler = std::thread([&] {
      launchHaltRaise();
      std::lock_guard<std::mutex> hold(disk->mutex);
      openAtRaiseReturn = static_cast<int>(disk->open.size());
      runningAtRaiseReturn = disk->writersRunning.load();
    });
    awaitCondition([] { return launchHaltRequested(); });
    return 0;
  };
  // The writers beside big.bin's reach the small files after it only once
  // the halt is raised, however slowly the handler's thread starts: each
  // finishes the one it has begun, and none takes another.
  disk->beforeOpen = [&](const std::wstring& path) {
    if (path.find(L"\\after\\") != std::wstring::npos) awaitCondition([] { return launchHaltRequested(); });
  };
  std::vector<PayloadEntry> entries = {{L"app.exe", "MZ"}, {L"big.bin", noise(4 << 20, 4)}};
  for (int i = 0; i < 50; ++i) entries.push_back({L"after\\f" + std::to_wstring(i), "x"});
  EXPECT_FALSE(extract(entries, 4));
  handler.join();
  EXPECT_EQ(openAtRaiseReturn, 0);
  EXPECT_EQ(runningAtRaiseReturn, 0);
  EXPECT_LT(file(L"big.bin").size(), 4u << 20);
  EXPECT_EQ(disk->files.count(upper(kTarget + L"\\after\\f49")), 0u);
}

}  // namespace
