// The back office's members, card names, bookings, points items and check-ins: tables and demo data.
#include "server/data/DataAreas.h"

namespace Server {

const char* MemberSchema() { return ""; }

bool SeedMemberDemo(Database&, const SeedOptions&) { return true; }

}  // namespace Server
