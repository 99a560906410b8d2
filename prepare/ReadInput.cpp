/*
 * Reads a song or plan file whole and unpacks it when it is gzip data. ReadInputFile first checks
 * with stat that the path exists and is not a directory, then reads it with ReadSongFile, and
 * inflates the bytes when they begin with the gzip magic 0x1F 0x8B; every failure becomes "cannot
 * read PATH: REASON". ReadInputSong passes the bytes to ParseSmf and puts the path before its
 * error.
 */
#include "prepare/ReadInput.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "import/SongFile.h"
#include "prepare/SmfParser.h"

namespace prep {
namespace {

// More than any song needs: a file that unpacks larger is refused rather
// than filling the memory.
constexpr std::size_t kMaxUnpacked = std::size_t{1} << 30;

int Gunzip(const std::vector<uint8_t>& packed, std::vector<uint8_t>& bytes, std::string& reason) {
  z_stream z{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    reason = "cannot start unpacking";
    return 1;
  }
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::vector<uint8_t> out;
  uint8_t chunk[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    // Only the bytes produced are kept: the chunk's size less what is left of avail_out.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (out.size() > kMaxUnpacked) {
      inflateEnd(&z);
      reason = "it unpacks to more than 1 GB";
      return 1;
    }
    // No progress with no input left means the data ended before the stream did; rc then stays
    // Z_BUF_ERROR and is reported as damaged.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    reason = "damaged gzip data";
    return 1;
  }
  bytes = std::move(out);
  return 0;
}

}  // namespace

int ReadInputFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const std::string prefix = "cannot read " + path + ": ";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = prefix + std::strerror(errno);
    return 1;
  }
  if (S_ISDIR(st.st_mode)) {
    error = prefix + std::strerror(EISDIR);
    return 1;
  }
  // Cleared so that a failed read that sets no errno says "read error" rather than an old code.
  errno = 0;
  if (!ReadSongFile(path, bytes)) {
    error = prefix + (errno != 0 ? std::strerror(errno) : "read error");
    return 1;
  }
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    std::string reason;
    std::vector<uint8_t> unpacked;
    if (Gunzip(bytes, unpacked, reason) != 0) {
      error = prefix + reason;
      return 1;
    }
    bytes = std::move(unpacked);
  }
  return 0;
}

int ReadInputSong(const std::string& path, MidiSong& song, std::string& error) {
  std::vector<uint8_t> bytes;
  if (ReadInputFile(path, bytes, error) != 0) return 1;
  if (ParseSmf(bytes, song, error) != 0) {
    error = path + ": " + error;
    return 1;
  }
  return 0;
}

}  // namespace prep
