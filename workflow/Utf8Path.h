#pragma once

// The UTF-8 path helpers moved down to base/ so that the simulator can use them too.
#include "base/Utf8Path.h"
