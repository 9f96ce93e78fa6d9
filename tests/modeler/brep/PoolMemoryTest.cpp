// A pool that cannot have its next chunk: the engine's out-of-memory error,
// which the renderer's face loop takes as a face it cannot draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/RaisedCode.h"
#include "modeler/brep/stGraph.h"

namespace {
// Allocations larger than this fail on this thread (0: none fails).
thread_local std::size_t t_failAbove = 0;

void* allocate(std::size_t size) {
  if (t_failAbove != 0 && size > t_failAbove) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

TEST(ParamGraphMemory, AChunkThatCannotBeHadIsOutOfMemory) {
  stNodePool nodes;
  stEdgePool edges;
  // The first chunks come; a large one asked for next does not.
  for (int i = 0; i < 30; ++i) nodes.allocate();
  edges.allocate();
  nodes.setNextChunkSize(100000);
  edges.setNextChunkSize(100000);
  t_failAbove = 4096;
  const int nodeCode = raisedCode([&] { nodes.allocate(); });
  const int edgeCode = raisedCode([&] {
    for (int i = 0; i < 30; ++i) edges.allocate();
  });
  t_failAbove = 0;
  EXPECT_EQ(nodeCode, eQeOutOfMemory);
  EXPECT_EQ(edgeCode, eQeOutOfMemory);
  // What was handed out stays, and the pool goes on once memory is there.
  EXPECT_EQ(nodes.capacity(), 30u);
  EXPECT_NE(nodes.allocate(), nullptr);
  EXPECT_EQ(nodes.capacity(), 100030u);
}
