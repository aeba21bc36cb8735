// The back office's packages, punch cards and courses: tables and demo data.
#include "server/data/DataAreas.h"

namespace Server {

const char* PrepaidSchema() { return ""; }

bool SeedPrepaidDemo(Database&, const SeedOptions&) { return true; }

}  // namespace Server
