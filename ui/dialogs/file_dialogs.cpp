/*
 * Builds and drives an open or save dialog that leaves the reading of folders to a FolderReader
 * and waits for its answers for a bounded time. Navigation ends in showFolder(), which asks for a
 * listing; a prompt answer and a late one both arrive in arrangedCame(), which keeps it in known_
 * and hands it to the view through showState(). A change of sorting, type or hidden files goes
 * through rearrange(), which reuses the listing already read. Confirming runs from accept() to
 * finishAccept(), directly or by way of kindFound(). The name field carries a name twice, as shown
 * text and as raw bytes, so that names which do not decode cleanly still lead to the right file.
 */
#include "ui/dialogs/file_dialogs.h"

#include "ui/desktop/qt_translation.h"
#include "ui/dialogs/folder_model.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace mirvane {

namespace {

// How long the window waits for the file system before it goes on without the answer: short
// enough not to be felt, long enough that a local folder is shown whole when the dialog is.
constexpr std::chrono::milliseconds kGlance{150};

// How many folders' listings a dialog keeps, to show at once when it comes back to them.
constexpr qsizetype kKnownFolders = 32;
// The limit on the rows of all kept listings together. It is compared before a new listing is
// added, so a single folder larger than this is still kept and shown.
constexpr qsizetype kKnownNames = 1'000'000;

// The filter entries of the open dialog: the shown name and the patterns it stands for.
struct FilterEntry
{
    // Shown as it stands in the type combo, and returned by selectedNameFilter().
    const char *name;
    // Separated by semicolons without spaces, as makeOpenDialog() splits at the semicolon and
    // trims nothing.
    const char *patterns;
};
// The order is that of the type combo, and the constructor applies the first entry by
// chooseType(0).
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
    // Without a loaded translation this gives back the English source text. The constructor takes
    // most of its texts once, so a translation loaded later does not reach them.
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

// The root already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give "/home/a".
QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Expects a path without a trailing slash: "/a/b" gives "/a", but "/a/b/" would give "/a/b". Both
// "/a" and "/" give "/", so a walk upwards settles at the root instead of reaching an empty path.
QByteArray parentOf(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole name; a path ending in a
// slash gives an empty one.
QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The text that says a large folder is still being read, and how far.
QString readingText(int names)
{
    // Fixed to Russian, like the sentence around the number, so the digits are grouped alike
    // whatever the system locale is.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return QStringLiteral("Папка читается… прочитано имён: %1").arg(russian.toString(names));
}

// How long a folder that answers may take before the dialog says it is being read.
constexpr std::chrono::milliseconds kReadingShown{400};

// How long the window waits for a listing read before to be arranged anew.
constexpr std::chrono::milliseconds kBrief{15};

// The path of a local file:// address, as the file system's bytes: percent escapes that are
// not UTF-8 are the name's own bytes.
QByteArray localPathOf(const QUrl &url)
{
    // The fully encoded form is pure ASCII, so toLatin1() loses nothing, and decoding the escapes
    // as bytes turns %FF into the byte 0xFF rather than a replacement character.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

// Creates the widgets, connects them and leaves the dialog on the current directory. As the dialog
// is still hidden, the closing showFolder() sets up the path combo and the buttons but reads
// nothing; showEvent() does the first read.
FileDialog::FileDialog(QWidget *parent, const QString &objectName, Mode mode,
                       std::vector<FileType> types)
    : QDialog(parent)
    , types_(std::move(types))
    , reader_(new FolderReader(this))
    , model_(new FolderModel(this))
    , lookIn_(new QComboBox(this))
    , back_(new QToolButton(this))
    , forward_(new QToolButton(this))
    , up_(new QToolButton(this))
    , places_(new QListWidget(this))
    , view_(new QTreeView(this))
    , status_(new QLabel(this))
    , nameEdit_(new QLineEdit(this))
    , typeCombo_(new QComboBox(this))
    , completer_(new QCompleter(this))
    , completions_(new CompletionModel(this))
    , folder_(QFile::encodeName(QDir::currentPath()))
{
    setObjectName(objectName);
    setWindowTitle(qtText("QFileDialog", mode == Mode::Open ? "Open" : "Save As"));
    setSizeGripEnabled(true);

    lookIn_->setObjectName(QStringLiteral("lookInCombo"));
    const auto tool = [this](QToolButton *button, const char *name, QStyle::StandardPixmap icon,
                             const char *tip) {
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(qtText("QFileDialog", tip));
        button->setAccessibleName(button->toolTip());
        button->setAutoRaise(true);
    };
    tool(back_, "backButton", QStyle::SP_ArrowBack, "Back");
    tool(forward_, "forwardButton", QStyle::SP_ArrowForward, "Forward");
    tool(up_, "toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory");
    if (mode == Mode::Save) {
        // Made in save mode alone; a null newFolder_ later tells the layout and the context menu
        // to leave the action out.
        newFolder_ = new QToolButton(this);
        tool(newFolder_, "newFolderButton", QStyle::SP_FileDialogNewFolder, "Create New Folder");
        connect(newFolder_, &QToolButton::clicked, this, &FileDialog::newFolder);
    }

    // The places pane: filled when the places are found, on a thread.
    places_->setObjectName(QStringLiteral("sidebar"));
    places_->setAccessibleName(qtText("QFileDialog", "Sidebar"));
    places_->setToolTip(qtText("QFileDialog", "List of places and bookmarks"));
    places_->setUniformItemSizes(true);
    places_->setTextElideMode(Qt::ElideRight);
    // Where the platform activates items on a single click, both this signal and itemActivated
    // fire. The second showFolder() then finds folder_ already equal and adds nothing to the
    // history.
    connect(places_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showFolder(item->data(Qt::UserRole).toByteArray()); });
    connect(places_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { showFolder(item->data(Qt::UserRole).toByteArray()); });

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
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = view_->header();
    header->setSectionResizeMode(FolderModel::NameColumn, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    // Column widths and the splitter's shares are counted in digit widths, so they follow the
    // font.
    const int digit = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(FolderModel::SizeColumn, 11 * digit);
    header->resizeSection(FolderModel::TypeColumn, 20 * digit);
    header->resizeSection(FolderModel::DateColumn, 18 * digit);
    // A click on a header sorts by it; the reading thread does the sorting.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Set before sortIndicatorChanged is connected, so the initial indicator asks for no
    // rearranging.
    header->setSortIndicator(FolderModel::NameColumn, Qt::AscendingOrder);
    view_->installEventFilter(this);
    // Gives the first and last visible rows. Where no row lies under the viewport's bottom edge,
    // as in a short list, the last row of the model stands in; an empty model gives 0 and -1, an
    // empty range.
    model_->rowsInSight = [this] {
        const QRect sight = view_->viewport()->rect();
        const QModelIndex top = view_->indexAt(sight.topLeft());
        const QModelIndex bottom = view_->indexAt(sight.bottomLeft());
        return std::pair(top.isValid() ? top.row() : 0,
                         bottom.isValid() ? bottom.row() : model_->rowCount() - 1);
    };
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setVisible(false);

    nameEdit_->setObjectName(QStringLiteral("fileNameEdit"));
    nameEdit_->installEventFilter(this);
    completer_->setModel(completions_);
    // The completion role holds the whole text for the field, the typed folder part included,
    // which is why the activation handler can compare it with the field's text.
    completer_->setCompletionRole(Qt::UserRole);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    nameEdit_->setCompleter(completer_);
    // The popup would otherwise ask every one of thousands of completions for its size.
    if (auto *popup = qobject_cast<QListView *>(completer_->popup()))
        popup->setUniformItemSizes(true);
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
    top->addWidget(forward_);
    top->addWidget(up_);
    if (newFolder_ != nullptr)
        top->addWidget(newFolder_);
    auto *split = new QSplitter(this);
    split->setChildrenCollapsible(false);
    split->addWidget(places_);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({22 * digit, 60 * digit});
    grid->addWidget(lookInLabel, 0, 0);
    grid->addLayout(top, 0, 1, 1, 2);
    grid->addWidget(split, 1, 0, 1, 3);
    grid->addWidget(status_, 2, 0, 1, 3);
    grid->addWidget(nameLabel, 3, 0);
    grid->addWidget(nameEdit_, 3, 1);
    grid->addWidget(acceptButton, 3, 2);
    grid->addWidget(typeLabel, 4, 0);
    grid->addWidget(typeCombo_, 4, 1);
    grid->addWidget(cancelButton, 4, 2);
    grid->setColumnStretch(1, 1);
    resize(720, 420);

    // The reader's callbacks lead to the same handling as answers that come within a wait:
    // arrangedCame() for listings, and finishAccept(), through kindFound(), for the kind of a
    // confirmed path.
    reader_->onArranged = [this](const QByteArray &folder, const ArrangedListing &arranged) {
        arrangedCame(folder, arranged);
    };
    reader_->onDetails = [this](const QByteArray &folder, const DetailsBatch &batch) {
        detailsCame(folder, batch);
    };
    reader_->onKind = [this](const QByteArray &path, FileKind kind) { kindFound(path, kind); };
    reader_->onPlaces = [this](const std::vector<Place> &places) { showPlaces(places); };
    reader_->onMade = [this](const QByteArray &path, bool made) { folderMade(path, made); };
    // While a folder is read, the status follows how far it has come.
    statusTimer_.setInterval(200);
    connect(&statusTimer_, &QTimer::timeout, this, &FileDialog::refreshStatus);
    connect(acceptButton, &QPushButton::clicked, this, &FileDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &FileDialog::reject);
    connect(nameEdit_, &QLineEdit::returnPressed, this, &FileDialog::accept);
    // textEdited reports the user's typing and not setText(), so setField() neither cancels a
    // pending confirmation through this handler nor opens completions.
    connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        pending_.clear(); // a name confirmed before is not what is meant now
        folderChosen_ = false;
        refreshStatus();
        offerCompletions(text);
    });
    // A completion keeps the bytes of the name it completes with.
    connect(completer_, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) {
                // The bytes are recorded only when the field already holds this completion's full
                // text; namedPath() relies on them just while the two agree.
                if (nameEdit_->text() == index.data(Qt::UserRole).toString())
                    setField(index.data(CompletionModel::kLocalRole).toByteArray(),
                             nameEdit_->text());
            });
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { openEntry(index.row()); });
    connect(view_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { chooseRow(index.row()); });
    // Must come after setModel(), which gives the view a new selection model. This signal covers
    // moves by the keyboard, which clicked does not report.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FileDialog::followSelection);
    connect(view_, &QWidget::customContextMenuRequested, this, &FileDialog::showContextMenu);
    connect(
        header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
            // Indexed by header section, so its order has to match the model's columns; section 2
            // sorts by type. The clamp keeps an index such as -1 inside the table.
            static constexpr Arrangement::Column columns[] = {
                Arrangement::ByName, Arrangement::BySize, Arrangement::ByType, Arrangement::ByDate};
            sortColumn_ = columns[std::clamp(section, 0, 3)];
            descending_ = order == Qt::DescendingOrder;
            rearrange(folder_);
        });
    connect(typeCombo_, &QComboBox::activated, this, &FileDialog::chooseType);
    connect(lookIn_, &QComboBox::activated, this,
            [this](int index) { showFolder(lookIn_->itemData(index).toByteArray()); });
    // Back and forward each take the folder shown to the other's list.
    const auto step = [this](std::vector<QByteArray> &from, std::vector<QByteArray> &to) {
        if (from.empty())
            return;
        // A copy, as pop_back() would leave a reference to the last element dangling.
        const QByteArray folder = from.back();
        from.pop_back();
        to.push_back(folder_);
        // Not remembered, since showFolder() would otherwise push the folder again and clear
        // ahead_. With A in the history and B shown, Back shows A and leaves B in ahead_; Forward
        // reverses this.
        showFolder(folder, false);
    };
    connect(back_, &QToolButton::clicked, this, [this, step] { step(history_, ahead_); });
    connect(forward_, &QToolButton::clicked, this, [this, step] { step(ahead_, history_); });
    connect(up_, &QToolButton::clicked, this, [this] { showFolder(parentOf(folder_)); });

    // The combo's activated signal reports choices by the user, not the initial entry, so the
    // first type's patterns are taken here. No listing is known yet, and rearrange() returns at
    // once.
    chooseType(0);
    showFolder(folder_, false);
    nameEdit_->setFocus();
}

