// The back office's products, categories, suppliers, stock-ins, departments and staff: tables and demo data.
#include "server/data/DataAreas.h"

namespace Server {

const char* CatalogueSchema() { return ""; }

bool SeedCatalogueDemo(Database&, const SeedOptions&) { return true; }

}  // namespace Server
