// An in-memory stand-in for the cache's platform calls (listings, the held
// record, ownership, the worker threads, which run inline, and the
// executable's resources), for the cache readers' fuzz targets.
//
// It is also the oracle of where the readers may reach: a listing, an
// attribute query or an open of anything but the cache directory T and what
// lies below it (after the system's resolution of "." and "..") ends the
// process through abort(), which libFuzzer records as a crash.
#pragma once

#include <stdint.h>

#include <string>

namespace cachefs {

// The cache directory of every run: "C:\cache\app-0123456789abcdef".
const std::u16string& cacheDirectory();
// The digest that the runs expect.
const char* expectedDigest();

// Starts afresh: T holds app.exe (10 bytes, time 100), lib\ and lib\x.dll
// (11 bytes, time 200); its completion record holds `record`. Beside T lies
// another directory of the same shape, which no run may reach.
void resetTree(const std::string& record);

// The executable's mode record resource (absent when `present` is false).
void setModeRecord(const std::string& bytes, bool present);

// Whether a record handle is still open (a run must close all but the one
// it keeps in completionRecordHold).
uint32_t openRecordHandles();

}  // namespace cachefs
