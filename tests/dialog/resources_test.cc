// teskwin's resource script compiled by the resource compiler and read back from the
// binary resource file, field by field: both dialog templates (styles, caption, font,
// size, and every control with its class, identifier, text, place, size and style, in
// tab order), the About entry's string, the icon and the version information. Skips
// when the cross toolchain's resource compiler is not installed.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialog/resource.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::Bytes;

// Looked up on the shell's search path before use, so a machine without it skips these tests
// instead of failing them.
constexpr char kResourceCompiler[] = "i686-w64-mingw32-windres";

// The window styles the templates use, as the system defines them.
constexpr uint32_t WS_POPUP = 0x80000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                   WS_SYSMENU = 0x00080000, WS_CHILD = 0x40000000, WS_GROUP = 0x00020000,
                   WS_TABSTOP = 0x00010000, DS_MODALFRAME = 0x80, DS_SETFONT = 0x40,
                   WS_EX_APPWINDOW = 0x00040000, BS_DEFPUSHBUTTON = 0x1, SS_ICON = 0x3,
                   SS_ETCHEDHORZ = 0x10;
// Predefined window classes are stored in a template as ordinals, not names. NameOrOrdinal returns
// these two as "#128" and "#130", which ReadTemplate turns into "button" and "static".
constexpr uint16_t kButtonClass = 0x80, kStaticClass = 0x82;

