// Plays one whole connection against the shipping DLL and prints it decoded. Fails when an expected packet does not
// come.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/https_server.h"
#include "sim/sample_data.h"
#include "sim/session_library.h"
#include "sim/simulation.h"

namespace {

using sim::Engine;
using sim::Hgm;

// Values for AwaitMessage and SendJson, and the numbers that PrintMessage shows as types. No step
// here needs a 4.
enum MessageType : uint16_t {
  kMetrics = 0,
  kEngineMessage = 1,
  kLogon = 2,
  kPlugins = 3,
  kRegistry = 5,
  kTraceRoute = 6
};
// Goes into both of the HGM's lists, so that the capabilities and the confirmation agree.
constexpr uint8_t kVersion = 5;
// Used for the setting and for AwaitPingInterval, which must agree on it.
constexpr uint16_t kPingSeconds = 30;
// An exact count: a key added to the metrics fails the demo just as a missing one does.
constexpr size_t kMetricsKeys = 26;

template <typename... Arguments>
void Print(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
  std::fputs((fmt::format(format, std::forward<Arguments>(arguments)...) + '\n').c_str(), stdout);
  // Flushed line by line, so that a crash or a hang leaves all the output up to that point.
  std::fflush(stdout);
}

// The exception ends the run: main prints it and returns 1. The text is built even when the
// condition holds, as its callers format it beforehand.
void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("expected " + what);
}

void Chapter(std::string_view title) { Print("\n== {}", title); }

void Note(std::string_view text) { Print("   ({})", text); }

void PrintMessage(const sim::Message& message) {
  std::string text = "\n" + nlohmann::json::parse(message.text).dump(2);
  // The newline put in front of the text gets the first line indented like the rest: each newline
  // found gets six spaces after it, and the search resumes just past that newline. So "\n{"
  // becomes a newline, six spaces and "{".
  for (size_t line = 0; (line = text.find('\n', line)) != std::string::npos; ++line) text.insert(line + 1, "      ");
  Print("   message of type {}:{}", message.type, text);
}

// Plays the chapters on one simulated world. Each chapter builds on the state that the earlier
// ones left, such as the settings, the engine's tick and the plug-in's version, so Play keeps them
// in order and a chapter cannot run alone.
class Demo {
 public:
  // The handlers are set here, before Play opens the driver, so that the first packet is printed
  // too.
  explicit Demo(bool showTraces) {
    world.hgm.onPacket = [](const sim::Packet& packet) {
      Print("   DLL -> HGM  {:<20} {}", packet.name, packet.fields);
    };
    world.hgm.onMessage = PrintMessage;
    if (!showTraces) return;
    world.EnableTracing().onMessage = [](const sim::TraceRecord& trace) {
      Print("      . {:<5} {} #{}: {}", trace.kind, trace.file, trace.number, trace.text);
    };
  }

  void Play() {
    Handshake();
    LaunchAndLogon();
    RoundTrips();
    Telemetry();
    TraceRoute();
    ReconnectAndEngineMessage();
    Close();
  }

 private:
  // Prints before it delivers, so that the HGM's packet stands above whatever the DLL does in
  // response.
  void Send(const sim::Bytes& bytes) {
    const sim::Packet packet = sim::Decode(bytes);
    Print("   HGM -> DLL  {:<20} {}", packet.name, packet.fields);
    engine.Deliver(bytes);
  }

  // Demands exactly these packets, in this order, from a single poll. The first take drops what
  // came earlier; an empty list means that the poll must send nothing.
  void PollFor(std::initializer_list<std::string_view> names) {
    world.hgm.TakePackets();
    engine.Poll();
    const auto packets = world.hgm.TakePackets();
    Require(std::ranges::equal(packets, names, {}, &sim::Packet::name), fmt::format("[{}]", fmt::join(names, ", ")));
  }

  void Handshake() {
    Chapter("Open and handshake; the telemetry registry values follow at once");
    Require(world.Open() == 0, "the driver to open");
    Send(Hgm::Capabilities(kVersion));
    PollFor({"client capabilities", "client information"});
    Send(Hgm::Confirmation(kVersion));
    world.hgm.AwaitMessage(kRegistry);
    // As in Simulation::Connect, lets the telemetry worker make its first, idle pass before the
    // clock is moved on in Telemetry.
    world.clock.Advance(0);
  }

  void LaunchAndLogon() {
    Chapter("Start-up and logon metrics");
    engine.serverSection = {{"Launcher", "Quelbox"}, {"InitialProgram", "#Desktop"}, {"RECD", "120"}, {"LPWD", "340"}};
    PollFor({"start-up metrics"});
    Note("the engine hands over the logon record");
    engine.logonRecord = sim::SampleLogonRecord();
    engine.Set(Engine::kLogonRecord, engine.logonRecord);
    engine.Poll();
    world.hgm.AwaitMessage(kLogon);
  }

  // Moves the tick 30 * 1000 + 1 = 30001 ms on, just past the interval. The first poll after that
  // must still send nothing; the ping is due with the caller's next one.
  void AwaitPingInterval() {
    engine.tick += kPingSeconds * 1000 + 1;
    PollFor({});
  }

