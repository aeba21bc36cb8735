// The back office's service items, item categories and item discounts: tables and demo data.
#include "server/data/DataAreas.h"

namespace Server {

const char* ServiceSchema() { return ""; }

bool SeedServiceDemo(Database&, const SeedOptions&) { return true; }

}  // namespace Server
