// launcher/platform/memory_pages.h: each release recorded in order, then handed to
// fakeReleaseObserver when one is set.
#include "launcher/platform/memory_pages.h"
#include "tests/fakes/platform_fakes.h"

std::vector<FakeReleasedPages> fakeReleasedPages;
std::function<void(const FakeReleasedPages& pages)> fakeReleaseObserver;

void platformReleasePages(const void* begin, uint64_t size) {
  FakeReleasedPages pages{reinterpret_cast<uintptr_t>(begin), size};
  fakeReleasedPages.push_back(pages);
  if (fakeReleaseObserver) fakeReleaseObserver(pages);
}
