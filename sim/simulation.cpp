/*
 * Loads the driver and ties the simulated parts together: what the engine sends goes to the HGM,
 * and closing the engine releases the clock. Connect runs Open and then Handshake; Close and
 * Unload take it down again, and the destructor closes whatever is still open.
 */
#include "sim/simulation.h"

#include <stdexcept>
#include <string>

#include "sim/agile_reference.h"
#include "sim/paths.h"

namespace sim {
namespace {

HMODULE LoadDriver(const char* name) {
  const HMODULE module = LoadLibraryW((ProgramFolder() / name).c_str());
  if (!module) throw std::runtime_error(std::string("cannot load ") + name);
  return module;
}

}  // namespace

Simulation::Simulation(const char* dllName) : loaded(LoadDriver(dllName)), dll(loaded.get()) {
  Keep(ReplaceAgileReference(dll));
  engine.toHgm = [this](std::span<const uint8_t> bytes) { hgm.Receive(bytes); };
  // Close waits for the worker's pass to end. By this point of it the worker can send nothing any more.
  engine.onClosing = [this] { clock.RunFree(); };
}

Simulation::~Simulation() {
  engine.intercept = nullptr;
  if (isOpen) Close();
  while (!kept.empty()) kept.pop_back();
}

uint32_t Simulation::Open() {
  clock.Hold();
  const uint32_t result = engine.Open();
  isOpen = result == 0;
  return result;
}

void Simulation::Handshake(uint8_t version) {
  engine.Deliver(Hgm::Capabilities(version));
  // The driver answers the first list during this poll, before the confirmation arrives.
  engine.Poll();
  engine.Deliver(Hgm::Confirmation(version));
}

void Simulation::Connect(uint8_t version) {
  if (Open() != 0) throw std::runtime_error("the driver did not open");
  Handshake(version);
  // The round-trip callback serves as the sign that the driver accepted the confirmation.
  if (!engine.HasRoundTripCallback()) throw std::runtime_error("the handshake did not complete");
  clock.Advance(0);
}

uint32_t Simulation::Close() {
  // Cleared first, so that the destructor does not close a second time.
  isOpen = false;
  return engine.Close();
}

void Simulation::Unload() {
  engine.Call(Engine::kUnload, nullptr, engine.linkRecord.Contents().data());
  // From here on dll no longer refers to a loaded module.
  loaded.reset();
}

}  // namespace sim
