// hello.exe: a small application made of several files. It loads
// greeting.dll from its own directory, reads data\message.txt from there,
// prints both and the launcher variables it was given, and ends with 0 or
// the code given as "--exit N".
//
// "--digest" also prints one line per file below its own directory: the
// FNV-1a hash of the content (computed by greeting.dll), the size and the
// relative path. Tests compare it with the folder that was packed.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

typedef const char* (*GreetingText)();
typedef unsigned long long (*GreetingHash)(unsigned long long, const unsigned char*, size_t);

static std::wstring ownDirectory() {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L'\\'));
}

static std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr,
                      nullptr);
  return out;
}

static void digest(const std::wstring& root, const std::wstring& relative, GreetingHash hash) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      digest(root, relative + name + L"\\", hash);
      continue;
    }
    HANDLE file = CreateFileW((root + L"\\" + relative + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    unsigned long long value = 14695981039346656037ull, size = 0;
    unsigned char buffer[65536];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      value = hash(value, buffer, got);
      size += got;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    printf("%016llx %llu %s\n", value, size, utf8(relative + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int wmain(int argc, wchar_t** argv) {
  std::wstring directory = ownDirectory();
  HMODULE library = LoadLibraryW((directory + L"\\greeting.dll").c_str());
  if (!library) {
    fprintf(stderr, "hello: cannot load greeting.dll (error %lu)\n", GetLastError());
    return 3;
  }
  auto text = reinterpret_cast<GreetingText>(GetProcAddress(library, "greetingText"));
  auto hash = reinterpret_cast<GreetingHash>(GetProcAddress(library, "greetingHash"));
  if (!text || !hash) {
    fprintf(stderr, "hello: greeting.dll lacks its functions\n");
    return 3;
  }
  printf("%s\n", text());

  FILE* data = _wfopen((directory + L"\\data\\message.txt").c_str(), L"rb");
  if (!data) {
    fprintf(stderr, "hello: cannot read data\\message.txt\n");
    return 4;
  }
  char line[512];
  while (fgets(line, sizeof line, data)) fputs(line, stdout);
  fclose(data);

  const wchar_t* parent = _wgetenv(L"KESTAV_ONEFILE_PARENT");
  printf("launched by process %ls\n", parent ? parent : L"(none)");

  unsigned exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    if (wcscmp(argv[i], L"--digest") == 0) digest(directory, L"", hash);
    if (wcscmp(argv[i], L"--exit") == 0 && i + 1 < argc) exitCode = wcstoul(argv[++i], nullptr, 0);
  }
  fflush(stdout);
  return static_cast<int>(exitCode);
}
