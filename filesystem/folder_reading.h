#pragma once

// Folders read, arranged and looked up on threads of their own, for the file dialogs. On a slow
// or vanished network mount a stat or a folder read can take minutes or never end; such a call
// holds up only the thread that made it, and the window waits for an answer no longer than a
// glance before it goes on without it. A large local folder is read, filtered and sorted on the
// reading thread too: the window only takes the finished order.

#include "filesystem/places.h"

#include <QByteArray>
#include <QCollatorSortKey>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirvane {

// One name in a folder. Whether it is a folder comes with the read (a link is followed then);
// its size and date come later, from a stat of the name.
struct FolderEntry
{
    QByteArray local; // the name as the file system's bytes
    QString name;     // the name as shown
    bool folder = false;
    bool hidden = false; // starts with a dot
};

struct EntryDetails
{
    bool known = false; // size and modified known
    qint64 size = 0;
    qint64 modified = 0; // seconds since the epoch
};

// What a read found: fixed once made, shared by every arrangement of it.
struct FolderListing
{
    bool readable = false; // false: the folder is missing or may not be read
    std::vector<FolderEntry> entries;
    std::vector<QCollatorSortKey> keys; // each entry's name as people sort it
};
using ListingPtr = std::shared_ptr<const FolderListing>;

// Which entries of a listing are shown, and in what order.
struct Arrangement
{
    enum Column {
        ByName,
        BySize,
        ByType,
        ByDate,
    };
    QStringList patterns; // files must match one of them, when there are any
    bool hidden = false;  // names starting with a dot are shown too
    Column column = ByName;
    bool descending = false;

    friend bool operator==(const Arrangement &, const Arrangement &) = default;
};

// A listing arranged: the rows shown, folders first, each kind in the chosen order; and for
// completing a typed name, every entry that the patterns let through (hidden ones too),
// folders first, by name.
struct ArrangedListing
{
    ListingPtr listing;
    Arrangement arrangement;
    std::vector<int> rows;       // indexes into listing->entries
    std::vector<int> completion; // likewise
    bool fresh = false;          // made by a read, not by arranging a listing again
};

// The details of a run of entries, from `first` on.
struct DetailsBatch
{
    ListingPtr listing;
    std::size_t first = 0;
    std::vector<EntryDetails> details;
    bool last = false; // every entry's details are known now
};

enum class FileKind {
    Missing, // no such name, or a path through a file
    Folder,
    File, // anything else that is there, or that cannot be told
};

// A folder's path as the reader names it in its answers: "/" alone, or no slash at the end.
[[nodiscard]] QByteArray withoutTrailingSlashes(QByteArray path);

// A file's type by its name alone (the content of a file in /proc can block its reader), in
// Russian whatever the locale. Safe on any thread.
[[nodiscard]] QString fileTypeName(const QString &name);

// Arranges a listing; `details` may be empty while they are not known.
[[nodiscard]] ArrangedListing arrangeListing(const ListingPtr &listing,
                                             const std::vector<EntryDetails> &details,
                                             const Arrangement &arrangement);

class FolderReader : public QObject
{
public:
    explicit FolderReader(QObject *parent = nullptr);
    ~FolderReader() override;

    // Called on the window's thread for each answer that comes after its request returned: a
    // folder's arranged listing, the details of its entries in batches, what a path is.
    std::function<void(const QByteArray &folder, const ArrangedListing &)> onArranged;
    std::function<void(const QByteArray &folder, const DetailsBatch &)> onDetails;
    std::function<void(const QByteArray &path, FileKind)> onKind;
    std::function<void(const std::vector<Place> &)> onPlaces;

    // Reads a folder and arranges it. Returns the arranged listing when it comes within `wait`
    // (and not much after the file system's first answer); later through onArranged otherwise.
    // The details always come later. A folder already being read is not read twice at once.
    std::optional<ArrangedListing> read(const QByteArray &folder, const Arrangement &arrangement,
                                        std::chrono::milliseconds wait);

    // Arranges a listing read before again, on a thread; as read().
    std::optional<ArrangedListing> arrange(const QByteArray &folder, const ListingPtr &listing,
                                           std::vector<EntryDetails> details,
                                           const Arrangement &arrangement,
                                           std::chrono::milliseconds wait);

    // How a read in flight is doing.
    struct Progress
    {
        bool reading = false;  // a read of the folder has not been arranged yet
        bool answered = false; // the file system has begun to answer it
        int names = 0;         // the names read so far
        std::chrono::steady_clock::time_point since;
    };
    [[nodiscard]] Progress progress(const QByteArray &folder) const;

    // What a path names, following links. As read(): the answer, or later through onKind.
    std::optional<FileKind> kindOf(const QByteArray &path, std::chrono::milliseconds wait);

    // Finds the places to offer; they come through onPlaces.
    void findPlaces(const PlaceSources &sources);

    // Makes a folder; its path, or empty when it could not be made, comes through onMade.
    std::function<void(const QByteArray &path, bool made)> onMade;
    void makeFolder(const QByteArray &path);

    struct Mailbox;
    struct ReadState;

private:
    std::shared_ptr<Mailbox> mailbox_;
    QHash<QByteArray, std::shared_ptr<ReadState>> reading_;
    QSet<QByteArray> probing_;
};

} // namespace mirvane
