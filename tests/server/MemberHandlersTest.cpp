#include "tests/server/BackOfficeFixture.h"
