// The figures of the test-only launcher that times its extraction on writer
// threads (launcher/extraction/extraction_times.h): each phase's time,
// summed over the threads that spent it, and how often it was entered,
// written at the extraction's end to the file that
// KESTAV_EXTRACTION_TIMES_FILE names, one "name ticks count" line each, with
// the counter's frequency and the extraction's first and last readings (the
// same counter that driver.exe --measure and the bench's child read). And
// the number of writers that KESTAV_EXTRACTION_WRITERS asks for.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "launcher/extraction/extraction_times.h"

static const char* const kPhaseNames[kPhaseCount] = {
    "decode", "ring-wait", "target-directory", "decoding", "entry-wait", "turn-wait", "directories",
    "open", "open-check", "data-wait", "write", "close", "writers", "tail", "extraction",
    "tree-held"};

static volatile LONG64 phaseTicks[kPhaseCount];
static volatile LONG64 phaseCounts[kPhaseCount];
static uint64_t beginReading;

uint64_t extractionClock() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

void extractionTimeAdd(ExtractionPhase phase, uint64_t since) {
  InterlockedAdd64(&phaseTicks[phase], static_cast<LONG64>(extractionClock() - since));
  InterlockedIncrement64(&phaseCounts[phase]);
}

uint32_t extractionWriters(uint32_t writers) {
  wchar_t text[8];
  DWORD length = GetEnvironmentVariableW(L"KESTAV_EXTRACTION_WRITERS", text, 8);
  if (length == 0 || length >= 8) return writers;
  uint32_t chosen = static_cast<uint32_t>(wcstoul(text, nullptr, 10));
  return chosen >= 1 && chosen <= 15 ? chosen : writers;
}

void extractionTimesBegin() { beginReading = extractionClock(); }

void extractionTimesEnd(uint64_t entries) {
  uint64_t endReading = extractionClock();
  wchar_t path[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"KESTAV_EXTRACTION_TIMES_FILE", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  char text[2048];
  int used = snprintf(text, sizeof text, "qpc-frequency %lld\nbegin-qpc %llu\nend-qpc %llu\nentries %llu\n",
                      static_cast<long long>(frequency.QuadPart), static_cast<unsigned long long>(beginReading),
                      static_cast<unsigned long long>(endReading), static_cast<unsigned long long>(entries));
  for (int phase = 0; phase < kPhaseCount && used > 0 && used < static_cast<int>(sizeof text); ++phase) {
    used += snprintf(text + used, sizeof text - used, "%s %lld %lld\n", kPhaseNames[phase],
                     static_cast<long long>(phaseTicks[phase]), static_cast<long long>(phaseCounts[phase]));
  }
  if (used <= 0 || used >= static_cast<int>(sizeof text)) return;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(used), &written, nullptr);
  CloseHandle(file);
}
