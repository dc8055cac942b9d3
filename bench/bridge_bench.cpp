// The page bridge's text work per web message, reading a call record and
// building its answer script, compiled as the product compiles it, beside
// simdjson's On-Demand reader doing the same job on the same inputs in the
// same run: the ratio between the two is the figure that counts, since
// absolute speeds move with the machine. Also reports the reader's stack use
// for inputs of growing nesting depth, which must not grow with the input.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_inputs.hpp"
#include "core/call_record.hpp"
#include "simdjson_record.hpp"

namespace {

const std::string kSmall = R"({"id":12345,"method":"order.save","params":[42,"x"]})";  // a typical small call
const std::string kOrder = bench::orderRecord();
const std::string kNested = bench::nestedRecord(1 << 20);
const std::string kManyStrings = bench::manyStringsRecord(600 * 1024);

void zolvaReads(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const auto r = zolva::readCallRecord(text);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(zolva::answerScript(r.record.id));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * text.size());
}

void simdjsonReads(benchmark::State& state, const std::string& text) {
  bench::SimdjsonRecordReader reader(text);
  for (auto _ : state) {
    zolva::CallRecord record;
    if (!reader.read(record)) state.SkipWithError("simdjson refused the input");
    benchmark::DoNotOptimize(zolva::answerScript(record.id));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * text.size());
}

// Each input under both readers, side by side.
void registerPair(const char* name, const std::string& text) {
  benchmark::RegisterBenchmark((std::string("Zolva/") + name).c_str(), zolvaReads, text);
  benchmark::RegisterBenchmark((std::string("Simdjson/") + name).c_str(), simdjsonReads, text);
}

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
  // Both readers must give the same record for every input, or the race is
  // not the same job.
  for (const std::string* text : {&kSmall, &kOrder, &kNested, &kManyStrings}) {
    const auto ours = zolva::readCallRecord(*text);
    bench::SimdjsonRecordReader reader(*text);
    zolva::CallRecord theirs;
    if (!ours.ok || !reader.read(theirs) || theirs.id != ours.record.id || theirs.method != ours.record.method ||
        theirs.params != ours.record.params) {
      std::fprintf(stderr, "bridge_bench: the readers disagree on an input of %zu bytes\n", text->size());
      return 1;
    }
  }
  registerPair("small", kSmall);
  registerPair("order", kOrder);
  registerPair("nested-1MB", kNested);
  registerPair("many-strings", kManyStrings);
  std::printf("inputs small=%zu order=%zu nested-1MB=%zu many-strings=%zu\n", kSmall.size(), kOrder.size(),
              kNested.size(), kManyStrings.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (size_t depth : {1u, 100u, 9000u, 100000u, 1000000u}) {
    const std::string text = R"({"params":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
    std::printf("stack-use depth=%zu bytes=%zu\n", depth, stackUse(text));
  }
  return 0;
}
