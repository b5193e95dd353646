#include "platform/controls/filelistbox.h"