  void RoundTrips() {
    Chapter("Settings and pings; a round trip is reported with the next packet");
    // The metrics interval of 60 seconds is what the 61 seconds in Telemetry have to exceed.
    Send(Hgm::Settings({{Hgm::kPingInterval, kPingSeconds}, {Hgm::kMetricsInterval, 60}, {Hgm::kLocation, 1}}));
    PollFor({});
    AwaitPingInterval();
    PollFor({"ping"});
    Note("42 ms later the engine says that the ping is back");
    engine.tick += 42;
    // The 1 here and in the echo below stand for the same ping, the first one sent.
    engine.CompleteRoundTrip(1, {30, 8, 2, 1, 1});
    Send(Hgm::PingEcho(1));
    // The finished round trip is not reported by itself, so another interval has to pass before a
    // second ping brings the report along.
    AwaitPingInterval();
    PollFor({"ping", "round-trip report"});
  }

  void Telemetry() {
    Chapter("Endpoint metrics and the plug-in inventory (61 of the library's seconds, run fast)");
    world.clock.Advance(61);
    const auto metrics = nlohmann::json::parse(world.hgm.AwaitMessage(kMetrics));
    Require(metrics.size() == kMetricsKeys, "every key in the endpoint metrics");
    // Both values are the HTTPS server's constants, so a match shows that the DLL really asked
    // that server.
    Require(metrics["EndpointIP"] == sim::HttpsServer::kAddress && metrics["Location.City"] == sim::HttpsServer::kCity,
            "the address and the location from the HTTPS server");
    world.hgm.AwaitMessage(kPlugins);

    Chapter("The plug-in is updated (another 61 seconds, run fast)");
    // The metrics interval is now 300 seconds, more than the 61 that follow, but the new inventory
    // must come all the same.
    Send(Hgm::Settings({{Hgm::kMetricsInterval, 300}}));
    // SampleRegistry installed it as 6.0.10; this change is what the second inventory reports.
    registry.plugin.SetText(L"DisplayVersion", L"6.1.0");
    world.clock.Advance(61);
    world.hgm.AwaitMessage(kPlugins);
  }

  void TraceRoute() {
    Chapter("Trace route (by a stand-in program: the hops are fixed and no packet is sent)");
    Send(Hgm::TraceRouteRequest());
    // The decision must not come before the question, so wait until the driver has asked.
    engine.decisionQueries.Await();
    Note("the driver has the engine ask the user, who approves");
    engine.Decide(/*kind=*/2, /*approved=*/1);
    Require(world.hgm.AwaitMessage(kTraceRoute).find(" ms ") != std::string::npos, "hops in the trace route");
  }

  void ReconnectAndEngineMessage() {
    Chapter("An automatic reconnect, and a message of the engine's own in several chunks");
    engine.AutoReconnect();
    PollFor({"reconnect"});
    nlohmann::json notice;
    // Eight entries of 85 characters each, with commas and braces, make a message of 689
    // characters.
    for (int i = 1; i <= 8; ++i) {
      notice[fmt::format("Display.{}", i)] = "a line of the engine's own, long enough to make the message need chunks";
    }
    engine.SendJson(kEngineMessage, notice.dump());
    Require(world.hgm.AwaitMessage(kEngineMessage) == notice.dump(), "the engine's message to arrive intact");
  }

  void Close() {
    Chapter("Close and unload");
    Require(world.Close() == 0 && engine.LiveBlocks() == 0, "a clean close");
    world.Unload();
    // A null handle proves that no reference to the DLL is left in the process.
    Require(!GetModuleHandleA(sim::Simulation::kShippingDll), "the DLL to be gone");
    // Checked last, so that faults from the close and the unload count as well.
    Require(world.faults.All().empty(), fmt::format("no faults, but: {}", fmt::join(world.faults.All(), "; ")));
    Note("every block is back with the engine, and the DLL has left the process");
  }

  // The order matters: the registry keys exist before the DLL is loaded and outlast it, and the
  // server, which needs the loaded module, goes first at the end.
  sim::SessionLibrary sessionLibrary;
  sim::SampleRegistry registry;
  sim::Simulation world;
  sim::HttpsServer server{world.dll};
  Engine& engine = world.engine;
};

constexpr char kEpilogue[] = R"(
== What was not real
   simulated     the engine, the HGM, "vcsdk.dll", "kpapi.dll" (the session id), the registry values and the plug-in
   stand-ins     the trace-route program; COM's agile reference; the performance counters, whose processor and memory
                 figures are this machine's while GPU use and link speed are fixed (memory reads 0 where Wine
                 reports more of it available than installed)
   loopback      address, location and latency came over real TLS from a server on this machine
   unavailable   throughput (Wine lacks the WMI class, so it reads 0) and the Wi-Fi signal)";

}  // namespace

// The try covers the whole body, so a failure in setting up the world also ends in a message and
// exit code 1.
int main(int argc, char** argv) try {
  const bool showTraces = argc == 2 && std::string_view(argv[1]) == "--trace";
  if (argc > 1 && !showTraces) throw std::invalid_argument("the only option is --trace");
  // The demo is a temporary: its world and its registry keys are gone before the epilogue is
  // printed, and a failed run never gets that far.
  Demo(showTraces).Play();
  Print("{}", kEpilogue);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "demo: %s\n", error.what());
  return 1;
}