// A little-endian reader over one resource's bytes; reads past the end give zeros and
// mark the reader as overrun.
class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the reader. A nonzero start lets ReadResources
  // read a header in the middle of a file.
  explicit Reader(const Bytes& bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
  uint16_t U16() {
    uint16_t low = Byte();  // two statements: the operands of | have no order
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t U32() {
    uint32_t low = U16();
    // The low half is read in its own statement for the same reason as in U16. The high half is
    // widened before the shift because a 16-bit value would be promoted to a signed int, which a
    // set top bit would overflow.
    return low | uint32_t{U16()} << 16;
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint8_t Byte() {
    if (at_ >= bytes_.size()) {
      // The mark is never cleared, so callers can read a whole structure and check overrun() once
      // at the end. The zeros also guarantee that Text() finds a terminator and stops on truncated
      // data.
      overrun_ = true;
      return 0;
    }
    return bytes_[at_++];
  }
  // A text of 16-bit characters up to its terminator (the templates are plain ASCII).
  std::string Text() {
    std::string text;
    while (uint16_t c = U16()) text += static_cast<char>(c);
    return text;
  }
  // A name or an ordinal: 0xFFFF and a number, or a text. Ordinals come back as "#n".
  std::string NameOrOrdinal() {
    size_t start = at_;
    if (U16() == 0xFFFF) return "#" + std::to_string(U16());
    // The first unit was not the ordinal marker, so it belongs to the text and is read again. An
    // absent name is a lone zero unit: it comes back as an empty string with its two bytes
    // consumed.
    at_ = start;
    return Text();
  }
  // Rounds the position up to a multiple of 4, counted from the start of the buffer: 30 becomes
  // 32, and 32 stays.
  void AlignTo4() { at_ = (at_ + 3) & ~size_t{3}; }
  size_t at() const { return at_; }
  bool overrun() const { return overrun_; }

 private:
  const Bytes& bytes_;
  size_t at_;
  bool overrun_ = false;
};

// Every resource of a compiled resource file, by "type/name".
std::map<std::string, Bytes> ReadResources(const Bytes& file) {
  std::map<std::string, Bytes> resources;
  size_t at = 0;
  // 32 bytes is the smallest header: two sizes (8), type and name as ordinals (8) and 16 bytes of
  // fixed fields.
  while (at + 32 <= file.size()) {
    Reader header(file, at);
    uint32_t dataSize = header.U32();
    uint32_t headerSize = header.U32();
    std::string type = header.NameOrOrdinal();
    std::string name = header.NameOrOrdinal();
    // A malformed or truncated entry ends the walk, and the entries before it are kept. The
    // minimum header size also ensures that each pass moves forward.
    if (header.overrun() || headerSize < 32 || at + headerSize + dataSize > file.size()) break;
    // A 32-bit resource file opens with an empty marker entry, which is passed over here.
    if (dataSize > 0) {
      resources[type + "/" + name] =
          Bytes(file.begin() + at + headerSize, file.begin() + at + headerSize + dataSize);
    }
    // Entries start on 4-byte boundaries, and the padding is not counted in the sizes: a 32-byte
    // header with 50 bytes of data ends at 82, so the next entry is at 84.
    at = (at + headerSize + dataSize + 3) & ~size_t{3};
  }
  return resources;
}

// One dialog control, with its place and size in dialog units. The class is in lower case, and a
// text given by ordinal reads "#n".
struct Control {
  std::string cls;
  int32_t id;
  std::string text;
  int x, y, cx, cy;
  uint32_t style;

  bool operator==(const Control& o) const {
    return cls == o.cls && id == o.id && text == o.text && x == o.x && y == o.y && cx == o.cx &&
           cy == o.cy && style == o.style;
  }
};

// Lets a failed comparison print the control readably. The stream is set back to decimal because
// later numbers go to the same stream.
std::ostream& operator<<(std::ostream& out, const Control& c) {
  return out << c.cls << " " << c.id << " \"" << c.text << "\" " << c.x << "," << c.y << " " << c.cx
             << "x" << c.cy << " style 0x" << std::hex << c.style << std::dec;
}

// What ReadTemplate found. `ok` stays false unless the signature matched and the whole template
// was read within its bytes, so tests check it before the other fields.
struct Template {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int cx = 0, cy = 0;
  std::string caption;
  int pointSize = 0;
  std::string font;
  std::vector<Control> controls;
  bool ok = false;
};

// An extended dialog template (the form the resource compiler writes for DIALOGEX).
Template ReadTemplate(const Bytes& bytes) {
  Template t;
  Reader r(bytes);
  // Version 1 followed by 0xFFFF marks the extended form; a plain template has a different field
  // order. An empty buffer reads as zeros and is turned down here too.
  if (r.U16() != 1 || r.U16() != 0xFFFF) return t;
  r.U32();  // help context
  t.exStyle = r.U32();
  t.style = r.U32();
  uint16_t count = r.U16();
  // The dialog's own x and y are read only to keep the position right.
  r.S16();
  r.S16();
  t.cx = r.S16();
  t.cy = r.S16();
  r.NameOrOrdinal();  // menu
  r.NameOrOrdinal();  // window class
  t.caption = r.Text();
  // The font fields are present only with this style bit. Reading them without it would take the
  // first control's bytes for a font.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.U16();
    r.U16();   // weight
    r.Byte();  // italic
    r.Byte();  // character set
    t.font = r.Text();
  }
  for (uint16_t i = 0; i < count; ++i) {
    // Each control record starts on a 4-byte boundary, while the texts before it can end on any
    // even offset.
    r.AlignTo4();
    Control c;
    r.U32();  // help context
    r.U32();  // extended style
    c.style = r.U32();
    c.x = r.S16();
    c.y = r.S16();
    c.cx = r.S16();
    c.cy = r.S16();
    // Identifiers are 32 bits wide in the extended form; the signed cast makes 0xFFFFFFFF compare
    // equal to the -1 of a control without an identifier.
    c.id = static_cast<int32_t>(r.U32());
    // The system's classes by atom or by name, whose case does not matter.
    std::string cls = r.NameOrOrdinal();
    for (char& ch : cls) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    c.cls = cls == "#" + std::to_string(kButtonClass)   ? "button"
            : cls == "#" + std::to_string(kStaticClass) ? "static"
                                                        : cls;
    c.text = r.NameOrOrdinal();
    uint16_t extra = r.U16();
    // Creation data follows each control, with its length in bytes. It is skipped so that the next
    // record is found.
    for (uint16_t k = 0; k < extra; ++k) r.Byte();
    t.controls.push_back(c);
  }
  t.ok = !r.overrun();
  return t;
}

class ResourcesTest : public ::testing::Test {
 protected:
  // Runs before each test, so each one compiles the script into its own folder. A skip or a failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    if (testing_files::Run(std::string("command -v ") + kResourceCompiler).status != 0) {
      GTEST_SKIP() << kResourceCompiler << " is not installed";
    }
    std::string res = folder_.path() + "/teskwin.res";
    std::string dialog = std::string(TESKAR_SOURCE_DIR) + "/dialog";
    // Both include folders are needed for the script's headers, source and generated. `-O res`
    // asks for the binary resource format that ReadResources parses, not an object file.
    testing_files::RunResult compiled = testing_files::Run(
        std::string(kResourceCompiler) + " -I " + testing_wine::ShellQuote(dialog) + " -I " +
        testing_wine::ShellQuote(TESKAR_GENERATED_DIR) + " " +
        testing_wine::ShellQuote(dialog + "/teskwin.rc") + " -O res -o " +
        testing_wine::ShellQuote(res));
    ASSERT_EQ(compiled.status, 0) << compiled.error;
    resources_ = ReadResources(testing_files::ReadFile(res));
  }

  testing_files::TempFolder folder_{false};
  std::map<std::string, Bytes> resources_;
};

