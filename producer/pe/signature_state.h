// Whether a file is a PE image, and whether it carries an Authenticode
// signature, told from its first bytes alone (so that list and verify can
// tell it from an entry's beginning, and pack decides the same way): a PE
// image is a file with the MZ signature, a "PE\0\0" signature where the DOS
// header points and a PE32 or PE32+ optional header; it is signed when its
// certificate table (the security data directory) is not empty.
#pragma once

#include <cstddef>
#include <cstdint>

// How much of a file's beginning is looked at: headers further in are not
// taken for a PE image's.
inline constexpr size_t kSignatureHeadBytes = 64 * 1024;

struct SignatureState {
  bool peImage = false;
  bool isSigned = false;
  bool dll = false;        // IMAGE_FILE_DLL
  uint16_t subsystem = 0;
  // Where signing writes in the headers: the checksum field and the
  // certificate table's directory entry (0 when there is none), and the
  // file offset of the table.
  uint64_t checksumOffset = 0, securityEntryOffset = 0;
  uint32_t certificateTableOffset = 0;
};

// From the first `size` bytes of a file (all of it when shorter than
// kSignatureHeadBytes).
SignatureState readSignatureState(const uint8_t* head, size_t size);
