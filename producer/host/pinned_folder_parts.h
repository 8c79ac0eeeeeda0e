// What the two systems' bodies of PinnedFolder share (pinned_folder.cpp).
#pragma once

#include <string>

// Throws ProducerError "LABEL: changed since the folder was walked (HOW); not
// packed".
[[noreturn]] void refuseChangedFile(const std::string& label, const std::string& how);
