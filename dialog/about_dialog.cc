// Everything the About box shows comes from its template.

#include "dialog/about_dialog.h"

#include "dialog/resource.h"

AboutDialog::AboutDialog() : Dialog(IDD_ABOUTBOX) {}
