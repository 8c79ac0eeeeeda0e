#include "producer/pe/signature_state.h"

#include "producer/host/byte_io.h"
#include "producer/pe/pe_format.h"

SignatureState readSignatureState(const uint8_t* head, size_t size) {
  SignatureState state;
  if (size < kDosHeaderSize || head[0] != 'M' || head[1] != 'Z') return state;
  uint64_t signature = loadLe32(head + kDosPeOffsetField);
  uint64_t coff = signature + kPeSignatureSize;
  uint64_t optional = coff + kCoffHeaderSize;
  if (optional + 2 > size) return state;
  const uint8_t* pe = head + signature;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return state;
  uint16_t optionalSize = loadLe16(head + coff + kCoffOptionalHeaderSize);
  uint16_t magic = loadLe16(head + optional + kOptMagic);
  if (magic != kOptMagicPe32 && magic != kOptMagicPe32Plus) return state;
  uint32_t countField = magic == kOptMagicPe32Plus ? kOptDirectoryCountPe32Plus : kOptDirectoryCountPe32;
  if (optionalSize < countField + 4 || optional + countField + 4 > size) return state;
  state.peImage = true;
  state.dll = (loadLe16(head + coff + kCoffCharacteristics) & kCoffDll) != 0;
  state.subsystem = loadLe16(head + optional + kOptSubsystem);
  uint32_t count = loadLe32(head + optional + countField);
  uint64_t security = optional + countField + 4 + uint64_t(kDataDirectorySize) * kDirectorySecurity;
  bool present = count > uint32_t(kDirectorySecurity) && security + kDataDirectorySize <= optional + optionalSize &&
                 security + kDataDirectorySize <= size;
  state.checksumOffset = optional + kOptCheckSum;
  if (present) {
    state.securityEntryOffset = security;
    state.certificateTableOffset = loadLe32(head + security);
  }
  state.isSigned = present && loadLe32(head + security) != 0 && loadLe32(head + security + 4) != 0;
  return state;
}
