#include "base/Types.h"
#include "middle/Middle.h"
#include "top/Top.h"
