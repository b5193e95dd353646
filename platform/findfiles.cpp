#include "platform/findfiles.h"
