#include "prepare/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace prep {

int WriteTemporary(const std::string& target, const std::vector<uint8_t>& bytes,
                   std::string& tempPath, std::string& error) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(target).parent_path();
  if (dir.empty()) dir = ".";
  std::string leaf = ".";
  leaf += fs::path(target).filename().string();
  leaf += ".XXXXXX";
  std::string name = (dir / leaf).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::string("cannot write in ") + dir.string() + ": " + std::strerror(errno);
    return 1;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write ") + name + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(name.c_str());
      return 1;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the rename makes it the song.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error = std::string("cannot write ") + name + ": " + std::strerror(errno);
    ::unlink(name.c_str());
    return 1;
  }
  ::chmod(name.c_str(), 0644);
  tempPath = name;
  return 0;
}

int ReplaceWith(const std::string& tempPath, const std::string& target, std::string& error) {
  if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
    error = std::string("cannot write ") + target + ": " + std::strerror(errno);
    ::unlink(tempPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace prep
