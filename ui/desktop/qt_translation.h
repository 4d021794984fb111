#pragma once

// Qt's own texts (its dialogs' buttons and labels, its context menus, the message box's button)
// in the interface's language, Russian, whatever the system's language. The translation is
// installed at its first need rather than at the start: nothing in the main window comes from
// Qt's catalogue, and reading it on every start would cost time and memory for a window that
// may never open a dialog.

namespace mirvane {

// Installs Qt's Russian translation on the application; only the first call does anything.
// Called before every dialog and message box is made and before every context menu event.
void loadQtTranslation();

} // namespace mirvane
