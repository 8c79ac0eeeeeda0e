// Where the producer's bytes come from and go to: sequential sinks (the
// payload pipeline), sinks that can also patch bytes already written (the
// executable, whose headers are finished last), and random-access sources
// (an executable read back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `size` bytes; throws ProducerError when they cannot be written.
  virtual void write(const uint8_t* data, size_t size) = 0;
};

class PatchableSink : public ByteSink {
 public:
  // Overwrites `size` bytes at `offset`, which lie within what was written.
  virtual void patch(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

// Keeps everything in memory, for payloads and images built in tests.
class MemorySink : public PatchableSink {
 public:
  void write(const uint8_t* data, size_t size) override;
  void patch(uint64_t offset, const uint8_t* data, size_t size) override;
  std::vector<uint8_t> bytes;
};

// Counts and forgets, to work out sizes and limits without the data.
class DiscardSink : public PatchableSink {
 public:
  void write(const uint8_t*, size_t size) override { written += size; }
  void patch(uint64_t, const uint8_t*, size_t) override {}
  uint64_t written = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `size` bytes at `offset`; throws ProducerError when the
  // range is outside the source or the read fails.
  virtual void read(uint64_t offset, void* data, size_t size) const = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes, std::string label = "input")
      : bytes_(std::move(bytes)), label_(std::move(label)) {}
  uint64_t size() const override { return bytes_.size(); }
  void read(uint64_t offset, void* data, size_t size) const override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string label_;
};

// A file opened for reading, by path.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);  // throws ProducerError naming the path
  // Takes over `descriptor`, a file opened for reading that `path` names in
  // messages; throws ProducerError (closing it) when it is no regular file.
  FileSource(int descriptor, const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t size() const override { return size_; }
  void read(uint64_t offset, void* data, size_t size) const override;

 private:
  // The system's parts (byte_io_posix.cpp, byte_io_windows.cpp): opening
  // `path` for reading, throwing ProducerError; one read of at most `size`
  // bytes at `offset`, giving the count read, 0 at the end of the file or -1
  // with errno set.
  static int openForReading(const std::string& path);
  long long readSome(uint64_t offset, uint8_t* data, size_t size) const;
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The whole file at `path`, read into memory; throws ProducerError.
std::vector<uint8_t> readWholeFile(const std::string& path);

// Little-endian field helpers.
inline uint16_t loadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t loadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t loadLe64(const uint8_t* p) { return loadLe32(p) | (uint64_t(loadLe32(p + 4)) << 32); }
inline void storeLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void storeLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void storeLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
