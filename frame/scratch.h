// Working memory for the fast paths that need more than a call may take from
// its caller's stack.
//
// A call of an export uses at most 16 KB of the stack of the thread that
// calls it (a host's threads may have small stacks), and allocates nothing.
// The fast paths that sort a series (the match distance, the zone counts)
// need a few hundred KB; they take it from one of a few areas in static
// storage, each taken for the duration of one call with an atomic exchange:
// no call waits for another. A call that finds every area taken runs a path
// that fits the stack budget instead, which gives the same bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

namespace velt {

inline constexpr size_t kScratchBytes = 200 * 1024;  // one area
inline constexpr int kScratchAreas = 4;              // calls that can hold one at once

// One area, held from construction to destruction, or none where every
// area is taken.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool Taken() const { return area_ != nullptr; }

  // The area as a T (uninitialised: T's members are plain words the caller
  // writes before it reads them). Only where Taken().
  template <typename T>
  T& As() {
    static_assert(sizeof(T) <= kScratchBytes, "the working memory does not fit one area");
    static_assert(alignof(T) <= 64);
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    return *new (area_) T;
  }

 private:
  unsigned char* area_ = nullptr;
  int index_ = -1;
};

// How many areas no call holds at this moment: all of them whenever no call
// is running (for tests).
int FreeScratchAreas();

// While one of these lives, every area is taken (those that were free when
// it was made), so that the calls of the thread that holds it run the paths
// for a busy scratch: for tests and the fuzz targets.
class EveryScratchAreaTaken {
 public:
  EveryScratchAreaTaken();
  ~EveryScratchAreaTaken();
  EveryScratchAreaTaken(const EveryScratchAreaTaken&) = delete;
  EveryScratchAreaTaken& operator=(const EveryScratchAreaTaken&) = delete;

 private:
  bool held_[kScratchAreas] = {};
};

}  // namespace velt
