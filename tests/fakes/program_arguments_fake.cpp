#include "launcher/platform/program_arguments.h"

#include "tests/fakes/platform_fakes.h"

std::wstring fakeProgramName = L"tools\\Setup.EXE";

const wchar_t* platformProgramName() { return fakeProgramName.c_str(); }
