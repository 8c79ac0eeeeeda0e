// What the two systems' bodies of ConfinedDirectory share
// (confined_directory.cpp).
#pragma once

#include <string>

// Twelve random letters and digits, for a fresh directory's name.
std::string randomSuffix();

// The directory at `path`, made first (with its parents) when `create` is
// set; whether it was made goes to `created`. Throws ProducerError.
void makeDirectories(const std::string& path, bool create, bool* created);
