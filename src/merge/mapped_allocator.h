// An allocator that maps large blocks straight from the kernel and unmaps them when freed.
// Cell vectors are big and short-lived; from the general heap their memory would stay with
// the process after they are freed (the heap raises its mapping threshold after the first
// large free), so freeing a column during de-duplication would not lower the peak.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace vexmar::merge {

template <typename T>
struct MappedAllocator {
  using value_type = T;
  static constexpr size_t kMapBytes = size_t{256} << 10;

  MappedAllocator() = default;
  template <typename U>
  MappedAllocator(const MappedAllocator<U>&) {}

  T* allocate(size_t count) {
    size_t bytes = count * sizeof(T);
    if (bytes < kMapBytes) return static_cast<T*>(::operator new(bytes));
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t count) {
    size_t bytes = count * sizeof(T);
    if (bytes < kMapBytes) ::operator delete(block);
    else munmap(block, bytes);
  }
  template <typename U>
  bool operator==(const MappedAllocator<U>&) const { return true; }
};

}  // namespace vexmar::merge
