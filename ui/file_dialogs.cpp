/*
 * Runs the open and save dialogs on top of a lookup that may answer late. Each question about a
 * folder or a name waits a glance at most; an answer within it is used at once, and a later one
 * comes through onListed or onKind and ends in the same listed() or finishAccept(). Late answers
 * are checked against folder_, completionFolder_ and pending_, so those are set before the lookup
 * is asked. name_ holds the exact bytes of the file name and shownName_ the text that the field
 * shows for it; while the two agree, the bytes win over the text. run() takes back what a
 * cancelled dialog changed.
 */
#include "ui/file_dialogs.h"

#include "ui/desktop/qt_translation.h"
#include "ui/file_lookup.h"
#include "ui/widgets.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <chrono>

namespace mirvane {

namespace {

// How long the window waits for the file system before it goes on without the answer: short
// enough not to be felt, long enough that a local folder is shown whole when the dialog is.
constexpr std::chrono::milliseconds kGlance{150};

// How many folders' listings a dialog keeps, to show at once when it comes back to them.
constexpr qsizetype kKnownFolders = 32;

// The filter entries of the open dialog: the shown name and the patterns it stands for.
struct FilterEntry
{
    const char *name;
    // Separated by semicolons, without spaces; makeOpenDialog() splits them.
    const char *patterns;
};
// The first entry is the one chosen at the start and joins the patterns of all the others, so a
// kind of picture added below belongs in its name and patterns too.
constexpr FilterEntry kOpenFilter[] = {
    {"All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)",
     "*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf"},
    {"GIF Image (*.gif)", "*.gif"},
    {"Portable Network Graphics (*.png)", "*.png"},
    {"JPEG Image File (*.jpg)", "*.jpg"},
    {"JPEG Image File (*.jpeg)", "*.jpeg"},
    {"Bitmaps (*.bmp)", "*.bmp"},
    {"TIFF Images (*.tif)", "*.tif"},
    {"TIFF Images (*.tiff)", "*.tiff"},
    {"Icons (*.ico)", "*.ico"},
    {"Enhanced Metafiles (*.emf)", "*.emf"},
    {"Metafiles (*.wmf)", "*.wmf"},
};

// The dialog speaks with Qt's own words for its parts, in the interface's language.
QString qtText(const char *context, const char *text)
{
    // The text is the key into Qt's translations, so it must match Qt's source string to the
    // letter, with its "&" and colon. Without a translation it comes back as it is.
    return QCoreApplication::translate(context, text);
}

const QString &notAnswering()
{
    static const QString text = QStringLiteral("Папка не отвечает.");
    return text;
}

const QString &cannotRead()
{
    static const QString text = QStringLiteral("Папку не удалось открыть.");
    return text;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    // The root already ends with a slash: "/" and "etc" give "/etc", not "//etc".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray parentOf(const QByteArray &folder)
{
    // "/usr/share" gives "/usr", and "/usr" gives "/" (slash is 0). The root is its own parent,
    // which is where loops that climb must stop.
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

QByteArray baseName(const QByteArray &path)
{
    // Without a slash, lastIndexOf gives -1 and the whole name is returned.
    return path.mid(path.lastIndexOf('/') + 1);
}

// Names are sorted, and sizes written, as the interface's language does it.
const QLocale &russian()
{
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Which entries a list shows, in the order shown: folders, then files, each by name as people
// sort them (numbers by value, case aside). Names starting with a dot are hidden unless asked
// for, and files must match one of the patterns when there are any.
std::vector<int> shownEntries(const FolderListing &listing,
                              const std::vector<QRegularExpression> &patterns, bool hidden)
{
    // Indexes, not copies; they hold only for the listing they were made from.
    std::vector<int> rows;
    for (int i = 0; i < static_cast<int>(listing.entries.size()); ++i) {
        const FolderEntry &entry = listing.entries[static_cast<std::size_t>(i)];
        if (!hidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        // Folders pass whatever the patterns are, or the user could not walk through them to the
        // files.
        if (!entry.folder && !patterns.empty() &&
            std::none_of(patterns.begin(), patterns.end(), [&](const QRegularExpression &p) {
                return p.match(entry.name).hasMatch();
            }))
            continue;
        rows.push_back(i);
    }
    // Made once and kept, as setting up a collator costs more than comparing with it. Numeric mode
    // puts "img2" before "img10".
    static QCollator collator = [] {
        QCollator made(russian());
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    // Names that the collator holds equal, such as those that differ only in case, stay in the
    // listing's order. The same listing therefore gives the same rows each time, which
    // FolderModel::show() needs to recognise them.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const FolderEntry &x = listing.entries[static_cast<std::size_t>(a)];
        const FolderEntry &y = listing.entries[static_cast<std::size_t>(b)];
        if (x.folder != y.folder)
            return x.folder;
        return collator.compare(x.name, y.name) < 0;
    });
    return rows;
}

const QIcon &kindIcon(bool folder)
{
    // The provider's icons by kind only: it never looks at a file for them.
    static const QFileIconProvider provider;
    static const QIcon folderIcon = provider.icon(QFileIconProvider::Folder);
    static const QIcon fileIcon = provider.icon(QFileIconProvider::File);
    return folder ? folderIcon : fileIcon;
}

} // namespace

// The file list: a folder's listing as rows of name, size, type and date.
class FolderModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The order is shared with the titles in headerData(); ColumnCount stays last, as it is the
    // number of columns.
    enum Column {
        NameColumn,
        SizeColumn,
        TypeColumn,
        DateColumn,
        ColumnCount,
    };

    // Filters the listing at hand again, without asking the file system. Wildcard expressions are
    // anchored, so "*.png" takes "a.PNG" but not "a.png.txt". show() gets a copy of listing_,
    // which lets it compare the new rows with the old ones before it replaces them.
    void setPatterns(const QStringList &patterns)
    {
        patterns_.clear();
        for (const QString &pattern : patterns)
            patterns_.push_back(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));
        show(listing_);
    }
    [[nodiscard]] const std::vector<QRegularExpression> &patterns() const { return patterns_; }

    // A new listing. The same names as shown keep the rows (and what is selected among them),
    // which only learn their details.
    void show(FolderListing listing)
    {
        std::vector<int> rows = shownEntries(listing, patterns_, false);
        // Index a belongs to the new listing and b to the one still held. They are compared by
        // name, as an added or hidden entry can shift the indexes of names that stay.
        const bool same = rows.size() == rows_.size() &&
                          std::equal(rows.begin(), rows.end(), rows_.begin(), [&](int a, int b) {
                              return listing.entries[static_cast<std::size_t>(a)].local ==
                                     listing_.entries[static_cast<std::size_t>(b)].local;
                          });
        // Has to come before listing_ and rows_ change, so that views let go of the old rows
        // first.
        if (!same)
            beginResetModel();
        listing_ = std::move(listing);
        rows_ = std::move(rows);
        // The cache is keyed by row, and rows may now stand for other names.
        types_.clear();
        if (!same)
            endResetModel();
        else if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
    void clear() { show({}); }

    [[nodiscard]] const FolderEntry &entry(int row) const
    {
        // Unchecked, so the row must be below rowCount(). The reference points into listing_ and
        // ends with the next show().
        return listing_.entries[static_cast<std::size_t>(rows_[static_cast<std::size_t>(row)])];
    }
    [[nodiscard]] int rowOf(const QByteArray &local) const
    {
        // A walk over the rows, comparing bytes, since different names can decode to the same
        // text. A name that is hidden or filtered out gives -1, like one that is not there.
        for (int row = 0; row < rowCount(); ++row) {
            if (entry(row).local == local)
                return row;
        }
        return -1;
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // Safe to take only after the row check above, as entry() has none of its own.
        const FolderEntry &item = entry(index.row());
        if (role == Qt::DecorationRole && index.column() == NameColumn)
            return kindIcon(item.folder);
        if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case NameColumn:
            return item.name;
        case SizeColumn:
            // Blank until the entry's details are known, so a missing size is not taken for 0. The
            // units are steps of 1024: 1536 bytes read as 1.5 of the first unit, with the locale's
            // decimal comma.
            return item.folder || !item.detailed
                       ? QString()
                       : russian().formattedDataSize(item.size, 1,
                                                     QLocale::DataSizeTraditionalFormat);
        case TypeColumn:
            return typeOf(index.row());
        case DateColumn:
            return item.detailed ? item.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                 : QString();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // In the order of Column, and spelled as in Qt's own file system model, whose translations
        // they use.
        static const char *const names[] = {"Name", "Size", "Type", "Date Modified"};
        return section >= 0 && section < ColumnCount ? qtText("QFileSystemModel", names[section])
                                                     : QVariant();
    }

private:
    // A file's type by its name alone: the content of a file in /proc can block its reader.
    QString typeOf(int row) const
    {
        const FolderEntry &item = entry(row);
        if (item.folder)
            return qtText("QFileDialog", "Folder");
        // Views ask again at every repaint; the type is looked up once for each row until the
        // listing or patterns change.
        auto known = types_.constFind(row);
        if (known != types_.constEnd())
            return *known;
        // MatchExtension decides by the name and does not open the file.
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(item.name, QMimeDatabase::MatchExtension);
        // Some types have no description; their name, such as "image/png", is shown then.
        const QString type = mime.comment().isEmpty() ? mime.name() : mime.comment();
        types_.insert(row, type);
        return type;
    }

    FolderListing listing_;
    std::vector<int> rows_; // indexes into listing_.entries, in the order shown
    std::vector<QRegularExpression> patterns_;
    // Filled on demand by typeOf(), which is const, and emptied by show().
    mutable QHash<int, QString> types_;
};

// Builds the widgets, connects them, then chooses the first type and the current folder. The
// dialog is still hidden here, so showFolder() only sets the path and its buttons; the folder is
// read in showEvent().
FileDialog::FileDialog(QWidget *parent, const QString &objectName, Mode mode,
                       std::vector<FileType> types)
    : QDialog(parent)
    , types_(std::move(types))
    , lookup_(new FileLookup(this))
    , model_(new FolderModel(this))
    , lookIn_(new QComboBox(this))
    , back_(new QToolButton(this))
    , up_(new QToolButton(this))
    , view_(new QTreeView(this))
    , status_(new QLabel(this))
    , nameEdit_(new QLineEdit(this))
    , typeCombo_(new QComboBox(this))
    , completer_(new QCompleter(this))
    , completions_(new QStandardItemModel(this))
    , folder_(QFile::encodeName(QDir::currentPath()))
{
    setObjectName(objectName);
    setWindowTitle(qtText("QFileDialog", mode == Mode::Open ? "Open" : "Save As"));
    setSizeGripEnabled(true);

    lookIn_->setObjectName(QStringLiteral("lookInCombo"));
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back_->setToolTip(qtText("QFileDialog", "Back"));
    back_->setAccessibleName(back_->toolTip());
    back_->setAutoRaise(true);
    up_->setObjectName(QStringLiteral("toParentButton"));
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(qtText("QFileDialog", "Parent Directory"));
    up_->setAccessibleName(up_->toolTip());
    up_->setAutoRaise(true);

    view_->setObjectName(QStringLiteral("listView"));
    view_->setAccessibleName(qtText("QFileDialog", "Files"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The name column takes the width that the others leave, which also needs the last column's
    // own stretching turned off.
    view_->header()->setSectionResizeMode(FolderModel::NameColumn, QHeaderView::Stretch);
    view_->header()->setStretchLastSection(false);
    // Widths are counted in digits of the view's font, so they grow with it.
    const int digit = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    view_->header()->resizeSection(FolderModel::SizeColumn, 11 * digit);
    view_->header()->resizeSection(FolderModel::TypeColumn, 20 * digit);
    view_->header()->resizeSection(FolderModel::DateColumn, 18 * digit);
    // The order is fixed by shownEntries(), so a click on a title has nothing to do.
    view_->header()->setSectionsClickable(false);
    // The dialog sees the list's keys first; eventFilter() takes Return, Enter and Backspace.
    view_->installEventFilter(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setVisible(false);

    nameEdit_->setObjectName(QStringLiteral("fileNameEdit"));
    completer_->setModel(completions_);
    // Matches the whole typed text, folder included, while the popup shows the bare name:
    // fillCompletions() puts "/usr/local" in this role and "local" on display.
    completer_->setCompletionRole(Qt::UserRole);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    // The names come folders first and in the collator's order. Told that they were sorted,
    // QCompleter would search by halves and miss matches.
    completer_->setModelSorting(QCompleter::UnsortedModel);
    nameEdit_->setCompleter(completer_);
    typeCombo_->setObjectName(QStringLiteral("fileTypeCombo"));
    for (const FileType &type : types_)
        typeCombo_->addItem(type.name);

    auto *lookInLabel = new QLabel(qtText("QFileDialog", "Look in:"), this);
    lookInLabel->setObjectName(QStringLiteral("lookInLabel"));
    lookInLabel->setBuddy(lookIn_);
    auto *nameLabel = new QLabel(qtText("QFileDialog", "File &name:"), this);
    nameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    nameLabel->setBuddy(nameEdit_);
    auto *typeLabel = new QLabel(qtText("QFileDialog", "Files of type:"), this);
    typeLabel->setObjectName(QStringLiteral("fileTypeLabel"));
    typeLabel->setBuddy(typeCombo_);
    auto *acceptButton =
        new FormButton(qtText("QFileDialog", mode == Mode::Open ? "&Open" : "&Save"), this);
    acceptButton->setObjectName(QStringLiteral("acceptButton"));
    auto *cancelButton = new FormButton(qtText("QPlatformTheme", "Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *grid = new QGridLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lookIn_, 1);
    top->addWidget(back_);
    top->addWidget(up_);
    grid->addWidget(lookInLabel, 0, 0);
    grid->addLayout(top, 0, 1, 1, 2);
    grid->addWidget(view_, 1, 0, 1, 3);
    grid->addWidget(status_, 2, 0, 1, 3);
    grid->addWidget(nameLabel, 3, 0);
    grid->addWidget(nameEdit_, 3, 1);
    grid->addWidget(acceptButton, 3, 2);
    grid->addWidget(typeLabel, 4, 0);
    grid->addWidget(typeCombo_, 4, 1);
    grid->addWidget(cancelButton, 4, 2);
    grid->setColumnStretch(1, 1);
    resize(620, 400);

    // Answers that came too late for the call that asked. Those that come in time are returned by
    // list() and kindOf() and handled by their callers.
    lookup_->onListed = [this](const QByteArray &folder, const FolderListing &listing) {
        listed(folder, listing);
    };
    lookup_->onKind = [this](const QByteArray &path, FileKind kind) { kindFound(path, kind); };
    connect(acceptButton, &QPushButton::clicked, this, &FileDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &FileDialog::reject);
    connect(nameEdit_, &QLineEdit::returnPressed, this, &FileDialog::accept);
    // textEdited reports only the user's typing, so the setText() calls in this class neither drop
    // a pending name nor open the completion list.
    connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        pending_.clear(); // a name confirmed before is not what is meant now
        refreshStatus();
        offerCompletions(text);
    });
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { openEntry(index.row()); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FileDialog::followSelection);
    connect(typeCombo_, &QComboBox::activated, this, &FileDialog::chooseType);
    // activated, unlike currentIndexChanged, is not sent when showFolder() refills the box;
    // otherwise each refill would show a folder again.
    connect(lookIn_, &QComboBox::activated, this,
            [this](int index) { showFolder(lookIn_->itemData(index).toByteArray()); });
    connect(back_, &QToolButton::clicked, this, [this] {
        if (history_.empty())
            return;
        // Copied and taken off first, so that showFolder() sees the shortened history when it sets
        // the back button. With remember false, going back is not itself recorded.
        const QByteArray folder = history_.back();
        history_.pop_back();
        showFolder(folder, false);
    });
    connect(up_, &QToolButton::clicked, this, [this] { showFolder(parentOf(folder_)); });

    chooseType(0);
    showFolder(folder_, false);
    nameEdit_->setFocus();
}

FileDialog::~FileDialog() = default;

QString FileDialog::fileName() const
{
    return QFile::decodeName(name_);
}

void FileDialog::setFileName(const QString &path)
{
    setLocalFileName(QFile::encodeName(path));
}

// "/pics/a.png" shows the folder "/pics" and puts "a.png" in the field, while name_ keeps the full
// path. A name without a leading slash leaves the folder alone.
void FileDialog::setLocalFileName(const QByteArray &path)
{
    name_ = path;
    if (path.startsWith('/')) {
        const QByteArray folder = parentOf(path);
        // Showing the same folder again would only read it once more.
        if (folder != folder_)
            showFolder(folder);
        nameEdit_->setText(QFile::decodeName(baseName(path)));
    } else {
        nameEdit_->setText(QFile::decodeName(path));
    }
    // Read back from the field, not taken from the path: the line edit may alter what it is given,
    // and later checks compare with what it really holds.
    shownName_ = nameEdit_->text();
    selectNamedRow();
}

void FileDialog::selectNamedRow()
{
    // When the name is not in the list, the selection stays as it is.
    if (const int row = model_->rowOf(baseName(name_)); row >= 0)
        view_->setCurrentIndex(model_->index(row, 0));
}

QString FileDialog::directory() const
{
    return QFile::decodeName(folder_);
}

void FileDialog::setDirectory(const QString &folder)
{
    // cleanPath() removes "." and "..", and doubled slashes, so that the parent steps are found by
    // cutting at slashes.
    showFolder(QFile::encodeName(QDir::cleanPath(folder)));
}

QByteArray FileDialog::resolve(const QString &typed) const
{
    QByteArray path = QFile::encodeName(typed);
    // With the home folder "/home/user", "~/pics" becomes "/home/user/pics": mid(1) keeps the
    // slash. Only "~" alone or before a slash is meant; "~old" is an ordinary name in the folder
    // shown.
    if (path == "~" || path.startsWith("~/"))
        path = QFile::encodeName(QDir::homePath()) + path.mid(1);
    return path.startsWith('/') ? path : joined(folder_, path);
}

QByteArray FileDialog::namedPath() const
{
    // The name as it was set, while the field still shows it: the field may not hold every
    // byte of a name exactly (a line break, or bytes that are not UTF-8).
    const QString text = nameEdit_->text();
    if (text.isEmpty())
        return {};
    // Only the last part of name_ is used, joined to the folder shown. After "/a/x.png" was set
    // and the user went to "/b", the field still says "x.png" and means "/b/x.png".
    if (!shownName_.isEmpty() && text == shownName_)
        return joined(folder_, baseName(name_));
    return resolve(text);
}

QString FileDialog::selectedFile() const
{
    return QFile::decodeName(namedPath());
}

QStringList FileDialog::nameFilters() const
{
    QStringList names;
    for (const FileType &type : types_)
        names << type.name;
    return names;
}

QString FileDialog::selectedNameFilter() const
{
    return typeCombo_->currentText();
}

QStringList FileDialog::shownNames() const
{
    QStringList names;
    for (int row = 0; row < model_->rowCount(); ++row)
        names << model_->entry(row).name;
    return names;
}

void FileDialog::refreshStatus()
{
    QString text;
    // Waiting comes before failure: folderReadable_ may still speak of the folder shown before.
    // Whoever changes pending_, folderAnswered_ or folderReadable_ has to call this afterwards.
    if (!pending_.isEmpty() || !folderAnswered_)
        text = notAnswering();
    else if (!folderReadable_)
        text = cannotRead();
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void FileDialog::showFolder(const QByteArray &folderPath, bool remember)
{
    // A value of its own, as callers pass folder_ itself, which is assigned below.
    const QByteArray folder = withoutTrailingSlashes(folderPath);
    if (folder.isEmpty())
        return;
    // Must run before folder_ is replaced. Showing the same folder again adds no step to the
    // history.
    if (remember && folder != folder_)
        history_.push_back(folder_);
    back_->setEnabled(!history_.empty());
    folder_ = folder;
    up_->setEnabled(folder_ != "/");

    lookIn_->clear();
    // Climbs to the root and inserts each step at the top, so "/usr/share" is listed as "/",
    // "/usr", "/usr/share". The path's bytes travel as item data, for the handler that shows the
    // chosen one. parentOf() ends at "/", which ends the loop.
    for (QByteArray step = folder_;; step = parentOf(step)) {
        lookIn_->insertItem(0, kindIcon(true), QFile::decodeName(step), step);
        if (step == "/")
            break;
    }
    lookIn_->setCurrentIndex(lookIn_->count() - 1);

    // A hidden dialog reads nothing (a drop sets its name without showing it); it reads the
    // folder when it is shown.
    if (!isVisible()) {
        model_->clear();
        return;
    }
    // The folder as it is now, when it answers within a glance; otherwise as it was when last
    // read, until it answers.
    if (std::optional<FolderListing> listing = lookup_->list(folder_, kGlance)) {
        listed(folder_, *listing);
    } else if (const auto known = known_.constFind(folder_); known != known_.constEnd()) {
        showListing(*known);
    } else {
        // The old rows must go: openEntry() joins a row's name to folder_, which is already the
        // new folder.
        model_->clear();
        folderAnswered_ = false;
    }
    refreshStatus();
}

void FileDialog::showListing(const FolderListing &listing)
{
    // Asked before the model takes the listing. The set name is selected only when the list was
    // empty, so a folder that is read again does not pull the selection away from the user.
    const bool wasEmpty = model_->rowCount() == 0;
    model_->show(listing);
    folderAnswered_ = true;
    folderReadable_ = listing.readable;
    refreshStatus();
    if (wasEmpty && !name_.isEmpty() && nameEdit_->text() == shownName_)
        selectNamedRow();
}

// Every listing passes here, whether it came in time or late. It is kept for the next visit, and
// is shown only if its folder is still the one on screen, so a slow answer cannot replace the
// folder the user has moved on to.
void FileDialog::listed(const QByteArray &folder, const FolderListing &listing)
{
    // A 33rd folder empties the whole store before it goes in; no order of use is kept. A folder
    // read again just replaces its own listing.
    if (known_.size() >= kKnownFolders && !known_.contains(folder))
        known_.clear();
    known_.insert(folder, listing);
    if (folder == folder_)
        showListing(listing);
    if (folder == completionFolder_) {
        fillCompletions();
        // The popup opens only if the user is still typing in that folder: the answer may come
        // after the focus or the text has gone elsewhere.
        if (isVisible() && nameEdit_->hasFocus() && nameEdit_->text().startsWith(completionBase_))
            completer_->complete();
    }
}

void FileDialog::chooseType(int index)
{
    // Also covers -1, and a dialog without types; the patterns then stay as they were.
    if (index < 0 || index >= static_cast<int>(types_.size()))
        return;
    model_->setPatterns(types_[static_cast<std::size_t>(index)].patterns);
}

void FileDialog::openEntry(int row)
{
    // The key handler passes -1 when no row is current.
    if (row < 0 || row >= model_->rowCount())
        return;
    const FolderEntry &entry = model_->entry(row);
    if (entry.folder) {
        // The path is joined into bytes of its own before showFolder() replaces the listing that
        // entry points into.
        showFolder(joined(folder_, entry.local));
        return;
    }
    nameEdit_->setText(entry.name);
    // accept() reads the field, so a double-clicked file takes the same way as a typed name.
    accept();
}

void FileDialog::followSelection()
{
    const QModelIndex current = view_->currentIndex();
    // The current row also changes from code, as in selectNamedRow() or when the model is reset.
    // Without the focus check, that would overwrite the name being typed.
    if (!current.isValid() || !view_->hasFocus())
        return;
    const FolderEntry &entry = model_->entry(current.row());
    if (!entry.folder)
        nameEdit_->setText(entry.name);
}

void FileDialog::offerCompletions(const QString &text)
{
    // The completion list holds every name of the folder typed so far, and narrows itself to
    // the name being typed; it is made again only when the folder changes.
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // "/usr/lo" splits into "/usr/" and "lo". Without a slash, slash is -1: base is empty and the
    // folder shown is used.
    const QString base = text.left(slash + 1);
    const bool hidden = text.mid(slash + 1).startsWith(QLatin1Char('.'));
    const QByteArray folder = withoutTrailingSlashes(slash < 0 ? folder_ : resolve(base));
    const bool changed =
        folder != completionFolder_ || base != completionBase_ || hidden != completionHidden_;
    // The base, the hidden flag and completionFolder_ are set before the lookup, because listed()
    // compares with them and fills the completions from them.
    completionBase_ = base;
    completionHidden_ = hidden;
    if (folder != completionFolder_) {
        completionFolder_ = folder;
        // Read again, but without waiting for it when it has been read before.
        const auto wait = known_.contains(folder) ? std::chrono::milliseconds(0) : kGlance;
        if (std::optional<FolderListing> listing = lookup_->list(folder, wait))
            listed(folder, *listing);
    }
    // The base can change while the folder does not, as when "~/" is replaced by the home folder's
    // full path; the offered texts start with the base and must be made again.
    if (changed)
        fillCompletions();
}

void FileDialog::fillCompletions()
{
    // A folder not read yet gives an empty listing and so an empty list; listed() fills it when
    // the answer comes.
    const FolderListing listing = known_.value(completionFolder_);
    completions_->clear();
    for (int i : shownEntries(listing, model_->patterns(), completionHidden_)) {
        const FolderEntry &entry = listing.entries[static_cast<std::size_t>(i)];
        auto *item = new QStandardItem(kindIcon(entry.folder), entry.name);
        // The text that QCompleter compares and puts into the field, so it has to begin exactly as
        // the user typed it.
        item->setData(completionBase_ + entry.name, Qt::UserRole);
        completions_->appendRow(item);
    }
}

void FileDialog::accept()
{
    const QString text = nameEdit_->text();
    if (text.isEmpty())
        return;
    // Goes up one folder and leaves the dialog open; taken here, before it could be looked up as a
    // name.
    if (text == QLatin1String("..")) {
        nameEdit_->clear();
        showFolder(parentOf(folder_));
        return;
    }
    const QByteArray path = namedPath();
    // Set before the question, so that a late answer finds it in kindFound(). An answer in time
    // clears it again through finishAccept().
    pending_ = path;
    if (std::optional<FileKind> kind = lookup_->kindOf(path, kGlance))
        finishAccept(path, *kind);
    else
        refreshStatus();
}

void FileDialog::kindFound(const QByteArray &path, FileKind kind)
{
    // An answer for a name that has since been edited, or one that comes after the dialog was
    // closed, confirms nothing.
    if (path == pending_ && isVisible())
        finishAccept(path, kind);
}

void FileDialog::finishAccept(const QByteArray &path, FileKind kind)
{
    // Emptied first, so path must not be a reference to pending_ itself.
    pending_.clear();
    refreshStatus();
    // A folder is opened, not chosen. shownName_ goes with the field's text, as the set name is no
    // longer shown. Any other kind, even a name that does not exist, is accepted.
    if (kind == FileKind::Folder) {
        nameEdit_->clear();
        shownName_.clear();
        showFolder(path);
        return;
    }
    name_ = path;
    shownName_ = nameEdit_->text();
    QDialog::accept();
}

int FileDialog::run()
{
    // Copies of all that browsing can change, taken before exec() and put back after a cancel.
    const QByteArray folder = folder_;
    const auto history = history_;
    const QByteArray name = name_;
    const QString shown = shownName_;
    const QString field = nameEdit_->text();

    const int result = exec();
    // A kind that is still awaited must not count for the next run.
    pending_.clear();
    refreshStatus();
    completionFolder_.clear(); // an answer that comes later offers no completions
    completer_->popup()->hide();
    if (result == QDialog::Accepted) {
        // If "/b/x.png" was typed while "/a" was shown, the dialog now moves to "/b" with "x.png"
        // in the field. It is hidden by now, so nothing is read.
        setLocalFileName(name_); // shown next time as a name in its folder
    } else {
        showFolder(folder, false);
        // After showFolder(), which set the back button from the history of the cancelled run;
        // hence the button is set once more.
        history_ = history;
        back_->setEnabled(!history_.empty());
        name_ = name;
        // Put back together with the field's text: namedPath() uses the exact bytes of name_ only
        // while the two are equal.
        shownName_ = shown;
        nameEdit_->setText(field);
    }
    return result;
}

void FileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog counts as visible by now, so this call does read the folder, which the
    // constructor and setLocalFileName() could not do while it was hidden.
    showFolder(folder_, false); // what is there now
    // Only while the field still shows the set name; a text typed since has no row to select here.
    if (!name_.isEmpty() && nameEdit_->text() == shownName_)
        selectNamedRow();
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

bool FileDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the view and from the dialog, whose default button Return
    // would otherwise press.
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openEntry(view_->currentIndex().row());
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            // At the root the parent is the root itself, so the key just reads it again.
            showFolder(parentOf(folder_));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

FileDialog *makeOpenDialog(QWidget *parent)
{
    loadQtTranslation(); // before the dialog takes Qt's texts
    std::vector<FileDialog::FileType> types;
    // "*.tif;*.tiff" becomes two patterns, each of them a wildcard of its own in setPatterns().
    for (const FilterEntry &entry : kOpenFilter)
        types.push_back(
            {QString::fromLatin1(entry.name),
             QString::fromLatin1(entry.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return new FileDialog(parent, QStringLiteral("OpenDialog1"), FileDialog::Mode::Open,
                          std::move(types));
}

FileDialog *makeSaveDialog(QWidget *parent)
{
    loadQtTranslation(); // before the dialog takes Qt's texts
    // One type with no patterns: shownEntries() then filters nothing by name, apart from hidden
    // names.
    return new FileDialog(parent, QStringLiteral("SaveDialog1"), FileDialog::Mode::Save,
                          {{qtText("QFileDialog", "All Files (*)"), {}}});
}

} // namespace mirvane
