#include "launcher/platform/conditions.h"

#include <windows.h>

static_assert(sizeof(PlatformCondition) == sizeof(CONDITION_VARIABLE),
              "PlatformCondition must hold a CONDITION_VARIABLE");

void platformConditionWait(PlatformCondition* condition, PlatformLock* lock, uint32_t milliseconds) {
  SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(condition), reinterpret_cast<SRWLOCK*>(lock),
                            milliseconds, 0);  // 0: the lock is held exclusively
}

void platformConditionWakeAll(PlatformCondition* condition) {
  WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(condition));
}
