// The workbook reader (.xls, .xlsx, .csv), text files, the carrier split of
// imported numbers and the customer import records.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/error.h"
#include "app/fileio.h"
#include "app/gbk.h"
#include "importing/customer_import.h"
#include "importing/number_import.h"
#include "importing/text_file.h"
#include "importing/workbook.h"
#include "importing/workbook_process.h"
#include "test_support.h"
#include "workbook_writer.h"

using namespace smevo;
using namespace smevo::test;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Rows = std::vector<WorkbookRow>;

// ReadRows hands each data row to the callback one at a time. Collecting them lets a test compare
// a whole sheet with one expectation. The header row is not among them, since ExpectContacts
// compares the result with kContactRows, which has no header.
Rows AllRows(Workbook& book, const std::string& sheet) {
  Rows rows;
  book.ReadRows(sheet, [&](const WorkbookRow& row) { rows.push_back(row); });
  return rows;
}

// The same contacts in every format: a numeric and a text number column, a
// Chinese sheet name, a second sheet.
std::vector<FixtureSheet> ContactSheets(bool inlineNames) {
  // With inlineNames the name column is written as Inline cells, otherwise as Text cells. The
  // .xlsx copy therefore reads the other string cell kind in that column while every other cell
  // stays the same.
  auto name = [&](const char* s) { return inlineNames ? Inline(s) : Text(s); };
  return {
      {"客户名单",
       {{Text("姓名"), Text("手机"), Text("备用号码")},
        {name("张三"), Num(13800138000), Text("13300133000")},
        {name("李 四"), Num(15600156000), Text("13000130000")},
        {name("王五"), Num(0.5), Text(" 13900139000 ")}}},
      {"Sheet2", {{Text("QQ")}, {Num(12345)}}},
  };
}

// These rows must come back the same from every format. The whole number 13800138000 reads as
// plain digits, 0.5 stays "0.5", and the blanks around the text number are kept. Trimming them is
// left to the importers.
const Rows kContactRows = {
    {"张三", "13800138000", "13300133000"},
    {"李 四", "15600156000", "13000130000"},
    {"王五", "0.5", " 13900139000 "},
};

// Checks the sheet order, then each sheet's header names, then its data rows below the header.
void ExpectContacts(Workbook& book) {
  EXPECT_THAT(book.SheetNames(), ElementsAre("客户名单", "Sheet2"));
  EXPECT_THAT(book.ColumnNames("客户名单"), ElementsAre("姓名", "手机", "备用号码"));
  EXPECT_EQ(AllRows(book, "客户名单"), kContactRows);
  EXPECT_THAT(book.ColumnNames("Sheet2"), ElementsAre("QQ"));
  EXPECT_EQ(AllRows(book, "Sheet2"), Rows{{"12345"}});
}

// The contact sheet as CSV text (UTF-8), with quoted fields.
const std::string kContactCsv = "姓名,手机,备用号码\r\n"
                                "\"张三\",13800138000,13300133000\r\n"
                                "\"李 四\",\"15600156000\",13000130000\r\n"
                                "王五,0.5,\" 13900139000 \"\r\n";

} // namespace

TEST(WorkbookReader, EveryFormatGivesTheSameSheetsColumnsAndRows) {
  TempHome home;
  WriteXls(home.Dir() + "contacts.xls", ContactSheets(false));
  WriteXlsx(home.Dir() + "contacts.xlsx", ContactSheets(true));
  auto xls = OpenWorkbook(home.Dir() + "contacts.xls");
  EXPECT_EQ(xls->Kind(), WorkbookKind::Xls);
  ExpectContacts(*xls);
  auto xlsx = OpenWorkbook(home.Dir() + "contacts.xlsx");
  EXPECT_EQ(xlsx->Kind(), WorkbookKind::Xlsx);
  ExpectContacts(*xlsx);

  // CSV: one sheet named after the file, in UTF-8 with a BOM and in GBK.
  home.WriteFile("bom.csv", "\xEF\xBB\xBF" + kContactCsv);
  // The GBK copy has no BOM, so the reader must tell it apart from UTF-8 by its bytes alone. The
  // upper-case ".CSV" extension must still count as CSV.
  home.WriteFile("gbk.CSV", Utf8ToGbk(kContactCsv));
  for (const char* file : {"bom.csv", "gbk.CSV"}) {
    SCOPED_TRACE(file);
    auto csv = OpenWorkbook(home.Dir() + file);
    EXPECT_EQ(csv->Kind(), WorkbookKind::Csv);
    ASSERT_EQ(csv->SheetNames().size(), 1u);
    const std::string sheet = csv->SheetNames()[0];
    // The single sheet is named after the file without its extension, so "bom.csv" gives "bom" and
    // "gbk.CSV" gives "gbk". substr(0, 3) works only because both stems are three characters long.
    EXPECT_EQ(sheet, std::string(file).substr(0, 3));
    EXPECT_THAT(csv->ColumnNames(sheet), ElementsAre("姓名", "手机", "备用号码"));
    EXPECT_EQ(AllRows(*csv, sheet), kContactRows);
  }
}

