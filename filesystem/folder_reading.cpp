#include "filesystem/folder_reading.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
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

using Clock = std::chrono::steady_clock;

// The way back from the reading threads. A thread may outlive the reader, and even the
// application (its call never returns); it then finds no owner and delivers nothing.
struct FolderReader::Mailbox
{
    std::mutex mutex;
    FolderReader *owner = nullptr;

    // Runs `deliver` on the owner's thread. An owner deleted before then drops the call with
    // the rest of its posted events.
    void post(std::function<void(FolderReader &)> deliver)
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
    bool large = false; // the answer is known to take long: a large folder
    bool taken = false; // the asking thread's own

    void give(const T &answer)
    {
        {
            const std::lock_guard lock(mutex);
            value = answer;
        }
        ready.notify_all();
    }

    void turnsOutLarge()
    {
        {
            const std::lock_guard lock(mutex);
            large = true;
        }
        ready.notify_all();
    }

    // Waits up to `wait` for the answer, but once it turns out large no longer than
    // `afterLarge` more: the rest of a long read is not worth a stall.
    std::optional<T> await(std::chrono::milliseconds wait, std::chrono::milliseconds afterLarge)
    {
        const auto deadline = Clock::now() + wait;
        std::unique_lock lock(mutex);
        ready.wait_until(lock, deadline, [this] { return value.has_value() || large; });
        if (!value && large)
            ready.wait_until(lock, std::min(deadline, Clock::now() + afterLarge),
                             [this] { return value.has_value(); });
        if (!value)
            return std::nullopt;
        taken = true;
        return value;
    }
};

// A folder of this many names is large: arranging it takes more than a few milliseconds, and
// the window waits for it no longer than kAfterLarge once it is seen to be. A smaller one is
// waited for as long as a glance, and so is shown whole when the dialog is.
constexpr std::size_t kLargeFolder = 2000;
constexpr std::chrono::milliseconds kAfterLarge{15};

// A read's details are handed over this often.
constexpr std::chrono::milliseconds kDetailsEvery{250};

QCollator nameCollator()
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Runs work(part, from, to) over [0, count) in parts on a few threads, for a large folder:
// decoding and collating names and sorting them are most of what reading a folder costs.
// Returns the parts' bounds.
std::vector<std::size_t> inParts(std::size_t count,
                                 const std::function<void(std::size_t, std::size_t)> &work)
{
    const std::size_t perPart = 8192;
    const std::size_t parts = std::clamp<std::size_t>(
        (count + perPart - 1) / perPart, 1,
        std::max<std::size_t>(1, std::min<std::size_t>(8, std::thread::hardware_concurrency())));
    std::vector<std::size_t> bounds;
    for (std::size_t part = 0; part <= parts; ++part)
        bounds.push_back(count * part / parts);
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(work, bounds[part], bounds[part + 1]);
    work(bounds[0], bounds[1]);
    for (std::thread &helper : helpers)
        helper.join();
    return bounds;
}

// Each entry's shown name and sort key, from its bytes.
std::vector<QCollatorSortKey> nameEntries(std::vector<FolderEntry> &entries)
{
    std::vector<std::optional<QCollatorSortKey>> made(entries.size());
    inParts(entries.size(), [&](std::size_t from, std::size_t to) {
        const QCollator collator = nameCollator();
        for (std::size_t i = from; i < to; ++i) {
            entries[i].name = QFile::decodeName(entries[i].local);
            made[i] = collator.sortKey(entries[i].name);
        }
    });
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (std::optional<QCollatorSortKey> &key : made)
        keys.push_back(std::move(*key));
    return keys;
}

// std::sort, in parts on a few threads that are then merged, for a large folder.
template <typename Before> void sortInParts(std::vector<int> &rows, const Before &before)
{
    const std::vector<std::size_t> bounds =
        inParts(rows.size(), [&](std::size_t from, std::size_t to) {
            std::sort(rows.begin() + static_cast<std::ptrdiff_t>(from),
                      rows.begin() + static_cast<std::ptrdiff_t>(to), before);
        });
    const auto at = [&](std::size_t i) { return rows.begin() + static_cast<std::ptrdiff_t>(i); };
    for (std::size_t width = 1; width + 1 < bounds.size(); width *= 2) {
        std::vector<std::thread> merges;
        for (std::size_t left = 0; left + width + 1 < bounds.size(); left += 2 * width) {
            const std::size_t middle = bounds[left + width];
            const std::size_t end = bounds[std::min(left + 2 * width, bounds.size() - 1)];
            merges.emplace_back([&, from = bounds[left], middle, end] {
                std::inplace_merge(at(from), at(middle), at(end), before);
            });
        }
        for (std::thread &merge : merges)
            merge.join();
    }
}