TEST_F(ResourcesTest, ImportDialogTemplateHoldsItsControlsInTabOrder) {
  // Type 5 is a dialog. A missing entry makes operator[] insert empty bytes, which ReadTemplate
  // reports as not ok, so the next assertion catches it.
  Template t = ReadTemplate(resources_["#5/#" + std::to_string(IDD_IMPORT_DIALOG)]);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.caption, "Zelvane Database Import Utility");
  EXPECT_EQ(t.font, "MS Sans Serif");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.cx, 227);
  EXPECT_EQ(t.cy, 78);
  EXPECT_EQ(t.style, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT)
      << "no system-menu box, visible";
  EXPECT_EQ(t.exStyle, WS_EX_APPWINDOW);
  const uint32_t text = WS_CHILD | WS_VISIBLE | WS_GROUP;  // left-aligned static text
  // Listed in template order, which is the tab order, and compared index by index: moving a
  // control in the script fails the test even if nothing else changes.
  const std::vector<Control> expected = {
      {"button", IDC_DONE, "Done", 78, 54, 70, 17,
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"button", IDC_IMPORT, "Import...", 7, 7, 70, 17, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
      {"static", IDC_MIDDLE_LINE, "Static", 84, 25, 134, 9, text},
      {"static", -1, "", 7, 48, 213, 1, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ},
      {"static", IDC_BOTTOM_LINE, "Static", 84, 35, 134, 9, text},
      {"static", IDC_TOP_LINE, "Static", 84, 12, 134, 9, text},
  };
  ASSERT_EQ(t.controls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t.controls[i], expected[i]) << i;
}

TEST_F(ResourcesTest, AboutTemplateShowsIconNameNoticeAndOk) {
  Template t = ReadTemplate(resources_["#5/#" + std::to_string(IDD_ABOUTBOX)]);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.caption, "About Zelvane Database Import Utility");
  EXPECT_EQ(t.font, "MS Sans Serif");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.cx, 235);
  EXPECT_EQ(t.cy, 55);
  EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t.exStyle, 0u);
  ASSERT_EQ(t.controls.size(), 4u);
  const Control& icon = t.controls[0];
  EXPECT_EQ(icon.cls, "static");
  EXPECT_EQ(icon.text, "#" + std::to_string(IDR_MAINFRAME));
  EXPECT_EQ(icon.x, 11);
  EXPECT_EQ(icon.y, 17);
  // The low bits of a static's style select its kind; the mask leaves out the general window flags
  // in the upper half.
  EXPECT_EQ(icon.style & 0xF, SS_ICON);
  const Control version = t.controls[1];
  EXPECT_EQ(version.text, "Zelvane Database Import Utility, v1.00");
  EXPECT_EQ((std::vector<int>{version.x, version.y, version.cx, version.cy}),
            (std::vector<int>{40, 10, 119, 8}));
  const Control notice = t.controls[2];
  // Only the notice's presence and place are fixed, so its wording can change without touching
  // this test.
  EXPECT_FALSE(notice.text.empty());
  EXPECT_EQ((std::vector<int>{notice.x, notice.y, notice.cx, notice.cy}),
            (std::vector<int>{40, 25, 177, 8}));
  const Control ok = t.controls[3];
  EXPECT_EQ(ok.cls, "button");
  // Identifier 1 is the system's IDOK.
  EXPECT_EQ(ok.id, 1);
  EXPECT_EQ(ok.text, "OK");
  EXPECT_EQ((std::vector<int>{ok.x, ok.y, ok.cx, ok.cy}), (std::vector<int>{178, 7, 50, 14}));
  EXPECT_EQ(ok.style & 0xF, BS_DEFPUSHBUTTON);
}

