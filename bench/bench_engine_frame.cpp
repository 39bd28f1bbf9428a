#include <benchmark/benchmark.h>

#include "platform/engine/Engine.hpp"

namespace {
class Spinner : public engine::Cloneable<Spinner> {
public:
    void update() override { transform().localRotation += 1.f; }
    void fixedUpdate() override { transform().localPosition.y += 0.01f; }
};
}  // namespace

// One frame that runs exactly one physics step, with 2,000 objects each carrying an updating component.
static void BM_FrameWith2000Objects(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < 2000; ++i) e.world().createObject(std::to_string(i)).addComponent<Spinner>();
    e.frame(0.02f);
    for (auto _ : state) e.frame(0.02f);
}
BENCHMARK(BM_FrameWith2000Objects)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
