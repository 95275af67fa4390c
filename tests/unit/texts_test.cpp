// Language texts and the XML reader underneath them, run against the platform's parser.
#include "base/texts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/config.h"
#include "base/ini_file.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

// Builds UTF-16 bytes from ASCII text: the byte-order mark, then each character with a zero byte
// after it for little-endian or before it for big-endian. For example, 'A' becomes 41 00 or 00 41.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// Writes the bytes as text.xml in a fresh temporary folder, loads them and returns tc_title. The
// folder is removed when the function returns, which happens after the load.
std::string LoadTitle(const std::string& bytes) {
  test::TempDir dir;
  LoadTexts(dir.Write("text.xml", bytes));
  return tc_title;
}

TEST(Texts, EncodingsAreDetected) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string title;
  };
  // A file that declares nothing and is not valid UTF-8 is read as a single-byte code page, as are
  // files that declare Latin-1 or Windows-1252. In those cases one byte of the title becomes two
  // in UTF-8.
  const Case cases[] = {
      {"UTF-16LE with BOM", Utf16("<config><tc_title>Mouse Tool</tc_title></config>", false), "Mouse Tool"},
      {"UTF-16BE with BOM", Utf16("<config><tc_title>Mouse Tool</tc_title></config>", true), "Mouse Tool"},
      {"UTF-16LE with BOM and UTF-16 declaration",
       Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<config><tc_title>Wide</tc_title></config>", false),
       "Wide"},
      {"UTF-8 with BOM",
       "\xEF\xBB\xBF<config><tc_title>Gr\xC3\xBC\xC3\x9F"
       "e</tc_title></config>",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"UTF-8 without BOM or declaration", "<config><tc_title>Caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me</tc_title></config>",
       "Caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me"},
      {"ANSI without declaration", "<config><tc_title>Caf\xE9</tc_title></config>", "Caf\xC3\xA9"},
      {"ANSI with a declaration that names no encoding",
       "<?xml version=\"1.0\"?><config><tc_title>Caf\xE9</tc_title></config>", "Caf\xC3\xA9"},
      {"declared Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config><tc_title>Caf\xE9</tc_title></config>", "Caf\xC3\xA9"},
      {"declared Windows-1252",
       "<?xml version='1.0' encoding='windows-1252'?><config><tc_title>\x80 5</tc_title></config>", "\xE2\x82\xAC 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadTitle(c.bytes), c.title) << c.what;
}

TEST(Texts, KeysDefaultsAndMarkup) {
  test::TempDir dir;
  LoadTexts(dir.Write("text.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!-- texts -->\n"
                      "<config>\n"
                      "  <tc_hz></tc_hz>\n"
                      "  <tc_apply><![CDATA[<Apply & go>]]></tc_apply>\n"
                      "  <tc_restore>Re<![CDATA[st]]>ore &amp; more</tc_restore>\n"
                      "  <tc_led0>Spectrum</tc_led0><tc_led39>Last</tc_led39><tc_led40>Beyond</tc_led40>\n"
                      "  <tc_msg1>first</tc_msg1><tc_msg1>second</tc_msg1><tc_msg30>thirty</tc_msg30>\n"
                      "  <tc_exit/>\n"
                      "  <other><tc_title>nested</tc_title></other>\n"
                      "  <tc_protitle>Profile </tc_protitle>\n"
                      "  <tc_ms1 note='a > b'>x &gt; y</tc_ms1><!-- > --><?pi > ?>\n"
                      "</config>\n"));
  // tc_hz keeps its built-in "Hz" when its element is empty. tc_ok, which the file lacks, and
  // tc_exit, which is self-closed, both end up empty.
  EXPECT_EQ(tc_hz, "Hz");
  EXPECT_EQ(tc_ok, "");
  EXPECT_EQ(tc_exit, "");
  // CDATA is taken as written. Text, CDATA and entities within one element join into one string.
  EXPECT_EQ(tc_apply, "<Apply & go>");
  EXPECT_EQ(tc_restore, "Restore & more");
  // tc_led keys number from 0, while tc_msg and tc_ms keys number from 1, so tc_msg30 lands in
  // tc_msg[29]. When two tc_msg1 elements appear, the first wins, and tc_led40 is not a key at
  // all.
  EXPECT_EQ(tc_led[0], "Spectrum");
  EXPECT_EQ(tc_led[39], "Last");
  EXPECT_EQ(tc_msg[0], "first");
  EXPECT_EQ(tc_msg[29], "thirty");
  EXPECT_EQ(tc_title, "");  // only direct children of config count
  // Trailing spaces survive, and a '>' inside an attribute, comment or processing instruction ends
  // nothing.
  EXPECT_EQ(tc_protitle, "Profile ");
  EXPECT_EQ(tc_ms[0], "x > y");
  for (const TextEntry& e : TextEntries()) EXPECT_NE(e.key, "tc_led40");

  // A later load replaces every text, so nothing of a previous file survives.
  LoadTexts(dir.Write("other.xml", "<texts><tc_apply>Apply</tc_apply><tc_hz>kHz</tc_hz></texts>"));
  // The second file names both keys, but its root is texts rather than config. So tc_apply stays
  // empty and tc_hz keeps its default.
  EXPECT_EQ(tc_apply, "");
  EXPECT_EQ(tc_led[0], "");
  EXPECT_EQ(tc_hz, "Hz");
}

TEST(Texts, BrokenDocumentsLeaveTheTextsEmpty) {
  std::string deep;
  // The nesting is deep enough that the parser reports elements nested too deeply instead of
  // reading them.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // null: any error
  };
  const Case cases[] = {
      {"empty file", "", "Empty document"},
      {"declaration only", "<?xml version=\"1.0\"?>\n", "No root element"},
      {"comment only", "<!-- nothing -->", "No root element"},
      {"two roots", "<config><tc_title>A</tc_title></config><config><tc_title>B</tc_title></config>",
       "Root element has sibling"},
      {"cut in text", "<config><tc_title>Mouse Tool</tc_title><tc_ok>O", "Unexpected end of document"},
      {"cut after a tag", "<config><tc_title>Mouse Tool</tc_title>\r\n", "Unexpected end of document"},
      {"cut in CDATA", "<config><tc_title><![CDATA[Mouse > Tool", "Unexpected end of document"},
      {"cut in a comment", "<config><!-- a > b", "Unexpected end of document"},
      {"cut in an attribute", "<config><tc_title a='>", "Unexpected end of document"},
      {"text after the root", "<config><tc_title>T</tc_title></config>tail", nullptr},
      {"binary", std::string("\x00\x01\x02\xFF\xFE\x00<config>\x03\x04", 14), nullptr},
      {"deeply nested", "<config><tc_title>Deep</tc_title>" + deep + "</config>", "Elements nested too deeply"},
      {"document type with entities",
       "<!DOCTYPE config [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<config><tc_title>&b;</tc_title></config>",
       nullptr},
      {"unknown declared encoding",
       "<?xml version=\"1.0\" encoding=\"x-none\"?><config><tc_title>T</tc_title></config>", nullptr},
  };
  // Each broken document fails in XmlDocument with a non-empty error. LoadTexts then leaves
  // tc_title empty and tc_hz at its default.
  for (const Case& c : cases) {
    XmlDocument doc;
    EXPECT_FALSE(doc.LoadBytes(c.bytes)) << c.what;
    EXPECT_FALSE(doc.Error().empty()) << c.what;
    if (c.error) {
      EXPECT_EQ(doc.Error(), c.error) << c.what;
    }
    EXPECT_EQ(LoadTitle(c.bytes), "") << c.what;
    EXPECT_EQ(tc_hz, "Hz") << c.what;
  }
}

