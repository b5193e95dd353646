/*
 * Reopens every loaded shared object whose name contains "_dri.so" with no-delete set, so later
 * closes never unload it.
 */
#include "sanitize/gldrivers.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace melvora {

void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        // RTLD_NOLOAD only reopens objects already loaded and never loads a new one.
        if (name && std::strstr(name, "_dri.so")) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace melvora
