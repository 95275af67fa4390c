// Language texts and the XML reader underneath them, run against the platform's parser.
#include "base/texts.h"

#include <gtest/gtest.h>

#include "platform/xml.h"
#include "unit/test_support.h"

namespace vundro {
namespace {

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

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
  EXPECT_EQ(tc_hz, "Hz");
  EXPECT_EQ(tc_ok, "");
  EXPECT_EQ(tc_exit, "");
  EXPECT_EQ(tc_apply, "<Apply & go>");
  EXPECT_EQ(tc_restore, "Restore & more");
  EXPECT_EQ(tc_led[0], "Spectrum");
  EXPECT_EQ(tc_led[39], "Last");
  EXPECT_EQ(tc_msg[0], "first");
  EXPECT_EQ(tc_msg[29], "thirty");
  EXPECT_EQ(tc_title, "");  // only direct children of config count
  EXPECT_EQ(tc_protitle, "Profile ");
  EXPECT_EQ(tc_ms[0], "x > y");
  for (const TextEntry& e : TextEntries()) EXPECT_NE(e.key, "tc_led40");

  // A later load replaces every text, so nothing of a previous file survives.
  LoadTexts(dir.Write("other.xml", "<texts><tc_apply>Apply</tc_apply><tc_hz>kHz</tc_hz></texts>"));
  EXPECT_EQ(tc_apply, "");
  EXPECT_EQ(tc_led[0], "");
  EXPECT_EQ(tc_hz, "Hz");
}

TEST(Texts, BrokenDocumentsLeaveTheTextsEmpty) {
  std::string deep;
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
  big += "</config>";
  LoadTexts(dir.Write("big.xml", big));
  EXPECT_EQ(tc_title, "");
  EXPECT_EQ(tc_hz, "Hz");
  LoadTexts(dir.Path("missing.xml"));
  EXPECT_EQ(tc_title, "");

  // A large file within the limit loads.
  big.resize(256 * 1024);
  big.resize(big.rfind('\n') + 1);
  LoadTexts(dir.Write("large.xml", big + "</config>"));
  EXPECT_EQ(tc_title, "Big");
}

TEST(Texts, ShippedFilesHaveEveryText) {
  std::vector<std::string> english, german;
  for (const char* file : {"text.xml", "Text/en/text.xml", "Text/de/text.xml"}) {
    XmlDocument doc;
    const std::string path = test::ProgramPath(file);
    ASSERT_TRUE(doc.Load(path)) << file << ": " << doc.Error();
    LoadTexts(path);
    std::vector<std::string> texts;
    for (const TextEntry& e : TextEntries()) {
      EXPECT_FALSE(e.text->empty()) << file << " lacks " << e.key;
      texts.push_back(*e.text);
    }
    (std::string(file).find("/de/") != std::string::npos ? german : english) = texts;
  }
  EXPECT_NE(english, german);
}

}  // namespace
}  // namespace vundro