TEST(WorkbookReader, XlsxCellKindsAndBlankHeaders) {
  TempHome home;
  // Shared and inline strings mixed in one column, a boolean, a number
  // stored with an exponent, a gap between cells, a blank header cell.
  WriteXlsx(home.Dir() + "kinds.xlsx", {{"S",
                                         {{Text("A"), Blank(), Text("C")},
                                          {Inline("x & y"), Num(1.5), Text("<b>")},
                                          {Blank(), Blank(), Num(1e20)}}}});
  auto book = OpenWorkbook(home.Dir() + "kinds.xlsx");
  // The blank second header cell gets a generated name, "F2" for column 2, so every column still
  // has a header to pick.
  EXPECT_THAT(book->ColumnNames("S"), ElementsAre("A", "F2", "C"));
  // The row blank in its first two cells still yields three values, the missing cells reading as
  // empty strings. 1e20 is printed with an exponent, not as 21 digits.
  EXPECT_EQ(AllRows(*book, "S"), (Rows{{"x & y", "1.5", "<b>"}, {"", "", "1e+20"}}));
}

TEST(WorkbookReader, NumberCellsAreWholeDigitsWhenWhole) {
  // Whole values print as plain digits, -0.0 prints as "0", and 1.1 prints without binary noise.
  // From 1e17 an exponent appears. 123456789012345.6 is rounded to the 15 digits
  // "123456789012346".
  const std::pair<double, const char*> cases[] = {
      {13800138000.0, "13800138000"},
      {0.0, "0"},
      {-0.0, "0"},
      {-42.0, "-42"},
      {0.5, "0.5"},
      {1.1, "1.1"},
      {1e17, "1e+17"},
      {123456789012345.6, "123456789012346"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(NumberCellText(value), text) << value;
}

TEST(WorkbookReader, CsvQuotingAndLineEnds) {
  TempHome home;
  // Covers a quoted comma, doubled quotes, a quoted CR LF kept inside its field, and a lone CR
  // ending a row. "x,," comes back as {"x"}, so trailing empty fields are dropped. The bare "\n"
  // gives an empty row. The last row has no line end, and its empty quoted field is kept because
  // "y" follows it.
  home.WriteFile("q.csv", "a,b,c\n"
                          "\"1,2\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r"
                          "x,,\n"
                          "\n"
                          "\"\",y"); // no line end at the end
  auto book = OpenWorkbook(home.Dir() + "q.csv");
  EXPECT_EQ(AllRows(*book, "q"), (Rows{{"1,2", "say \"hi\"", "two\r\nlines"}, {"x"}, {}, {"", "y"}}));

  // The quote is never closed, yet the open succeeds. The error comes only while the rows are
  // read.
  home.WriteFile("open.csv", "a\n\"never closed\n");
  auto open = OpenWorkbook(home.Dir() + "open.csv");
  EXPECT_THROW(AllRows(*open, "open"), WorkbookError);
}

TEST(WorkbookReader, BrokenFilesAreRefusedWithAMessage) {
  TempHome home;
  WriteXlsx(home.Dir() + "good.xlsx", ContactSheets(false));
  WriteXls(home.Dir() + "good.xls", ContactSheets(false));
  // Reads the good files' bytes to cut them into the truncated copies below.
  const std::string xlsx = ReadFileBytes(home.Dir() + "good.xlsx");
  const std::string xls = ReadFileBytes(home.Dir() + "good.xls");
  // A zip holding something else than a workbook.
  WriteXlsx(home.Dir() + "plain.zip", {});
  {
    // A valid zip that holds only a text part. It passes as an archive but contains no workbook,
    // which gives the last case's message.
    int error = 0;
    zip_t* z = zip_open((home.Dir() + "notbook.xlsx").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const char kText[] = "hello";
    zip_file_add(z, "readme.txt", zip_source_buffer(z, kText, 5, 0), 0);
    zip_close(z);
  }
  home.WriteFile("empty.xls", "");
  home.WriteFile("empty.xlsx", "");
  home.WriteFile("empty.csv", "");
  home.WriteFile("text.xls", "13800138000\n13900139000\n");
  home.WriteFile("text.xlsx", "13800138000\n13900139000\n");
  // Half of an .xlsx loses the end of the archive, where a zip keeps its central directory. The
  // .xls keeps only its first 1024 bytes.
  home.WriteFile("cut.xlsx", xlsx.substr(0, xlsx.size() / 2));
  home.WriteFile("cut.xls", xls.substr(0, 1024));
  // Each file is paired with a fragment its error message must contain. missing.xlsx is never
  // written, so its case is the failed open.
  const std::pair<const char*, const char*> cases[] = {
      {"missing.xlsx", "无法打开文件"}, {"empty.xls", "文件是空的"},      {"empty.xlsx", "文件是空的"},
      {"empty.csv", "文件是空的"},      {"text.xls", "不是EXCEL工作簿"},  {"text.xlsx", "不是EXCEL工作簿"},
      {"cut.xlsx", "不是有效的EXCEL"},  {"cut.xls", "打开EXCEL文件出错"}, {"notbook.xlsx", "没有工作簿"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    try {
      OpenWorkbook(home.Dir() + file);
      ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.TypeName(), "WorkbookError");
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }

  // A sheet without rows, and a sheet that is not there.
  WriteXlsx(home.Dir() + "norows.xlsx", {{"Empty", {}}});
  WriteXls(home.Dir() + "norows.xls", {{"Empty", {}}});
  for (const char* file : {"norows.xlsx", "norows.xls"}) {
    SCOPED_TRACE(file);
    auto book = OpenWorkbook(home.Dir() + file);
    EXPECT_THROW(book->ColumnNames("Empty"), WorkbookError);
    EXPECT_THROW(book->ColumnNames("Gone"), WorkbookError);
    EXPECT_THROW(AllRows(*book, "Gone"), WorkbookError);
  }
}

// An .xlsx of one sheet "S" whose sheet XML (and shared strings) the test writes.
void WriteRawXlsx(const std::string& path, const std::string& sheet, const std::string& shared = {}) {
  // Writes only workbook.xml, its relationships part, the sheet and, when given, the shared
  // strings. This is just enough for the reader to find sheet "S".
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // The sheet target is relative to xl/ while the shared strings target is absolute. Both
  // spellings must resolve to the same folder. The Type values are short strings ending in the
  // part kind.
  static const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"x/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>";
  // The namespace prefixes "x" and "rel" put a prefix on every element and on the id attribute,
  // and the reader must look past them.
  static const std::string book = "<x:workbook xmlns:x=\"main\" xmlns:rel=\"r\"><x:sheets><x:sheet "
                                  "name=\"S\" rel:id=\"rId1\"/></x:sheets>"
                                  "</x:workbook>";
  // zip_source_buffer is given 0 for freeing, and libzip reads its buffers only when zip_close
  // runs. That is why rels and book are static and the caller's strings must live until the close
  // below.
  zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, book.data(), book.size(), 0), 0);
  zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.data(), rels.size(), 0), 0);
  zip_file_add(z, "xl/worksheets/sheet1.xml", zip_source_buffer(z, sheet.data(), sheet.size(), 0), 0);
  if (!shared.empty())
    zip_file_add(z, "xl/sharedStrings.xml", zip_source_buffer(z, shared.data(), shared.size(), 0), 0);
  // zip_close writes the archive. A nonzero result means no usable file was written.
  ASSERT_EQ(zip_close(z), 0);
}

