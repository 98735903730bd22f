// The About box of teskwin: template 100 shows the icon, the program's name and
// version and a notice of rights; its OK button closes it.

#ifndef DIALOG_ABOUT_DIALOG_H_
#define DIALOG_ABOUT_DIALOG_H_

#include "dialog/toolkit/dialog.h"

class AboutDialog : public toolkit::Dialog {
 public:
  AboutDialog();
};

#endif  // DIALOG_ABOUT_DIALOG_H_