FileDialog::~FileDialog() = default;

// The name last set or confirmed, not what the field holds at the moment; selectedFile() gives
// that.
QString FileDialog::fileName() const
{
    return QFile::decodeName(name_);
}

void FileDialog::setFileName(const QString &path)
{
    setLocalFileName(QFile::encodeName(path));
}

// An absolute path also moves the dialog: "/a/b.png" shows the folder /a with b.png in the field.
// A relative name leaves the folder as it is. The row is selected last, when name_ and the field
// agree, as fieldShowsSetName() demands.
void FileDialog::setLocalFileName(const QByteArray &path)
{
    name_ = path;
    if (path.startsWith('/')) {
        const QByteArray folder = parentOf(path);
        if (folder != folder_)
            showFolder(folder);
        setField(baseName(path), QFile::decodeName(baseName(path)));
    } else {
        setField(path, QFile::decodeName(path));
    }
    selectNamedRow();
}

// Text and bytes are stored as a pair. While the field still shows this text, namedPath() uses the
// bytes; once the user edits it, the pair no longer matches and the typed text is encoded instead.
void FileDialog::setField(const QByteArray &local, const QString &shown)
{
    nameEdit_->setText(shown);
    fieldLocal_ = local;
    fieldText_ = shown;
    folderChosen_ = false;
}

