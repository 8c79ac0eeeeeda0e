#include "producer/host/private_folder.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

PrivateFolder::PrivateFolder(const std::string& prefix) {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) throw ProducerError("cannot find the temporary folder: " + error.message());
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    std::filesystem::path candidate =
        temp / hostPath(prefix + std::to_string(_getpid()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate, error)) root_ = hostText(candidate);
  }
  if (root_.empty()) throw ProducerError(hostText(temp) + ": cannot make a private folder there");
}

// A path that cmd and Windows signers read as they read their own.
std::string PrivateFolder::path(const std::string& name) const { return root_ + "\\" + name; }

std::string PrivateFolder::writeFile(const std::string& name, const std::string& bytes) const {
  std::string file = path(name);
  int fd = openHostFile(file, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) throw ProducerError(file + ": cannot create: " + systemErrorText(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    auto wrote = ::_write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      int error = errno;
      ::_close(fd);
      throw ProducerError(file + ": cannot write: " + systemErrorText(error));
    }
    done += static_cast<size_t>(wrote);
  }
  if (::_close(fd) != 0) throw ProducerError(file + ": cannot write: " + systemErrorText(errno));
  return file;
}
