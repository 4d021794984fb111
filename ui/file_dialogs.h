#pragma once

// The main window's open and save dialogs.

#include "ui/file_lookup.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QWidget;

namespace mirvane {

class FolderModel;

// A file dialog that never waits on the file system. Folders are read, and names looked up, on
// threads of their own (FileLookup); a folder that does not answer within a glance (a slow or
// vanished network mount) leaves the dialog answering, says so, and fills in when the answer
// comes. Kinds of files come from their names and from stat, never from reading a file, so
// /proc, /sys, /dev and FIFOs cannot hold it up either.
//
// The file name is held the way the window design's dialogs hold it: set before the dialog
// runs, read after it is confirmed, and kept exactly, as the file system's bytes. A typed name
// is one name whatever it holds (quotes, spaces, a leading dash), need not exist, and is
// taken whatever the type list shows.
class FileDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode {
        Open,
        Save,
    };
    // A type list entry: its shown name and the patterns it stands for.
    struct FileType
    {
        QString name;
        QStringList patterns;
    };

    FileDialog(QWidget *parent, const QString &objectName, Mode mode, std::vector<FileType> types);
    ~FileDialog() override;

    // An absolute path also shows its folder; a bare name is taken in the folder shown.
    void setFileName(const QString &path);
    void setLocalFileName(const QByteArray &path);
    // The confirmed name as a full path, or what was set.
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] QByteArray localFileName() const { return name_; }

    // Runs the dialog modally and returns its result. A cancel leaves the file name and the
    // folder as they were, and no completion list stays on screen.
    int run();

    // Confirms the name in the name field whatever it names, unless it names a folder, which
    // is then shown instead. While the file system has not answered what the name is, the
    // dialog stays open and answering, and confirms when the answer comes.
    void accept() override;

    // The folder shown, and showing another.
    [[nodiscard]] QString directory() const;
    void setDirectory(const QString &folder);
    // The file a confirm would choose now.
    [[nodiscard]] QString selectedFile() const;

    [[nodiscard]] QStringList nameFilters() const;
    [[nodiscard]] QString selectedNameFilter() const;
    // The names the file list shows now, folders first.
    [[nodiscard]] QStringList shownNames() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFolder(const QByteArray &folder, bool remember = true);
    void listed(const QByteArray &folder, const FolderListing &listing);
    void showListing(const FolderListing &listing);
    void kindFound(const QByteArray &path, FileKind kind);
    void finishAccept(const QByteArray &path, FileKind kind);
    void chooseType(int index);
    void openEntry(int row);
    void followSelection();
    void offerCompletions(const QString &text);
    void fillCompletions();
    // Says when the file system keeps the dialog waiting, or the folder cannot be read.
    void refreshStatus();
    [[nodiscard]] QByteArray resolve(const QString &typed) const;
    // The path that the name field names now.
    [[nodiscard]] QByteArray namedPath() const;
    // Selects the set name's row in the list, when it is there.
    void selectNamedRow();

    std::vector<FileType> types_;
    FileLookup *lookup_;
    FolderModel *model_;
    QComboBox *lookIn_;
    QToolButton *back_;
    QToolButton *up_;
    QTreeView *view_;
    QLabel *status_;
    QLineEdit *nameEdit_;
    QComboBox *typeCombo_;
    QCompleter *completer_;
    QStandardItemModel *completions_;

    QByteArray folder_;               // the folder shown
    std::vector<QByteArray> history_; // the folders shown before it, for the back button
    QByteArray name_;                 // the file name, as set or confirmed
    QString shownName_;               // the name field's text when the name was last set
    bool folderAnswered_ = false;     // the folder shown has been read, or failed to be
    bool folderReadable_ = true;
    QByteArray pending_;                     // a confirmed name whose kind is still awaited
    QByteArray completionFolder_;            // the folder that the name field's text goes into
    QString completionBase_;                 // the text up to that folder's last slash
    bool completionHidden_ = false;          // the name being typed starts with a dot
    QHash<QByteArray, FolderListing> known_; // the folders read, as last read
};

// The open dialog (object name "OpenDialog1"): any name, existing or not, with the picture
// types' filter list and its first entry, every picture type, chosen.
[[nodiscard]] FileDialog *makeOpenDialog(QWidget *parent);

// The save dialog (object name "SaveDialog1"): any name, no question before an existing file is
// replaced.
[[nodiscard]] FileDialog *makeSaveDialog(QWidget *parent);

} // namespace mirvane
