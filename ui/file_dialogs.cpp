#include "ui/file_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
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

// Qt's own dialog: it keeps its state in this process's private settings, where a desktop's
// native dialog would record the chosen files in the desktop's history.
QFileDialog *makeFileDialog(QWidget *parent, const char *name, QFileDialog::AcceptMode accept,
                            QFileDialog::FileMode mode)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(accept);
    dialog->setFileMode(mode);
    return dialog;
}

} // namespace

// The dialog's file model, its completer and its type list ("fileTypeCombo") are children that
// Qt's widget-based QFileDialog makes for itself; they are not public API. Their types and the
// object name were checked against Qt 6.4. A Qt that has renamed them leaves both look-ups empty,
// and the "All" entry would then match no file: check them again on moving to another Qt.
QFileDialog *makeOpenDialog(QWidget *parent)
{
    QFileDialog *dialog =
        makeFileDialog(parent, "OpenDialog1", QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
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

QFileDialog *makeSaveDialog(QWidget *parent)
{
    QFileDialog *dialog =
        makeFileDialog(parent, "SaveDialog1", QFileDialog::AcceptSave, QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

// Qt leaves a reused dialog's completion list on screen when Enter accepted the dialog while the
// list was showing, and the next click on the window would only close it.
int execFileDialog(QFileDialog *dialog)
{
    const int result = dialog->exec();
    for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (completer->popup() != nullptr)
            completer->popup()->hide();
    }
    return result;
}

} // namespace mirvane
