// The page bridge's text work per web message: reading a call record and
// building its answer script. Also reports the reader's stack use for inputs
// of growing nesting depth, which must not grow with the input.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/call_record.hpp"

namespace {

const std::string kSmall = R"({"id":12345,"method":"order.save","params":[42,"x"]})";  // a typical small call

std::string nestedParams(size_t bytes) {
  // Objects and arrays nested a few levels deep, repeated to the size.
  const std::string unit = R"({"sku":"A-1","qty":[1,2,{"n":null,"ok":true}],"price":12.5,"note":"\u00e9t\u00e9"},)";
  std::string params = R"({"id":1,"method":"bulk","params":[)";
  while (params.size() + unit.size() < bytes) params += unit;
  params += "0]}";
  return params;
}

void SmallRecord(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = zolva::readCallRecord(kSmall);
    benchmark::DoNotOptimize(zolva::answerScript(r.record.id));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * kSmall.size());
}
BENCHMARK(SmallRecord);

void NestedParams1MB(benchmark::State& state) {
  const std::string text = nestedParams(1 << 20);
  for (auto _ : state) {
    const auto r = zolva::readCallRecord(text);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(zolva::answerScript(r.record.id));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(NestedParams1MB);

// Runs the reader on a thread whose stack is painted, and returns the bytes of
// stack it touched.
size_t stackUse(const std::string& text) {
  constexpr size_t kStack = 256 * 1024;
  std::vector<unsigned char> stack(kStack, 0xA5);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.data(), stack.size());
  pthread_t thread;
  struct Job {
    const std::string* text;
  } job{&text};
  pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        benchmark::DoNotOptimize(zolva::readCallRecord(*static_cast<Job*>(p)->text));
        return nullptr;
      },
      &job);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  size_t untouched = 0;
  while (untouched < kStack && stack[untouched] == 0xA5) ++untouched;
  return kStack - untouched;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (size_t depth : {1u, 100u, 9000u, 100000u, 1000000u}) {
    const std::string text = R"({"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
    std::printf("stack-use depth=%zu bytes=%zu\n", depth, stackUse(text));
  }
  return 0;
}
