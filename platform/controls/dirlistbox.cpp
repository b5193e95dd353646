#include "platform/controls/dirlistbox.h"
