#include "producer/payload/folder_checks.h"

#include <cstring>

#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/payload/attached_payload.h"
#include "producer/pe/program_image.h"

PeImage checkMainProgram(const FolderContents& contents, bool chosenByDefault) {
  const FolderEntry& main = contents.entries.front();
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  std::shared_ptr<const FileSource> file = walkedFile(folder, main);
  PeImage image;
  std::string problem;
  try {
    image = readPeImage(*file, main.hostPath);
    problem = startableProgramProblem(image);
  } catch (const ProducerError& error) {
    // "PATH: not a valid PE image (...)": the reason, without the path.
    problem = error.what();
    std::string prefix = main.hostPath + ": ";
    if (problem.compare(0, prefix.size(), prefix) == 0) problem.erase(0, prefix.size());
  }
  if (problem.empty()) return image;
  throw ProducerError(main.hostPath + ": cannot be the main program: " + problem +
                      (chosenByDefault ? " (it is the only .exe at the top of the folder; name the main program "
                                         "with --main)"
                                       : ""));
}

bool isPackedExecutable(const ByteSource& file) {
  uint8_t start[2] = {};
  if (file.size() < 64) return false;
  file.read(0, start, sizeof start);
  if (start[0] != 'M' || start[1] != 'Z') return false;
  try {
    PayloadLocation location = locatePayload(file, "");
    char signature[kPayloadSignatureSize];
    if (location.size < kPayloadSignatureSize) return false;
    file.read(location.offset, signature, sizeof signature);
    return std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) == 0;
  } catch (const ProducerError&) {
    return false;  // not a PE image, or no payload resource in it
  }
}

std::vector<std::string> packedExecutableWarnings(const FolderContents& contents) {
  std::vector<std::string> warnings;
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  for (const FolderEntry& entry : contents.entries) {
    if (isPackedExecutable(*walkedFile(folder, entry))) {
      warnings.push_back("warning: " + entry.hostPath +
                         ": a packed executable (it carries an attached payload), packed as an ordinary file");
    }
  }
  return warnings;
}
