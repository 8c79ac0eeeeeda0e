// OutputFile on Windows: NAME.tmp<process id>_<attempt> created exclusively
// beside the target, written through the runtime, and moved over the target
// once the target is removed (the runtime's rename does not replace).
#include "producer/host/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

bool isTemporaryOutputName(const std::string& outputName, const std::string& name) {
  // NAME.tmp<process id>_<attempt>
  std::string prefix = outputName + ".tmp";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = name.substr(prefix.size());
  size_t underscore = rest.find('_');
  auto digits = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  return underscore != std::string::npos && digits(rest.substr(0, underscore)) && digits(rest.substr(underscore + 1));
}

OutputFile::OutputFile(const std::string& path, bool executable) : path_(path) {
  (void)executable;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = path + ".tmp" + std::to_string(_getpid()) + "_" + std::to_string(attempt);
    fd_ = openHostFile(temporary_, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  }
  if (fd_ < 0) throw ProducerError(path + ": cannot create the output file: " + systemErrorText(errno));
}

long long OutputFile::writeSome(uint64_t offset, const uint8_t* data, size_t size) {
  if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return ::_write(fd_, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}

void OutputFile::commit() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write", errno);
  removeHostFile(path_);
  if (renameHostFile(temporary_, path_) != 0) fail("cannot rename the finished output into place", errno);
  committed_ = true;
}
