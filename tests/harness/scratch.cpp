#include "tests/harness/scratch.h"

#include <windows.h>

#include <algorithm>

std::wstring makeScratchDirectory(const std::wstring& label) {
  static unsigned counter = 0;
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base = std::wstring(temp) + L"kestav-tests";
  CreateDirectoryW(base.c_str(), nullptr);
  for (;;) {
    std::wstring path = base + L"\\" + label + L"-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(++counter);
    if (CreateDirectoryW(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
}

static void listInto(const std::wstring& root, const std::wstring& relative,
                     std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW found;
  std::wstring pattern = root + (relative.empty() ? L"" : L"\\" + relative) + L"\\*";
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->push_back(path + L"\\");
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) listInto(root, path, out);
    } else {
      out->push_back(path);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::vector<std::wstring> listTree(const std::wstring& root) {
  std::vector<std::wstring> entries;
  listInto(root, L"", &entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool pathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string readFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) bytes.append(buffer, count);
  CloseHandle(file);
  return bytes;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
    DWORD written = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += chunk;
  }
  CloseHandle(file);
  return ok;
}

bool removeTree(const std::wstring& root) {
  std::vector<std::wstring> entries = listTree(root);
  // Deepest first: reverse order puts every child before its directory.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring path = root + L"\\" + *it;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (path.back() == L'\\') RemoveDirectoryW(path.substr(0, path.size() - 1).c_str());
    else DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(root.c_str());
  return !pathExists(root);
}

std::wstring widen(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string utf8(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}
