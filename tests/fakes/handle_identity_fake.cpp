#include "launcher/platform/handle_identity.h"

#include <wchar.h>

#include "tests/fakes/platform_fakes.h"

std::set<std::wstring> fakeReparsePoints;
std::map<std::wstring, std::wstring> fakeFinalPaths;

static std::wstring folded(const std::wstring& path) {
  std::wstring key = path;
  for (wchar_t& unit : key) unit = static_cast<wchar_t>(towupper(unit));
  return key;
}

static bool listed(const std::set<std::wstring>& paths, const std::wstring& path) {
  for (const std::wstring& each : paths) {
    if (folded(each) == folded(path)) return true;
  }
  return false;
}

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  const FakeHandle& open = fakeHandleOf(handle);
  *attributes = open.directory ? kPlatformAttributeDirectory : 0x80;
  if (listed(fakeReparsePoints, open.path)) *attributes |= kPlatformAttributeReparsePoint;
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  const std::wstring& path = fakeHandleOf(handle).path;
  std::wstring final = L"\\\\?\\" + path;
  for (const auto& [opened, elsewhere] : fakeFinalPaths) {
    if (folded(opened) == folded(path)) final = elsewhere;
  }
  if (final.size() + 1 > kPlatformFinalPathCapacity) return 122;
  wcscpy(finalPath, final.c_str());
  return 0;
}
