// greeting.dll: what hello.exe loads from its own directory at run time.
#include <stddef.h>
#include <stdint.h>

extern "C" __declspec(dllexport) const char* greetingText() {
  return "Hello from greeting.dll";
}

// 64-bit FNV-1a over `size` bytes, continuing from `hash` (start with
// 14695981039346656037).
extern "C" __declspec(dllexport) uint64_t greetingHash(uint64_t hash, const unsigned char* data,
                                                       size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}
