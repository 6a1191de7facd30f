// What the shipping DLL costs its host, with tracing off. Each figure stands beside a floor from the same run.

#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/heap_watch.h"
#include "sim/https_server.h"
#include "sim/paths.h"
#include "sim/sample_data.h"
#include "sim/simulation.h"

namespace {

using sim::Engine;
using sim::Hgm;

constexpr uint8_t kVersion = 5;
constexpr unsigned kPassesPerReport = 61;
constexpr double kKilobyte = 1024;

void Row(const std::string& what, const std::string& figure, const std::string& floor, const std::string& target,
         bool met) {
  std::puts(fmt::format("| {} | {} | {} | {} | {} |", what, figure, floor, target, met ? "yes" : "NO").c_str());
  std::fflush(stdout);
}

double SecondsEach(unsigned times, const auto& action) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < times; ++i) action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// The best time of each, from rounds that take turns so that both meet the same disturbances.
std::pair<double, double> Compare(unsigned times, const auto& action, const auto& floor) {
  std::pair best{1e9, 1e9};
  for (int round = 0; round < 15; ++round) {
    best.first = std::min(best.first, SecondsEach(times, action));
    best.second = std::min(best.second, SecondsEach(times, floor));
  }
  return best;
}

void ConnectAndConfigure(sim::Simulation& world, uint16_t metricsInterval) {
  world.Connect(kVersion);
  world.engine.Deliver(
      Hgm::Settings({{Hgm::kPingInterval, 30}, {Hgm::kMetricsInterval, metricsInterval}, {Hgm::kLocation, 1}}));
  world.engine.Poll();
}

uint32_t(__cdecl* g_engineTick)();

uint32_t __cdecl OnlyReadTheTick(void*, void*, void*) {
  const volatile uint32_t tick = g_engineTick();
  return tick;
}

void IdlePoll() {
  sim::Simulation world;
  sim::HeapWatch heap(world);
  ConnectAndConfigure(world, 0);
  g_engineTick = std::bit_cast<decltype(g_engineTick)>(world.engine.systemLibrary[12]);
  const volatile auto floorProcedure = &OnlyReadTheTick;

  const size_t before = heap.Now().allocations;
  const auto [poll, floor] = Compare(
      500'000, [&] { world.engine.Poll(); }, [&] { floorProcedure(world.engine.Driver(), nullptr, nullptr); });
  const size_t allocations = heap.Now().allocations - before;
  Row("an idle poll", fmt::format("{:.1f} ns, {:.1f} x, {} allocations", poll * 1e9, poll / floor, allocations),
      fmt::format("{:.1f} ns to read the tick", floor * 1e9), "10 x, none", poll <= 10 * floor && allocations == 0);
  world.Close();
}

// Members like those of the endpoint metrics, padded to exactly `size` bytes.
std::string JsonText(size_t size) {
  std::string text = "{";
  for (unsigned i = 0; text.size() + 128 < size; ++i) {
    text += fmt::format(R"("Network.AvgThroughput{}":{}.25,"Location.City{}":"Zürich",)", i, i * 7919, i);
  }
  text += R"("Padding":")";
  text.resize(size - 2, 'x');
  return text + R"("})";
}

void Sending(const char* label, size_t size, unsigned times) {
  sim::Simulation world;
  world.Connect(kVersion);
  size_t packets = 0;
  world.engine.toHgm = [&](auto) { ++packets; };

  const std::string text = JsonText(size);
  const sim::Bytes data = Engine::MessageRecord(1, text);
  const auto [send, floor] = Compare(
      times, [&] { world.engine.SetInPlace(Engine::kMessage, data); },
      [&] {
        if (!nlohmann::json::accept(text)) throw std::logic_error("not JSON");
      });
  if (packets == 0) throw std::logic_error("nothing was sent");
  Row(fmt::format("sending {} of JSON", label), fmt::format("{:.1f} us, {:.2f} x", send * 1e6, send / floor),
      fmt::format("{:.1f} us for `accept`", floor * 1e6), "1.25 x", send <= 1.25 * floor);
}

double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return (std::bit_cast<uint64_t>(kernel) + std::bit_cast<uint64_t>(user)) * 1e-7;
}

// The whole process's time, Wine's services and the stand-ins included, over an hour of the library's seconds.
double ProcessorPercent(uint16_t metricsInterval) {
  constexpr unsigned kPasses = 60 * kPassesPerReport;
  sim::Simulation world;
  const sim::HttpsServer server(world.dll);
  ConnectAndConfigure(world, metricsInterval);
  world.clock.Advance(kPassesPerReport);
  const double before = ProcessorSeconds();
  // One at a time, so that each pass pays for waking the worker.
  for (unsigned i = 0; i < kPasses; ++i) world.clock.Advance(1);
  return (ProcessorSeconds() - before) / kPasses * 100;
}

void ProcessorTime() {
  const double reporting = ProcessorPercent(60);
  Row("processor time, reporting every 60 s", fmt::format("{:.3f} % of a core", reporting),
      fmt::format("{:.3f} % with metrics off", ProcessorPercent(0)), "0.1 %", reporting < 0.1);
}

void LiveHeap() {
  sim::Simulation world;
  const sim::HttpsServer server(world.dll);
  sim::HeapWatch heap(world);
  ConnectAndConfigure(world, 60);
  const double idle = heap.Now().liveBytes / kKilobyte;
  world.clock.Advance(10 * kPassesPerReport);
  const double peak = heap.Now().peakBytes / kKilobyte;
  Row("live heap of that connection", fmt::format("{:.1f} KB at its peak", peak),
      fmt::format("{:.1f} KB before the first sample", idle), "256 KB", peak < 256);
  world.Close();
}

// With real waits, and at the worst moment: the worker has only just begun its second.
void Closing() {
  sim::Simulation world;
  sim::Signal sleeping;
  world.Keep(REPLACE_IMPORT(world.dll, Sleep, [&](auto, DWORD milliseconds) {
    if (milliseconds == 1000) sleeping.Raise();
    Sleep(milliseconds);
  }));
  world.Open();
  world.Handshake(kVersion);
  sleeping.Await(2);
  const double close = SecondsEach(1, [&] { world.Close(); });
  const double floor = SecondsEach(1, [] { Sleep(1000), Sleep(500); });
  Row("close", fmt::format("{:.2f} s", close), fmt::format("{:.2f} s of fixed waits", floor), "2.6 s", close <= 2.6);
}

void Size() {
  const auto kilobytes = [](const char* name) {
    return std::filesystem::file_size(sim::ProgramFolder() / name) / kKilobyte;
  };
  const double size = kilobytes(sim::Simulation::kShippingDll);
  Row("the stripped DLL", fmt::format("{:.0f} KB", size),
      fmt::format("{:.0f} KB for a DLL that does nothing", kilobytes("vcsdk.dll")), "2048 KB", size < 2048);
}

}  // namespace

int main() try {
  const sim::SampleRegistry registry;
  std::puts("| what | measured | floor | target | met |\n|---|---|---|---|---|");
  IdlePoll();
  Sending("1 KB", 1024, 500);
  Sending("1 MB", 1024 * 1024, 1);
  ProcessorTime();
  LiveHeap();
  Closing();
  Size();
  if (std::getenv("EMULATED_PROCESSOR"))
    std::puts(
        "\nThe processor was emulated: the times are longer than they would be natively, and the ratios may differ.");
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench: %s\n", error.what());
  return 1;
}
