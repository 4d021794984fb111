/*
 * Builds the list of folders from a home path and three text files read line by line. XDG folders
 * and bookmarks are checked with a stat before they are offered, while mount table entries are
 * judged by their text alone. Every candidate passes through one `add` step that drops a path
 * already listed, so the order of the sources settles which kind and name a folder keeps. No state
 * outlives a call.
 */
#include "filesystem/places.h"

#include <QFile>
#include <QList>
#include <QUrl>

#include <cstdlib>
#include <sys/stat.h>

namespace mirvane {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a folder counts as one. A failed stat gives false, and a
    // dead mount can block here.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QList<QByteArray> linesOf(const QByteArray &file)
{
    // A file that cannot be opened gives no lines, so a missing source adds nothing. The text
    // after the last line end comes back as one empty entry, which the callers' checks skip.
    QFile in(QFile::decodeName(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll().split('\n');
}

// The mount table escapes spaces, tabs, line ends and backslashes in paths as octal numbers.
QByteArray unescapedMountPath(const QByteArray &field)
{
    QByteArray path;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three more bytes must follow the backslash. In "USB\040STICK" the digits 040 are octal
        // for 32, a space; i moves past them and the loop's own step past the backslash. Anything
        // that is not octal is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                path += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return path;
}

// File systems that hold no user's files: the kernel's views, memory, containers' layers.
bool isPseudo(const QByteArray &type)
{
    static const char *const pseudo[] = {
        "proc",        "sysfs",       "devtmpfs",        "devpts",   "tmpfs",     "ramfs",
        "cgroup",      "cgroup2",     "securityfs",      "pstore",   "bpf",       "debugfs",
        "tracefs",     "configfs",    "fusectl",         "mqueue",   "hugetlbfs", "autofs",
        "binfmt_misc", "nsfs",        "rpc_pipefs",      "efivarfs", "selinuxfs", "overlay",
        "squashfs",    "fuse.portal", "fuse.gvfsd-fuse", "nfsd",     "sunrpc",    "devfs",
        "none"};
    for (const char *name : pseudo) {
        if (type == name)
            return true;
    }
    return false;
}

bool isNetwork(const QByteArray &type)
{
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
           type == "fuse.sshfs" || type == "9p" || type == "afs";
}

// Mount points of the system's own (boot, swap-like and runtime folders) are no places.
bool isSystemFolder(const QByteArray &path)
{
    if (path == "/" || path == "/boot" || path.startsWith("/boot/"))
        return true;
    for (const char *below : {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib"}) {
        const QByteArray prefix(below);
        // The added slash keeps "/devices" from matching "/dev". "/run/media/me/STICK" does match
        // "/run", but is let through as a removable volume.
        if (path == prefix || path.startsWith(prefix + '/'))
            return !path.startsWith("/run/media/");
    }
    return false;
}

} // namespace

PlaceSources sessionPlaceSources()
{
    PlaceSources sources;
    const char *home = std::getenv("HOME");
    // An unset, empty or relative HOME falls back to "/", so paths built from it are absolute.
    sources.home = home != nullptr && *home == '/' ? QByteArray(home) : QByteArray("/");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const QByteArray configHome =
        config != nullptr && *config == '/' ? QByteArray(config) : sources.home + "/.config";
    sources.userDirs = configHome + "/user-dirs.dirs";
    sources.bookmarks = configHome + "/gtk-3.0/bookmarks";
    sources.mounts = "/proc/self/mounts";
    return sources;
}

std::vector<Place> findPlaces(const PlaceSources &sources)
{
    std::vector<Place> places;
    const auto add = [&places](Place::Kind kind, const QString &name, const QByteArray &path) {
        for (const Place &known : places) {
            // Paths are compared byte for byte, so "/a" and "/a/" would be two places; the user
            // folder and bookmark loops cut trailing slashes first.
            if (known.path == path)
                return;
        }
        places.push_back({kind, name, path});
    };
    add(Place::Home, {}, sources.home);

    // Lines as XDG_PICTURES_DIR="$HOME/Pictures"; one that names the home folder itself is
    // unset, by the format's rule.
    for (const QByteArray &raw : linesOf(sources.userDirs)) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('#') || equals < 0 || !line.startsWith("XDG_"))
            continue;
        QByteArray value = line.mid(equals + 1);
        // The size test matters for a lone quote, which both starts and ends with one.
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
            continue;
        value = value.mid(1, value.size() - 2);
        // With home "/home/me", "$HOME/Pictures" becomes "/home/me/Pictures"; 5 is the length of
        // "$HOME".
        if (value.startsWith("$HOME"))
            value = sources.home + value.mid(5);
        value.replace("\\\"", "\"");
        // Done before the comparison with home, so that "$HOME/" is recognised as the home folder
        // too. A bare "/" keeps its slash.
        while (value.size() > 1 && value.endsWith('/'))
            value.chop(1);
        if (!value.startsWith('/') || value == sources.home || !isFolder(value))
            continue;
        add(Place::UserFolder, QFile::decodeName(baseName(value)), value);
    }

    // Lines as "file:///home/me/Work Work things"; other schemes are not local folders.
    for (const QByteArray &raw : linesOf(sources.bookmarks)) {
        const QByteArray line = raw.trimmed();
        const qsizetype space = line.indexOf(' ');
        const QUrl url = QUrl::fromEncoded(space < 0 ? line : line.left(space));
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // Decoded from the encoded form straight to bytes, so a name that is not valid UTF-8 still
        // reaches the file system unchanged.
        QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (!path.startsWith('/') || !isFolder(path))
            continue;
        const QString label = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        add(Place::Bookmark, label.isEmpty() ? QFile::decodeName(baseName(path)) : label, path);
    }

    // Lines as "/dev/sdb1 /media/me/USB\040STICK vfat rw 0 0". A mount point is not looked at:
    // a network volume that went away would hold the search up.
    for (const QByteArray &raw : linesOf(sources.mounts)) {
        // Split before unescaping: a space within a path is still \040 here and cannot break the
        // fields apart.
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray &source = fields[0];
        const QByteArray path = unescapedMountPath(fields[1]);
        const QByteArray &type = fields[2];
        const bool network = isNetwork(type);
        // A network source such as "host:/export" is no device path, so network types are exempt
        // from the "/dev/" test, as are FUSE ones.
        if (isPseudo(type) || isSystemFolder(path) || !path.startsWith('/') ||
            (!network && !source.startsWith("/dev/") && !type.startsWith("fuse")))
            continue;
        if (path == sources.home)
            continue;
        add(network ? Place::Network : Place::Volume, QFile::decodeName(baseName(path)), path);
    }
    // Added last, so it closes the list.
    add(Place::Root, {}, "/");
    return places;
}

} // namespace mirvane
