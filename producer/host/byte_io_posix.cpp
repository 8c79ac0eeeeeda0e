// FileSource's system parts on Linux and the other POSIX hosts: open and
// pread.
#include "producer/host/byte_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

int FileSource::openForReading(const std::string& path) {
  int descriptor = openHostFile(path, O_RDONLY);
  if (descriptor < 0) throw ProducerError(path + ": cannot open: " + systemErrorText(errno));
  return descriptor;
}

long long FileSource::readSome(uint64_t offset, uint8_t* data, size_t size) const {
  return ::pread(fd_, data, size, static_cast<off_t>(offset));
}
