#include "server/data/DataAreas.h"

namespace Server {

bool CreateSchema(Database& db) {
    for (const char* schema :
         {SessionSchema(), CatalogueSchema(), ServiceSchema(), MemberSchema(), PrepaidSchema()})
        if (!db.exec(schema)) return false;
    return true;
}

bool SeedDemo(Database& db, const SeedOptions& options) {
    Transaction transaction(db);
    if (!SeedSessionDemo(db) || !SeedCatalogueDemo(db, options) || !SeedServiceDemo(db, options) ||
        !SeedMemberDemo(db, options) || !SeedPrepaidDemo(db, options))
        return false;
    return transaction.commit();
}

}  // namespace Server
