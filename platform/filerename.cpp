#include "platform/filerename.h"
