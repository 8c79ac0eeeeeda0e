#include "producer/cli/dll_check.h"

#include <cctype>
#include <map>
#include <set>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/host/printable_text.h"
#include "producer/pe/image.h"
#include "producer/pe/import_names.h"
#include "producer/pe/system_dlls.h"

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The imports of a walked file, or none when it is no PE image.
ImportedDlls importsOf(const PinnedFolder& folder, const FolderEntry& entry) {
  try {
    std::shared_ptr<const FileSource> source = walkedFile(folder, entry);
    return readImportedDlls(readPeImage(*source, entry.hostPath), *source);
  } catch (const ProducerError&) {
    return {};
  }
}

struct DllLookup {
  std::string directory;                         // the main program's, '/'-separated, "" or ending in '/'
  std::map<std::string, const FolderEntry*> files;  // lower-case relative path -> entry

  // The packed file that Windows would load for `dll`, or nullptr.
  const FolderEntry* find(const std::string& dll) const {
    auto it = files.find(lowerAscii(directory + dll));
    return it == files.end() ? nullptr : it->second;
  }
};

}  // namespace

void printDllWarnings(const PackInputs& inputs, std::ostream& warnings) {
  const FolderContents& contents = inputs.contents;
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  const FolderEntry& main = contents.entries.front();
  DllLookup lookup;
  size_t slash = main.relativePath.find_last_of('/');
  lookup.directory = slash == std::string::npos ? "" : main.relativePath.substr(0, slash + 1);
  for (const FolderEntry& entry : contents.entries) lookup.files[lowerAscii(entry.relativePath)] = &entry;
  std::string where = lookup.directory.empty() ? "at the top of " + contents.folder
                                               : "in " + lookup.directory + " of " + contents.folder;

  std::set<std::string> warned;
  std::vector<const FolderEntry*> packedDlls;
  std::set<const FolderEntry*> queued;
  auto check = [&](const FolderEntry& importer, const ImportedDlls& dlls, bool queue) {
    for (int delayed = 0; delayed < 2; ++delayed) {
      for (const std::string& dll : delayed ? dlls.delayLoaded : dlls.imported) {
        if (isWindowsSystemDll(dll)) continue;
        if (const FolderEntry* found = lookup.find(dll)) {
          if (queue && queued.insert(found).second) packedDlls.push_back(found);
          continue;
        }
        if (!warned.insert(importer.relativePath + "\n" + lowerAscii(dll)).second) continue;
        std::string effect = delayed ? "the program fails when it first calls into it"
                                     : "Windows will not start the program (0xC0000135)";
        warnings << printableText("warning: " + importer.hostPath + (delayed ? " delay-loads " : " imports ") + dll +
                                  ", which is neither " + where + " nor a Windows system DLL; " + effect)
                 << '\n';
      }
    }
  };
  check(main, inputs.main.imports, true);
  for (const FolderEntry* dll : packedDlls) check(*dll, importsOf(folder, *dll), false);
  warnings.flush();
}