// True while the user has not edited the field since the set name was put there. Base names are
// compared because name_ may be a full path where fieldLocal_ holds just its last part.
bool FileDialog::fieldShowsSetName() const
{
    return !name_.isEmpty() && !fieldText_.isEmpty() && nameEdit_->text() == fieldText_ &&
           baseName(name_) == baseName(fieldLocal_);
}

// Finds no row while the listing is still on its way or the name is filtered out, and then clears
// the selection; showState() tries again when rows come into an empty list.
void FileDialog::selectNamedRow()
{
    // A row left current from before would be taken for the name set now.
    const int row = fieldShowsSetName() ? model_->rowOf(baseName(name_)) : -1;
    if (row >= 0) {
        view_->setCurrentIndex(model_->index(row, 0));
    } else {
        view_->selectionModel()->clear();
        view_->setCurrentIndex({});
    }
}

QString FileDialog::directory() const
{
    return QFile::decodeName(folder_);
}

// cleanPath() resolves "." and ".." by text, so "/a/../b" becomes "/b". The path combo and the Up
// button cut paths at slashes and would treat ".." as a folder name.
void FileDialog::setDirectory(const QString &folder)
{
    showFolder(QFile::encodeName(QDir::cleanPath(folder)));
}

QByteArray FileDialog::typedBytes(const QString &typed)
{
    if (typed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(typed);
        if (url.isValid() && url.isLocalFile())
            return localPathOf(url);
    }
    return QFile::encodeName(typed);
}