TEST(WorkbookReader, XlsxWrittenByOtherProgramsPrefixesRichTextAndComments) {
  TempHome home;
  // Prefixed elements, a comment holding "<row>", a '>' inside an attribute,
  // an empty row element, a formula's text, rich text with a phonetic run.
  WriteRawXlsx(
      home.Dir() + "other.xlsx",
      "<x:worksheet xmlns:x=\"main\"><x:sheetData>"
      "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"B1\" "
      "t=\"s\"><x:v>1</x:v></x:c></x:row>"
      "<!-- <x:row><x:c><x:v>9</x:v></x:c></x:row> -->"
      "<x:row r=\"2\" x:note=\"a>b\"><x:c r=\"B2\" "
      "t=\"str\"><x:f>A1</x:f><x:v>13800138000</x:v></x:c></x:row>"
      "<x:row r=\"3\"/>"
      "<x:row r=\"4\"><x:c r=\"A4\" t=\"b\"><x:v>1</x:v></x:c><x:c "
      "r=\"B4\"><x:v>1.3800138E10</x:v></x:c></x:row>"
      "</x:sheetData></x:worksheet>",
      "<sst><si><t>姓名</t></si><si><r><t>手</t></r><r><t>机</t></r><rPh><t>ショウ</t></rPh></si></sst>");
  auto book = OpenWorkbook(home.Dir() + "other.xlsx");
  EXPECT_THAT(book->ColumnNames("S"), ElementsAre("姓名", "手机"));
  // Row 1 is the header: shared string 0, then string 1 joined from its two runs with the phonetic
  // run left out. The commented-out row is ignored. Row 2 has only B2, so A is empty, and the
  // formula's stored value is used, not "A1". The empty row element gives {}. The boolean 1 reads
  // "TRUE", and 1.3800138E10 becomes plain digits.
  EXPECT_EQ(AllRows(*book, "S"), (Rows{{"", "13800138000"}, {}, {"TRUE", "13800138000"}}));
}

