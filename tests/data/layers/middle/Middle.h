#pragma once

#include <vector>

#include "base/Base.h"
