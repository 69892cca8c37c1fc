// The 2D font as the host answers it by PostScript name, against what
// fontTools reads from the font files themselves: name, notice, the glyph
// widths the sizing relies on and the 1-em line; and the code's text set in
// the document's group of that font.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "Symbol2DHost.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/ToolRunner.h"

namespace symbol2d_test {
namespace {

const fs::path kFonts = fs::path(VDP_PLUGIN_DIR).parent_path() / "Fonts";

// What fontTools reads from a font file, one "key value" a line; line
// breaks in the notice written as \n.
std::map<std::string, std::string> ReadByFontTools(const std::string& file)
{
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1], fontNumber=0)\n"
        "print('psname', f['name'].getDebugName(6))\n"
        "print('notice', (f['name'].getDebugName(0) or '').replace('\\n', '\\\\n'))\n"
        "print('em', f['head'].unitsPerEm)\n"
        "print('line', f['hhea'].ascent - f['hhea'].descent)\n"
        "print('gap', f['hhea'].lineGap, f['OS/2'].sTypoLineGap)\n"
        "cmap = f.getBestCmap()\n"
        "for c in 'ABCDEFGHIJKLMNOP01234567':\n"
        "    if ord(c) in cmap:\n"
        "        print('width' + c, f['hmtx'][cmap[ord(c)]][0])\n";
    const test_support::ToolRun run = test_support::RunToolCollecting({"/usr/bin/python3", "-c", script, file});
    std::map<std::string, std::string> values;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

InterfacePtr<IFontMgr> Fonts()
{
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    return InterfacePtr<IFontMgr>(app, IID_IFONTMGR);
}

using Symbol2DFont = Symbol2DHost;

TEST_F(Symbol2DFont, TheHostAnswersAFontByPostScriptNameWithTheNoticeOfItsFile)
{
    ASSERT_TRUE(test_support::HaveTool("fc-match"));
    std::string dejaVuBold;
    ASSERT_EQ(test_support::RunTool({"fc-match", "-f", "%{file}", "DejaVu Sans:bold"}, &dejaVuBold), 0);
    InterfacePtr<IFontMgr> fonts = Fonts();
    ASSERT_TRUE(fonts);
    const struct {
        const char* name;
        std::string file;   // empty: the host has no such font
        const char* family;
        const char* style;
    } cases[] = {
        {"ZPXBarCode2D-Regular", (kFonts / "ZPXBarCode2D.ttf").string(), "ZPX BarCode2D", "Regular"},
        {"DejaVuSans-Bold", dejaVuBold, "DejaVu Sans", "Bold"},
        {"ZPXBarCode2D-Bold", "", nullptr, nullptr},
        {"", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InterfacePtr<IPMFont> font(fonts->QueryFontByPostScriptName(PMString(c.name)));
        if (c.file.empty()) {
            EXPECT_FALSE(font);
            continue;
        }
        ASSERT_TRUE(font);
        std::map<std::string, std::string> oracle = ReadByFontTools(c.file);
        ASSERT_EQ(oracle["psname"], c.name) << "fontTools reads " << c.file;
        EXPECT_EQ(font->GetPostScriptName().GetUTF8String(), c.name);
        EXPECT_EQ(font->GetFamilyName().GetUTF8String(), c.family);
        EXPECT_EQ(font->GetStyleName().GetUTF8String(), c.style);
        EXPECT_TRUE(font->IsAvailable());
        EXPECT_FALSE(oracle["notice"].empty());
        std::string notice = font->GetNotice().GetUTF8String();
        for (size_t at = notice.find('\n'); at != std::string::npos; at = notice.find('\n', at + 2))
            notice.replace(at, 1, "\\n");
        EXPECT_EQ(notice, oracle["notice"]);
    }

    // The project's font is the one the plug-in holds the notice of: 1336
    // reports it usable.
    uint16 font = 1, documentFont = 1;
    ASSERT_EQ(Send(1336, {nullptr, &font, &documentFont}), 0);
    EXPECT_EQ(font, 0);
}

// Sizing takes a letter as 0.25 em and a digit as 0.112 em, a line as 1 em
// with no gap: the font file has those measures and the host sets the text
// with them.
TEST_F(Symbol2DFont, TheFontHasTheMeasuresTheSizingReliesOn)
{
    std::map<std::string, std::string> oracle = ReadByFontTools((kFonts / "ZPXBarCode2D.ttf").string());
    ASSERT_EQ(oracle["em"], "1000");
    EXPECT_EQ(oracle["line"], "1000");
    EXPECT_EQ(oracle["gap"], "0 0");
    InterfacePtr<IPMFont> font(Fonts()->QueryFontByPostScriptName(PMString("ZPXBarCode2D-Regular")));
    ASSERT_TRUE(font);
    PMReal ascent = 0, descent = 0;
    font->GetExtents(100, &ascent, &descent);
    EXPECT_NEAR(double(ascent + descent), 100.0, 0.5);
    const std::string letters = "ABCDEFGHIJKLMNOP", digits = "01234567";
    for (const char c : letters + digits) {
        SCOPED_TRACE(std::string(1, c));
        const bool digit = c <= '9';
        EXPECT_EQ(oracle[std::string("width") + c], digit ? "112" : "250");
        EXPECT_NEAR(double(font->MeasureText(PMString(std::string(1, c).c_str()), 100)), digit ? 11.2 : 25.0, 0.01);
    }
    // A line of the font text is its characters' widths end to end.
    EXPECT_NEAR(double(font->MeasureText(PMString(letters.c_str()), 10)), 16 * 2.5, 0.01);
    EXPECT_NEAR(double(font->MeasureText(PMString(digits.c_str()), 10)), 8 * 1.12, 0.01);
}

// The code's text names the font by the document's group of its family and
// by its style; with encoding off, or as an error mark, the text is set in
// the host's default font.
TEST_F(Symbol2DFont, TheCodeIsSetInTheDocumentsGroupOfThe2DFont)
{
    const UIDRef doc = NewDoc();
    IDataBase* db = doc.GetDataBase();
    InterfacePtr<IDocFontMgr> groups(db, db->GetRootUID(), IID_IDOCFONTMGR);
    ASSERT_TRUE(groups);
    Utils<ITextAttributeUtils> utils;
    Utils<ITextUtils> text;
    ASSERT_TRUE(utils && text);
    const struct {
        const char* what;
        const char* data;
        uint8 encode;
        int32 answer;
        PMString family, style;
    } cases[] = {
        {"a code", "HELLO", 1, 0, PMString("ZPX BarCode2D"), PMString("Regular")},
        {"encoding off", "HELLO", 0, 0, text->GetDefaultFontFamily(), text->GetDefaultFontStyle()},
        {"an error mark", "", 1, 1, text->GetDefaultFontFamily(), text->GetDefaultFontStyle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef frame = Frame(doc, 0, PMRect(20, 20, 200, 200), u"old text");
        SetSettings(frame, Settings(0));
        ASSERT_EQ(Create(frame, c.data, c.encode), c.answer);
        const UIDRef story(db, host::StoryOfFrame(frame));
        const int32 last = int32(StoryText(frame).size()) - 1;
        ASSERT_GT(last, 0);
        ASSERT_TRUE(groups->HasFontFamily(c.family));
        for (const int32 at : {0, last}) {
            const AttributeBossList list = utils->GatherAttributes(story, at);
            InterfacePtr<ITextAttrUID> family(
                static_cast<ITextAttrUID*>(list.QueryByClassID(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)));
            InterfacePtr<ITextAttrString> style(
                static_cast<ITextAttrString*>(list.QueryByClassID(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING)));
            ASSERT_TRUE(family && style) << at;
            EXPECT_EQ(family->GetUIDData(), groups->GetFontFamilyUID(c.family)) << at;
            EXPECT_EQ(style->GetString(), c.style) << at;
        }
    }
}

}  // namespace
}  // namespace symbol2d_test
