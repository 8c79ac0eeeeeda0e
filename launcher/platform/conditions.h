// Waiting, under a lock, for a change that another thread makes.
#pragma once

#include <stdint.h>

#include "launcher/platform/locks.h"

// A condition variable. All zero is its ready state, like PlatformLock's.
struct PlatformCondition {
  void* slot;
};

// SleepConditionVariableSRW(condition, lock, milliseconds, exclusive): gives
// the lock (held by the caller) back while it waits and holds it again when
// it returns, on a wake, after `milliseconds`, or for no reason at all; the
// caller looks at what it waits for again each time. Its result is not
// examined.
void platformConditionWait(PlatformCondition* condition, PlatformLock* lock, uint32_t milliseconds);

// WakeAllConditionVariable: every thread waiting on `condition` returns.
void platformConditionWakeAll(PlatformCondition* condition);
