#include "producer/pe/program_image.h"

#include <cstdio>

static std::string machineName(uint16_t machine) {
  switch (machine) {
    case kMachineArm: case kMachineThumb: case kMachineArmNt: return "32-bit ARM";
    case kMachineIa64: return "Itanium";
    case kMachineArm64Ec: return "ARM64EC";
    default: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "machine 0x%04X", machine);
  return text;
}

std::string startableProgramProblem(const PeImage& image) {
  ImageKind kind = imageKind(image);
  if (kind.dll) return "a DLL (IMAGE_FILE_DLL), not a program";
  if (!kind.executable) return "not marked as an executable image (IMAGE_FILE_EXECUTABLE_IMAGE)";
  if (kind.machine == ImageMachine::kArm64) {
    return "an ARM64 program; the launcher is an x64 program for x64 Windows, which cannot run ARM64 code";
  }
  if (kind.machine != ImageMachine::kX64 && kind.machine != ImageMachine::kX86) {
    return "a program for " + machineName(image.machine) + ", not for x64 or x86, which x64 Windows runs";
  }
  if (!kind.windowsSubsystem) {
    return "a program for subsystem " + std::to_string(image.subsystem) +
           ", not for the Windows GUI (2) or console (3) subsystem, so Windows would not start it";
  }
  return "";
}
