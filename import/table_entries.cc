/*
 * Spells entry names one way, so that plain string equality decides which entries stand for the
 * same file. The constructor fills two lists that run parallel by entry index and settles the
 * unpackable flag. EntryOf spells its path by the same rule before it searches the finished list.
 */
#include "import/table_entries.h"

#include <cctype>
#include <set>

#include "archive/entry_name.h"
#include "archive/pod_entry.h"

namespace teskar {

std::string FileOfName(const char* name) {
  std::string file;
  std::string component;
  auto close = [&] {
    if (!component.empty() && component != ".") {
      if (!file.empty()) file += '\\';
      file += component;
    }
    component.clear();
  };
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') {
      close();
    } else {
      component += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    }
  }
  close();
  return file;
}

TableEntries::TableEntries(const PodArchive& archive) {
  std::set<std::string> folders;
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    PodEntry entry;
    char name[64] = {};
    // An entry that cannot be read keeps an empty name but still takes its slot, so positions here
    // stay the archive's entry indexes.
    if (archive.GetEntry(i, &entry)) entry.GetName(name);
    names_.push_back(name);
    files_.push_back(FileOfName(name));
    const std::string& file = files_.back();
    if (!EntryNameStaysBelow(name) || file.empty()) unpackable_ = false;
    for (size_t at = file.find('\\'); at != std::string::npos; at = file.find('\\', at + 1)) {
      folders.insert(file.substr(0, at));
    }
  }
  // Checked after all folders are known, since a later entry may need an earlier file's name as a
  // folder.
  for (const std::string& file : files_) {
    if (folders.count(file) != 0) unpackable_ = false;
  }
}

int64_t TableEntries::EntryOf(const std::string& path) const {
  const std::string file = FileOfName(path.c_str());
  for (size_t i = files_.size(); i > 0; --i) {
    if (files_[i - 1] == file) return static_cast<int64_t>(i - 1);
  }
  return -1;
}

}  // namespace teskar
