// TEMPORARY: handlers not written yet. Each area removes its entries when it implements them; this file
// must be empty (and deleted) before the back office is called complete.
#include "server/handlers/Handlers.h"

namespace Server {


}  // namespace Server
