// The commands that write: pack (a folder into an executable), payload (the
// payload resource alone) and attach (a resource into a copy of a stub).
// Each returns the exit status and throws ProducerError to refuse.
#pragma once

#include "producer/cli/command_table.h"

int runPack(const Arguments& arguments);
int runPayload(const Arguments& arguments);
int runAttach(const Arguments& arguments);
