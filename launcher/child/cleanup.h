// The clean-up of an extraction: stopping a child that is still running and
// deleting the target directory.
#pragma once

// Runs on the main thread after the child has ended, and on the console
// handler's thread for an event; reports nothing and never ends the process.
// Child stage, when there is a child: waits up to 5000 ms for it, ends it
// with exit code 0 when it has not ended, and lets its handle go. Then, once
// deleteTargetDirectory is set and this launch has made the target directory
// (targetDirectoryCreated): deletes the target directory, trying again
// up to 20 times 100 ms apart while it is still a directory, each time
// through the walk of launcher/child/tree_deletion.h, which deletes what it can and
// never follows a link. The deletion
// rounds of two clean-ups never overlap: a later one waits for the earlier
// one and then makes its own. With no child and deleteTargetDirectory false
// it makes no system call.
void cleanupExtraction();
