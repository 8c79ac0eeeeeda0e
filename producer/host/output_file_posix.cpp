// OutputFile on Linux and the other POSIX hosts: mkstemp beside the target,
// the mode a linker gives an executable, pwrite, fsync, rename over it.
#include "producer/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

bool isTemporaryOutputName(const std::string& outputName, const std::string& name) {
  // NAME.tmp-XXXXXX, as mkstemp fills it in
  std::string prefix = outputName + ".tmp-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

OutputFile::OutputFile(const std::string& path, bool executable) : path_(path) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ >= 0) {
    temporary_ = name.data();
    // What a linker gives an executable: 0777 (or 0666) less the umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, (executable ? 0777 : 0666) & ~mask);
  }
  if (fd_ < 0) throw ProducerError(path + ": cannot create the output file: " + systemErrorText(errno));
}

long long OutputFile::writeSome(uint64_t offset, const uint8_t* data, size_t size) {
  return ::pwrite(fd_, data, size, static_cast<off_t>(offset));
}

void OutputFile::commit() {
  if (::fsync(fd_) != 0) fail("cannot write", errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write", errno);
  if (renameHostFile(temporary_, path_) != 0) fail("cannot rename the finished output into place", errno);
  committed_ = true;
}
