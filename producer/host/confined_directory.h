// Directories that files are written below without ever leaving them.
//
// A ConfinedDirectory is an open handle of a directory. Everything below it
// is reached one name at a time from the handle of the directory above, and
// no step follows a symbolic link: a directory that is swapped for a link
// while files are being written makes that step fail instead of leading the
// write elsewhere, race or not.
//
// Linux and the other POSIX hosts: a descriptor per directory, mkdirat and
// openat with O_NOFOLLOW | O_DIRECTORY per component, new files openat with
// O_CREAT | O_EXCL | O_NOFOLLOW, renameat and unlinkat for the rest.
//
// Windows has no call that opens a name relative to a directory handle, so
// paths are resolved by name there. Instead every directory from the root
// down is opened with FILE_FLAG_OPEN_REPARSE_POINT, refused when it is a
// reparse point (a symbolic link, a junction, a mount point) or not a
// directory, and held open without FILE_SHARE_DELETE for as long as its
// object lives, so that it cannot be renamed, deleted or replaced while
// anything below it is written; new files are created with CREATE_NEW and
// FILE_FLAG_OPEN_REPARSE_POINT. Paths above the root are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ConfinedFile;

class ConfinedDirectory {
 public:
  // Opens the directory at `path` (links on the way to it are followed: it
  // is the caller's choice), creating it and its parents first when
  // `create` is set; `created` tells whether the directory itself was made.
  // Throws ProducerError naming the path.
  static ConfinedDirectory open(const std::string& path, bool create, bool* created = nullptr);
  ConfinedDirectory(ConfinedDirectory&& other) noexcept;
  ConfinedDirectory& operator=(ConfinedDirectory&& other) noexcept;
  ~ConfinedDirectory();
  ConfinedDirectory(const ConfinedDirectory&) = delete;
  ConfinedDirectory& operator=(const ConfinedDirectory&) = delete;

  // The directory `name` (one component) inside this one, made first when
  // missing and `create` is set. Throws ProducerError when it is missing, or
  // is a symbolic link or anything but a directory.
  ConfinedDirectory child(const std::string& name, bool create) const;
  // Makes a new, empty directory inside, open to its owner only, named
  // `prefix` and a random suffix, and opens it; its name goes to `name`.
  ConfinedDirectory makeFreshChild(const std::string& prefix, std::string& name) const;
  // Creates the regular file `name` inside for writing. An existing regular
  // file of that name is replaced (a later entry of the same name wins);
  // anything else there is refused with a ProducerError.
  ConfinedFile createFile(const std::string& name) const;
  // Moves everything inside `from` into this directory: a file replaces a
  // file of the same name, a directory is moved whole where nothing has its
  // name and merged into a directory that has it. With `checkOnly` nothing
  // moves; the walk only throws ProducerError for what would fail: a file
  // where a directory is or the other way round, a link where a directory
  // would be merged, or anything in `from` that is neither file nor
  // directory (something that this program did not write).
  void mergeFrom(const ConfinedDirectory& from, bool checkOnly) const;
  // Removes everything inside this directory, deleting links as links
  // (nothing they point to is touched). Best effort: what cannot be removed
  // stays, silently.
  void removeContents() const noexcept;
  // Removes `name` inside when it is an empty directory or not a directory
  // (a link itself, not what it points to). Best effort, like removeContents.
  void removeChild(const std::string& name) const noexcept;

  // The path this directory was reached by, for messages.
  const std::string& path() const { return path_; }

 private:
  ConfinedDirectory(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::string childPath(const std::string& name) const { return path_ + "/" + name; }
  std::string path_;
  intptr_t handle_;  // a descriptor, or a Windows HANDLE; -1 when moved from
};

// A new file inside a ConfinedDirectory, open for writing.
class ConfinedFile {
 public:
  ConfinedFile(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  ConfinedFile(ConfinedFile&& other) noexcept;
  ~ConfinedFile();
  ConfinedFile(const ConfinedFile&) = delete;
  ConfinedFile& operator=(const ConfinedFile&) = delete;
  // Appends bytes; throws ProducerError "PATH: cannot write: REASON".
  void write(const uint8_t* data, size_t size);
  // Closes the file, throwing ProducerError when that reports an error.
  void close();

 private:
  std::string path_;
  intptr_t handle_;
};

// The bytes that an unprivileged user may still write on the file system
// that holds `path`, or holds its nearest existing parent when `path` does
// not exist yet. Throws ProducerError when neither can be examined.
uint64_t freeBytesAt(const std::string& path);
