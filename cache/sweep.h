// Removing what earlier launches left beside the cache directory T.
#pragma once

// Best effort and silent, after a launch installed T: deletes the siblings
// "<name>-<other digest>" and the moved-aside "<name>-<digest>.old-..." whose
// completion record can be deleted (no running launch holds it), and the
// "<name>-<digest>.partial-<pid>-..." extractions whose launcher process is
// gone. Links, junctions and directories of other users are left alone.
void sweepStaleSiblings();