// "~/x" becomes x in the home folder, as mid(1) keeps the slash. "~x" is not expanded and names an
// entry of the shown folder, as does any other path without a leading slash.
QByteArray FileDialog::resolve(const QByteArray &typed) const
{
    QByteArray path = typed;
    if (path == "~" || path.startsWith("~/"))
        path = QFile::encodeName(QDir::homePath()) + path.mid(1);
    return path.startsWith('/') ? path : joined(folder_, path);
}

QByteArray FileDialog::namedPath() const
{
    // The name as it was put into the field, while the field still shows it: the field may not
    // hold every byte of a name exactly (a line break, or bytes that are not UTF-8).
    const QString text = nameEdit_->text();
    // Resolving an empty name would give the shown folder itself with a slash after it.
    if (text.isEmpty())
        return {};
    if (!fieldText_.isEmpty() && text == fieldText_)
        return resolve(fieldLocal_);
    return resolve(typedBytes(text));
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

// Everything that decides which rows are shown and in what order. It is compared with the
// arrangement of a kept listing to tell whether that one must be arranged anew, so a new view
// option that affects the rows belongs here too.
Arrangement FileDialog::arrangement() const
{
    return {patterns_, showHidden_, sortColumn_, descending_};
}

// One line for several conditions, the most pressing first: a confirmed name without an answer, a
// folder without an answer, an unreadable folder, then the last failure. An empty text hides the
// label.
void FileDialog::refreshStatus()
{
    QString text;
    if (!pending_.isEmpty()) {
        text = notAnswering();
    } else if (!folderAnswered_) {
        // A folder silent for 150 ms is reported as not answering; one that answers is reported as
        // being read from 400 ms on. At 300 ms an answering folder therefore shows nothing, and
        // quick reads cause no flicker.
        const FolderReader::Progress progress = reader_->progress(folder_);
        const auto waited = std::chrono::steady_clock::now() - progress.since;
        if (progress.reading && !progress.answered && waited >= kGlance)
            text = notAnswering();
        else if (progress.reading && progress.answered && waited >= kReadingShown)
            text = readingText(progress.names);
    } else if (!folderReadable_) {
        text = cannotRead();
    } else {
        text = failure_;
    }
    if (status_->text() != text)
        status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void FileDialog::updateButtons()
{
    back_->setEnabled(!history_.empty());
    forward_->setEnabled(!ahead_.empty());
    up_->setEnabled(folder_ != "/");
}

// Makes a folder the current one and fills the list with the best that is at hand. With remember
// set, a change of folder goes into the history; step(), run() and showEvent() pass false because
// they manage the lists themselves or stay in place.
void FileDialog::showFolder(const QByteArray &folderPath, bool remember)
{
    const QByteArray folder = withoutTrailingSlashes(folderPath);
    if (folder.isEmpty())
        return;
    if (remember && folder != folder_) {
        history_.push_back(folder_);
        // A new turn makes the folders that Forward led to meaningless.
        ahead_.clear();
    }
    folder_ = folder;
    folderChosen_ = false;
    failure_.clear();
    updateButtons();
    places_->clearSelection();
    // Setting the row from code emits neither itemClicked nor itemActivated, so this does not call
    // showFolder() again.
    for (int row = 0; row < places_->count(); ++row) {
        if (places_->item(row)->data(Qt::UserRole).toByteArray() == folder_)
            places_->setCurrentRow(row);
    }

    lookIn_->clear();
    // Inserting at the front turns the upward walk around: for "/a/b" the combo lists "/", "/a",
    // "/a/b", and the last is made current. The loop ends because parentOf() comes to "/" in the
    // end.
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
    folderAnswered_ = false;
    if (std::optional<ArrangedListing> arranged = reader_->read(folder_, arrangement(), kGlance)) {
        arrangedCame(folder_, *arranged);
    } else if (const auto known = known_.constFind(folder_); known != known_.constEnd()) {
        // The earlier listing counts as an answer, so no reading message stands over it; the new
        // one replaces it in arrangedCame(). The iterator must not be used after rearrange(),
        // which can insert into known_ or clear it.
        showState(*known);
        if ((*known)->arranged.arrangement != arrangement())
            rearrange(folder_);
    } else {
        model_->clear();
    }
    refreshStatus();
}

void FileDialog::showState(const std::shared_ptr<FolderState> &state)
{
    // Taken before the rows change. Only a list that was empty gets the named row selected, so a
    // refresh does not pull the selection away from where the user has moved it.
    const bool wasEmpty = model_->rowCount() == 0;
    model_->show(state);
    folderAnswered_ = true;
    // A state without a listing counts as unreadable.
    folderReadable_ = state->arranged.listing && state->arranged.listing->readable;
    refreshStatus();
    if (wasEmpty && fieldShowsSetName())
        selectNamedRow();
}

// Takes in every listing, newly read or arranged again, for the shown folder, the completion
// folder or one left since. It stores the listing first and then updates whichever of the two
// views it concerns.
void FileDialog::arrangedCame(const QByteArray &folder, const ArrangedListing &arranged)
{
    const std::shared_ptr<FolderState> before = known_.value(folder);
    // A listing arranged again after a newer read came is of no more use: the newer one is
    // arranged instead.
    if (!arranged.fresh && before && before->arranged.listing != arranged.listing) {
        // Say listing 1 is being sorted when a new read stores listing 2: the sorted listing 1 is
        // dropped here, and listing 2 is sorted if it is not yet in the wanted order.
        if (folder == folder_ && before->arranged.arrangement != arrangement())
            rearrange(folder);
        return;
    }
    // A new object rather than a change to the old one, which the model may still be showing.
    auto state = std::make_shared<FolderState>();
    state->arranged = arranged;
    // Arranged again, a listing keeps the details it has.
    if (before && before->arranged.listing == arranged.listing) {
        // The same listing object means that just the order changed, so sizes and dates need not
        // be gathered again.
        state->details = before->details;
        state->detailsComplete = before->detailsComplete;
    }
    // Folders read before are kept, but not without end: a few huge ones are enough.
    qsizetype names = 0;
    for (const auto &known : std::as_const(known_))
        names += static_cast<qsizetype>(known->arranged.rows.size());
    // Replacing a folder already kept does not empty the store; a new one does, once 32 folders
    // are held or their rows exceed the limit.
    if ((known_.size() >= kKnownFolders || names > kKnownNames) && !known_.contains(folder))
        known_.clear();
    known_.insert(folder, state);
    if (folder == folder_) {
        // The user may have changed sorting or type while the thread worked. The listing is then
        // kept but not shown, and comes back here in the present arrangement.
        if (arranged.arrangement == arrangement())
            showState(state);
        else
            rearrange(folder);
    }
    if (folder == completionFolder_) {
        fillCompletions();
        // A late answer opens the popup only if the user is still in the field and the folder part
        // typed then still begins the text. An empty base, for names in the shown folder, matches
        // any text.
        if (isVisible() && nameEdit_->hasFocus() && nameEdit_->text().startsWith(completionBase_))
            completer_->complete();
    }
}

void FileDialog::detailsCame(const QByteArray &folder, const DetailsBatch &batch)
{
    const std::shared_ptr<FolderState> state = known_.value(folder);
    if (!state || !state->take(batch))
        return;
    // Details reach the view only if it shows this very state. Just the rows in sight are reported
    // as changed, which keeps a batch for a huge folder cheap.
    if (model_->state() == state) {
        const auto [first, last] = model_->rowsInSight();
        model_->detailsChanged(first, last);
    }
    // Sizes and dates reorder the list only when it is sorted by them.
    if (batch.last && folder == folder_ &&
        (sortColumn_ == Arrangement::BySize || sortColumn_ == Arrangement::ByDate))
        rearrange(folder);
}

// Works on the listing in memory, without reading the folder again, and does nothing for a folder
// not yet listed. An answer within 15 ms is used at once; a later one comes through onArranged.
void FileDialog::rearrange(const QByteArray &folder)
{
    const std::shared_ptr<FolderState> state = known_.value(folder);
    if (!state || !state->arranged.listing)
        return;
    if (std::optional<ArrangedListing> arranged = reader_->arrange(
            folder, state->arranged.listing, state->details, arrangement(), kBrief))
        arrangedCame(folder, *arranged);
}

void FileDialog::chooseType(int index)
{
    if (index < 0 || index >= static_cast<int>(types_.size()))
        return;
    patterns_ = types_[static_cast<std::size_t>(index)].patterns;
    rearrange(folder_);
    if (!completionFolder_.isEmpty())
        rearrange(completionFolder_);
}

void FileDialog::openEntry(int row)
{
    // Return pressed with no current row arrives here as -1.
    if (row < 0 || row >= model_->rowCount())
        return;
    const FolderEntry &entry = model_->entry(row);
    if (entry.folder) {
        // The path is put together before showFolder() replaces the rows, so entry is not needed
        // afterwards.
        showFolder(joined(folder_, entry.local));
        return;
    }
    setField(entry.local, entry.name);
    accept();
}

// A file's name goes into the field. A folder leaves the field alone and sets folderChosen_, so a
// name typed for saving survives while the user picks a folder, and accept() enters that folder
// first.
void FileDialog::chooseRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const FolderEntry &entry = model_->entry(row);
    if (entry.folder) {
        folderChosen_ = true;
        return;
    }
    setField(entry.local, entry.name);
}

void FileDialog::followSelection()
{
    const QModelIndex current = view_->currentIndex();
    // Rows also become current from code, as in selectNamedRow(); without the focus check that
    // could overwrite the name in the field.
    if (current.isValid() && view_->hasFocus())
        chooseRow(current.row());
}

// Splits the text at the last slash: "/usr/li" looks in /usr for names beginning with "li", while
// "pic" has an empty base and looks in the shown folder.
void FileDialog::offerCompletions(const QString &text)
{
    // The completion list holds the names of the folder typed so far that begin as the name
    // being typed; QCompleter then narrows it no further than that.
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const QString base = text.left(slash + 1);
    completionBegun_ = text.mid(slash + 1);
    const QByteArray folder =
        withoutTrailingSlashes(slash < 0 ? folder_ : resolve(typedBytes(base)));
    // Base, beginning and folder are all set before the read, because an answer within the wait
    // runs arrangedCame(), which fills the completions from them.
    completionBase_ = base;
    // Further letters of the same name reuse the listing, so a folder is not read again at every
    // key.
    if (folder != completionFolder_) {
        completionFolder_ = folder;
        // Read again, but without waiting for it when it has been read before.
        const auto wait = known_.contains(folder) ? std::chrono::milliseconds(0) : kGlance;
        if (std::optional<ArrangedListing> arranged = reader_->read(folder, arrangement(), wait))
            arrangedCame(folder, *arranged);
    }
    fillCompletions();
}

void FileDialog::fillCompletions()
{
    const std::shared_ptr<FolderState> state = known_.value(completionFolder_);
    if (!state) {
        completions_->clear();
        return;
    }
    // A typed leading dot asks for hidden names, even when the list does not show them.
    const bool hidden = showHidden_ || completionBegun_.startsWith(QLatin1Char('.'));
    completions_->show(state->arranged, completionBase_, typedBytes(completionBase_),
                       completionBegun_, hidden);
}

void FileDialog::showContextMenu(const QPoint &at)
{
    QMenu menu(this);
    QAction *hidden = menu.addAction(qtText("QFileDialog", "Show &hidden files"));
    hidden->setObjectName(QStringLiteral("qt_show_hidden_action"));
    hidden->setCheckable(true);
    hidden->setChecked(showHidden_);
    connect(hidden, &QAction::toggled, this, [this](bool on) {
        showHidden_ = on;
        // Hidden files are part of the arrangement, so switching them needs no new read.
        rearrange(folder_);
    });
    if (newFolder_ != nullptr) {
        QAction *made = menu.addAction(qtText("QFileDialog", "&New Folder"));
        made->setObjectName(QStringLiteral("qt_new_folder_action"));
        connect(made, &QAction::triggered, this, &FileDialog::newFolder);
    }
    // The view reports the position in viewport coordinates. exec() returns once the menu is
    // closed, so the menu can live on the stack.
    menu.exec(view_->viewport()->mapToGlobal(at));
}

void FileDialog::showPlaces(const std::vector<Place> &places)
{
    places_->clear();
    for (const Place &place : places) {
        QIcon icon = kindIcon(true);
        QString name = place.name;
        switch (place.kind) {
        case Place::Home:
            icon = style()->standardIcon(QStyle::SP_DirHomeIcon);
            name = QStringLiteral("Домашняя папка");
            break;
        case Place::Root:
            icon = style()->standardIcon(QStyle::SP_ComputerIcon);
            name = qtText("QFileSystemModel", "Computer");
            break;
        case Place::Volume:
            icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
            break;
        case Place::Network:
            icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
            break;
        case Place::UserFolder:
        case Place::Bookmark:
            break;
        }
        // Constructed with the list as its parent, the item is appended to it and owned by it.
        auto *item = new QListWidgetItem(icon, name, places_);
        item->setData(Qt::UserRole, place.path);
        item->setToolTip(QFile::decodeName(place.path));
        if (place.path == folder_)
            places_->setCurrentItem(item);
    }
}

void FileDialog::newFolder()
{
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("newFolderDialog"));
    ask.setWindowTitle(qtText("QFileDialog", "Create New Folder"));
    ask.setLabelText(QStringLiteral("Имя папки:"));
    ask.setTextValue(qtText("QFileDialog", "New Folder"));
    ask.setOkButtonText(qtText("QPlatformTheme", "OK"));
    ask.setCancelButtonText(qtText("QPlatformTheme", "Cancel"));
    // Wide enough for its title and a long name; its layout takes its width from the field.
    if (auto *field = ask.findChild<QLineEdit *>())
        field->setMinimumWidth(40 * fontMetrics().horizontalAdvance(QLatin1Char('0')));
    if (ask.exec() != QDialog::Accepted)
        return;
    const QByteArray name = QFile::encodeName(ask.textValue().trimmed());
    // A slash would put the folder somewhere else than in the one shown, and "." and ".." already
    // exist everywhere.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") {
        failure_ = QStringLiteral("Такое имя папке дать нельзя.");
        refreshStatus();
        return;
    }
    // The outcome comes to folderMade() by way of onMade.
    reader_->makeFolder(joined(folder_, name));
}

