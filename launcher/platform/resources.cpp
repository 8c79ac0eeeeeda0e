#include "launcher/platform/resources.h"

#include <windows.h>

void* platformFindResource(uint16_t id, uint16_t type) {
  return FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
}

const uint8_t* platformLockResource(void* resource) {
  HGLOBAL loaded = LoadResource(nullptr, static_cast<HRSRC>(resource));
  if (loaded == nullptr) return nullptr;
  return static_cast<const uint8_t*>(LockResource(loaded));
}

uint32_t platformResourceSize(void* resource) {
  return SizeofResource(nullptr, static_cast<HRSRC>(resource));
}
