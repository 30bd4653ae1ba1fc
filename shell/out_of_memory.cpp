// The program's own global allocation functions. An allocation the heap
// cannot give ends the program through the fatal error of a text that cannot
// be had: the box "分配 N 字节内存失败!" and exit code -1, never the C++
// runtime's terminate. The array and no-throw forms of the library come here
// too. Delete is replaced beside new, so that blocks go back to the heap they
// came from whatever the library's own delete does.
#include <cstdlib>
#include <new>

#include "shell/program.h"

namespace {

void* HeapBlock(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  AllocationFailed(size);
}

}  // namespace

void* operator new(std::size_t size) { return HeapBlock(size); }

void* operator new[](std::size_t size) { return HeapBlock(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
