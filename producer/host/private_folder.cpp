#include "producer/host/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

PrivateFolder::PrivateFolder(const std::string& prefix) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) throw ProducerError("cannot find the temporary folder: " + error.message());
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    std::filesystem::path candidate =
        temp / hostPath(prefix + std::to_string(_getpid()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate, error)) root_ = hostText(candidate);
  }
  if (root_.empty()) throw ProducerError(hostText(temp) + ": cannot make a private folder there");
#else
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {  // mode 0700
    throw ProducerError(pattern.substr(0, pattern.rfind('/')) + ": cannot make a private folder there: " +
                        systemErrorText(errno));
  }
  root_ = name.data();
#endif
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(hostPath(root_), ignored);  // links inside are removed, never followed
}

std::string PrivateFolder::path(const std::string& name) const {
#ifdef _WIN32
  return root_ + "\\" + name;  // a path that cmd and Windows signers read as they read their own
#else
  return root_ + "/" + name;
#endif
}

std::string PrivateFolder::writeFile(const std::string& name, const std::string& bytes) const {
  std::string file = path(name);
#ifdef _WIN32
  int fd = openHostFile(file, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = openHostFile(file, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
#endif
  if (fd < 0) throw ProducerError(file + ": cannot create: " + systemErrorText(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    auto wrote = ::write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      int error = errno;
      ::close(fd);
      throw ProducerError(file + ": cannot write: " + systemErrorText(error));
    }
    done += static_cast<size_t>(wrote);
  }
  if (::close(fd) != 0) throw ProducerError(file + ": cannot write: " + systemErrorText(errno));
  return file;
}
