#pragma once

// The main window's open and save dialogs: Qt's own file dialog, set up the way the window
// design's dialogs behave.

class QFileDialog;
class QWidget;

namespace mirvane {

// The open dialog (object name "OpenDialog1"): one existing file, with the picture types' filter
// list and its first entry, every picture type, chosen.
[[nodiscard]] QFileDialog *makeOpenDialog(QWidget *parent);

// The save dialog (object name "SaveDialog1"): any name, no question before an existing file is
// replaced.
[[nodiscard]] QFileDialog *makeSaveDialog(QWidget *parent);

// Runs a file dialog modally and returns its result; it leaves no completion list on screen.
int execFileDialog(QFileDialog *dialog);

} // namespace mirvane
