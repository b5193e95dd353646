/*
 * Turns the mounts table into the file browser's list of volumes, and answers which volume holds a
 * path and whether a root can be listed. parseMounts filters lines by file-system type and by
 * mount point, sorts and dedups the survivors and puts "/" in front. listVolumes feeds it
 * /proc/self/mounts and then drops mount points that are not folders. volumeOf picks from that
 * list the longest root enclosing a path.
 */
#include "platform/volumes.h"

#include "common/pathcodec.h"
#include "platform/folderreader.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace melvora {

namespace {

// File systems with no user files on them.
constexpr std::array kPseudoTypes = {
    u"autofs",  u"binfmt_misc", u"bpf",      u"cgroup",     u"cgroup2",   u"configfs", u"debugfs",
    u"devpts",  u"devtmpfs",    u"efivarfs", u"fusectl",    u"hugetlbfs", u"mqueue",   u"nsfs",
    u"proc",    u"pstore",      u"ramfs",    u"rpc_pipefs", u"securityfs", u"selinuxfs", u"squashfs",
    u"sysfs",   u"tmpfs",       u"tracefs",  u"overlay",    u"rootfs",    u"nfsd",     u"devfs",
    u"fuse.gvfsd-fuse", u"fuse.portal", u"fuse.snapfuse"};

// Folders where the system keeps its own mounts; removable media under
// /run/media stay visible.
constexpr std::array kSystemPrefixes = {u"/proc", u"/sys", u"/dev", u"/run", u"/boot", u"/efi",
                                        u"/snap", u"/var", u"/usr", u"/etc", u"/tmp"};

bool isPseudoType(QStringView type) {
  return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end();
}

// A whole-component prefix test: "/run/media" holds "/run/media/usb" but not "/run/mediafiles",
// and every folder holds itself.
bool under(QStringView path, QStringView folder) {
  return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

bool isSystemMount(QStringView mountPoint) {
  // Checked before the prefixes, because /run is itself a system prefix and would otherwise hide
  // removable media.
  if (under(mountPoint, u"/run/media")) return false;
  return std::any_of(kSystemPrefixes.begin(), kSystemPrefixes.end(),
                     [&](QStringView prefix) { return under(mountPoint, prefix); });
}

// Mount points escape blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(QStringView field) {
  QString out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    // An escape is a backslash and three octal digits; "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    // Anything else is copied as it stands.
    if (field[i] == u'\\' && i + 3 < field.size()) {
      const QStringView digits = field.mid(i + 1, 3);
      bool ok = true;
      int value = 0;
      for (QChar c : digits) {
        if (c < u'0' || c > u'7') ok = false;
        value = value * 8 + (c.unicode() - u'0');
      }
      if (ok) {
        out += QChar(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

QString labelFor(const QString& rootPath) {
  if (rootPath == u"/") return QStringLiteral("/");
  // The last path component, then the full root: "/mnt/usb" becomes "usb (/mnt/usb)".
  const QString name = rootPath.mid(rootPath.lastIndexOf(u'/') + 1);
  return name + QStringLiteral(" (") + rootPath + u')';
}

}  // namespace

std::vector<Volume> parseMounts(QStringView mountsText) {
  std::vector<QString> roots;
  for (QStringView line : mountsText.split(u'\n')) {
    const auto fields = line.split(u' ', Qt::SkipEmptyParts);
    // Needs device, mount point and type; shorter lines, such as the empty one after the last
    // newline, are skipped.
    if (fields.size() < 3) continue;
    QString mountPoint = unescapeMountField(fields[1]);
    while (mountPoint.size() > 1 && mountPoint.endsWith(u'/')) mountPoint.chop(1);
    // Root is skipped here because it is always added first below, whether listed or not.
    if (!mountPoint.startsWith(u'/') || mountPoint == u"/") continue;
    if (isPseudoType(fields[2]) || isSystemMount(mountPoint)) continue;
    roots.push_back(mountPoint);
  }
  // Sorting brings repeats together so unique removes them, as when one folder is mounted twice.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

  std::vector<Volume> volumes;
  volumes.reserve(roots.size() + 1);
  volumes.push_back({QStringLiteral("/"), labelFor(QStringLiteral("/"))});
  for (QString& root : roots) {
    QString label = labelFor(root);
    volumes.push_back({std::move(root), std::move(label)});
  }
  return volumes;
}

std::vector<Volume> listVolumes() {
  QFile mounts(QStringLiteral("/proc/self/mounts"));
  QString text;
  // /proc files report no size, so read them to the end in one go.
  if (mounts.open(QIODevice::ReadOnly)) text = pathFromBytes(mounts.readAll());
  std::vector<Volume> all = parseMounts(text);
  // A mount point that is a file (bind-mounted configuration) is no drive.
  std::erase_if(all, [](const Volume& v) {
    struct stat info {};
    // Root is always kept; for any other root, a failed stat removes the entry too.
    return v.rootPath != u"/" && (::stat(pathToBytes(v.rootPath).constData(), &info) != 0 || !S_ISDIR(info.st_mode));
  });
  return all;
}

bool volumeReadable(const QString& rootPath) {
  if (rootPath.isEmpty()) return false;
  // Opening the folder is the readiness test; the descriptor is closed at once.
  const int fd = openFolder(pathToBytes(rootPath).constData());
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

QString volumeOf(const std::vector<Volume>& volumes, const QString& path) {
  // Starts at "/" so that a path under no listed mount falls to root; only a strictly longer root
  // replaces the best, so for "/mnt/a/b" among "/mnt" and "/mnt/a", "/mnt/a" wins.
  QString best = QStringLiteral("/");
  for (const Volume& v : volumes) {
    if (v.rootPath != u"/" && under(path, v.rootPath) && v.rootPath.size() > best.size()) best = v.rootPath;
  }
  return best;
}

}  // namespace melvora
