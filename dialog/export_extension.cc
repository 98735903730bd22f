// The file-name part is found first, so a period in a folder's name is no extension.

#include "dialog/export_extension.h"

std::string FileExtension(const std::string& path) {
  size_t name = path.find_last_of("\\/:");
  name = name == std::string::npos ? 0 : name + 1;
  size_t period = path.rfind('.');
  if (period == std::string::npos || period < name) return std::string();
  return path.substr(period);
}

bool HasExportExtension(const std::string& path) {
  std::string extension = FileExtension(path);
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension == ".DEX";
}
