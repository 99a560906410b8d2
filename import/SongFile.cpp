#include "import/SongFile.h"

#include <cstdio>
#include <exception>
#include <memory>

bool ReadSongFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  // The size measured by seeking to the end sizes the buffer only (a folder
  // reports a huge one); the bytes actually read decide.
  long size = -1;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  try {
    if (size > 0 && size <= (long{1} << 28)) bytes.reserve(static_cast<std::size_t>(size));
    uint8_t chunk[65536];
    for (;;) {
      const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (n < sizeof chunk) break;
    }
  } catch (const std::exception&) {  // out of memory
    bytes.clear();
    return false;
  }
  return !std::ferror(f.get());
}
