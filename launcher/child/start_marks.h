// Marks at the moments around the child's creation, for the tests that end
// the launcher at each of them. The shipped launcher has none: the macro
// expands to nothing unless a test-only build of the launcher defines
// KESTAV_START_MARKS and links a startMark of its own.
#pragma once

enum StartMark : int {
  kStartMarkBeforeJob = 0,     // the job is not made yet
  kStartMarkBeforeCreate = 1,  // the job is made; the child is not created
  kStartMarkCreated = 2,       // the child has just been created, suspended
  kStartMarkResumed = 3,       // the child runs; its handle is not stored yet
};

#ifdef KESTAV_START_MARKS
void startMark(StartMark mark);
#define START_MARK(mark) startMark(mark)
#else
#define START_MARK(mark) ((void)0)
#endif

// A test-only build with KESTAV_START_WITHOUT_JOB_LIST starts the child as
// a system without the job-list attribute must (before Windows 10).
#ifdef KESTAV_START_WITHOUT_JOB_LIST
inline constexpr bool kStartTriesJobList = false;
#else
inline constexpr bool kStartTriesJobList = true;
#endif
