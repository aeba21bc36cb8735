#include "server/data/DataAreas.h"

namespace Server {

bool CreateSchema(Database& db) {
    for (const char* schema : {SessionSchema()})
        if (!db.exec(schema)) return false;
    return true;
}

bool SeedDemo(Database& db, const SeedOptions& options) {
    (void)options;
    Transaction transaction(db);
    if (!SeedSessionDemo(db)) return false;
    return transaction.commit();
}

}  // namespace Server
