// The one process-wide record of the launcher, and the fixed capacities of
// its buffers. Every capacity counts UTF-16 units (or bytes, for writeBuffer)
// and includes the terminator.
#pragma once

#include <stdint.h>
#include <wchar.h>
#include <zstd.h>

#include "format/cache_format.h"
#include "format/payload_format.h"
#include "launcher/platform/handles.h"
#include "launcher/platform/locks.h"

enum : uint32_t {
  kPathCapacity = 4096,
  kEntryNameCapacity = kPayloadNameMaxUnits + 1,
  kFirstEntryPathCapacity = kPayloadMainPathMaxUnits + 1,
  kOwnModulePathCapacity = 4097,
  kWriteBufferSize = kPayloadWriteChunkBytes,
  kOutputWindowSize = kPayloadOutputWindowBytes,
  kRememberedDirectoriesCapacity = 1024,
};

// One NUL-terminated Windows path with backslash separators.
typedef wchar_t PathBuffer[kPathCapacity];

// The buffered reader over the decompressed payload: the decoder context,
// the compressed region as the decoder's input, and the output window.
// Between reads, output.size is the number of valid bytes in the window and
// output.pos the reader's position in it.
struct PayloadReader {
  ZSTD_DCtx* decoder;
  ZSTD_inBuffer input;
  ZSTD_outBuffer output;
  // Whether the decoder's last call ended a frame (returned 0): the frame
  // that the window's bytes come from is then complete, checksum included.
  bool frameComplete;
};

// The cached mode's extraction on several threads (launcher/extraction/parallel_extraction.cpp).
struct WriterExtraction;
// What the extraction has made below the target directory, with the handles
// it holds (launcher/extraction/extraction_tree.cpp).
struct ExtractionTree;

struct LauncherState {
  // The expanded path template; written once before the console handler is
  // registered, read by the handler's thread afterwards.
  PathBuffer targetDirectory;
  PayloadReader payloadReader;
  // Set once, from false to true, right before extraction starts. Read by the
  // console handler's thread.
  volatile bool deleteTargetDirectory;
  // Set once, from false to true, when this launch has made the target
  // directory itself; until then no clean-up deletes anything at its name.
  // The cached mode sets it back to false, under deletionLock, once that
  // directory has left the name (renamed to the cache directory, or
  // deleted). Read by the console handler's thread.
  volatile bool targetDirectoryCreated;
  // The file of the entry being written, null between entries: what a
  // failure's exit must close before it can delete the directory.
  PlatformHandle entryFile;
  wchar_t entryName[kEntryNameCapacity];
  PathBuffer targetPath;
  wchar_t firstEntryPath[kFirstEntryPathCapacity];
  unsigned char writeBuffer[kWriteBufferSize];
  // The directories and files made below the target directory, from its
  // creation to the extraction's end; null before and after.
  ExtractionTree* extractionTree;
  // Directories above the target directory known to exist: heap copies,
  // never freed.
  wchar_t* rememberedDirectories[kRememberedDirectoriesCapacity];
  int32_t rememberedDirectoryCount;
  wchar_t ownModulePath[kOwnModulePathCapacity];
  // The running child; null when there is none. Shared with the console
  // handler's thread under childLock, by the rule of launcher/child/child_handle.h.
  PlatformHandle childProcess;
  // Guards childProcess and childHandleUsers.
  PlatformLock childLock;
  // How many threads hold the child handle for their use; the last to let it
  // go closes it.
  uint32_t childHandleUsers;
  // Held around the deletion rounds of one clean-up, so that two clean-ups
  // never delete at the same time.
  PlatformLock deletionLock;
  // Set once, from false to true, by a console handler's thread before its
  // clean-up; read by the main thread (launcher/shared/launch_halt.h).
  bool launchHalted;
  // What a failure report of the main thread waits for first
  // (launcher/shared/failure_report.h); null when nothing runs beside it.
  void (*failureSettle)();
  // The extraction whose writer threads run; null when none does.
  WriterExtraction* writerExtraction;
  // Held by the main thread around its steps on disk and the child's
  // start; taken and given back by the handler after it sets launchHalted.
  PlatformLock mainStepLock;
  // The job that ends the child when this process ends; null when the
  // system could not make one. Made for the first start, used again by a
  // later one, never closed by the launcher.
  PlatformHandle childJob;
  // This process has joined childJob itself, so that the children it
  // creates are born in it (where the system cannot create a process
  // inside a job); the job then ends this process too when it is closed.
  bool launcherInChildJob;

  // The cached mode, for an executable with a mode record: its digest and
  // template, and the cache directory (T) that the template gives. In this
  // mode targetDirectory is this launch's own sibling of T, which only an
  // extraction creates (targetDirectoryCreated).
  char cacheDigest[kCacheDigestChars + 1];
  PathBuffer cacheTemplate;
  PathBuffer cacheDirectory;
  // The completion record of the directory the child runs from, open for
  // the launcher's whole life so that no other launch deletes it meanwhile.
  PlatformHandle completionRecordHold;
};

// Static storage: every field is zero at process start.
extern LauncherState launcherState;
