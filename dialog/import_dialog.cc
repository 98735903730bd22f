// The import dialog's handlers. An import runs inside the "Import..." handler on the
// dialog's own thread; the run disables both buttons while it lasts, so no second run
// can start from the dialog before the first returns.

#include "dialog/import_dialog.h"

#include "dialog/about_dialog.h"
#include "dialog/dialog_run.h"
#include "dialog/export_extension.h"
#include "dialog/resource.h"
#include "dialog/toolkit/data_exchange.h"
#include "dialog/toolkit/file_open_dialog.h"
#include "dialog/toolkit/paint_context.h"
#include "dialog/toolkit/system_menu.h"

ImportDialog* CurrentDialog = nullptr;

const char kImportPrompt[] = "Click 'Import' to import a .DEX file.";

namespace {

const toolkit::FileFilter kExportFilters[] = {
    {"Database Import files (*.dex)", "*.dex"},
    {"All files (*.*)", "*.*"},
};

// Sets `line` to `text`; true when that changed it.
bool Change(std::string& line, const std::string& text) {
  if (line == text) return false;
  line = text;
  return true;
}

}  // namespace

const toolkit::MessageEntry ImportDialog::kMessages[] = {
    toolkit::OnSystemCommand<&ImportDialog::OnSysCommand>(),
    toolkit::OnPaint<&ImportDialog::OnPaint>(),
    toolkit::OnQueryDragIcon<&ImportDialog::OnQueryDragIcon>(),
    toolkit::OnButtonClicked<IDC_IMPORT, &ImportDialog::OnImport>(),
};

ImportDialog::ImportDialog(toolkit::WindowHandle parent)
    : Dialog(IDD_IMPORT_DIALOG, parent), icon_(toolkit::System().LoadIconResource(IDR_MAINFRAME)) {}

toolkit::MessageTable ImportDialog::Messages() const {
  return toolkit::MessageTable::Of(kMessages);
}

void ImportDialog::DoDataExchange(toolkit::DataExchange& exchange) {
  exchange.Control(IDC_DONE, done_);
  exchange.Control(IDC_IMPORT, import_);
  exchange.Text(IDC_MIDDLE_LINE, middleLine_);
  exchange.Text(IDC_BOTTOM_LINE, bottomLine_);
  exchange.Text(IDC_TOP_LINE, topLine_);
}

void ImportDialog::SetTopLine(const std::string& text) {
  if (Change(topLine_, text)) linesChanged_ = true;
}

void ImportDialog::SetMiddleLine(const std::string& text) {
  if (Change(middleLine_, text)) linesChanged_ = true;
}

void ImportDialog::SetBottomLine(const std::string& text) {
  if (Change(bottomLine_, text)) linesChanged_ = true;
}

void ImportDialog::ShowLines() {
  linesChanged_ = false;
  UpdateData(false);
}

void ImportDialog::EnableButtons(bool enable) {
  if (window() == nullptr) return;
  done_.Enable(enable);
  import_.Enable(enable);
}

bool ImportDialog::OnInitDialog() {
  Dialog::OnInitDialog();

  // The template leaves out the system-menu box, so on the system's own terms there
  // is no menu to add the About entry to; a window that has one gets it.
  toolkit::SystemMenu menu(window());
  if (menu.Exists()) {
    std::string about = toolkit::System().LoadStringResource(IDS_ABOUTBOX);
    if (!about.empty()) {
      menu.AppendSeparator();
      menu.AppendItem(IDM_ABOUTBOX, about);
    }
  }

  SetIcon(icon_, true);
  SetIcon(icon_, false);
  SetTopLine(kImportPrompt);
  ShowLines();
  return true;
}

void ImportDialog::OnSysCommand(unsigned command) {
  if ((command & 0xFFF0) == IDM_ABOUTBOX) {
    AboutDialog about;
    about.DoModal();
  } else {
    Default();
  }
}

void ImportDialog::OnPaint() {
  if (!IsMinimized()) {
    Default();
    return;
  }
  toolkit::PaintContext paint(*this);
  paint.EraseIconBackground();
  toolkit::Size icon = toolkit::System().IconSize();
  toolkit::Size client = ClientSize();
  int x = (client.width - icon.width + 1) / 2;
  int y = (client.height - icon.height + 1) / 2;
  paint.DrawIcon(x, y, icon_);
}

toolkit::IconHandle ImportDialog::OnQueryDragIcon() { return icon_; }

void ImportDialog::OnImport() {
  toolkit::FileOpenDialog chooser(kExportFilters,
                                  toolkit::kHideReadOnly | toolkit::kOverwritePrompt);
  if (!chooser.DoModal()) return;
  const std::string& path = chooser.PathName();
  if (!HasExportExtension(path)) return;
  RunImport(path.c_str());
}
