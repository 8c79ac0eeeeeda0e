// Host text on Windows: UTF-8, handed to the runtime's wide functions.
#include "producer/host/host_path.h"

#include <fcntl.h>
#include <io.h>
#include <sys/utime.h>
#include <windows.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

std::wstring wideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::string utf8FromWide(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

fs::path hostPath(const std::string& text) { return fs::path(wideFromUtf8(text)); }

// With Windows' own separators, as the user would write the path there.
std::string hostText(const fs::path& path) {
  auto text = fs::path(path).make_preferred().u8string();
  return std::string(text.begin(), text.end());
}

int openHostFile(const std::string& path, int flags, int mode) {
  return ::_wopen(wideFromUtf8(path).c_str(), flags, mode);
}

int removeHostFile(const std::string& path) { return ::_wremove(wideFromUtf8(path).c_str()); }

int renameHostFile(const std::string& from, const std::string& to) {
  return ::_wrename(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str());
}

int touchHostFile(const std::string& path) { return ::_wutime(wideFromUtf8(path).c_str(), nullptr); }
