// Finding the launcher stub when --stub is not given: relative to the
// packer's own executable, where an install or the build tree puts it.
#pragma once

#include <string>
#include <vector>

// The places searched, in order, for a packer at `selfPath`:
//   DIR/../share/kestav-onefile/kestav-launcher.exe   (an install prefix)
//   DIR/../windows/bin/kestav-launcher.exe            (the build tree)
//   DIR/kestav-launcher.exe                           (beside the packer)
// where DIR is the directory holding the packer.
std::vector<std::string> stubCandidates(const std::string& selfPath);

// The first candidate that exists; throws ProducerError listing every place
// searched when none does.
std::string locateStub();
