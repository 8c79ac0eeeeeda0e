// A folder of this process alone, for files that must not be seen or kept:
// made fresh under the temporary directory (TMPDIR, else /tmp; on Windows
// the user's temporary folder), readable by its owner only (0700), and
// removed with everything in it when the object goes, whatever ended the
// work in it.
#pragma once

#include <string>

class PrivateFolder {
 public:
  // Throws ProducerError when the folder cannot be made.
  explicit PrivateFolder(const std::string& prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The path of `name` inside the folder.
  std::string path(const std::string& name) const;
  // Writes `bytes` into a new file `name` inside the folder, readable and
  // writable by its owner only (0600); returns its path. Throws ProducerError.
  std::string writeFile(const std::string& name, const std::string& bytes) const;

 private:
  std::string root_;
};
