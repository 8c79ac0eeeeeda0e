// huge_check.exe RESULT_FILE [DIRECTORY]: reads DIRECTORY\huge.bin (by
// default the directory of this executable, where the launcher extracted
// both) and checks it against the content that the huge-entry test packed:
// kHugeSize bytes, every 4096-byte block beginning with its own offset as 8
// bytes little-endian, every other byte (offset * 7) & 0xFF. Writes "ok
// SIZE" or "bad OFFSET" and the size read to RESULT_FILE; ends with 0 when
// the file is exact, 1 otherwise.
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "huge_content.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 124;
  std::wstring directory;
  if (argc >= 3) {
    directory = argv[2];
  } else {
    wchar_t self[4096];
    GetModuleFileNameW(nullptr, self, 4096);
    directory = self;
    directory.resize(directory.rfind(L'\\'));
  }
  HANDLE file = CreateFileW((directory + L"\\huge.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  uint64_t offset = 0;
  uint64_t bad = UINT64_MAX;
  if (file != INVALID_HANDLE_VALUE) {
    std::vector<unsigned char> buffer(1 << 20), expected(1 << 20);
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) || read == 0) break;
      fillHugeContent(expected.data(), offset, read);
      if (bad == UINT64_MAX) {
        for (DWORD i = 0; i < read; ++i) {
          if (buffer[i] != expected[i]) {
            bad = offset + i;
            break;
          }
        }
      }
      offset += read;
    }
    CloseHandle(file);
  }
  bool exact = file != INVALID_HANDLE_VALUE && bad == UINT64_MAX && offset == kHugeSize;
  FILE* result = _wfopen(argv[1], L"wb");
  if (result != nullptr) {
    if (exact) fprintf(result, "ok %llu\n", static_cast<unsigned long long>(offset));
    else fprintf(result, "bad %lld size %llu\n", static_cast<long long>(bad), static_cast<unsigned long long>(offset));
    fclose(result);
  }
  return exact ? 0 : 1;
}
