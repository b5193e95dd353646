#include "platform/controls/drivelistbox.h"
