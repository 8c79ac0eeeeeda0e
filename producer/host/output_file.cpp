#include "producer/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

bool isTemporaryOutputName(const std::string& outputName, const std::string& name) {
#ifdef _WIN32
  // NAME.tmp<process id>_<attempt>
  std::string prefix = outputName + ".tmp";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = name.substr(prefix.size());
  size_t underscore = rest.find('_');
  auto digits = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  return underscore != std::string::npos && digits(rest.substr(0, underscore)) && digits(rest.substr(underscore + 1));
#else
  // NAME.tmp-XXXXXX, as mkstemp fills it in
  std::string prefix = outputName + ".tmp-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
#endif
}

OutputFile::OutputFile(const std::string& path, bool executable) : path_(path) {
#ifdef _WIN32
  (void)executable;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = path + ".tmp" + std::to_string(_getpid()) + "_" + std::to_string(attempt);
    fd_ = openHostFile(temporary_, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  }
#else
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
#endif
  if (fd_ < 0) throw ProducerError(path + ": cannot create the output file: " + systemErrorText(errno));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) removeHostFile(temporary_);
}

void OutputFile::fail(const std::string& what, int error) {
  throw ProducerError(path_ + ": " + what + ": " + systemErrorText(error));
}

void OutputFile::writeAt(uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
#ifdef _WIN32
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) fail("cannot write", errno);
    int done = ::_write(fd_, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
#else
    ssize_t done = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
#endif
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

void OutputFile::commit() {
#ifndef _WIN32
  if (::fsync(fd_) != 0) fail("cannot write", errno);
#endif
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write", errno);
#ifdef _WIN32
  removeHostFile(path_);
#endif
  if (renameHostFile(temporary_, path_) != 0) fail("cannot rename the finished output into place", errno);
  committed_ = true;
}
