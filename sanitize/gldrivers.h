// Mesa unloads its GL driver when the X display closes at program end, so
// the leak checker, which reports after that, cannot name the driver's own
// leftovers and its suppression does not match. Called while the display
// is still open, this marks every loaded GL driver never to be unloaded;
// its leftovers then carry its name. Harmless in a normal build.
#pragma once

namespace melvora {

void keepGlDriversLoaded();

}  // namespace melvora
