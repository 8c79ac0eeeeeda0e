// `pack --cache`: the payload is made first (in memory) so that its digest
// can go into the mode record, which is written into the stub as a resource
// of its own before the payload is attached; and the mode's line of `list`.
#pragma once

#include <cstdint>
#include <string>

#include "producer/host/byte_io.h"
#include "producer/payload/folder_walk.h"
#include "producer/payload/payload_writer.h"
#include "producer/pe/resource_writer.h"

// Writes the executable: `plan`'s stub with the mode record, changed by
// `edits` (the look that `plan` was made with), and the payload of
// `contents`. Returns the payload resource's size. Throws ProducerError,
// also for an entry named like the completion record.
uint64_t writeCachedExecutable(const ResourceImagePlan& plan, const ImageEdits& edits, const FolderContents& contents,
                               const FrameSettings& settings, PatchableSink& out, const PackProgress& progress);

// Throws ProducerError when the stub of `plan` already carries a mode
// record: attaching another payload would leave the record's digest wrong.
void refuseCachedStub(const ResourceImagePlan& plan, const std::string& label);

// "mode: cached in {LOCAL_APPDATA}\kestav-onefile\<name>-<digest>" for an
// executable with a mode record, "" for one without, and a line that says
// the executable does not start for a record that the launcher refuses.
std::string cacheModeLine(const ByteSource& executable, const std::string& label);
