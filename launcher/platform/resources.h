// Resources of the running executable (the null module handle).
#pragma once

#include <stdint.h>

// FindResourceA(NULL, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type)): the
// resource's handle, or null when the executable holds no such resource.
void* platformFindResource(uint16_t id, uint16_t type);

// LoadResource(NULL, resource) then LockResource on its result: the first
// byte of the resource, readable for the life of the process; null when
// either call fails.
const uint8_t* platformLockResource(void* resource);

// SizeofResource(NULL, resource): the size in bytes, 0 on failure.
uint32_t platformResourceSize(void* resource);