// A name pattern: "*.ext" by its ending (most of them, and far cheaper), anything else as a
// wildcard expression. Case aside either way.
class NamePattern
{
public:
    explicit NamePattern(const QString &pattern)
    {
        const QString tail = pattern.mid(1);
        if (pattern.startsWith(QLatin1Char('*')) && !tail.contains(QLatin1Char('*')) &&
            !tail.contains(QLatin1Char('?')) && !tail.contains(QLatin1Char('[')))
            ending_ = tail;
        else
            expression_ = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    }
    [[nodiscard]] bool matches(const QString &name) const
    {
        if (expression_)
            return expression_->match(name).hasMatch();
        return name.endsWith(ending_, Qt::CaseInsensitive);
    }

private:
    QString ending_;
    std::optional<QRegularExpression> expression_;
};

FolderListing readListing(int dirFd, std::atomic<int> &names, const std::function<void()> &answered,
                          const std::function<void()> &large)
{
    FolderListing listing;
    if (dirFd < 0) {
        answered();
        return listing;
    }
    DIR *dir = ::fdopendir(::dup(dirFd));
    if (dir == nullptr) {
        answered();
        return listing;
    }
    listing.readable = true;
    std::vector<std::size_t> unknown; // links, and names whose kind the read did not tell
    bool first = true;
    for (;;) {
        const dirent *entry = ::readdir(dir);
        if (first) {
            answered();
            first = false;
        }
        if (entry == nullptr)
            break;
        const QByteArray local(entry->d_name);
        if (local == "." || local == "..")
            continue;
        FolderEntry item;
        item.local = local;
        item.hidden = local.startsWith('.');
        item.folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            unknown.push_back(listing.entries.size());
        listing.entries.push_back(std::move(item));
        names.store(static_cast<int>(listing.entries.size()), std::memory_order_relaxed);
        if (listing.entries.size() == kLargeFolder)
            large();
    }
    ::closedir(dir);
    // A link to a folder is listed with the folders; one that leads nowhere, with the files.
    for (std::size_t i : unknown) {
        struct stat st
        {
        };
        FolderEntry &item = listing.entries[i];
        item.folder = ::fstatat(dirFd, item.local.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    listing.keys = nameEntries(listing.entries);
    return listing;
}

EntryDetails detailsOf(int dirFd, const QByteArray &name)
{
    EntryDetails details;
    struct stat st
    {
    };
    // A link is taken for what it leads to, or for itself when that is gone.
    if (::fstatat(dirFd, name.constData(), &st, 0) == 0 ||
        ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        details.size = static_cast<qint64>(st.st_size);
        details.modified = static_cast<qint64>(st.st_mtime);
    }
    details.known = true;
    return details;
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

// The Russian comment of a MIME type, from the shared MIME database's file for it.
QString russianComment(const QMimeType &mime)
{
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("mime/%1.xml").arg(mime.name()));
    if (!file.isEmpty()) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) {
            QXmlStreamReader xml(&in);
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement &&
                    xml.name() == QLatin1String("comment") &&
                    xml.attributes().value(QLatin1String("xml:lang")) == QLatin1String("ru"))
                    return xml.readElementText();
            }
        }
    }
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

} // namespace

