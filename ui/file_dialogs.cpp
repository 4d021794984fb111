#include "ui/file_dialogs.h"

#include "ui/qt_translation.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QStringList>

#include <iterator>

namespace mirvane {

namespace {

// The open dialog's filter entries: the shown name and the patterns it stands for.
struct FilterEntry
{
    const char *name;
    const char *patterns;
};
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

// Icons and type names that never read a file. Qt's own provider asks the MIME database for
// each file's type, which reads the content of a file whose name says nothing (every file in
// /proc and /sys); some of those block a reader for ever, and the database stays locked
// meanwhile, so the window froze too. Here a file's type comes from its name alone.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot() || info.isDir())
            return QFileIconProvider::type(info);
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

// One for the whole run: the dialogs' file models use it from their own threads until they
// are gone, so it is never destroyed.
QFileIconProvider *nameOnlyIconProvider()
{
    static QFileIconProvider *const provider = new NameOnlyIconProvider;
    return provider;
}

} // namespace

FileDialog::FileDialog(QWidget *parent, const QString &objectName, AcceptMode mode)
    : QFileDialog(parent)
{
    // Qt's own dialog: it keeps its state in this process's private settings, where a
    // desktop's native dialog would record the chosen files in the desktop's history.
    setObjectName(objectName);
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(mode);
    setFileMode(QFileDialog::AnyFile);
    setIconProvider(nameOnlyIconProvider());
}

// The name field ("fileNameEdit") is a child that Qt's widget-based QFileDialog makes for
// itself, as are the file model, its completer, the file list ("listView") and the type list
// ("fileTypeCombo") used below; they are not public API. Their types and object names were checked
// against Qt 6.4. A Qt that has renamed them leaves the look-ups empty: the dialog then falls back
// on Qt's own reading of the name, and the "All" entry would match no file. Check them again on
// moving to another Qt.
QLineEdit *FileDialog::nameEdit() const
{
    return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

void FileDialog::setFileName(const QString &path)
{
    fileName_ = path;
    if (QLineEdit *edit = nameEdit(); edit != nullptr && path.isEmpty())
        edit->clear();
    else
        selectFile(path);
    shownName_ = nameEdit() != nullptr ? nameEdit()->text() : QString();
}

void FileDialog::setLocalFileName(const QByteArray &path)
{
    localName_ = path;
    setFileName(QFile::decodeName(path));
}

QByteArray FileDialog::localFileName() const
{
    if (!localName_.isEmpty() && fileName_ == QFile::decodeName(localName_))
        return localName_;
    return QFile::encodeName(fileName_);
}

int FileDialog::run()
{
    const QString folder = directory().absolutePath();
    const QString name = fileName_;
    const QString shown = shownName_;
    QLineEdit *edit = nameEdit();
    const QString field = edit != nullptr ? edit->text() : QString();

    const int result = exec();
    // Qt leaves a reused dialog's completion list on screen when Enter accepted the dialog
    // while the list was showing, and the next click on the window would only close it.
    for (QCompleter *completer : findChildren<QCompleter *>()) {
        if (completer->popup() != nullptr)
            completer->popup()->hide();
    }
    if (result == QDialog::Accepted) {
        setFileName(fileName_); // shown next time as a name in its folder
    } else {
        setDirectory(folder);
        fileName_ = name;
        shownName_ = shown;
        if (edit != nullptr)
            edit->setText(field);
    }
    return result;
}

int FileDialog::selectedRowCount() const
{
    const auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    return list != nullptr && list->selectionModel() != nullptr
               ? static_cast<int>(list->selectionModel()->selectedRows().size())
               : 0;
}

QString FileDialog::namedFile()
{
    // Qt answers the files selected in the list, and reads the name field only when none is.
    // A file picked in the list writes its name in the field, and a name typed in the field
    // selects the file it names instead of the one selected before. But while the field does
    // not have the focus (a name pasted with the middle button into a dialog not yet active),
    // the file preselected by setFileName stays selected: alone, when the new name is not in
    // the list, or first, beside the named file, with the field rewritten as a list of the
    // two. The preselected file is set aside here; the field no longer shows its name.
    auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (list != nullptr && list->selectionModel() != nullptr && !fileName_.isEmpty()) {
        const QFileInfo preselected(fileName_);
        for (const QModelIndex &row : list->selectionModel()->selectedRows()) {
            if (QFileInfo(row.data(QFileSystemModel::FilePathRole).toString()) == preselected)
                list->selectionModel()->select(row, QItemSelectionModel::Deselect |
                                                        QItemSelectionModel::Rows);
        }
    }
    return selectedFiles().value(0);
}

void FileDialog::accept()
{
    QLineEdit *edit = nameEdit();
    if (edit == nullptr) {
        QFileDialog::accept();
        fileName_ = selectedFiles().value(0);
        return;
    }
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    if (text == QLatin1String("..")) {
        QFileDialog::accept(); // Qt's way up to the parent folder
        return;
    }

    // The name as it was set, while the field still shows it: the field may not hold every
    // character of a name exactly (a line break, for one). More than one file selected (in a
    // dialog that selects one) is Qt's list of the preselected file and a named one: the named
    // one. A name typed with quotes is one name, where Qt would read a list of the names
    // between them. Anything else is read the way Qt reads it: a file picked in the list, or
    // the typed name in the folder shown.
    QString path;
    if (!shownName_.isEmpty() && text == shownName_)
        path = directory().absoluteFilePath(QFileInfo(fileName_).fileName());
    else if (selectedRowCount() > 1)
        path = namedFile();
    else if (text.contains(QLatin1Char('"')))
        path = directory().absoluteFilePath(text);
    else
        path = namedFile();
    if (path.isEmpty())
        return;

    const QFileInfo info(path);
    if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        edit->clear();
        shownName_.clear();
        return;
    }
    fileName_ = path;
    shownName_ = text;
    QDialog::accept();
}

FileDialog *makeOpenDialog(QWidget *parent)
{
    loadQtTranslation(); // before Qt's dialog sets its texts
    auto *dialog = new FileDialog(parent, QStringLiteral("OpenDialog1"), QFileDialog::AcceptOpen);
    QStringList names;
    for (const FilterEntry &entry : kOpenFilter)
        names << QString::fromLatin1(entry.name);
    dialog->setNameFilters(names);
    dialog->selectNameFilter(names.first());

    // Qt takes a filter's patterns from its shown name and splits them on spaces, so the
    // semicolon lists would match nothing: the patterns are set on the file model by hand,
    // after the dialog has set its own for the chosen entry.
    auto *model = dialog->findChild<QFileSystemModel *>();
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    const auto applyPatterns = [model](int index) {
        if (model == nullptr || index < 0 || index >= static_cast<int>(std::size(kOpenFilter)))
            return;
        model->setNameFilters(
            QString::fromLatin1(kOpenFilter[static_cast<std::size_t>(index)].patterns)
                .split(QLatin1Char(';'), Qt::SkipEmptyParts));
    };
    if (types != nullptr) {
        QObject::connect(types, &QComboBox::activated, dialog, applyPatterns);
        applyPatterns(types->currentIndex());
    }
    return dialog;
}

FileDialog *makeSaveDialog(QWidget *parent)
{
    loadQtTranslation(); // before Qt's dialog sets its texts
    auto *dialog = new FileDialog(parent, QStringLiteral("SaveDialog1"), QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

} // namespace mirvane
