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

// Importers named in a warning; the others are counted.
constexpr size_t kImportersNamed = 3;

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

// A DLL that no packed file and no system folder holds, and who needs it.
struct MissingDll {
  std::string name;                            // as the first importer spells it
  std::vector<const FolderEntry*> importers;   // each once, in the order found
  bool loadedAtStart = false;                  // some importer imports it (rather than delay-loading it)
};

// "A", "A and B", "A, B and C", "A, B, C and 2 more files".
std::string importerList(const std::vector<const FolderEntry*>& importers) {
  size_t named = std::min(importers.size(), kImportersNamed);
  std::string list;
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) list += (i + 1 == named && importers.size() == named) ? " and " : ", ";
    list += importers[i]->hostPath;
  }
  size_t more = importers.size() - named;
  if (more > 0) list += " and " + std::to_string(more) + (more == 1 ? " more file" : " more files");
  return list;
}

std::string warningLine(const MissingDll& dll, const std::string& where) {
  std::string named = dll.name + ", " + (dll.loadedAtStart ? "imported by " : "delay-loaded by ") +
                      importerList(dll.importers) + ", ";
  if (isRedistributableDll(dll.name)) {
    return "warning: " + named + "comes with the Microsoft Visual C++ Redistributable: it must be installed on "
           "the target computer or packed beside the program (" + where + ")";
  }
  std::string effect = dll.loadedAtStart ? "Windows will not start the program (0xC0000135)"
                                         : "the program fails when it first calls into it";
  return "warning: " + named + "is neither " + where + " nor a Windows system DLL; " + effect;
}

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

  std::vector<MissingDll> missing;
  std::map<std::string, size_t> missingIndex;  // lower-case name -> index in `missing`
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
        auto [it, added] = missingIndex.emplace(lowerAscii(dll), missing.size());
        if (added) missing.push_back({dll, {}, false});
        MissingDll& entry = missing[it->second];
        if (entry.importers.empty() || entry.importers.back() != &importer) entry.importers.push_back(&importer);
        if (!delayed) entry.loadedAtStart = true;
      }
    }
  };
  check(main, inputs.main.imports, true);
  for (const FolderEntry* dll : packedDlls) check(*dll, importsOf(folder, *dll), false);
  for (const MissingDll& dll : missing) warnings << printableText(warningLine(dll, where)) << '\n';
  warnings.flush();
}
