/*
 * Builds the back office's whole database from its areas. CreateSchema runs each area's schema
 * text in turn, and SeedDemo fills every area's demo rows inside one transaction that commits only
 * after every seeder succeeds.
 */
#include "server/data/DataAreas.h"

#include "server/data/BookingLog.h"
#include "server/data/WebUsers.h"

namespace Server {

bool CreateSchema(Database& db) {
    // Stops at the first schema that fails. Schemas that ran before it stay applied, because no
    // transaction wraps them.
    for (const char* schema :
         {SessionSchema(), CatalogueSchema(), ServiceSchema(), MemberSchema(), PrepaidSchema(),
          BookingLogSchema(), WebUserSchema()})
        if (!db.exec(schema)) return false;
    return true;
}

bool SeedDemo(Database& db, const SeedOptions& options) {
    Transaction transaction(db);
    if (!SeedSessionDemo(db) || !SeedCatalogueDemo(db, options) || !SeedServiceDemo(db, options) ||
        !SeedMemberDemo(db, options) || !SeedPrepaidDemo(db, options) || !SeedWebUserDemo(db))
        return false;
    return transaction.commit();
}

}  // namespace Server
