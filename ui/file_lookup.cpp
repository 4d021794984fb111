#include "ui/file_lookup.h"

#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mirvane {

// The way back from the lookup threads. A thread may outlive the lookup, and even the
// application (its call never returns); it then finds no owner and delivers nothing.
struct FileLookup::Mailbox
{
    std::mutex mutex;
    FileLookup *owner = nullptr;

    // Runs `deliver` on the owner's thread. An owner deleted before then drops the call with
    // the rest of its posted events.
    void post(std::function<void(FileLookup &)> deliver)
    {
        const std::lock_guard lock(mutex);
        if (owner != nullptr)
            QMetaObject::invokeMethod(
                owner, [owner = owner, deliver = std::move(deliver)] { deliver(*owner); },
                Qt::QueuedConnection);
    }
};

namespace {

// An answer that the asking thread may wait for a short while. Whether it did take the answer
// is known only on the asking thread, which also runs the later delivery.
template <typename T> struct Answer
{
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool taken = false; // the asking thread's own

    void give(const T &answer)
    {
        {
            const std::lock_guard lock(mutex);
            value = answer;
        }
        ready.notify_all();
    }

    std::optional<T> await(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex);
        if (!ready.wait_for(lock, wait, [this] { return value.has_value(); }))
            return std::nullopt;
        taken = true;
        return value;
    }
};

FolderListing readFolder(const QByteArray &folder)
{
    FolderListing listing;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return listing;
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return listing;
    }
    listing.readable = true;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray local(entry->d_name);
        if (local == "." || local == "..")
            continue;
        FolderEntry item;
        item.local = local;
        item.name = QFile::decodeName(local);
        item.folder = entry->d_type == DT_DIR;
        listing.entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return listing;
}

// Fills in each entry's details by a stat of its own; a link is taken for what it leads to,
// or for itself when that is gone. `progress` is called now and then with what is known.
void addDetails(const QByteArray &folder, FolderListing &listing,
                const std::function<void(const FolderListing &)> &progress)
{
    using Clock = std::chrono::steady_clock;
    auto shown = Clock::now();
    for (FolderEntry &entry : listing.entries) {
        const QByteArray path = folder + '/' + entry.local;
        struct stat st
        {
        };
        if (::stat(path.constData(), &st) == 0 || ::lstat(path.constData(), &st) == 0) {
            entry.folder = S_ISDIR(st.st_mode);
            entry.size = static_cast<qint64>(st.st_size);
            entry.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtime));
        }
        entry.detailed = true;
        if (Clock::now() - shown > std::chrono::milliseconds(250)) {
            progress(listing);
            shown = Clock::now();
        }
    }
}

FileKind kindAt(const QByteArray &path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::File;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::File;
}

} // namespace

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

FileLookup::FileLookup(QObject *parent)
    : QObject(parent)
    , mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->owner = this;
}

FileLookup::~FileLookup()
{
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

std::optional<FolderListing> FileLookup::list(const QByteArray &folderPath,
                                              std::chrono::milliseconds wait)
{
    const QByteArray folder = withoutTrailingSlashes(folderPath);
    if (folder.isEmpty() || folder.contains('\0') || listing_.contains(folder))
        return std::nullopt;
    listing_.insert(folder);
    auto first = std::make_shared<Answer<FolderListing>>();
    std::thread([box = mailbox_, folder, first] {
        FolderListing listing = readFolder(folder);
        first->give(listing);
        box->post([folder, first, listing](FileLookup &self) {
            if (!first->taken && self.onListed)
                self.onListed(folder, listing);
        });
        if (listing.readable)
            addDetails(folder, listing, [&box, &folder](const FolderListing &part) {
                box->post([folder, part](FileLookup &self) {
                    if (self.onListed)
                        self.onListed(folder, part);
                });
            });
        box->post([folder, listing = std::move(listing)](FileLookup &self) {
            self.listing_.remove(folder);
            if (self.onListed)
                self.onListed(folder, listing);
        });
    }).detach();
    return first->await(wait);
}

std::optional<FileKind> FileLookup::kindOf(const QByteArray &path, std::chrono::milliseconds wait)
{
    if (path.isEmpty() || path.contains('\0'))
        return FileKind::Missing;
    if (probing_.contains(path))
        return std::nullopt;
    probing_.insert(path);
    auto answer = std::make_shared<Answer<FileKind>>();
    std::thread([box = mailbox_, path, answer] {
        const FileKind kind = kindAt(path);
        answer->give(kind);
        box->post([path, answer, kind](FileLookup &self) {
            if (answer->taken)
                return;
            self.probing_.remove(path);
            if (self.onKind)
                self.onKind(path, kind);
        });
    }).detach();
    std::optional<FileKind> kind = answer->await(wait);
    if (kind)
        probing_.remove(path);
    return kind;
}

} // namespace mirvane