QString fileTypeName(const QString &name)
{
    // Names alike after their first dot are of one type, which spares the database most
    // look-ups in a large folder.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString key = dot < 0 ? name : name.mid(dot);
    static std::mutex mutex;
    static QHash<QString, QString> byKey;
    static QHash<QString, QString> byMime;
    {
        const std::lock_guard lock(mutex);
        if (auto known = byKey.constFind(key); known != byKey.constEnd())
            return *known;
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QString type;
    {
        const std::lock_guard lock(mutex);
        if (auto known = byMime.constFind(mime.name()); known != byMime.constEnd())
            type = *known;
    }
    if (type.isEmpty())
        type = russianComment(mime);
    const std::lock_guard lock(mutex);
    byMime.insert(mime.name(), type);
    byKey.insert(key, type);
    return type;
}

ArrangedListing arrangeListing(const ListingPtr &listing, const std::vector<EntryDetails> &details,
                               const Arrangement &arrangement)
{
    ArrangedListing arranged;
    arranged.listing = listing;
    arranged.arrangement = arrangement;
    if (!listing)
        return arranged;
    const std::vector<FolderEntry> &entries = listing->entries;
    std::vector<NamePattern> patterns;
    for (const QString &pattern : arrangement.patterns)
        patterns.emplace_back(pattern);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const FolderEntry &entry = entries[static_cast<std::size_t>(i)];
        if (!entry.folder && !patterns.empty() &&
            std::none_of(patterns.begin(), patterns.end(),
                         [&](const NamePattern &p) { return p.matches(entry.name); }))
            continue;
        arranged.completion.push_back(i);
        if (arrangement.hidden || !entry.hidden)
            arranged.rows.push_back(i);
    }

    const auto &keys = listing->keys;
    auto byName = [&](int a, int b) {
        const int order =
            keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
        if (order != 0)
            return order < 0;
        return entries[static_cast<std::size_t>(a)].local <
               entries[static_cast<std::size_t>(b)].local;
    };
    auto detail = [&](int i) {
        return static_cast<std::size_t>(i) < details.size() ? details[static_cast<std::size_t>(i)]
                                                            : EntryDetails{};
    };
    std::vector<QString> types;
    if (arrangement.column == Arrangement::ByType) {
        types.resize(entries.size());
        for (int i : arranged.rows)
            types[static_cast<std::size_t>(i)] =
                fileTypeName(entries[static_cast<std::size_t>(i)].name);
    }
    // Folders come first either way; within each kind the chosen column decides, then the name.
    auto before = [&](int a, int b) {
        const FolderEntry &x = entries[static_cast<std::size_t>(a)];
        const FolderEntry &y = entries[static_cast<std::size_t>(b)];
        if (x.folder != y.folder)
            return x.folder;
        if (arrangement.descending)
            std::swap(a, b);
        switch (arrangement.column) {
        case Arrangement::BySize:
            if (!x.folder && detail(a).size != detail(b).size)
                return detail(a).size < detail(b).size;
            break;
        case Arrangement::ByDate:
            if (detail(a).modified != detail(b).modified)
                return detail(a).modified < detail(b).modified;
            break;
        case Arrangement::ByType: {
            const int order =
                types[static_cast<std::size_t>(a)].compare(types[static_cast<std::size_t>(b)]);
            if (order != 0)
                return order < 0;
            break;
        }
        case Arrangement::ByName:
            break;
        }
        return byName(a, b);
    };
    // Completions come by name whatever the list is sorted by.
    sortInParts(arranged.completion, [&](int a, int b) {
        const FolderEntry &x = entries[static_cast<std::size_t>(a)];
        const FolderEntry &y = entries[static_cast<std::size_t>(b)];
        if (x.folder != y.folder)
            return x.folder;
        return byName(a, b);
    });
    if (arrangement.column == Arrangement::ByName && !arrangement.descending) {
        arranged.rows.clear();
        for (int i : arranged.completion) {
            if (arrangement.hidden || !entries[static_cast<std::size_t>(i)].hidden)
                arranged.rows.push_back(i);
        }
    } else {
        sortInParts(arranged.rows, before);
    }
    return arranged;
}

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

struct FolderReader::ReadState
{
    Answer<ArrangedListing> answer;
    std::atomic<int> names{0};
    std::atomic<bool> answered{false};
    std::atomic<bool> arranged{false};
    Clock::time_point since = Clock::now();
};

FolderReader::FolderReader(QObject *parent)
    : QObject(parent)
    , mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->owner = this;
}

