#include "producer/payload/folder_walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/payload/entry_order.h"
#include "producer/payload/name_check.h"

namespace fs = std::filesystem;

namespace {

struct Walker {
  explicit Walker(const FolderWalkOptions& walkOptions) : options(walkOptions) {}
  const FolderWalkOptions& options;
  fs::path root;           // as given
  fs::path canonicalRoot;  // links are resolved against it
  std::vector<FolderEntry> files;
  std::vector<std::string> warnings;
  std::vector<std::string> directories;
  std::vector<fs::path> openDirectories;  // canonical paths of the directories being walked
  size_t leftOut = 0;  // files and directories that the options left out so far

  [[noreturn]] void refuse(const std::string& relative, const std::string& reason) {
    throw ProducerError(hostText(root / hostPath(relative)) + ": " + reason);
  }

  // Walks one directory; returns the number of files below it.
  size_t walk(const fs::path& directory, const std::string& relative) {
    std::error_code error;
    fs::path canonical = fs::canonical(directory, error);
    if (error) refuse(relative, "cannot resolve: " + error.message());
    if (std::find(openDirectories.begin(), openDirectories.end(), canonical) != openDirectories.end()) {
      refuse(relative, "a symbolic link that loops back to a directory that contains it");
    }
    openDirectories.push_back(canonical);
    directories.push_back(hostText(directory));

    std::vector<fs::path> children;
    fs::directory_iterator it(directory, error), end;
    if (error) refuse(relative, "cannot read the directory: " + error.message());
    for (; it != end; it.increment(error)) {
      if (error) refuse(relative, "cannot read the directory: " + error.message());
      children.push_back(it->path());
    }
    if (error) refuse(relative, "cannot read the directory: " + error.message());
    std::sort(children.begin(), children.end());

    size_t count = 0;
    std::vector<std::string> emptyBelow;
    for (const fs::path& child : children) {
      std::string childRelative =
          relative.empty() ? hostText(child.filename()) : relative + "/" + hostText(child.filename());
      size_t added = visit(child, childRelative);
      if (added == SIZE_MAX) {
        emptyBelow.push_back(childRelative);
        continue;
      }
      count += added;
    }
    openDirectories.pop_back();
    // Only the topmost empty directory of an empty subtree is reported.
    if (count > 0 || relative.empty()) {
      for (const std::string& empty : emptyBelow) {
        warnings.push_back("warning: " + hostText(root / hostPath(empty)) +
                           ": empty directory, not carried (a payload holds files only)");
      }
    }
    return count;
  }

  // One directory entry; SIZE_MAX for a directory without files below it
  // (0 when the only ones were left out: that is not worth a warning).
  size_t visit(const fs::path& path, const std::string& relative) {
    if (options.excluded && options.excluded(relative)) {
      ++leftOut;
      return 0;
    }
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (error) refuse(relative, "cannot examine: " + error.message());
    fs::file_status target = own;
    if (fs::is_symlink(own)) {
      fs::path resolved = fs::weakly_canonical(path, error);
      if (error || !fs::exists(resolved)) refuse(relative, "a symbolic link whose target does not exist");
      if (!isPathWithin(resolved, canonicalRoot)) {
        refuse(relative, "a symbolic link to " + hostText(resolved) +
                             ", outside the application folder");
      }
      target = fs::status(path, error);
      if (error) refuse(relative, "cannot examine the link's target: " + error.message());
    }
    if (fs::is_directory(target)) {
      checkName(relative, false);
      size_t leftOutBefore = leftOut;
      size_t count = walk(path, relative);
      if (count == 0) return leftOut > leftOutBefore ? 0 : SIZE_MAX;
      return count;
    }
    if (!fs::is_regular_file(target)) {
      refuse(relative, "a special file (device, pipe or socket); only regular files can be packed");
    }
    FolderEntry entry;
    entry.hostPath = hostText(path);
    entry.relativePath = relative;
    entry.size = fs::file_size(path, error);
    if (error) refuse(relative, "cannot read its size: " + error.message());
    pinTarget(path, relative, entry);
    std::string skipped = options.skipReason ? options.skipReason(entry) : "";
    if (!skipped.empty()) {
      warnings.push_back("warning: " + entry.hostPath + ": " + skipped);
      ++leftOut;
      return 0;
    }
    files.push_back(std::move(entry));
    return 1;
  }

  // Where the file's content will be read from: its resolved path below the
  // canonical root (links inside the folder, of the file or of a directory
  // on its way, resolved) and the identity of the file there.
  void pinTarget(const fs::path& path, const std::string& relative, FolderEntry& entry) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) refuse(relative, "cannot resolve: " + error.message());
    if (!isPathWithin(resolved, canonicalRoot)) {
      refuse(relative, "resolves to " + hostText(resolved) + ", outside the application folder");
    }
    for (const fs::path& component : resolved.lexically_relative(canonicalRoot)) {
      entry.target.push_back(hostText(component));
    }
    if (!identifyPath(hostText(resolved), entry.identity)) {
      refuse(relative, "cannot examine: " + systemErrorText(errno));
    }
  }

  // Checks a directory's own name early, so the message names it once.
  void checkName(const std::string& relative, bool isMain) {
    std::u16string name;
    std::string problem = relativePathProblem(relative, isMain, name);
    if (!problem.empty()) refuse(relative, "the name " + problem);
  }
};

}  // namespace

