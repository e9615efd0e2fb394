#include "frame/scratch.h"

namespace velt {

namespace {

// Each area with its flag on a cache line of its own, so that calls on
// different areas do not share a line.
struct alignas(64) Area {
  std::atomic<bool> taken{false};
  alignas(64) unsigned char bytes[kScratchBytes];
};

Area g_areas[kScratchAreas];

// acquire: what the area's last holder wrote is behind us before we write
// it; release on giving it back.
bool TryTake(int k) { return !g_areas[k].taken.exchange(true, std::memory_order_acquire); }
void GiveBack(int k) { g_areas[k].taken.store(false, std::memory_order_release); }

}  // namespace

Scratch::Scratch() {
  for (int k = 0; k < kScratchAreas; ++k) {
    if (TryTake(k)) {
      area_ = g_areas[k].bytes;
      index_ = k;
      return;
    }
  }
}

Scratch::~Scratch() {
  if (index_ >= 0) GiveBack(index_);
}

int FreeScratchAreas() {
  int free = 0;
  for (const Area& a : g_areas) free += a.taken.load(std::memory_order_acquire) ? 0 : 1;
  return free;
}

EveryScratchAreaTaken::EveryScratchAreaTaken() {
  for (int k = 0; k < kScratchAreas; ++k) held_[k] = TryTake(k);
}

EveryScratchAreaTaken::~EveryScratchAreaTaken() {
  for (int k = 0; k < kScratchAreas; ++k) {
    if (held_[k]) GiveBack(k);
  }
}

}  // namespace velt
