#include "producer/host/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

PrivateFolder::PrivateFolder(const std::string& prefix) {
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {  // mode 0700
    throw ProducerError(pattern.substr(0, pattern.rfind('/')) + ": cannot make a private folder there: " +
                        systemErrorText(errno));
  }
  root_ = name.data();
}

std::string PrivateFolder::path(const std::string& name) const { return root_ + "/" + name; }

std::string PrivateFolder::writeFile(const std::string& name, const std::string& bytes) const {
  std::string file = path(name);
  int fd = openHostFile(file, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) throw ProducerError(file + ": cannot create: " + systemErrorText(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    auto wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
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
