#pragma once

// The main window's open and save dialogs.

#include "filesystem/folder_reading.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QUrl;
class QToolButton;
class QTreeView;
class QWidget;

namespace mirvane {

class CompletionModel;
class FolderModel;
struct FolderState;

// A file dialog that never waits on the file system. Folders are read, arranged and names
// looked up on threads of their own (FolderReader); a folder that does not answer within a glance
// (a slow or vanished network mount) leaves the dialog answering, says so, and fills in when the
// answer comes. A large folder is shown when its reading thread has sorted it, and is counted while
// it is read. Kinds of files come from their names and from stat, never from reading a file, so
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
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFolder(const QByteArray &folder, bool remember = true);
    void arrangedCame(const QByteArray &folder, const ArrangedListing &arranged);
    void detailsCame(const QByteArray &folder, const DetailsBatch &batch);
    void showState(const std::shared_ptr<FolderState> &state);
    // Arranges a folder read before again, for the arrangement chosen now.
    void rearrange(const QByteArray &folder);
    [[nodiscard]] Arrangement arrangement() const;
    void kindFound(const QByteArray &path, FileKind kind);
    void finishAccept(const QByteArray &path, FileKind kind);
    void chooseType(int index);
    void openEntry(int row);
    // A row chosen in the list: a file's name goes into the name field.
    void chooseRow(int row);
    void followSelection();
    void offerCompletions(const QString &text);
    void fillCompletions();
    void showContextMenu(const QPoint &at);
    void dropped(const QByteArray &path);
    void showPlaces(const std::vector<Place> &places);
    // Asks for a name and makes a folder of it in the folder shown.
    void newFolder();
    void folderMade(const QByteArray &path, bool made);
    // Says when the file system keeps the dialog waiting, that a large folder is being read,
    // or that the folder cannot be read.
    void refreshStatus();
    void updateButtons();
    // The name field's text as the file system's bytes: a file:// address as its path.
    [[nodiscard]] static QByteArray typedBytes(const QString &typed);
    [[nodiscard]] QByteArray resolve(const QByteArray &typed) const;
    // The path that the name field names now.
    [[nodiscard]] QByteArray namedPath() const;
    // Puts a name into the name field, keeping its bytes while the field shows it.
    void setField(const QByteArray &local, const QString &shown);
    [[nodiscard]] bool fieldShowsSetName() const;
    // Selects the set name's row in the list, when it is there, and no row otherwise.
    void selectNamedRow();

    std::vector<FileType> types_;
    FolderReader *reader_;
    FolderModel *model_;
    QComboBox *lookIn_;
    QToolButton *back_;
    QToolButton *forward_;
    QToolButton *up_;
    QToolButton *newFolder_ = nullptr; // the save dialog's
    QListWidget *places_;
    QTreeView *view_;
    QLabel *status_;
    QLineEdit *nameEdit_;
    QComboBox *typeCombo_;
    QCompleter *completer_;
    CompletionModel *completions_;
    QTimer statusTimer_;

    QByteArray folder_;               // the folder shown
    std::vector<QByteArray> history_; // the folders shown before it, for the back button
    std::vector<QByteArray> ahead_;   // the folders gone back from, for the forward button
    QByteArray name_;                 // the file name, as set or confirmed
    QByteArray fieldLocal_;           // the name field's name as bytes, while it shows...
    QString fieldText_;               // ...this text
    bool folderAnswered_ = false;     // the folder shown has been read, or failed to be
    bool folderReadable_ = true;
    bool folderChosen_ = false;      // a folder was chosen in the list since the field was set
    bool leftMissingFolder_ = false; // the confirmed name is in a folder that is not there
    QStringList patterns_;           // the chosen type's
    bool showHidden_ = false;
    Arrangement::Column sortColumn_ = Arrangement::ByName;
    bool descending_ = false;
    QString failure_;             // what the last action on the file system could not do
    QByteArray pending_;          // a confirmed name whose kind is still awaited
    QByteArray completionFolder_; // the folder that the name field's text goes into
    QString completionBase_;      // the text up to that folder's last slash
    QString completionBegun_;     // the name being typed after that slash
    QHash<QByteArray, std::shared_ptr<FolderState>> known_; // the folders read, as last read
};

// The open dialog (object name "OpenDialog1"): any name, existing or not, with the picture
// types' filter list and its first entry, every picture type, chosen.
[[nodiscard]] FileDialog *makeOpenDialog(QWidget *parent);

// The save dialog (object name "SaveDialog1"): any name, no question before an existing file is
// replaced.
[[nodiscard]] FileDialog *makeSaveDialog(QWidget *parent);

} // namespace mirvane
