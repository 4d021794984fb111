#pragma once

// The main window's open and save dialogs: Qt's own file dialog, set up the way the window
// design's dialogs behave.

#include <QByteArray>
#include <QFileDialog>
#include <QString>

class QLineEdit;
class QWidget;

namespace mirvane {

// A file dialog that holds its file name the way the window design's dialogs do: set before
// the dialog runs, read after it is confirmed, and kept exactly. Qt's own selectedFiles()
// reads quotes in a name as a list of names, and Qt refuses a typed name that is missing or
// outside the filter, so the name is taken from the name field here. Whether a name is a file
// or a folder is decided without reading any file, so no folder can freeze the dialog.
class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    FileDialog(QWidget *parent, const QString &objectName, AcceptMode mode);

    // An absolute path also shows its folder; a bare name is taken in the folder shown.
    void setFileName(const QString &path);
    // The confirmed name as a full path, or what setFileName was given.
    [[nodiscard]] QString fileName() const { return fileName_; }

    // A name given as the file system's own bytes (a dropped file's). A name that is not valid
    // UTF-8 has no exact QString: the dialog shows it with replacement characters, and while
    // it still holds that name, localFileName() gives back the bytes themselves.
    void setLocalFileName(const QByteArray &path);
    // The confirmed name as the file system's bytes.
    [[nodiscard]] QByteArray localFileName() const;

    // Runs the dialog modally and returns its result. A cancel leaves the file name and the
    // folder as they were, and no completion list stays on screen.
    int run();

    // Confirms the name in the name field whatever it names, unless it names a folder, which
    // is then shown instead.
    void accept() override;

private:
    [[nodiscard]] QLineEdit *nameEdit() const;
    [[nodiscard]] int selectedRowCount() const;
    // The file that the name field names: Qt's answer, less the preselected file.
    [[nodiscard]] QString namedFile();

    QString fileName_;
    QByteArray localName_; // what setLocalFileName was given
    QString shownName_;    // the name field's text when setFileName or a confirm last set it
};

// The open dialog (object name "OpenDialog1"): any name, existing or not, with the picture
// types' filter list and its first entry, every picture type, chosen.
[[nodiscard]] FileDialog *makeOpenDialog(QWidget *parent);

// The save dialog (object name "SaveDialog1"): any name, no question before an existing file is
// replaced.
[[nodiscard]] FileDialog *makeSaveDialog(QWidget *parent);

} // namespace mirvane
