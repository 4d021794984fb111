/*
 * Feeds a file view and a name completer from one folder listing that both share. Rows are indexes
 * into that listing, so sorting or filtering copies no entries. Sizes and dates sit in a vector
 * parallel to the listing: take() fills it batch by batch, and detailsChanged() then has the view
 * ask for them again. Until a detail has come, its cell stays blank. Replacing the state goes
 * through show(), which resets the model only when the names or their order differ.
 */
#include "ui/dialogs/folder_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>

namespace mirvane {

bool FolderState::take(const DetailsBatch &batch)
{
    // Listings are compared by identity, not by content: a batch from an earlier reading of the
    // same folder has indexes that need not fit this one.
    if (batch.listing != arranged.listing || !batch.listing)
        return false;
    // Sized for the whole listing at the first batch, so that each batch can be copied to its own
    // place: one with first = 500 fills details[500] onwards.
    details.resize(batch.listing->entries.size());
    std::copy(batch.details.begin(), batch.details.end(),
              details.begin() + static_cast<std::ptrdiff_t>(batch.first));
    detailsComplete = batch.last;
    return true;
}

QString sizeText(qint64 size)
{
    // 1536 gives "1,5 КБ". Negative sizes also leave by this branch, so the remainders below are
    // taken of 0 to 1023 only.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The locale writes "кБ"; Russian file managers write "КБ", beside "МБ" and "ГБ".
    if (size >= 1024 || size < 0)
        return russian.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat)
            .replace(QStringLiteral("кБ"), QStringLiteral("КБ"));
    const qint64 ones = size % 10;
    const qint64 tens = size % 100;
    // Russian picks the form by the last digit, except for 12 to 14: 22 gives "байта", while 12
    // and 112 (tens = 12) give "байт", as do 1, 5 and 0.
    const char *unit = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "байта" : "байт";
    return QStringLiteral("%1 %2").arg(size).arg(QString::fromUtf8(unit));
}

const QIcon &kindIcon(bool folder)
{
    static const QFileIconProvider provider;
    static const QIcon folderIcon = provider.icon(QFileIconProvider::Folder);
    static const QIcon fileIcon = provider.icon(QFileIconProvider::File);
    return folder ? folderIcon : fileIcon;
}

void FolderModel::show(std::shared_ptr<FolderState> state)
{
    // Stands in for the rows of a null state, so that clear() and the first show() take the same
    // path as the others.
    const std::vector<int> noRows;
    const std::vector<int> &now = state_ ? state_->arranged.rows : noRows;
    const std::vector<int> &next = state ? state->arranged.rows : noRows;
    // A folder read again usually lists the same names in the same order.
    const bool same =
        now.size() == next.size() &&
        std::equal(now.begin(), now.end(), next.begin(), [&](int a, int b) {
            return state_->arranged.listing->entries[static_cast<std::size_t>(a)].local ==
                   state->arranged.listing->entries[static_cast<std::size_t>(b)].local;
        });
    // Views must hear of the reset while the old rows are still in place, so this comes before
    // state_ is replaced.
    if (!same)
        beginResetModel();
    state_ = std::move(state);
    // Cached types are keyed by row, and a row may now stand for another name.
    types_.clear();
    if (!same) {
        endResetModel();
    } else if (rowsInSight) {
        const auto [first, last] = rowsInSight();
        detailsChanged(first, last);
    }
}

void FolderModel::detailsChanged(int first, int last)
{
    // With 10 rows, a range of 5 to 40 becomes 5 to 9. An empty model makes last -1, and nothing
    // is sent.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first <= last)
        emit dataChanged(index(first, SizeColumn), index(last, DateColumn));
}

const FolderEntry &FolderModel::entry(int row) const
{
    // Goes from row to listing index to entry. It checks nothing: the caller needs a state and a
    // row below rowCount().
    return state_->arranged.listing
        ->entries[static_cast<std::size_t>(state_->arranged.rows[static_cast<std::size_t>(row)])];
}

int FolderModel::rowOf(const QByteArray &local) const
{
    // Compares the file system's bytes, as different names may decode to the same text.
    for (int row = 0; row < rowCount(); ++row) {
        if (entry(row).local == local)
            return row;
    }
    return -1;
}

int FolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !state_ ? 0 : static_cast<int>(state_->arranged.rows.size());
}

int FolderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FolderEntry &item = entry(index.row());
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return kindIcon(item.folder);
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const std::size_t at =
        static_cast<std::size_t>(state_->arranged.rows[static_cast<std::size_t>(index.row())]);
    // The vector is empty before the first batch, hence the check and the default details.
    const EntryDetails details = at < state_->details.size() ? state_->details[at] : EntryDetails{};
    switch (index.column()) {
    case NameColumn:
        return item.name;
    case SizeColumn:
        return item.folder || !details.known ? QString() : sizeText(details.size);
    case TypeColumn:
        return typeOf(index.row());
    case DateColumn:
        return details.known ? QDateTime::fromSecsSinceEpoch(details.modified)
                                   .toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                             : QString();
    default:
        return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const names[] = {"Name", "Size", "Type", "Date Modified"};
    return section >= 0 && section < ColumnCount
               ? QCoreApplication::translate("QFileSystemModel", names[section])
               : QVariant();
}

QString FolderModel::typeOf(int row) const
{
    const FolderEntry &item = entry(row);
    if (item.folder)
        return QCoreApplication::translate("QFileDialog", "Folder");
    // A view asks for the same cell at every repaint, so each row's type is worked out once and
    // kept until show().
    auto known = types_.constFind(row);
    if (known != types_.constEnd())
        return *known;
    const QString type = fileTypeName(item.name);
    types_.insert(row, type);
    return type;
}

void CompletionModel::show(const ArrangedListing &arranged, const QString &base,
                           const QByteArray &localBase, const QString &begun, bool hidden)
{
    beginResetModel();
    listing_ = arranged.listing;
    base_ = base;
    localBase_ = localBase;
    rows_.clear();
    // With base "/usr/" and begun "lo", the entry "local" is kept and later offered as
    // "/usr/local". The order is that of arranged.completion, so the cut at kMostOffered drops the
    // names at its end.
    for (int i : arranged.completion) {
        const FolderEntry &entry = listing_->entries[static_cast<std::size_t>(i)];
        if ((hidden || !entry.hidden) && entry.name.startsWith(begun))
            rows_.push_back(i);
        if (rows_.size() == kMostOffered)
            break;
    }
    endResetModel();
}

void CompletionModel::clear()
{
    beginResetModel();
    listing_.reset();
    rows_.clear();
    endResetModel();
}

int CompletionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CompletionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FolderEntry &entry =
        listing_->entries[static_cast<std::size_t>(rows_[static_cast<std::size_t>(index.row())])];
    switch (role) {
    case Qt::DisplayRole:
        return entry.name;
    case Qt::DecorationRole:
        return kindIcon(entry.folder);
    case Qt::UserRole:
        // QCompleter asks every row for this while it looks for matches.
        return base_.isEmpty() ? entry.name : base_ + entry.name;
    case kLocalRole:
        // The same path as bytes, for names that the shown text cannot hold exactly.
        return localBase_ + entry.local;
    default:
        return {};
    }
}

} // namespace mirvane
