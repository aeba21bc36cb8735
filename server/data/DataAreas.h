// The back office's data, one area at a time: each area creates its tables and can fill demo data.
#pragma once

#include "server/Database.h"

namespace Server {

struct SeedOptions {
    int largeProducts = 0;  // extra generated products for benchmarks
    int largeMembers = 0;   // extra generated members for benchmarks
};

// Creates every table and index that is missing. False (with db.error()) on failure.
[[nodiscard]] bool CreateSchema(Database& db);

// Fills the demo merchant, shop, users, catalogue and members into a database created by CreateSchema.
[[nodiscard]] bool SeedDemo(Database& db, const SeedOptions& options);

// Areas (each in its own file).
const char* SessionSchema();
[[nodiscard]] bool SeedSessionDemo(Database& db);
const char* CatalogueSchema();
[[nodiscard]] bool SeedCatalogueDemo(Database& db, const SeedOptions& options);
const char* ServiceSchema();
[[nodiscard]] bool SeedServiceDemo(Database& db, const SeedOptions& options);
const char* MemberSchema();
[[nodiscard]] bool SeedMemberDemo(Database& db, const SeedOptions& options);
const char* PrepaidSchema();
[[nodiscard]] bool SeedPrepaidDemo(Database& db, const SeedOptions& options);
// The booking log (server/data/BookingLog.h) and the web users (server/data/WebUsers.h) add theirs.

}  // namespace Server
