#include "tests/harness/launcher_fixture.h"

#include <windows.h>
#include <zstd.h>

std::string encodeName(const std::wstring& name) {
  std::string bytes;
  for (wchar_t unit : name) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  bytes.append(2, '\0');
  return bytes;
}

std::string encodeSize(uint64_t size) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes;
}

std::string entryStream(const std::vector<PayloadEntry>& entries) {
  std::string stream;
  for (const auto& entry : entries) {
    stream += encodeName(entry.name);
    stream += encodeSize(entry.data.size());
    stream += entry.data;
  }
  stream.append(2, '\0');
  return stream;
}

std::string compressFrame(const std::string& content, const FrameOptions& options) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, options.level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, options.windowLog);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, options.checksum ? 1 : 0);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, options.contentSize ? 1 : 0);
  if (options.contentSize) ZSTD_CCtx_setPledgedSrcSize(context, content.size());
  std::string frame;
  std::string buffer(ZSTD_CStreamOutSize(), '\0');
  ZSTD_inBuffer input = {content.data(), content.size(), 0};
  // The first call continues rather than ends: a first call that ends would
  // let zstd take the input's size as known, shrink the window to fit it and
  // write a single-segment header.
  ZSTD_EndDirective directive = options.contentSize ? ZSTD_e_end : ZSTD_e_continue;
  for (;;) {
    ZSTD_outBuffer output = {buffer.data(), buffer.size(), 0};
    size_t left = ZSTD_compressStream2(context, &output, &input, directive);
    frame.append(buffer.data(), output.pos);
    if (ZSTD_isError(left)) {
      frame.clear();
      break;
    }
    if (directive == ZSTD_e_continue) {
      if (input.pos == input.size) directive = ZSTD_e_end;
      continue;
    }
    if (left == 0) break;
  }
  ZSTD_freeCCtx(context);
  return frame;
}

std::string skippableFrame(const std::string& userData, unsigned variant) {
  std::string frame = encodeSize(0x184D2A50u + (variant & 0xF)).substr(0, 4);
  frame += encodeSize(userData.size()).substr(0, 4);
  frame += userData;
  return frame;
}

std::string payloadResource(const std::string& compressed) {
  std::string resource = "QVH" + compressed;
  resource += encodeSize(resource.size());
  return resource;
}

std::string payloadFor(const std::vector<PayloadEntry>& entries) {
  return payloadResource(compressFrame(entryStream(entries)));
}

bool writeExecutableWithResource(const std::wstring& stub, const std::wstring& output,
                                 const std::string* resource) {
  if (!CopyFileW(stub.c_str(), output.c_str(), FALSE)) return false;
  if (resource == nullptr) return true;
  HANDLE update = BeginUpdateResourceW(output.c_str(), FALSE);
  if (update == nullptr) return false;
  // UpdateResourceW with size 0 deletes the resource instead of writing an
  // empty one: refuse rather than produce an executable without it.
  if (resource->empty()) {
    EndUpdateResourceW(update, TRUE);
    return false;
  }
  BOOL ok = UpdateResourceW(update, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(27),
                            MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                            const_cast<char*>(resource->data()),
                            static_cast<DWORD>(resource->size()));
  return EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok;
}

std::wstring binaryDirectory() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L"\\/"));
}

std::wstring stubPath() { return binaryDirectory() + L"\\kestav-launcher.exe"; }

ProcessResult runExtractProbe(const std::wstring& target, const std::wstring& compressedFile,
                              bool printFirstEntryPath) {
  ProcessRun run;
  run.application = binaryDirectory() + L"\\extract_probe.exe";
  run.commandLine = L"extract_probe.exe " + std::wstring(printFirstEntryPath ? L"--first-entry-path " : L"") +
                    quoteArgument(target) + L" " + quoteArgument(compressedFile);
  return runProcess(run);
}