TEST_F(ResourcesTest, AboutEntryTextIsStringResource101) {
  // Strings live in blocks of 16: string 101 is the sixth of block 7.
  const Bytes& block = resources_["#6/#" + std::to_string(IDS_ABOUTBOX / 16 + 1)];
  ASSERT_FALSE(block.empty());
  Reader r(block);
  std::string found;
  // The block has no index: each string is a length and that many characters, without a
  // terminator, and an unused slot is a length of 0. Slots before the wanted one must be read to
  // reach it, and reading all 16 also checks that the block is complete.
  for (int i = 0; i < 16; ++i) {
    uint16_t length = r.U16();
    std::string text;
    for (uint16_t k = 0; k < length; ++k) text += static_cast<char>(r.U16());
    if (i == IDS_ABOUTBOX % 16) found = text;
  }
  EXPECT_FALSE(r.overrun());
  EXPECT_EQ(found, "&About Zelvane Database Import Utility...");
}

TEST_F(ResourcesTest, IconGroup128OffersLargeAndSmallImages) {
  const Bytes& group = resources_["#14/#" + std::to_string(IDR_MAINFRAME)];
  ASSERT_GE(group.size(), 6u);
  Reader r(group);
  r.U16();
  // The group header is a reserved word, the type (1 for icons) and the image count.
  EXPECT_EQ(r.U16(), 1) << "not an icon group";
  uint16_t count = r.U16();
  std::vector<int> sizes;
  for (uint16_t i = 0; i < count; ++i) {
    sizes.push_back(r.Byte());
    // An entry takes 14 bytes and starts with the width, so 13 are left to skip.
    for (int k = 0; k < 13; ++k) r.Byte();
  }
  EXPECT_FALSE(r.overrun());
  EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

TEST_F(ResourcesTest, VersionInformationNamesTheProgram) {
  const Bytes& version = resources_["#16/#1"];
  ASSERT_FALSE(version.empty());
  // The fixed part follows the block's key and starts with its signature.
  std::string narrow;
  // Keeps the low byte of each 16-bit unit, so ASCII keys and values can be searched as ordinary
  // text. Positions in `narrow` are therefore half the byte offsets in `version`.
  for (size_t i = 0; i + 1 < version.size(); i += 2) narrow += static_cast<char>(version[i]);
  size_t fixed = 0;
  // The fixed part is aligned to 4 bytes, so stepping by 4 cannot miss it. Without a match the
  // loop ends near the end of the data, and the assertion below fails; that assertion also covers
  // the reads up to offset 23.
  for (; fixed + 4 <= version.size(); fixed += 4) {
    if (testing_files::GetU32(version, fixed) == 0xFEEF04BD) break;
  }
  ASSERT_LT(fixed + 24, version.size()) << "no fixed version information";
  // Each version is two 32-bit values with one number in each half, so 0x00010001 is 1.1. The file
  // version starts at offset 8, after the signature and the structure's own version.
  EXPECT_EQ(testing_files::GetU32(version, fixed + 8), 0x00010001u);   // file 1.1
  EXPECT_EQ(testing_files::GetU32(version, fixed + 12), 0x00000000u);  // file .0.0
  EXPECT_EQ(testing_files::GetU32(version, fixed + 16), 0x00010001u);  // product 1.1
  EXPECT_EQ(testing_files::GetU32(version, fixed + 20), 0x00000000u);  // product .0.0
  struct Value {
    const char* key;
    const char* value;
  } values[] = {
      {"FileDescription", "Zelvane Database Import Utility"},
      {"ProductName", "Zelvane Database Importer"},
      {"InternalName", "teskwin"},
      {"FileVersion", "1, 1, 0, 0"},
      {"ProductVersion", "1, 1, 0, 0"},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.key);
    // The terminator is part of the search, so a longer key that merely begins with this one does
    // not match.
    size_t key = narrow.find(std::string(v.key) + '\0');
    ASSERT_NE(key, std::string::npos);
    // Skips the key's terminator and any alignment padding, both zeros, to reach the value's first
    // character.
    size_t value = narrow.find_first_not_of('\0', key + strlen(v.key));
    ASSERT_NE(value, std::string::npos);
    // One character more than the value is compared, so a longer text that only starts with the
    // expected one fails.
    EXPECT_EQ(narrow.substr(value, strlen(v.value) + 1), std::string(v.value) + '\0');
  }
}

}  // namespace
