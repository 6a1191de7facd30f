#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"

uint32_t CallEngine(DriverRecord* driver, uint16_t entry, InfoRequestRecord* request, uint32_t* requestSize) {
  const ChannelLink* link = driver->link;
  if (!link || !link->procedures) return kNoProcedureTable;
  return link->procedures->entries[entry](link->handle, request, requestSize);
}
