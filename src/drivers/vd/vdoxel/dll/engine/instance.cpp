#include "drivers/vd/vdoxel/dll/engine/instance.h"

#include <mutex>

#include "platform/trace.h"

constinit SrwLock g_instanceLock;

namespace {

DriverInstance* g_activeInstance = nullptr;
DriverInstance* g_openInstances = nullptr;

// The link of the list that points to `instance`, or the null one at its end. Never reads `instance` itself.
DriverInstance*& LinkTo(const DriverInstance* instance) {
  DriverInstance** link = &g_openInstances;
  while (*link && *link != instance) link = &(*link)->nextOpen;
  return *link;
}

}  // namespace

void SetActiveInstance(DriverInstance* instance) {
  TRACE_INFO(10, "instance {x} is active", instance);
  std::lock_guard lock(g_instanceLock);
  g_activeInstance = instance;
  LinkTo(instance) = instance;
}

void ClearActiveInstance() {
  TRACE_INFO(11, "no instance is active");
  std::lock_guard lock(g_instanceLock);
  g_activeInstance = nullptr;
}

void WithdrawInstance(const DriverInstance* instance) {
  std::lock_guard lock(g_instanceLock);
  if (DriverInstance*& link = LinkTo(instance)) link = link->nextOpen;
}

DriverInstance* ActiveInstance() { return g_activeInstance; }

bool IsInstanceOpen(const DriverInstance* instance) { return LinkTo(instance) != nullptr; }
