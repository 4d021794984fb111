#pragma once

// The file dialogs' models: a folder's arranged listing as rows of name, size, type and date,
// and as the names a typed name may be completed with.

#include "filesystem/folder_reading.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mirvane {

// What a dialog knows of a folder it has read: the listing in the order last arranged and its
// entries' details as far as they have come.
struct FolderState
{
    ArrangedListing arranged;
    std::vector<EntryDetails> details; // one per entry of the listing, once the first came
    bool detailsComplete = false;

    // Takes a batch of details of this listing; false when it is of another.
    bool take(const DetailsBatch &batch);
};

// A file's size as the interface says it: 1 байт, 2 байта, 5 байт, 1,5 КБ.
[[nodiscard]] QString sizeText(qint64 size);

// The icon of a folder or of any file, by kind alone: the provider never looks at a file.
[[nodiscard]] const QIcon &kindIcon(bool folder);

class FolderModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column {
        NameColumn,
        SizeColumn,
        TypeColumn,
        DateColumn,
        ColumnCount,
    };

    // Shows a folder's state, in one reset; the same rows of the same names only change
    // their state, which keeps what is selected among them.
    void show(std::shared_ptr<FolderState> state);
    void clear() { show(nullptr); }
    // Says that details of the state shown have come, for the rows from `first` to `last`:
    // the rows in sight are enough, as the rest are asked for when they come into sight, and
    // a tree view goes through every row of the range it is told of.
    void detailsChanged(int first, int last);
    // Called when show() kept the rows: which of them to tell of new details.
    std::function<std::pair<int, int>()> rowsInSight;

    [[nodiscard]] const std::shared_ptr<FolderState> &state() const { return state_; }
    [[nodiscard]] const FolderEntry &entry(int row) const;
    [[nodiscard]] int rowOf(const QByteArray &local) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    [[nodiscard]] QString typeOf(int row) const;

    std::shared_ptr<FolderState> state_;
    mutable QHash<int, QString> types_;
};

// The names of a folder that a typed name may be completed with, each with the text typed up
// to that folder before it (Qt::UserRole; as bytes, kLocalRole), folders first, by name. It
// holds only the names that begin as the name being typed does: QCompleter looks for matches
// row by row, which would cost a scan of a large folder at every key.
class CompletionModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    static constexpr int kLocalRole = Qt::UserRole + 1;
    // The most names offered at once: QCompleter asks each of them for its text whenever it
    // filters, and more than a screenful or two only wants another letter typed.
    static constexpr std::size_t kMostOffered = 2000;

    // One reset. Names starting with a dot are offered only when `hidden`.
    void show(const ArrangedListing &arranged, const QString &base, const QByteArray &localBase,
              const QString &begun, bool hidden);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ListingPtr listing_;
    std::vector<int> rows_;
    QString base_;
    QByteArray localBase_;
};

} // namespace mirvane
