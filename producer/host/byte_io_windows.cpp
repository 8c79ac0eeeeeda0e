// FileSource's system parts on Windows: the runtime's binary open, and a
// seek before each read (the runtime has no positional read) of at most
// 1 GiB.
#include "producer/host/byte_io.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

int FileSource::openForReading(const std::string& path) {
  int descriptor = openHostFile(path, O_RDONLY | O_BINARY);
  if (descriptor < 0) throw ProducerError(path + ": cannot open: " + systemErrorText(errno));
  return descriptor;
}

long long FileSource::readSome(uint64_t offset, uint8_t* data, size_t size) const {
  if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd_, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
