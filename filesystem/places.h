#pragma once

// The places a file chooser offers beside the folder shown: the home folder, the user's XDG
// folders that exist, the GTK bookmarks, mounted volumes and the root. Finding them asks the
// file system (a bookmark may be on a network mount that no longer answers), so it is done
// on a thread of its own (FolderReader::findPlaces).

#include <QByteArray>
#include <QString>

#include <vector>

namespace mirvane {

struct Place
{
    enum Kind {
        Home,
        UserFolder, // an XDG user folder: Desktop, Pictures, Documents, Downloads...
        Bookmark,
        Volume, // a mounted file system
        Network,
        Root,
    };
    Kind kind = UserFolder;
    QString name; // as shown; empty for Home and Root, which the window names in its language
    QByteArray path;

    friend bool operator==(const Place &, const Place &) = default;
};

// Where to look for each source; a test points them at files of its own.
struct PlaceSources
{
    QByteArray home;
    QByteArray userDirs;  // user-dirs.dirs
    QByteArray bookmarks; // gtk-3.0/bookmarks
    QByteArray mounts;    // the mount table, as /proc/self/mounts
};

// The sources of this session: $HOME, $XDG_CONFIG_HOME (or ~/.config) and /proc/self/mounts.
[[nodiscard]] PlaceSources sessionPlaceSources();

// The places, in the order shown: home, user folders, bookmarks, volumes, root. May block on a
// file system that does not answer: call it on a thread of its own.
[[nodiscard]] std::vector<Place> findPlaces(const PlaceSources &sources);

} // namespace mirvane