// A UTF-16 text.xml cut in the middle of a unit: the odd byte is dropped.
TEST(Texts, Utf16OfOddLength) {
  for (bool bigEndian : {false, true}) {
    EXPECT_EQ(LoadTitle(Utf16("<config><tc_title>Odd</tc_title></config>", bigEndian) + "x"), "Odd") << bigEndian;
    // Cut inside the document: not loadable, and nothing of it is taken.
    std::string cut = Utf16("<config><tc_title>Odd</tc_title></config>", bigEndian);
    // Taking five bytes off the end leaves two and a half units, so once the odd byte is dropped
    // the closing tag is still incomplete.
    cut.resize(cut.size() - 5);
    EXPECT_EQ(LoadTitle(cut), "") << bigEndian;
    EXPECT_EQ(tc_hz, "Hz");
  }
}

TEST(Texts, FileSizeIsBounded) {
  test::TempDir dir;
  std::string big = "<config><tc_title>Big</tc_title>";
  const std::string filler = "<tc_x>" + std::string(250, 'x') + "</tc_x>\n";
  while (big.size() <= kMaxXmlFileBytes) big += filler;
  // The filler loop stops only after the size passes kMaxXmlFileBytes. The whole file is therefore
  // refused rather than read up to the limit, and tc_title stays empty even though its element
  // comes first.
  big += "</config>";
  LoadTexts(dir.Write("big.xml", big));
  EXPECT_EQ(tc_title, "");
  EXPECT_EQ(tc_hz, "Hz");
  LoadTexts(dir.Path("missing.xml"));
  EXPECT_EQ(tc_title, "");

  // A large file within the limit loads.
  big.resize(256 * 1024);
  // Cut back to the last newline, so the file ends after a whole filler line and the closing tag
  // makes it well-formed.
  big.resize(big.rfind('\n') + 1);
  LoadTexts(dir.Write("large.xml", big + "</config>"));
  EXPECT_EQ(tc_title, "Big");
}

