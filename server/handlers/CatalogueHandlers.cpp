#include "server/handlers/Handlers.h"
