// The commands that read a packed executable back: list, verify, extract.
// Each returns the exit status; failures that end the command are thrown as
// ProducerError.
#pragma once

#include <iosfwd>
#include <string>

int listPayload(const std::string& executable, std::ostream& out);
// Prints "EXE: ok ..." to `out` when every check holds (status 0), or one
// line per failed check to `errors` (status 1). With `requireSigned`, the
// executable and every entry that is a PE image must carry a signature.
int verifyPayload(const std::string& executable, bool requireSigned, std::ostream& out, std::ostream& errors);
int extractPayload(const std::string& executable, const std::string& directory, std::ostream& out);