FolderReader::~FolderReader()
{
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

std::optional<ArrangedListing> FolderReader::read(const QByteArray &folderPath,
                                                  const Arrangement &arrangement,
                                                  std::chrono::milliseconds wait)
{
    const QByteArray folder = withoutTrailingSlashes(folderPath);
    if (folder.isEmpty() || folder.contains('\0') || reading_.contains(folder))
        return std::nullopt;
    auto state = std::make_shared<ReadState>();
    reading_.insert(folder, state);
    std::thread([box = mailbox_, folder, arrangement, state] {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A large listing takes a while to free too: not on the window's thread, where its
        // last owner usually lets it go.
        const std::shared_ptr<FolderListing> listing(
            new FolderListing(readListing(
                fd, state->names, [&] { state->answered = true; },
                [&] { state->answer.turnsOutLarge(); })),
            [](FolderListing *done) {
                if (done->entries.size() < 1000)
                    delete done;
                else
                    std::thread([done] { delete done; }).detach();
            });
        ArrangedListing arranged = arrangeListing(listing, {}, arrangement);
        arranged.fresh = true;
        state->arranged = true;
        state->answer.give(arranged);
        box->post([folder, state, arranged](FolderReader &self) {
            if (!state->answer.taken && self.onArranged)
                self.onArranged(folder, arranged);
        });
        if (listing->readable) {
            DetailsBatch batch{listing, 0, {}, false};
            auto shown = Clock::now();
            const std::size_t count = listing->entries.size();
            for (std::size_t i = 0; i < count; ++i) {
                batch.details.push_back(detailsOf(fd, listing->entries[i].local));
                if (i + 1 < count && Clock::now() - shown > kDetailsEvery) {
                    box->post([folder, batch = std::move(batch)](FolderReader &self) {
                        if (self.onDetails)
                            self.onDetails(folder, batch);
                    });
                    batch = DetailsBatch{listing, i + 1, {}, false};
                    shown = Clock::now();
                }
            }
            batch.last = true;
            box->post([folder, batch = std::move(batch)](FolderReader &self) {
                if (self.onDetails)
                    self.onDetails(folder, batch);
            });
        }
        if (fd >= 0)
            ::close(fd);
        box->post([folder, state](FolderReader &self) {
            if (self.reading_.value(folder) == state)
                self.reading_.remove(folder);
        });
    }).detach();
    return state->answer.await(wait, kAfterLarge);
}

std::optional<ArrangedListing> FolderReader::arrange(const QByteArray &folder,
                                                     const ListingPtr &listing,
                                                     std::vector<EntryDetails> details,
                                                     const Arrangement &arrangement,
                                                     std::chrono::milliseconds wait)
{
    if (!listing || listing->entries.size() < kLargeFolder)
        return arrangeListing(listing, details, arrangement);
    auto answer = std::make_shared<Answer<ArrangedListing>>();
    std::thread([box = mailbox_, folder, listing, details = std::move(details), arrangement,
                 answer] {
        const ArrangedListing arranged = arrangeListing(listing, details, arrangement);
        answer->give(arranged);
        box->post([folder, answer, arranged](FolderReader &self) {
            if (!answer->taken && self.onArranged)
                self.onArranged(folder, arranged);
        });
    }).detach();
    return answer->await(wait, wait);
}

FolderReader::Progress FolderReader::progress(const QByteArray &folder) const
{
    Progress progress;
    const std::shared_ptr<ReadState> state = reading_.value(folder);
    if (!state || state->arranged)
        return progress;
    progress.reading = true;
    progress.answered = state->answered;
    progress.names = state->names.load(std::memory_order_relaxed);
    progress.since = state->since;
    return progress;
}

std::optional<FileKind> FolderReader::kindOf(const QByteArray &path, std::chrono::milliseconds wait)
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
        box->post([path, answer, kind](FolderReader &self) {
            if (answer->taken)
                return;
            self.probing_.remove(path);
            if (self.onKind)
                self.onKind(path, kind);
        });
    }).detach();
    std::optional<FileKind> kind = answer->await(wait, wait);
    if (kind)
        probing_.remove(path);
    return kind;
}

void FolderReader::findPlaces(const PlaceSources &sources)
{
    std::thread([box = mailbox_, sources] {
        const std::vector<Place> places = mirvane::findPlaces(sources);
        box->post([places](FolderReader &self) {
            if (self.onPlaces)
                self.onPlaces(places);
        });
    }).detach();
}

void FolderReader::makeFolder(const QByteArray &path)
{
    std::thread([box = mailbox_, path] {
        const bool made = ::mkdir(path.constData(), 0777) == 0;
        box->post([path, made](FolderReader &self) {
            if (self.onMade)
                self.onMade(path, made);
        });
    }).detach();
}

} // namespace mirvane
