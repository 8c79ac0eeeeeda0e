// The producer's one error type. Every failure that ends a command is thrown
// as a ProducerError whose text is the complete message for the user: it
// names the file concerned and the reason. The command-line layer prints it
// on stderr and exits with its status.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitCheckFailed = 1,  // verify found a fault
  kExitBadInput = 2,     // bad usage, unreadable or refused input, failed output
};

class ProducerError : public std::runtime_error {
 public:
  explicit ProducerError(const std::string& message, int status = kExitBadInput)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The text of the C library's error for `errorNumber` (strerror).
std::string systemErrorText(int errorNumber);