std::string normalizeMainPath(const std::string& mainPath) {
  bool driveLetter = mainPath.size() >= 2 && mainPath[1] == ':' && std::isalpha(static_cast<unsigned char>(mainPath[0]));
  if (driveLetter || mainPath.rfind("/", 0) == 0 || mainPath.rfind("\\", 0) == 0) {
    throw ProducerError("--main " + mainPath + ": must be a path relative to APP_DIR (such as bin/app.exe), "
                        "not an absolute one");
  }
  std::string normalized, component;
  auto flush = [&]() {
    if (component == "..") throw ProducerError("--main " + mainPath + ": a '..' component leaves the folder");
    if (!component.empty() && component != ".") {
      if (!normalized.empty()) normalized += '/';
      normalized += component;
    }
    component.clear();
  };
  for (char c : mainPath) {
    if (c == '/' || c == '\\') flush();
    else component.push_back(c);
  }
  flush();
  if (normalized.empty()) throw ProducerError("--main: an empty path");
  return normalized;
}

namespace {

bool hasExeExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

FolderContents walkApplicationFolder(const std::string& folder, const std::string& mainPath) {
  FolderWalkOptions options;
  options.mainPath = mainPath;
  return walkApplicationFolder(folder, options);
}

FolderContents walkApplicationFolder(const std::string& folder, const FolderWalkOptions& options) {
  const std::string& mainPath = options.mainPath;
  Walker walker(options);
  walker.root = hostPath(folder);
  std::error_code error;
  if (!fs::is_directory(walker.root, error)) {
    throw ProducerError(folder + ": " + (fs::exists(walker.root, error) ? "not a directory" : "no such directory"));
  }
  walker.canonicalRoot = fs::canonical(walker.root, error);
  if (error) throw ProducerError(folder + ": cannot resolve: " + error.message());
  FolderContents contents;
  contents.folder = folder;
  contents.canonicalFolder = hostText(walker.canonicalRoot);
  if (!identifyPath(contents.canonicalFolder, contents.folderIdentity)) {
    throw ProducerError(folder + ": cannot examine: " + systemErrorText(errno));
  }
  walker.walk(walker.root, "");
  if (walker.files.empty()) {
    throw ProducerError(folder + ": no files to pack" + (walker.leftOut ? " (every file was left out)" : ""));
  }

  std::string main;
  if (!mainPath.empty()) {
    main = normalizeMainPath(mainPath);
    auto found = std::find_if(walker.files.begin(), walker.files.end(),
                              [&](const FolderEntry& e) { return e.relativePath == main; });
    if (found == walker.files.end()) {
      std::error_code ignored;
      if (fs::is_directory(walker.root / hostPath(main), ignored)) {
        throw ProducerError("--main " + mainPath + ": a directory of " + folder + "; name the program in it");
      }
      throw ProducerError("--main " + mainPath + ": no such file in " + folder + " (the path is relative to it)");
    }
  } else {
    std::vector<std::string> candidates;
    for (const FolderEntry& entry : walker.files) {
      if (entry.relativePath.find('/') == std::string::npos && hasExeExtension(entry.relativePath)) {
        candidates.push_back(entry.relativePath);
      }
    }
    if (candidates.size() != 1) {
      std::string list;
      for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + c;
      throw ProducerError(folder + (candidates.empty()
                                        ? std::string(": no .exe at its top; name the main program with --main")
                                        : ": several .exe files at its top (" + list +
                                              "); choose the main program with --main"));
    }
    main = candidates.front();
  }

  // Names: valid for Windows, and unique when letter case is ignored, for
  // files and for the directories on their way.
  std::map<std::u16string, std::u16string> seen;  // case-folded key -> name
  for (FolderEntry& entry : walker.files) {
    bool isMain = entry.relativePath == main;
    std::string problem = relativePathProblem(entry.relativePath, isMain, entry.name);
    if (!problem.empty()) walker.refuse(entry.relativePath, "the name " + problem);
    for (size_t end = 0; end != std::u16string::npos;) {
      end = entry.name.find(u'\\', end + (end ? 1 : 0));
      std::u16string prefix = entry.name.substr(0, end);
      auto [it, inserted] = seen.emplace(caseFoldKey(prefix), prefix);
      if (!inserted && it->second != prefix) {
        throw ProducerError(hostText(walker.root / hostPath(entry.relativePath)) + ": the names '" +
                            displayName(it->second) + "' and '" + displayName(prefix) +
                            "' differ only in letter case, which Windows does not distinguish");
      }
    }
  }

  contents.warnings = std::move(walker.warnings);
  contents.directories = std::move(walker.directories);
  std::sort(contents.warnings.begin(), contents.warnings.end());
  auto mainIt = std::find_if(walker.files.begin(), walker.files.end(),
                             [&](const FolderEntry& e) { return e.relativePath == main; });
  contents.entries.push_back(*mainIt);
  walker.files.erase(mainIt);
  std::sort(walker.files.begin(), walker.files.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (FolderEntry& entry : walker.files) contents.entries.push_back(std::move(entry));
  spreadLargeEntries(contents.entries);
  for (const FolderEntry& entry : contents.entries) contents.totalBytes += entry.size;
  return contents;
}

int openWalkedFile(const PinnedFolder& folder, const FolderEntry& entry) {
  return folder.openFile(entry.target, entry.identity, entry.hostPath);
}

int openWalkedFile(const FolderContents& contents, const FolderEntry& entry) {
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  return openWalkedFile(folder, entry);
}

std::shared_ptr<const FileSource> walkedFile(const PinnedFolder& folder, const FolderEntry& entry) {
  if (entry.opened) return entry.opened;
  return std::make_shared<const FileSource>(openWalkedFile(folder, entry), entry.hostPath);
}