void FileDialog::folderMade(const QByteArray &path, bool made)
{
    // The user may have gone to another folder meanwhile; the answer then neither moves the dialog
    // nor shows a failure there.
    if (parentOf(path) != folder_)
        return;
    if (!made) {
        failure_ = QStringLiteral("Папку не удалось создать.");
        refreshStatus();
        return;
    }
    // The save goes into the folder just made.
    showFolder(path);
}

void FileDialog::dropped(const QByteArray &path)
{
    // A folder is entered; a file is chosen in its folder.
    const std::optional<FileKind> kind = reader_->kindOf(path, kGlance);
    if (kind == FileKind::Folder) {
        showFolder(path);
        return;
    }
    showFolder(parentOf(path));
    setField(baseName(path), QFile::decodeName(baseName(path)));
    if (const int row = model_->rowOf(baseName(path)); row >= 0)
        view_->setCurrentIndex(model_->index(row, 0));
    nameEdit_->setFocus();
}

// Decides in a fixed order: a folder chosen in the list, an empty field, "..", then the named
// path. The last may close the dialog at once, or later when the file system answers.
void FileDialog::accept()
{
    // A folder chosen in the list is entered, whatever the name field holds.
    if (folderChosen_) {
        const QModelIndex current = view_->currentIndex();
        folderChosen_ = false;
        if (current.isValid() && model_->entry(current.row()).folder) {
            showFolder(joined(folder_, model_->entry(current.row()).local));
            return;
        }
    }
    const QString text = nameEdit_->text();
    if (text.isEmpty())
        return;
    if (text == QLatin1String("..")) {
        nameEdit_->clear();
        showFolder(parentOf(folder_));
        return;
    }
    const QByteArray path = namedPath();
    // Set before the question is asked, so a late answer can be recognised in kindFound(). Editing
    // the field clears it, which withdraws the confirmation.
    pending_ = path;
    if (std::optional<FileKind> kind = reader_->kindOf(path, kGlance))
        finishAccept(path, *kind);
    else
        refreshStatus();
}

