// listing_costs.exe DIR [CHILD.exe]: what the cached mode's check of an
// installed tree costs, piece by piece, on this system. It finds every
// directory below DIR once, then times (medians of 7 passes, milliseconds):
//   - each directory opened, listed (NtQueryDirectoryFile, 64 KiB buffers,
//     to its end) and closed, one after another; the same with 4 KiB
//     buffers; the opens and closes alone; the opens made relative to the
//     parent's handle (NtOpenFile with a root directory) instead of by path;
//   - the listings shared out over 2, 4, 8 and 16 threads;
//   - with CHILD.exe: its creation, suspended (then ended), alone and while
//     4 threads list the tree, as the cached mode's warm start does.
// The figures go to standard output, one "label: N ms" line each.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

typedef LONG(NTAPI* QueryDirectoryCall)(HANDLE, HANDLE, PIO_APC_ROUTINE, void*, IO_STATUS_BLOCK*, void*, ULONG,
                                         FILE_INFORMATION_CLASS, BOOLEAN, UNICODE_STRING*, BOOLEAN);
typedef LONG(NTAPI* OpenFileCall)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG, ULONG);

const ULONG kStatusNoMoreFiles = 0x80000006;
const ULONG kOpenOptions = 0x00000001 /* FILE_DIRECTORY_FILE */ | 0x00000020 /* FILE_SYNCHRONOUS_IO_NONALERT */ |
                           0x00200000 /* FILE_OPEN_REPARSE_POINT */;
const int kPasses = 7;

QueryDirectoryCall queryDirectory;
OpenFileCall openFile;
std::wstring root;
struct Directory {
  std::wstring relative, leaf;
  int parent;
};
std::vector<Directory> directories;

double nowMs() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::wstring pathOf(const Directory& directory) {
  return directory.relative.empty() ? root : root + L"\\" + directory.relative;
}

HANDLE openByPath(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE openRelative(HANDLE parent, const std::wstring& name) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  if (openFile(&handle, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &status,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kOpenOptions) < 0) {
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Lists `handle` to its end; the names of its subdirectories into
// `subdirectories` when given.
void list(HANDLE handle, ULONG bufferBytes, std::vector<std::wstring>* subdirectories) {
  std::vector<unsigned char> buffer(bufferBytes);
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    IO_STATUS_BLOCK status;
    LONG result = queryDirectory(handle, nullptr, nullptr, nullptr, &status, buffer.data(), bufferBytes,
                                 FileDirectoryInformation, FALSE, nullptr, restart);
    if (result < 0 || static_cast<ULONG>(result) == kStatusNoMoreFiles) return;
    for (ULONG offset = 0;;) {
      auto entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer.data() + offset);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (subdirectories != nullptr && (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." &&
          name != L"..") {
        subdirectories->push_back(name);
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
}

void findDirectories() {
  directories.push_back({L"", L"", -1});
  for (size_t i = 0; i < directories.size(); ++i) {
    HANDLE handle = openByPath(pathOf(directories[i]));
    if (handle == INVALID_HANDLE_VALUE) continue;
    std::vector<std::wstring> names;
    list(handle, 65536, &names);
    CloseHandle(handle);
    for (const std::wstring& name : names) {
      std::wstring relative = directories[i].relative.empty() ? name : directories[i].relative + L"\\" + name;
      directories.push_back({relative, name, static_cast<int>(i)});
    }
  }
}

// One pass over every directory by path, on `threads` threads.
struct Pass {
  ULONG bufferBytes;
  bool listing;
  volatile LONG next;
};

DWORD WINAPI passWorker(void* context) {
  Pass& pass = *static_cast<Pass*>(context);
  for (;;) {
    LONG index = InterlockedIncrement(&pass.next) - 1;
    if (index >= static_cast<LONG>(directories.size())) return 0;
    HANDLE handle = openByPath(pathOf(directories[index]));
    if (handle == INVALID_HANDLE_VALUE) continue;
    if (pass.listing) list(handle, pass.bufferBytes, nullptr);
    CloseHandle(handle);
  }
}

std::vector<HANDLE> startWorkers(Pass& pass, int threads) {
  std::vector<HANDLE> started;
  for (int i = 0; i < threads; ++i) started.push_back(CreateThread(nullptr, 0, passWorker, &pass, 0, nullptr));
  return started;
}

void joinWorkers(std::vector<HANDLE>& started) {
  WaitForMultipleObjects(static_cast<DWORD>(started.size()), started.data(), TRUE, INFINITE);
  for (HANDLE thread : started) CloseHandle(thread);
}

double timePass(ULONG bufferBytes, bool listing, int threads) {
  Pass pass = {bufferBytes, listing, 0};
  double start = nowMs();
  if (threads == 1) {
    passWorker(&pass);
  } else {
    std::vector<HANDLE> started = startWorkers(pass, threads);
    joinWorkers(started);
  }
  return nowMs() - start;
}

// Every directory opened from its parent's handle, parents first.
double timeRelativePass() {
  double start = nowMs();
  std::vector<HANDLE> handles(directories.size(), INVALID_HANDLE_VALUE);
  for (size_t i = 0; i < directories.size(); ++i) {
    const Directory& directory = directories[i];
    handles[i] = directory.parent < 0 ? openByPath(root)
                 : handles[directory.parent] == INVALID_HANDLE_VALUE
                     ? INVALID_HANDLE_VALUE
                     : openRelative(handles[directory.parent], directory.leaf);
    if (handles[i] != INVALID_HANDLE_VALUE) list(handles[i], 65536, nullptr);
  }
  for (HANDLE handle : handles) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return nowMs() - start;
}

double timeSuspendedCreation(const std::wstring& child, bool withListings) {
  Pass pass = {65536, true, 0};
  double start = nowMs();
  std::vector<HANDLE> started;
  if (withListings) started = startWorkers(pass, 4);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::wstring commandLine = L"child.exe";
  if (CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                     &startup, &process)) {
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
  } else {
    process.hProcess = nullptr;
  }
  if (withListings) joinWorkers(started);
  double elapsed = nowMs() - start;
  if (process.hProcess != nullptr) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
  }
  return elapsed;
}

template <typename Measure>
void report(const char* label, Measure measure) {
  std::vector<double> times;
  for (int i = 0; i < kPasses; ++i) times.push_back(measure());
  std::sort(times.begin(), times.end());
  printf("%s: %.1f ms\n", label, times[times.size() / 2]);
  fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: listing_costs.exe DIR [CHILD.exe]\n");
    return 124;
  }
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  queryDirectory = reinterpret_cast<QueryDirectoryCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryFile")));
  openFile = reinterpret_cast<OpenFileCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenFile")));
  root = argv[1];
  findDirectories();
  printf("directories: %zu\n", directories.size());
  report("open, list, close, one after another", [] { return timePass(65536, true, 1); });
  report("the same with 4 KiB buffers", [] { return timePass(4096, true, 1); });
  report("open and close alone", [] { return timePass(65536, false, 1); });
  report("open relative to the parent's handle, list, close", timeRelativePass);
  for (int threads : {2, 4, 8, 16}) {
    char label[64];
    snprintf(label, sizeof label, "open, list, close on %d threads", threads);
    report(label, [threads] { return timePass(65536, true, threads); });
  }
  if (argc > 2) {
    std::wstring child = argv[2];
    report("child created suspended, alone", [&child] { return timeSuspendedCreation(child, false); });
    report("child created suspended while 4 threads list", [&child] { return timeSuspendedCreation(child, true); });
  }
  return 0;
}
