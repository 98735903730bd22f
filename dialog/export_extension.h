// Which chosen files the dialog imports: only those whose extension reads ".DEX" in
// upper case. The open-file dialog also offers "All files (*.*)", and what is chosen
// there with another extension is passed over without a word.

#ifndef DIALOG_EXPORT_EXTENSION_H_
#define DIALOG_EXPORT_EXTENSION_H_

#include <string>

// The extension of `path`: from the last period of its file-name part (after the last
// '\', '/' or drive colon) to the end, the period included; empty when the file name
// has no period.
std::string FileExtension(const std::string& path);

// True when FileExtension(path) in upper case is ".DEX".
bool HasExportExtension(const std::string& path);

#endif  // DIALOG_EXPORT_EXTENSION_H_