TEST(WorkbookReader, DamagedSheetPartFailsTheRead) {
  TempHome home;
  // Valid zip and workbook list, but the sheet's XML stops in the middle of a row.
  WriteRawXlsx(home.Dir() + "half.xlsx",
               "<worksheet><sheetData><row><c><v>1</v></c></row><row><c><v>2</v></c>");
  auto workbook = OpenWorkbook(home.Dir() + "half.xlsx");
  // The header needs only the first row, which is complete, so ColumnNames succeeds. Reading on
  // into the cut-off second row then fails.
  EXPECT_THAT(workbook->ColumnNames("S"), ElementsAre("1"));
  EXPECT_THROW(AllRows(*workbook, "S"), WorkbookError);
  // A shared string number beyond the table.
  WriteRawXlsx(home.Dir() + "badref.xlsx",
               "<worksheet><sheetData><row><c t=\"s\"><v>5</v></c></row></sheetData></worksheet>",
               "<sst><si><t>a</t></si></sst>");
  auto badref = OpenWorkbook(home.Dir() + "badref.xlsx");
  // Index 5 points past a table of one string. The header read already fails, not only the row
  // read.
  EXPECT_THROW(badref->ColumnNames("S"), WorkbookError);
}

TEST(TextFile, LinesEndAtCrLfOrCrLf) {
  // Each of CR LF, LF and CR ends a line, and a final line end adds no empty line. In "a\n\r\nb"
  // the LF and the following CR LF are two ends, leaving one empty line between. Empty text has no
  // lines.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb\r\n", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\r\nb", {"a", "", "b"}},
  };
  for (const auto& [text, lines] : cases)
    EXPECT_EQ(SplitLines(text), lines) << text;
}

TEST(TextFile, Utf8WithOrWithoutBomElseGbk) {
  // A UTF-8 BOM is stripped, and valid UTF-8 without one is kept as it is. Anything else is read
  // as GBK. The lone byte "\x81" is neither valid UTF-8 nor a whole GBK character, so it fails.
  // ReadTextLines on a missing path raises IoError, not ConvertError.
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF张三"), "张三");
  EXPECT_EQ(DecodeTextFile("张三"), "张三");
  EXPECT_EQ(DecodeTextFile(Utf8ToGbk("张三,13800138000")), "张三,13800138000");
  EXPECT_THROW(DecodeTextFile("\x81"), ConvertError);
  EXPECT_THROW(ReadTextLines("/nonexistent/numbers.txt"), IoError);
}

TEST(NumberImport, TextLinesAreSortedByCarrierAndTheDroppedOnesNamed) {
  TempHome home;
  home.WriteFile("n.txt", Utf8ToGbk("13800138000\r\n"     // mobile
                                    " 13900139000\r\n"    // blank before: read
                                    "138 0013 8001 \r\n"  // digit groups, blank after
                                    "\r\n"                // empty line: skipped, not named
                                    "12000120000\r\n"     // no carrier: dropped
                                    "13000130000\n"       // unicom
                                    "13300133000\r"       // telecom
                                    "13800138000\n"       // duplicate kept
                                    "1380013800\n"        // ten digits
                                    "号码13100131000\n"   // not only digits
                                    "+86 166-0016-6000\n" // country code, hyphens; a 16x block
                                    "17712345678\n"       // a 17x block
                                    "19212345678\n"       // China Broadnet: none of the three
                                    "18900189000"));      // telecom, no line end
  const CarrierNumbers n = NumbersFromTextFile(home.Dir() + "n.txt");
  // Each carrier list keeps file order. The duplicate appears twice, the digit groups are joined,
  // and the blanks around a number are dropped.
  EXPECT_THAT(n.mobile, ElementsAre("13800138000", "13900139000", "13800138001", "13800138000"));
  // "+86 166-0016-6000" loses its country code and hyphens, and its 166 block files it under
  // unicom.
  EXPECT_THAT(n.unicom, ElementsAre("13000130000", "16600166000"));
  EXPECT_THAT(n.telecom, ElementsAre("13300133000", "17712345678", "18900189000"));
  // 4 + 2 + 3 = 9. The dropped values are not counted in the total.
  EXPECT_EQ(n.Total(), 9u);
  // The four dropped values are named in file order. The empty line is skipped silently, and
  // "号码13100131000" appears as written.
  EXPECT_EQ(DroppedNumbersText(n.dropped),
            "有4个值不是移动、联通或电信的手机号码，没有导入：12000120000、1380013800、"
            "号码13100131000、19212345678。");
  // Past the first five only the count grows; a long value is shortened, a
  // control character shown as an escape.
  CarrierNumbers many;
  // Seven values are dropped and all seven are counted. Only the first five are named: a to d,
  // then the 40-digit value cut to 24 nines. The "…等" marks that more follow. "f\x1b[2J" and "g"
  // come after the fifth, so they are not shown.
  const std::string longValue(40, '9');
  for (const char* v : {"a", "b", "c", "d", longValue.c_str(), "f\x1b[2J", "g"})
    many.Add(v);
  EXPECT_EQ(DroppedNumbersText(many.dropped),
            "有7个值不是移动、联通或电信的手机号码，没有导入：a、b、c、d、" + std::string(24, '9') + "…等。");
  // With nothing dropped there is no message at all.
  EXPECT_EQ(DroppedNumbersText(CarrierNumbers{}.dropped), "");
}

