#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/import/SmfBytes.h"

// A folder of its own for a test's files, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "prepwin-XXXXXX").string();
    path_ = ::mkdtemp(name.data()) ? name : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes `bytes` as the file `name` and returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A channel event with its delta time.
inline Bytes Ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  Bytes out;
  smf::PutVarLen(out, delta);
  out.insert(out.end(), bytes);
  return out;
}

// `count` quarter notes of `key` on `channel`, one after another from `delay`.
inline Bytes Quarters(int count, uint8_t channel, uint8_t key, uint32_t delay = 0) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    out = Cat({out, Ev(i == 0 ? delay : 0, {static_cast<uint8_t>(0x90 | (channel - 1)), key, 90}),
               Ev(480, {static_cast<uint8_t>(0x80 | (channel - 1)), key, 64})});
  }
  return out;
}
