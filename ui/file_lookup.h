#pragma once

// What the file dialogs learn of the file system, asked on threads of their own. On a slow or
// vanished network mount a stat or a folder read can take minutes or never end; such a call
// holds up only the thread that made it, and the window waits for an answer no longer than a
// glance before it goes on without it.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirvane {

// One name in a folder. The kind comes from the folder read itself; the size, the date and
// what a link leads to come later, from a stat of the name.
struct FolderEntry
{
    QByteArray local; // the name as the file system's bytes
    QString name;     // the name as shown
    bool folder = false;
    bool detailed = false; // size and modified known
    qint64 size = 0;
    QDateTime modified;
};

struct FolderListing
{
    bool readable = false; // false: the folder is missing or may not be read
    std::vector<FolderEntry> entries;
};

enum class FileKind {
    Missing, // no such name, or a path through a file
    Folder,
    File, // anything else that is there, or that cannot be told
};

// A folder's path as the lookup names it in its answers: "/" alone, or no slash at the end.
[[nodiscard]] QByteArray withoutTrailingSlashes(QByteArray path);

class FileLookup : public QObject
{
public:
    explicit FileLookup(QObject *parent = nullptr);
    ~FileLookup() override;

    // Called on the window's thread for each answer that comes after its request returned: a
    // folder's first listing, then the same listing with every entry's details.
    std::function<void(const QByteArray &folder, const FolderListing &)> onListed;
    std::function<void(const QByteArray &path, FileKind)> onKind;

    // Reads a folder. Returns its first listing when it comes within `wait`; it comes later
    // through onListed otherwise, and the details always do. A folder already being read is
    // not read twice at once.
    std::optional<FolderListing> list(const QByteArray &folder, std::chrono::milliseconds wait);

    // What a path names, following links. As list(): the answer, or later through onKind.
    std::optional<FileKind> kindOf(const QByteArray &path, std::chrono::milliseconds wait);

    struct Mailbox;

private:
    std::shared_ptr<Mailbox> mailbox_;
    QSet<QByteArray> listing_;
    QSet<QByteArray> probing_;
};

} // namespace mirvane
