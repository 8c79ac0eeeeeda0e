#include "producer/host/byte_io.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "producer/host/errors.h"

// The system's own parts (opening for reading, one positional read) are in
// byte_io_posix.cpp and byte_io_windows.cpp.

std::string systemErrorText(int errorNumber) { return std::strerror(errorNumber); }

void MemorySink::write(const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }

void MemorySink::patch(uint64_t offset, const uint8_t* data, size_t size) {
  std::memcpy(bytes.data() + offset, data, size);
}

void MemorySource::read(uint64_t offset, void* data, size_t size) const {
  if (offset > bytes_.size() || size > bytes_.size() - offset) {
    throw ProducerError(label_ + ": truncated (a structure reaches past the end of the file)");
  }
  std::memcpy(data, bytes_.data() + offset, size);
}

FileSource::FileSource(int descriptor, const std::string& path) : path_(path), fd_(descriptor) {
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    int error = errno;
    ::close(fd_);
    throw ProducerError(path + ": cannot examine: " + systemErrorText(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw ProducerError(path + ": not a regular file");
  }
  size_ = static_cast<uint64_t>(info.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

FileSource::FileSource(const std::string& path) : FileSource(openForReading(path), path) {}

void FileSource::read(uint64_t offset, void* data, size_t size) const {
  if (offset > size_ || size > size_ - offset) {
    throw ProducerError(path_ + ": truncated (a structure reaches past the end of the file)");
  }
  auto* out = static_cast<uint8_t*>(data);
  while (size > 0) {
    long long got = readSome(offset, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ProducerError(path_ + ": cannot read: " + systemErrorText(errno));
    if (got == 0) throw ProducerError(path_ + ": cannot read: the file ended early");
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
  FileSource source(path);
  std::vector<uint8_t> bytes(static_cast<size_t>(source.size()));
  if (!bytes.empty()) source.read(0, bytes.data(), bytes.size());
  return bytes;
}