TEST(NumberImport, NumbersWrittenInTheCommonFormsGiveTheirDigits) {
  struct Case {
    const char* written;
    const char* digits; // nullptr: not a number
  };
  // Blanks or hyphens between groups, a +86 or 0086 prefix and surrounding whitespace are all
  // accepted. Rejected are 12 digits, 10 digits after a prefix, a leading or trailing hyphen,
  // dots, a bare 86 without + or 00, a prefix alone, empty text and full-width digits.
  const Case cases[] = {
      {"13800138000", "13800138000"},
      {"138 0013 8000", "13800138000"},
      {"138-0013-8000", "13800138000"},
      {"+86 13800138000", "13800138000"},
      {"+8613800138000", "13800138000"},
      {"+86-138-0013-8000", "13800138000"},
      {"0086 13800138000", "13800138000"},
      {"008613800138000", "13800138000"},
      {"\t138 0013 8000 ", "13800138000"},
      {"138 - 0013 - 8000", "13800138000"},
      {"138001380001", nullptr},
      {"+86 1380013800", nullptr},
      {"-13800138000", nullptr},
      {"13800138000-", nullptr},
      {"138.0013.8000", nullptr},
      {"86 13800138000", nullptr},
      {"+86", nullptr},
      {"", nullptr},
      {"１３８００１３８０００", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = WrittenMobileNumber(c.written);
    if (c.digits)
      EXPECT_EQ(got, std::optional<std::string>(c.digits)) << c.written;
    else
      EXPECT_FALSE(got) << c.written;
  }
}

TEST(NumberImport, SheetColumnNumericOrText) {
  TempHome home;
  WriteXls(home.Dir() + "c.xls", ContactSheets(false));
  auto book = OpenWorkbook(home.Dir() + "c.xls");
  // Column 1 holds numeric cells, read as their digits. 0.5 fits no carrier and is dropped.
  const CarrierNumbers numeric = NumbersFromSheet(*book, "客户名单", 1);
  EXPECT_THAT(numeric.mobile, ElementsAre("13800138000"));
  EXPECT_THAT(numeric.unicom, ElementsAre("15600156000"));
  EXPECT_TRUE(numeric.telecom.empty());
  const CarrierNumbers text = NumbersFromSheet(*book, "客户名单", 2);
  // Column 2 holds text cells, sorted into all three carriers.
  EXPECT_THAT(text.mobile, ElementsAre("13900139000")); // " 13900139000 ": the blanks around it go
  EXPECT_THAT(text.unicom, ElementsAre("13000130000"));
  EXPECT_THAT(text.telecom, ElementsAre("13300133000"));
  // A column beyond a short row is an empty value.
  EXPECT_EQ(NumbersFromSheet(*book, "Sheet2", 5).Total(), 0u);
}

TEST(CustomerImport, RecordsAreSplitAtCommaTabBlankAndSemicolon) {
  struct Case {
    const char* line;
    CustomerImportRecord want;
  };
  // The fields fill name, mobile, company and qq in that order. Comma, tab, blank and semicolon
  // separate them, ";;" leaves an empty field, and fields past the fourth are dropped. Blanks
  // inside a run that reads as a whole written number stay in one field. "138 0013" before the
  // semicolon is not a whole number, so its blank separates like any other.
  const Case cases[] = {
      {"张三,13800138000,甲公司,12345", {"张三", "13800138000", "甲公司", "12345"}},
      {"张三\t13800138000;甲公司 12345;extra", {"张三", "13800138000", "甲公司", "12345"}},
      {"张三;13800138000", {"张三", "13800138000", "", ""}},
      {"张三;;13800138000", {"张三", "", "13800138000", ""}},
      {"John Smith,13800138000", {"John", "Smith", "13800138000", ""}},
      {"张三，13800138000", {"张三，13800138000", "", "", ""}}, // full-width comma does not separate
      // A number written in groups is one field; other blanks separate.
      {"张三 138 0013 8000 甲公司 12345", {"张三", "138 0013 8000", "甲公司", "12345"}},
      {"张三 +86 13800138000,甲公司", {"张三", "+86 13800138000", "甲公司", ""}},
      {"张三,138-0013-8000,甲 公司", {"张三", "138-0013-8000", "甲", "公司"}},
      {"张三 138 0013;8000", {"张三", "138", "0013", "8000"}}, // only blanks join
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    const CustomerImportRecord r = ParseCustomerRecord(c.line);
    EXPECT_EQ(r.name, c.want.name) << c.line;
    EXPECT_EQ(r.mobile, c.want.mobile) << c.line;
    EXPECT_EQ(r.company, c.want.company) << c.line;
    EXPECT_EQ(r.qq, c.want.qq) << c.line;
  }
}

TEST(CustomerImport, ColumnDetectionLastWinsAndRolesMayShare) {
  // A header counts when it contains a role's keyword, as "客户姓名" does. "备注" matches no role, and
  // the company stays unset.
  RecordColumns c = DetectRecordColumns({"客户姓名", "手机号码", "QQ号", "备注"});
  EXPECT_TRUE(c.Usable());
  EXPECT_EQ(c.name, 0u);
  EXPECT_EQ(c.mobile, 1u);
  EXPECT_EQ(c.qq, 2u);
  EXPECT_FALSE(c.company);

  // "新手机" also contains the mobile keyword, and the later column wins.
  c = DetectRecordColumns({"手机", "姓名", "公司", "新手机", "qq"});
  EXPECT_EQ(c.mobile, 3u); // the last "手机" counts
  EXPECT_EQ(c.company, 2u);
  EXPECT_FALSE(c.qq); // lower case does not count

  // One header holding both keywords serves as both name and mobile.
  c = DetectRecordColumns({"姓名手机"});
  EXPECT_TRUE(c.Usable());
  EXPECT_EQ(c.name, 0u);
  EXPECT_EQ(c.mobile, 0u);

  // A usable set needs both a name and a mobile column. Either one alone is refused.
  EXPECT_FALSE(DetectRecordColumns({"手机", "公司"}).Usable());
  EXPECT_FALSE(DetectRecordColumns({"姓名"}).Usable());
}

TEST(CustomerImport, SheetRowsBecomeRecords) {
  TempHome home;
  // The columns are in an unusual order and there is no company column. A numeric QQ reads as
  // "12345", a blank QQ as empty, and the missing company as empty.
  WriteXlsx(home.Dir() + "k.xlsx", {{"S",
                                     {{Text("QQ"), Text("姓名"), Text("手机号")},
                                      {Num(12345), Text("张三"), Num(13800138000)},
                                      {Blank(), Text("李四"), Text("13000130000")}}}});
  auto book = OpenWorkbook(home.Dir() + "k.xlsx");
  const RecordColumns columns = DetectRecordColumns(book->ColumnNames("S"));
  EXPECT_THAT(RecordsFromSheet(*book, "S", columns),
              ElementsAre(CustomerImportRecord{"张三", "13800138000", "", "12345"},
                          CustomerImportRecord{"李四", "13000130000", "", ""}));
}

// ---------------------------------------------------------------- hostile files

namespace {

// An .xlsx whose sheet part is `head`, then `fill` bytes of `c` made as they
// are compressed (the archive stays small), then `tail`.
void WriteGeneratedXlsx(const std::string& path, std::string head, std::uint64_t fill, char c,
                        std::string tail) {
  // Holds the three pieces of the part and the read position "at", measured over head, then fill,
  // then tail.
  struct Generated {
    std::string head, tail;
    std::uint64_t fill, at = 0;
    char c;
  };
  // Allocated here and handed to libzip with the source. The callback deletes it on
  // ZIP_SOURCE_FREE.
  auto* g = new Generated{std::move(head), std::move(tail), fill, 0, c};
  auto callback = [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
    auto* s = static_cast<Generated*>(state);
    const std::uint64_t total = s->head.size() + s->fill + s->tail.size();
    switch (cmd) {
    // Opening resets the position, so a second read of the source starts again from the head.
    case ZIP_SOURCE_OPEN: s->at = 0; return 0;
    // Fills up to len bytes per call and may cross from head into fill into tail within one call.
    // For example, with a 22-byte head and len 16, the first call copies 16 head bytes. The next
    // copies the last 6 head bytes and then 10 fill bytes. At the end it returns 0.
    case ZIP_SOURCE_READ: {
      char* out = static_cast<char*>(data);
      std::uint64_t n = 0;
      while (n < len && s->at < total) {
        const std::uint64_t fillEnd = s->head.size() + s->fill;
        std::uint64_t k;
        if (s->at < s->head.size()) {
          k = std::min<std::uint64_t>(len - n, s->head.size() - s->at);
          std::memcpy(out + n, s->head.data() + s->at, k);
        } else if (s->at < fillEnd) {
          k = std::min<std::uint64_t>(len - n, fillEnd - s->at);
          std::memset(out + n, s->c, k);
        } else {
          k = std::min<std::uint64_t>(len - n, total - s->at);
          // Within the tail, the offset is the position minus the end of the fill.
          std::memcpy(out + n, s->tail.data() + (s->at - fillEnd), k);
        }
        n += k, s->at += k;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    // Reports only the total size, the one field marked valid.
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = total;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    // The source's only owner of the state, run once when libzip lets go of the source.
    case ZIP_SOURCE_FREE: delete s; return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Lists the commands the callback handles, with -1 ending the list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
  };
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  static const std::string rels = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                  "Target=\"worksheets/sheet1.xml\"/></Relationships>";
  // Unlike WriteRawXlsx, this workbook has no namespace prefixes, and the id attribute is spelled
  // "r:id".
  static const std::string book = "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
  zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, book.data(), book.size(), 0), 0);
  zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.data(), rels.size(), 0), 0);
  // The sheet is produced by the callback while zip_close compresses it. A fill of hundreds of
  // megabytes is therefore never held in memory, and the archive stays small.
  zip_file_add(z, "xl/worksheets/sheet1.xml", zip_source_function(z, callback, g), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Returns the first WorkbookError's message, or a fixed text when the read ends without one, so a
// HasSubstr check shows what happened. Other exception types pass through.
std::string FirstError(const std::function<void()>& read) {
  try {
    read();
  } catch (const WorkbookError& e) {
    return e.what();
  }
  return "(read without an error)";
}

std::string ReadError(const std::string& path) {
  // Opens the book and reads every sheet, so a limit is caught whether it trips at the open or
  // during the row reads.
  return FirstError([&] {
    auto book = OpenWorkbook(path);
    for (const std::string& sheet : book->SheetNames())
      book->ReadRows(sheet, [](const WorkbookRow&) {});
  });
}

} // namespace

TEST(WorkbookLimits, HostileFilesEndInAMessageNamingTheLimit) {
  TempHome home;
  // A zip bomb: 600 MB of blanks inflated from a small archive.
  WriteGeneratedXlsx(home.Dir() + "bomb.xlsx", "<worksheet><sheetData>", 600ull << 20, ' ',
                     "</sheetData></worksheet>");
  // One cell of 17 MB; a row of 16 385 cells; 1 048 577 rows.
  WriteGeneratedXlsx(home.Dir() + "cell.xlsx", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>",
                     17ull << 20, '1', "</t></is></c></row></sheetData></worksheet>");
  std::string wide = "<worksheet><sheetData><row>";
  // i runs from 0 to 16384, giving 16385 cells, one past the column limit.
  for (int i = 0; i <= 16384; ++i)
    wide += "<c><v>1</v></c>";
  WriteRawXlsx(home.Dir() + "wide.xlsx", wide + "</row></sheetData></worksheet>");
  // No fill: the tail holds 1048577 empty row elements, one past the row limit.
  WriteGeneratedXlsx(home.Dir() + "tall.xlsx", "<worksheet><sheetData>", 0, ' ', [] {
    std::string rows;
    for (int i = 0; i <= 1048576; ++i)
      rows += "<row/>";
    return rows + "</sheetData></worksheet>";
  }());
  // 16384 commas followed by "1" make 16385 fields.
  home.WriteFile("wide.csv", std::string(16384, ',') + "1\r\n");
  // A link to /dev/zero is a file that never ends, so only the size limit can stop the read.
  std::filesystem::create_symlink("/dev/zero", home.Dir() + "zero.csv");
  const std::pair<const char*, const char*> cases[] = {
      {"bomb.xlsx", "解压后超过 512 MB"},    {"cell.xlsx", "超过 16 MB"},
      {"wide.xlsx", "第 1 行超过 16384 列"}, {"tall.xlsx", "超过 1048576 行"},
      {"wide.csv", "超过 16384 列"},         {"zero.csv", "文件太大（超过 256 MB）"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    EXPECT_THAT(ReadError(home.Dir() + file), HasSubstr(message));
  }
}

TEST(WorkbookReader, XlsxCellsAndRowsAcrossReadChunks) {
  TempHome home;
  // Cells of every length around the 64 KB chunks, one of 200 KB, on one row
  // and on rows of their own: every byte where it belongs.
  std::vector<std::string> texts;
  // The lengths run 1, 10, 37, 118, 361, 1090, 3277, 9838, 29521, 88570, 265717. The 200000-byte
  // text is added after them, and each text uses its own letter.
  for (std::size_t n = 1; n < 300000; n = n * 3 + 7)
    texts.push_back(std::string(n, static_cast<char>('a' + texts.size() % 26)));
  texts.push_back(std::string(200000, 'z'));
  // Row 0 is the header "h". Row 1 starts empty and collects every text, one after another.
  FixtureSheet sheet{"S", {{Text("h")}, {}}};
  for (const std::string& t : texts) {
    sheet.rows[1].push_back(Inline(t));
    // Each text also gets a row of its own, after a blank first cell.
    sheet.rows.push_back({Blank(), Inline(t)});
  }
  WriteXlsx(home.Dir() + "chunks.xlsx", {sheet});
  auto book = OpenWorkbook(home.Dir() + "chunks.xlsx");
  const Rows rows = AllRows(*book, "S");
  // One row holds all the texts, plus one row per text. The header row is not counted.
  ASSERT_EQ(rows.size(), texts.size() + 1);
  EXPECT_EQ(rows[0], texts);
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(rows[i + 1], (WorkbookRow{"", texts[i]}));
}

// The reader process's failures, with stand-ins for the sheet reader.
TEST(WorkbookProcess, ACrashedHungOrGarbledReaderIsAWorkbookError) {
  TempHome home;
  WriteXlsx(home.Dir() + "book.xlsx", {{"S", {{Text("手机")}}}});
  // The script runs as "/bin/sh -c script reader", with "reader" becoming $0. wall is the time
  // limit given to the reader.
  auto run = [&](const std::string& script, std::chrono::milliseconds wall,
                 const std::atomic<bool>* stop = nullptr) {
    importing_detail::SheetReaderCommand command{"/bin/sh", {"-c", script, "reader"}, wall};
    return FirstError([&] {
      UniqueFd file(::open((home.Dir() + "book.xlsx").c_str(), O_RDONLY | O_CLOEXEC));
      importing_detail::OpenInReaderProcess(command, std::move(file), WorkbookKind::Xlsx, stop);
    });
  };
  const std::chrono::seconds minute(60);
  // The reader dies by SIGSEGV, and the message names signal 11.
  EXPECT_THAT(run("kill -SEGV $$", minute), AllOf(HasSubstr("无法读取工作簿"), HasSubstr("信号 11")));
  EXPECT_THAT(run("exit 3", minute), AllOf(HasSubstr("无法读取工作簿"), HasSubstr("状态 3")));
  // Exiting with status 0 before giving a full answer counts as an unfinished read.
  EXPECT_THAT(run("exit 0", minute), HasSubstr("没有读完"));
  EXPECT_THAT(run("printf X; sleep 30", minute), HasSubstr("回答无法识别"));
  // A reply that starts like an answer but whose following bytes can't be used is also refused as
  // unrecognized.
  EXPECT_THAT(run("printf 'S\\377\\377\\377\\377'", minute), HasSubstr("回答无法识别"));
  // A one-second wall limit on a reader that sleeps 30 s. The message names the limit.
  EXPECT_THAT(run("exec sleep 30", std::chrono::seconds(1)), HasSubstr("读取超过 1 秒"));
  // A reader's own refusal passes through as it is.
  EXPECT_EQ(run("printf 'E\\006\\000\\000\\000refuse'", minute), "refuse");
  std::atomic<bool> stop{false};
  // Sets stop after 200 ms. The reader would sleep for 30 s under a one-minute limit, so only the
  // cancel can end it.
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  EXPECT_EQ(run("exec sleep 30", minute, &stop), "已取消读取工作簿");
  cancel.join();
  // A program path that does not exist fails at the start, with its own message.
  importing_detail::SheetReaderCommand missing{home.Dir() + "no-such-reader", {}, minute};
  EXPECT_THAT(FirstError([&] {
                UniqueFd file(::open((home.Dir() + "book.xlsx").c_str(), O_RDONLY | O_CLOEXEC));
                importing_detail::OpenInReaderProcess(missing, std::move(file), WorkbookKind::Xlsx, nullptr);
              }),
              HasSubstr("无法启动读取程序"));
}

// Workbooks from a pipe: read once, then like a file.
TEST(WorkbookReader, APipeIsReadOnceLikeAFile) {
  TempHome home;
  WriteXls(home.Dir() + "k.xls", {{"S", {{Text("手机")}, {Num(13800138000)}}}});
  const std::string fifo = home.Dir() + "pipe";
  // A named pipe can be read only once, so the workbook can't be reopened or searched within
  // afterwards.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // fopen for writing blocks until OpenWorkbook opens the pipe for reading. The writer therefore
  // needs a thread of its own.
  std::thread writer([&] {
    const std::string bytes = ReadFileBytes(home.Dir() + "k.xls");
    std::FILE* f = std::fopen(fifo.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  });
  auto book = OpenWorkbook(fifo);
  // Joined only after the open returns, which means every byte was taken from the pipe during the
  // open. The reads below work on what was kept.
  writer.join();
  EXPECT_THAT(book->ColumnNames("S"), ElementsAre("手机"));
  EXPECT_EQ(AllRows(*book, "S"), (Rows{{"13800138000"}}));
  // Must return false for a pipe without reading from it. A look ahead of the open would otherwise
  // take bytes meant for it, or wait for a writer.
  EXPECT_FALSE(LooksLikeWorkbook(fifo)); // a pipe is not read to be looked at
}
