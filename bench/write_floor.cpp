// The floor of the cached mode's first start on this machine: the files of
// an extracted tree written again by N threads with nothing of the
// launcher's (no decoding, no checks, no order to keep). Every directory is
// made first, on the main thread; then the threads take the files in
// order, each created by its path (CREATE_NEW), written in 1 MiB pieces and
// closed. Prints how long each part took:
//   write_floor.exe SOURCE TARGET THREADS
//   directories-ms 58.1
//   files-ms 431.9
// SOURCE is read into memory before the clock starts; TARGET must not exist.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct SourceFile {
  std::wstring relative;
  std::vector<char> bytes;
};

std::vector<std::wstring> directories;
std::vector<SourceFile> files;
std::wstring target;
volatile LONG nextFile = 0;
volatile LONG failures = 0;

double milliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return now.QuadPart * 1000.0 / frequency.QuadPart;
}

bool readWhole(const std::wstring& path, std::vector<char>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool read = GetFileSizeEx(file, &size) != 0;
  if (read) bytes.resize(static_cast<size_t>(size.QuadPart));
  for (size_t done = 0; read && done < bytes.size();) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20)), got = 0;
    read = ReadFile(file, bytes.data() + done, piece, &got, nullptr) && got != 0;
    done += got;
  }
  CloseHandle(file);
  return read;
}

// Every directory and file below `source`, by their paths relative to it.
bool collect(const std::wstring& source, const std::wstring& relative) {
  std::wstring folder = relative.empty() ? source : source + L"\\" + relative;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  std::vector<std::wstring> below;
  bool read = true;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      directories.push_back(path);
      below.push_back(path);
    } else {
      files.push_back({path, {}});
      read = read && readWhole(source + L"\\" + path, files.back().bytes);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& path : below) read = read && collect(source, path);
  return read;
}

DWORD WINAPI writeFiles(void*) {
  for (;;) {
    LONG index = InterlockedIncrement(&nextFile) - 1;
    if (index >= static_cast<LONG>(files.size())) return 0;
    const SourceFile& source = files[static_cast<size_t>(index)];
    HANDLE file = CreateFileW((target + L"\\" + source.relative).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      InterlockedIncrement(&failures);
      continue;
    }
    for (size_t done = 0; done < source.bytes.size();) {
      DWORD piece = static_cast<DWORD>(std::min<size_t>(source.bytes.size() - done, 1 << 20)), written = 0;
      if (!WriteFile(file, source.bytes.data() + done, piece, &written, nullptr) || written == 0) {
        InterlockedIncrement(&failures);
        break;
      }
      done += written;
    }
    CloseHandle(file);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int threads = argc == 4 ? _wtoi(argv[3]) : 0;
  if (threads < 1 || threads > 64) {
    fprintf(stderr, "usage: write_floor.exe SOURCE TARGET THREADS (1 to 64)\n");
    return 2;
  }
  if (!collect(argv[1], L"")) {
    fprintf(stderr, "write_floor: cannot read the tree %ls\n", argv[1]);
    return 1;
  }
  // The stream's order: sorted by name, as the packer sorts.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
  target = argv[2];
  double start = milliseconds();
  if (!CreateDirectoryW(target.c_str(), nullptr)) {
    fprintf(stderr, "write_floor: cannot make %ls (it must not exist)\n", target.c_str());
    return 1;
  }
  for (const std::wstring& directory : directories) CreateDirectoryW((target + L"\\" + directory).c_str(), nullptr);
  double made = milliseconds();
  std::vector<HANDLE> started;
  for (int i = 0; i < threads; ++i) started.push_back(CreateThread(nullptr, 0, writeFiles, nullptr, 0, nullptr));
  WaitForMultipleObjects(static_cast<DWORD>(started.size()), started.data(), TRUE, INFINITE);
  double written = milliseconds();
  printf("directories-ms %.1f\nfiles-ms %.1f\n", made - start, written - made);
  if (failures != 0) {
    fprintf(stderr, "write_floor: %ld files could not be written\n", static_cast<long>(failures));
    return 1;
  }
  return 0;
}