// Placeholders a text carries: "%s", "%d" and "{name}".
std::vector<std::string> Placeholders(const std::string& text) {
  // Each %s or %d counts, as does each '{' up to the next '}'; a '{' with no '}' after it counts
  // for nothing. Sorting makes order irrelevant: "{name} has %d" gives %d, then {name}.
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
      found.push_back(text.substr(i, 2));
    } else if (text[i] == '{') {
      const size_t end = text.find('}', i);
      if (end != std::string::npos) found.push_back(text.substr(i, end - i + 1));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every language of the shipped cfg.ini has a text.xml with every text, translated (not the
// English file), and with the placeholders of the English text.
TEST(Texts, ShippedLanguagesHaveEveryText) {
  // Lang1, Lang2 and so on are read from section OPT until the first empty entry, up to
  // kMaxLanguages. The folder is the text after the first space, so "English en" gives en, while
  // an entry without a space is taken whole.
  const IniFile cfg = IniFile::Load(test::ProgramPath("cfg.ini"));
  std::vector<std::string> folders;
  for (int i = 1; i <= kMaxLanguages; ++i) {
    const std::string entry = cfg.GetString("OPT", Format("Lang%d", i), "", 260);
    if (entry.empty()) break;
    folders.push_back(entry.substr(entry.find(' ') + 1));
  }
  ASSERT_GE(folders.size(), 13u);
  ASSERT_EQ(folders[0], "en");
  std::vector<std::string> english;
  // The English texts are loaded twice, from text.xml beside the program and from Text/en, and the
  // two lists must match; english keeps the last one.
  for (const std::string& folder : std::vector<std::string>{"", "en"}) {
    LoadTexts(test::ProgramPath(folder.empty() ? "text.xml" : "Text/" + folder + "/text.xml"));
    std::vector<std::string> texts;
    for (const TextEntry& e : TextEntries()) texts.push_back(*e.text);
    if (!english.empty()) {
      EXPECT_EQ(texts, english) << "text.xml beside the program is the English one";
    }
    english = texts;
  }
  for (size_t k = 1; k < folders.size(); ++k) {
    const std::string file = "Text/" + folders[k] + "/text.xml";
    XmlDocument doc;
    // Parsed with XmlDocument first, so a broken file reports its parser error instead of only
    // missing texts.
    ASSERT_TRUE(doc.Load(test::ProgramPath(file))) << file << ": " << doc.Error();
    LoadTexts(test::ProgramPath(file));
    // TextEntries is walked in the same order for every language, so the i-th entry lines up with
    // english[i].
    size_t i = 0, same = 0;
    for (const TextEntry& e : TextEntries()) {
      EXPECT_FALSE(e.text->empty()) << file << " lacks " << e.key;
      EXPECT_EQ(Placeholders(*e.text), Placeholders(english[i])) << file << " " << e.key;
      if (*e.text == english[i]) ++same;
      ++i;
    }
    // Names such as "OK", "DPI" and "Vundro Sync" stay; most texts do not.
    EXPECT_LT(same, i / 4) << file << " is mostly English";
  }
}

}  // namespace
}  // namespace vundro