void FileDialog::kindFound(const QByteArray &path, FileKind kind)
{
    // Answers for other paths, such as an earlier confirmation since replaced, are ignored, and so
    // is one that comes after the dialog was closed.
    if (path == pending_ && isVisible())
        finishAccept(path, kind);
}

// Ends a confirmation: a folder is entered and the dialog stays open with an empty field; anything
// else becomes the result.
void FileDialog::finishAccept(const QByteArray &path, FileKind kind)
{
    pending_.clear();
    refreshStatus();
    if (kind == FileKind::Folder) {
        setField({}, {});
        nameEdit_->clear();
        showFolder(path);
        return;
    }
    // A new name in a folder that is not there either: the next run does not go there.
    leftMissingFolder_ =
        kind == FileKind::Missing && reader_->kindOf(parentOf(path), kGlance) == FileKind::Missing;
    // The result is stored only here, and the base class closes the dialog; calling this class's
    // own accept() would begin the check again.
    name_ = path;
    QDialog::accept();
}

// Runs the dialog modally and leaves it ready for the next run. The state is saved first because
// browsing changes folder and history at once, and a cancelled run must leave no trace of that.
int FileDialog::run()
{
    const QByteArray folder = folder_;
    const auto history = history_;
    const auto ahead = ahead_;
    const QByteArray name = name_;
    const QByteArray fieldLocal = fieldLocal_;
    const QString fieldText = fieldText_;
    const QString field = nameEdit_->text();

    // Cleared for each run, as a cancelled one may not reach finishAccept(), which sets it.
    leftMissingFolder_ = false;
    const int result = exec();
    // A kind that arrives after closing must not confirm the old name in a later run.
    pending_.clear();
    refreshStatus();
    completionFolder_.clear(); // an answer that comes later offers no completions
    completer_->popup()->hide();
    if (result == QDialog::Accepted && leftMissingFolder_) {
        // The whole path stays in the field while folder_ remains where it was, so the next
        // showing does not open on a folder that does not exist.
        setField(name_, QFile::decodeName(name_));
        selectNamedRow();
    } else if (result == QDialog::Accepted) {
        setLocalFileName(name_); // shown next time as a name in its folder
    } else {
        showFolder(folder, false);
        // Restored after showFolder(), which has set the buttons by the lists of the cancelled
        // run; hence the second updateButtons().
        history_ = history;
        ahead_ = ahead;
        updateButtons();
        name_ = name;
        // Not by setField(), which would make text and fieldText_ equal. If the user had typed
        // over a set name before this run, the two differ, and they must still differ afterwards.
        nameEdit_->setText(field);
        fieldLocal_ = fieldLocal;
        fieldText_ = fieldText;
    }
    return result;
}

void FileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    statusTimer_.start();
    reader_->findPlaces(sessionPlaceSources()); // volumes come and go between runs
    // isVisible() already holds inside the show event, so this call does read the folder, unlike
    // those made while the dialog was hidden.
    showFolder(folder_, false);                 // what is there now
    if (fieldShowsSetName())
        selectNamedRow();
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

void FileDialog::hideEvent(QHideEvent *event)
{
    // A hidden dialog has no status to keep up to date; showEvent() starts the timer again.
    statusTimer_.stop();
    QDialog::hideEvent(event);
}

bool FileDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Handled and consumed here, so the same key press reaches neither the view's
            // activated signal nor the dialog's default button.
            openEntry(view_->currentIndex().row());
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            showFolder(parentOf(folder_));
            return true;
        }
    }
    // A file dragged into the name field is chosen, not typed in as its address.
    if (watched == nameEdit_ &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop)) {
        // The drag-enter and drag-move events derive from QDropEvent, so one cast serves all three
        // types.
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Text and remote addresses are left to the line edit's own handling. Of several files,
        // the first counts.
        if (urls.isEmpty() || !urls.first().isLocalFile())
            return false;
        // Declared a copy whatever the source proposed, so that the source does not take the drop
        // for a move and remove its file.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Enter and move events just signal that the drop is welcome; the path is used at the drop
        // itself.
        if (event->type() == QEvent::Drop)
            dropped(withoutTrailingSlashes(localPathOf(urls.first())));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

FileDialog *makeOpenDialog(QWidget *parent)
{
    loadQtTranslation(); // before the dialog takes Qt's texts
    std::vector<FileDialog::FileType> types;
    // "*.tif;*.tiff" becomes a list of two patterns, while the name goes into the combo unchanged.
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
    // A single type with an empty pattern list, so the combo has one entry and chooseType(0)
    // leaves patterns_ empty.
    return new FileDialog(parent, QStringLiteral("SaveDialog1"), FileDialog::Mode::Save,
                          {{qtText("QFileDialog", "All Files (*)"), {}}});
}

} // namespace mirvane
