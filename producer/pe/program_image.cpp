#include "producer/pe/program_image.h"

#include <cstdio>

static std::string machineName(uint16_t machine) {
  switch (machine) {
    case 0x01C0: case 0x01C2: case 0x01C4: return "32-bit ARM";
    case 0x0200: return "Itanium";
    case 0xA641: return "ARM64EC";
    default: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "machine 0x%04X", machine);
  return text;
}

std::string startableProgramProblem(const PeImage& image) {
  if (image.fileCharacteristics & kFileDll) return "a DLL (IMAGE_FILE_DLL), not a program";
  if (!(image.fileCharacteristics & kFileExecutableImage)) {
    return "not marked as an executable image (IMAGE_FILE_EXECUTABLE_IMAGE)";
  }
  if (image.machine == kMachineArm64) {
    return "an ARM64 program; the launcher is an x64 program for x64 Windows, which cannot run ARM64 code";
  }
  if (image.machine != kMachineAmd64 && image.machine != kMachineI386) {
    return "a program for " + machineName(image.machine) + ", not for x64 or x86, which x64 Windows runs";
  }
  if (image.subsystem != kSubsystemWindowsGui && image.subsystem != kSubsystemWindowsConsole) {
    return "a program for subsystem " + std::to_string(image.subsystem) +
           ", not for the Windows GUI (2) or console (3) subsystem, so Windows would not start it";
  }
  return "";
}
