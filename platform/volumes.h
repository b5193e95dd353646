// The "drives" of the file browser: the file-system roots a user picks
// from. On Linux that is "/" and every mounted volume the user can reach
// (USB sticks and discs included), read from /proc/self/mounts; kernel and
// system mounts (proc, sysfs, cgroups, /boot, /run/user, snaps ...) are
// left out.
//
// A volume "is not ready" when its root cannot be listed right now:
// unmounted, no medium, no permission.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace melvora {

struct Volume {
  QString rootPath;  // "/" or a mount point, no closing "/"
  QString label;     // what the drive list shows
};

// Volumes named in a mounts table (the format of /proc/self/mounts:
// device, mount point with octal escapes, type, ...). "/" always comes
// first, whether or not it is listed; the others follow by mount point.
std::vector<Volume> parseMounts(QStringView mountsText);

// The volumes of this machine now.
std::vector<Volume> listVolumes();

// True when the folder at rootPath exists and its entries can be read.
bool volumeReadable(const QString& rootPath);

// The volumes the drive list offers.
class IVolumes {
 public:
  virtual ~IVolumes() = default;
  virtual std::vector<Volume> list() = 0;
};

// The real one: listVolumes of this machine, read afresh at every call.
class MountedVolumes final : public IVolumes {
 public:
  std::vector<Volume> list() override { return listVolumes(); }
};

// Root of the volume among `volumes` that holds `path` (longest matching
// mount point); "/" when none matches.
QString volumeOf(const std::vector<Volume>& volumes, const QString& path);

}  // namespace melvora
