// floor.exe: the physical floor that the launcher is measured against. It
// does the work a launch cannot avoid, with the same calls and sizes as the
// launcher and nothing else: it reads the payload resource in place, decodes
// its zstd frame through the launcher's output window with
// ZSTD_decompressStream, writes every entry with CreateFileW (GENERIC_WRITE,
// FILE_SHARE_WRITE, CREATE_ALWAYS) and WriteFile in chunks of at most the
// launcher's write chunk (all three from format/payload_format.h), makes
// directories with CreateDirectoryW on demand, starts the first entry with
// its own command line, waits for it and deletes the directory with
// SHFileOperationW. No failure reports: any failure ends with exit code 2.
// Its directory is %TEMP%\floor_<pid>_<tick count>.
#include <windows.h>
#include <shellapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <zstd.h>

#include "format/payload_format.h"

namespace {

const size_t kWindow = kPayloadOutputWindowBytes;
const size_t kChunk = kPayloadWriteChunkBytes;
const size_t kPath = 4096;

ZSTD_DCtx* decoder;
ZSTD_inBuffer input;
ZSTD_outBuffer output;
unsigned char chunk[kChunk];
wchar_t targetDirectory[kPath + 1];
wchar_t targetPath[kPath];
wchar_t firstEntryPath[kPath];
wchar_t lastDirectory[kPath];  // the directory of the previous entry: known to exist

[[noreturn]] void fail() { ExitProcess(2); }

// Copies the next `count` decoded bytes to `destination`, refilling the
// window from its start whenever it is drained.
void readExact(void* destination, size_t count) {
  unsigned char* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    while (output.pos == output.size) {
      bool more = input.pos < input.size || output.size == kWindow;
      if (!more) fail();
      output.size = kWindow;
      output.pos = 0;
      size_t result = ZSTD_decompressStream(decoder, &output, &input);
      if (ZSTD_isError(result)) fail();
      output.size = output.pos;
      output.pos = 0;
    }
    size_t n = output.size - output.pos;
    if (n > count) n = count;
    memcpy(out, static_cast<unsigned char*>(output.dst) + output.pos, n);
    output.pos += n;
    out += n;
    count -= n;
  }
}

// Makes `directory` and any missing ancestors: one CreateDirectoryW when the
// parent exists, which in a payload sorted by path is nearly always.
void makeDirectory(wchar_t* directory) {
  if (CreateDirectoryW(directory, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  wchar_t* slash = wcsrchr(directory, L'\\');
  if (slash == nullptr || slash == directory) return;
  *slash = 0;
  makeDirectory(directory);
  *slash = L'\\';
  CreateDirectoryW(directory, nullptr);
}

void makeContainingDirectory() {
  wchar_t directory[kPath];
  wcscpy(directory, targetPath);
  *wcsrchr(directory, L'\\') = 0;
  if (wcscmp(directory, lastDirectory) == 0) return;
  makeDirectory(directory);
  wcscpy(lastDirectory, directory);
}

void extractEntries() {
  size_t directoryLength = wcslen(targetDirectory);
  for (;;) {
    size_t length = 0;
    wchar_t* name = targetPath + directoryLength + 1;
    do {
      if (directoryLength + 1 + length >= kPath) fail();
      readExact(name + length, 2);
    } while (name[length++] != 0);
    if (length == 1) return;
    wmemcpy(targetPath, targetDirectory, directoryLength);
    targetPath[directoryLength] = L'\\';
    if (firstEntryPath[0] == 0) wcscpy(firstEntryPath, targetPath);
    uint64_t size = 0;
    readExact(&size, 8);
    makeContainingDirectory();
    HANDLE file = CreateFileW(targetPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail();
    while (size > 0) {
      size_t piece = size < kChunk ? static_cast<size_t>(size) : kChunk;
      readExact(chunk, piece);
      DWORD written = 0;
      if (!WriteFile(file, chunk, static_cast<DWORD>(piece), &written, nullptr)) fail();
      size -= piece;
    }
    CloseHandle(file);
  }
}

DWORD runChild() {
  wchar_t number[32];
  swprintf(number, 32, L"%lu", GetCurrentProcessId());
  SetEnvironmentVariableW(L"KESTAV_ONEFILE_PARENT", number);
  wchar_t self[kPath];
  GetModuleFileNameW(nullptr, self, kPath);
  SetEnvironmentVariableW(L"KESTAV_ONEFILE_BINARY", self);
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION child;
  if (!CreateProcessW(firstEntryPath, GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &child)) {
    fail();
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(child.hProcess, &code)) code = 1;
  CloseHandle(child.hProcess);
  return code;
}

void deleteTarget() {
  SHFILEOPSTRUCTW request = {};
  request.wFunc = FO_DELETE;
  request.pFrom = targetDirectory;  // one path, then the second NUL of the zeroed buffer
  request.pTo = L"";
  request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  request.lpszProgressTitle = L"";
  SHFileOperationW(&request);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  DWORD tempLength = GetTempPathW(kPath, targetDirectory);
  if (tempLength == 0 || tempLength >= kPath - 64) fail();
  while (tempLength > 0 && targetDirectory[tempLength - 1] == L'\\') targetDirectory[--tempLength] = 0;
  swprintf(targetDirectory + tempLength, kPath - tempLength, L"\\floor_%lu_%lu",
           GetCurrentProcessId(), GetTickCount());

  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kPayloadResourceId),
                              MAKEINTRESOURCEA(kPayloadResourceType));
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const unsigned char* resource = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  DWORD size = found ? SizeofResource(nullptr, found) : 0;
  if (resource == nullptr || size < kPayloadSignatureSize ||
      memcmp(resource, kPayloadSignature, kPayloadSignatureSize) != 0) {
    fail();
  }

  output.dst = malloc(kWindow);
  decoder = ZSTD_createDCtx();
  if (output.dst == nullptr || decoder == nullptr) fail();
  input.src = resource + kPayloadSignatureSize;
  input.size = size - kPayloadSignatureSize;
  extractEntries();
  ZSTD_freeDCtx(decoder);
  free(output.dst);

  DWORD code = runChild();
  deleteTarget();
  return static_cast<int>(code);
}
