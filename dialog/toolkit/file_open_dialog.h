// The open-file dialog: the user picks one existing file through the system's own
// dialog, offered through a list of filters. The dialog is owned by the application's
// main window when there is one, so that window waits while it is up.

#ifndef DIALOG_TOOLKIT_FILE_OPEN_DIALOG_H_
#define DIALOG_TOOLKIT_FILE_OPEN_DIALOG_H_

#include <cstddef>
#include <string>

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class FileOpenDialog {
 public:
  // A dialog offering `filters` (the first one is selected at first) with the
  // FileDialogOption bits `options`, no default extension and no initial name.
  // REQUIRES: `filters` outlives the object.
  template <size_t N>
  FileOpenDialog(const FileFilter (&filters)[N], unsigned options)
      : filters_(filters), filterCount_(N), options_(options) {}

  // Shows the dialog and waits. True when the user chose a file; false when the user
  // cancelled, and PathName() is then empty.
  bool DoModal();

  // The full path of the chosen file.
  const std::string& PathName() const { return path_; }

 private:
  const FileFilter* filters_;
  size_t filterCount_;
  unsigned options_;
  std::string path_;
};

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_FILE_OPEN_DIALOG_H_
