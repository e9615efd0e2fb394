// ThreadOwn<T>(): one T per thread, made on the heap when the thread first
// asks and kept, for every thread, until the program ends. (A thread_local
// object with a destructor is not safe at thread exit in the MinGW run
// time.)
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace velt::host {

template <typename T>
T& ThreadOwn() {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<T>> all;
  static thread_local T* mine = nullptr;
  if (mine == nullptr) {
    auto made = std::make_unique<T>();
    mine = made.get();
    std::lock_guard<std::mutex> lock(mutex);
    all.push_back(std::move(made));
  }
  return *mine;
}

}  // namespace velt::host
