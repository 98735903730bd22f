// The request goes to the window system with the main window as its owner.

#include "dialog/toolkit/file_open_dialog.h"

#include "dialog/toolkit/application.h"
#include "dialog/toolkit/dialog.h"

namespace toolkit {

bool FileOpenDialog::DoModal() {
  OpenFileRequest request;
  request.filters = filters_;
  request.filterCount = filterCount_;
  request.options = options_;
  Application* application = Application::Instance();
  if (application != nullptr && application->MainWindow() != nullptr) {
    request.owner = application->MainWindow()->window();
  }
  path_ = System().ChooseFileToOpen(request);
  return !path_.empty();
}

}  // namespace toolkit
