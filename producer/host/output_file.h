// An output file that appears complete or not at all: bytes go to a
// temporary file in the same directory, which commit() renames over the
// target. Destroyed without commit() (an error on the way), it removes the
// temporary file, so no partial output is ever left behind.
#pragma once

#include <string>

#include "producer/host/byte_io.h"

// Whether `name` (a file name, no directory) is one that OutputFile gives
// the temporary file of an output named `outputName`.
bool isTemporaryOutputName(const std::string& outputName, const std::string& name);

class OutputFile : public PatchableSink {
 public:
  // Creates the temporary file beside `path`; throws ProducerError.
  explicit OutputFile(const std::string& path, bool executable = true);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const uint8_t* data, size_t size) override;
  void patch(uint64_t offset, const uint8_t* data, size_t size) override;
  // Flushes to disk and renames the temporary file to the target.
  void commit();

 private:
  void writeAt(uint64_t offset, const uint8_t* data, size_t size);
  // One write of at most `size` bytes at `offset` (output_file_posix.cpp,
  // output_file_windows.cpp): the count written, or -1 with errno set.
  long long writeSome(uint64_t offset, const uint8_t* data, size_t size);
  [[noreturn]] void fail(const std::string& what, int error);
  std::string path_, temporary_;
  int fd_ = -1;
  uint64_t length_ = 0;
  bool committed_ = false;
};
