#include "producer/host/output_file.h"

#include <unistd.h>

#include <cerrno>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

// The system's own parts (the temporary file's name and creation, one
// positional write, the commit) are in output_file_posix.cpp and
// output_file_windows.cpp.

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) removeHostFile(temporary_);
}

void OutputFile::fail(const std::string& what, int error) {
  throw ProducerError(path_ + ": " + what + ": " + systemErrorText(error));
}

void OutputFile::writeAt(uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
    long long done = writeSome(offset, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) fail("cannot write", done < 0 ? errno : ENOSPC);
    data += done;
    offset += static_cast<uint64_t>(done);
    size -= static_cast<size_t>(done);
  }
}

void OutputFile::write(const uint8_t* data, size_t size) {
  writeAt(length_, data, size);
  length_ += size;
}

void OutputFile::patch(uint64_t offset, const uint8_t* data, size_t size) { writeAt(offset, data, size); }
