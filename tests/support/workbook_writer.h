// Small workbook writers for the import tests and benchmarks: an .xlsx
// through libzip (shared strings, inline strings, numbers) and an Excel
// 97-2003 .xls (a BIFF8 workbook stream in a compound file: shared strings,
// numbers, UTF-16 sheet names). Only what the tests need is written; the
// files open in spreadsheet programs. Header-only so that the benchmarks,
// which do not link the test support library, can use it too.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace smevo::test {

// One cell of a fixture sheet; kind chooses whether text or number is written, and an Empty cell
// writes nothing but still takes its column position.
struct FixtureCell {
  enum Kind { Empty, Text, Inline, Number } kind = Empty;
  std::string text;
  double number = 0;
};
// A shared string in both formats.
inline FixtureCell Text(std::string s) { return {FixtureCell::Text, std::move(s), 0}; }
// An inline string in .xlsx (a shared string in .xls).
inline FixtureCell Inline(std::string s) { return {FixtureCell::Inline, std::move(s), 0}; }
inline FixtureCell Num(double v) { return {FixtureCell::Number, {}, v}; }
inline FixtureCell Blank() { return {}; }

struct FixtureSheet {
  std::string name;
  std::vector<std::vector<FixtureCell>> rows;
};

namespace workbook_writer_detail {

// Escapes the four characters that matter inside element text and the double-quoted attributes
// written here; every other byte, UTF-8 sequences included, passes through unchanged.
inline std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
  return out;
}

// Zero-based column index to a letter name in bijective base 26: the increment makes the digits
// run 1..26. Example: 0 gives A, 25 gives Z, and 26 becomes 27, whose last digit (27-1)%26=0 is A
// and whose rest 26/26=1 is A again, so AA.
inline std::string ColumnName(std::size_t c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26)
    s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

// Decodes UTF-8 by the range of its lead byte, taking the lead's low bits and six bits from each
// continuation byte, then writes code points from 0x10000 up as a surrogate pair. Example: U+1F600
// less 0x10000 is 0xF600, giving 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
inline std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80)
      cp = c, n = 1;
    else if (c < 0xE0)
      cp = c & 0x1F, n = 2;
    else if (c < 0xF0)
      cp = c & 0x0F, n = 3;
    else
      cp = c & 0x07, n = 4;
    for (int k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(n);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// A byte buffer that writes integers low byte first; F64 copies the double's bytes as the host
// holds them.
struct Bytes {
  std::string b;
  void U8(unsigned v) { b += static_cast<char>(v & 0xFF); }
  void U16(unsigned v) { U8(v), U8(v >> 8); }
  void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void F64(double v) {
    char raw[8];
    std::memcpy(raw, &v, 8);
    b.append(raw, 8);
  }
  void Utf16Chars(const std::u16string& s) {
    for (char16_t c : s)
      U16(c);
  }
};

// One BIFF record: type, length, payload.
inline void Record(Bytes& out, unsigned type, const std::string& payload) {
  out.U16(type);
  out.U16(static_cast<unsigned>(payload.size()));
  out.b += payload;
}

} // namespace workbook_writer_detail

inline void WriteXlsx(const std::string& path, const std::vector<FixtureSheet>& sheets) {
  using namespace workbook_writer_detail;
  // zip_source_buffer gets the string's bytes without taking ownership, and libzip reads them only
  // in zip_close; a deque keeps every earlier string at its address as more are pushed, which a
  // vector would not.
  std::deque<std::string> parts; // libzip reads the buffers when the archive closes
  std::map<std::string, std::size_t> sharedIndex;
  std::vector<std::string> shared;
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("zip_open failed");
  auto add = [&](const std::string& name, std::string text) {
    parts.push_back(std::move(text));
    zip_source_t* src = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add failed");
  };
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" +
                         ns + "\" xmlns:r=\"" + rel + "\"><sheets>";
  std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Sheet n (one-based) gets relationship rId<n>, part worksheets/sheet<n>.xml and a content-type
  // override, so the three lists stay in step.
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const std::string n = std::to_string(s + 1);
    workbook +=
        "<sheet name=\"" + Escape(sheets[s].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
    types +=
        "<Override PartName=\"/xl/worksheets/sheet" + n +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" +
                      ns + "\"><sheetData>";
    for (std::size_t r = 0; r < sheets[s].rows.size(); ++r) {
      xml += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (std::size_t c = 0; c < sheets[s].rows[r].size(); ++c) {
        const FixtureCell& cell = sheets[s].rows[r][c];
        // The reference uses the cell's position in the row even when earlier cells are Empty, so
        // a blank keeps later cells in place.
        const std::string ref = ColumnName(c) + std::to_string(r + 1);
        switch (cell.kind) {
        case FixtureCell::Empty: break;
        case FixtureCell::Number: {
          char buf[40];
          // %.17g prints enough digits for the double to read back as the same value.
          std::snprintf(buf, sizeof buf, "%.17g", cell.number);
          xml += "<c r=\"" + ref + "\"><v>" + buf + "</v></c>";
          break;
        }
        case FixtureCell::Inline:
          xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + Escape(cell.text) +
                 "</t></is></c>";
          break;
        case FixtureCell::Text: {
          // Each distinct text gets the next index on first use and reuses it afterwards:
          // Text("a"), Text("b"), Text("a") write indices 0, 1, 0.
          auto [it, fresh] = sharedIndex.emplace(cell.text, shared.size());
          if (fresh) shared.push_back(cell.text);
          xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
          break;
        }
        }
      }
      xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    add("xl/worksheets/sheet" + n + ".xml", std::move(xml));
  }
  workbook += "</sheets></workbook>";
  // rIdS cannot clash with the numeric rId<n> ids of the sheets.
  rels += "<Relationship Id=\"rIdS\" Type=\"" + rel +
          "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  // count and uniqueCount are both the number of distinct strings; repeated uses are not counted.
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + ns +
                    "\" count=\"" + std::to_string(shared.size()) + "\" uniqueCount=\"" +
                    std::to_string(shared.size()) + "\">";
  for (const std::string& s : shared)
    sst += "<si><t xml:space=\"preserve\">" + Escape(s) + "</t></si>";
  sst += "</sst>";
  types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";
  // The parts are added only now, once the sheet loop has finished the content types, workbook and
  // relationship texts.
  add("[Content_Types].xml", types);
  add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" +
                         rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  add("xl/workbook.xml", workbook);
  add("xl/_rels/workbook.xml.rels", rels);
  add("xl/sharedStrings.xml", sst);
  // zip_discard releases the archive without writing it.
  if (zip_close(z) < 0) {
    zip_discard(z);
    throw std::runtime_error("zip_close failed");
  }
}

// An Excel 97-2003 workbook: the BIFF8 stream (globals with the sheet list and
// the shared strings, then each sheet's cells) in a compound file of 512-byte
// sectors. The stream is padded to at least 4096 bytes so that it lives in
// the regular sectors (smaller streams would belong in the mini stream).
inline void WriteXls(const std::string& path, const std::vector<FixtureSheet>& sheets) {
  using namespace workbook_writer_detail;
  // A first pass over every cell builds one shared-string table for the whole workbook: Text and
  // Inline cells both go in, each distinct text once, while sharedTotal counts every use. Example:
  // Text("a"), Inline("a"), Text("b") give two strings and a total of 3.
  std::map<std::string, std::uint32_t> sharedIndex;
  std::vector<std::string> shared;
  std::uint32_t sharedTotal = 0;
  for (const FixtureSheet& sheet : sheets)
    for (const auto& row : sheet.rows)
      for (const FixtureCell& cell : row)
        if (cell.kind == FixtureCell::Text || cell.kind == FixtureCell::Inline) {
          ++sharedTotal;
          auto [it, fresh] = sharedIndex.emplace(cell.text, static_cast<std::uint32_t>(shared.size()));
          if (fresh) shared.push_back(cell.text);
        }
  auto bof = [](unsigned kind) {
    Bytes p;
    p.U16(0x0600), p.U16(kind), p.U16(0x0DBB), p.U16(0x07CC), p.U32(0), p.U32(0x06);
    return p.b;
  };
  // Globals; the sheets' offsets are patched in once known.
  Bytes globals;
  Record(globals, 0x0809, bof(0x0005));
  Bytes codepage;
  codepage.U16(1200);
  Record(globals, 0x0042, codepage.b);
  Record(globals, 0x005C, std::string(112, ' ')); // WRITEACCESS
  std::vector<std::size_t> offsetAt;
  for (const FixtureSheet& sheet : sheets) {
    Bytes p;
    // The sheet's stream offset is the first four payload bytes, four bytes past the record
    // header; that position is remembered and a zero written for now.
    offsetAt.push_back(globals.b.size() + 4);
    p.U32(0), p.U8(0), p.U8(0);
    const std::u16string name = Utf16(sheet.name);
    // The name length is one byte counting UTF-16 units, followed by the byte 1 that also precedes
    // each shared string's UTF-16 units below.
    p.U8(static_cast<unsigned>(name.size())), p.U8(1);
    p.Utf16Chars(name);
    Record(globals, 0x0085, p.b);
  }
  {
    Bytes p;
    p.U32(sharedTotal), p.U32(static_cast<std::uint32_t>(shared.size()));
    for (const std::string& s : shared) {
      const std::u16string u = Utf16(s);
      p.U16(static_cast<unsigned>(u.size())), p.U8(1);
      p.Utf16Chars(u);
    }
    // The whole table is one record, so a payload above 8224 bytes throws rather than being split.
    if (p.b.size() > 8224) throw std::runtime_error("shared strings too large for one record");
    Record(globals, 0x00FC, p.b);
  }
  // Padding before the end of the globals keeps the stream out of the mini stream.
  while (globals.b.size() < 4096)
    Record(globals, 0x005C, std::string(112, ' '));
  Record(globals, 0x000A, {});
  // stream starts as a copy of the globals, so the positions in offsetAt point at the same bytes
  // in stream.
  Bytes stream = globals;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    // The sheet's offset is where its bof record begins; it is patched low byte first into its
    // placeholder before that record is written.
    const std::uint32_t offset = static_cast<std::uint32_t>(stream.b.size());
    for (int k = 0; k < 4; ++k)
      stream.b[offsetAt[s] + static_cast<std::size_t>(k)] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    Record(stream, 0x0809, bof(0x0010));
    // The column extent is the longest row, since rows may differ in length.
    std::size_t columns = 0;
    for (const auto& row : sheets[s].rows)
      columns = std::max(columns, row.size());
    Bytes dim;
    dim.U32(0), dim.U32(static_cast<std::uint32_t>(sheets[s].rows.size())), dim.U16(0),
        dim.U16(static_cast<unsigned>(columns)), dim.U16(0);
    Record(stream, 0x0200, dim.b);
    for (std::size_t r = 0; r < sheets[s].rows.size(); ++r)
      for (std::size_t c = 0; c < sheets[s].rows[r].size(); ++c) {
        const FixtureCell& cell = sheets[s].rows[r][c];
        Bytes p;
        // Each cell record's payload starts with row, column and a zero 16-bit field.
        p.U16(static_cast<unsigned>(r)), p.U16(static_cast<unsigned>(c)), p.U16(0);
        if (cell.kind == FixtureCell::Number) {
          p.F64(cell.number);
          Record(stream, 0x0203, p.b);
        } else if (cell.kind != FixtureCell::Empty) {
          p.U32(sharedIndex.at(cell.text));
          Record(stream, 0x00FD, p.b);
        }
      }
    Record(stream, 0x000A, {});
  }
  // The compound file: stream sectors, one directory sector, the FAT.
  const std::size_t streamSectors = (stream.b.size() + 511) / 512;
  std::size_t fatSectors = 1;
  // Each 512-byte FAT sector holds 128 four-byte entries, and the FAT has to cover the stream
  // sectors, the directory sector and its own sectors. Example: 127 stream sectors need 129
  // entries, more than 128, so fatSectors becomes 2, whose 256 cover the 130 needed.
  while (fatSectors * 128 < streamSectors + 1 + fatSectors)
    ++fatSectors;
  // The header has room for 109 FAT sector numbers and no further list is written.
  if (fatSectors > 109) throw std::runtime_error("workbook too large for this writer");
  // Sectors are laid out as the stream from sector 0, then the one directory sector, then the FAT.
  const std::uint32_t dirSector = static_cast<std::uint32_t>(streamSectors);
  const std::uint32_t firstFat = dirSector + 1;
  // The header comes to exactly 512 bytes, so sector n begins at file offset 512*(n+1).
  Bytes header;
  header.b.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.b.append(16, '\0');
  header.U16(0x003E), header.U16(0x0003), header.U16(0xFFFE), header.U16(9), header.U16(6);
  header.b.append(6, '\0');
  header.U32(0), header.U32(static_cast<std::uint32_t>(fatSectors)), header.U32(dirSector), header.U32(0);
  header.U32(0x1000), header.U32(0xFFFFFFFE), header.U32(0), header.U32(0xFFFFFFFE), header.U32(0);
  for (std::size_t i = 0; i < 109; ++i)
    header.U32(i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : 0xFFFFFFFF);
  // The directory records the stream's real size, taken before the padding to whole sectors.
  const std::uint32_t streamSize = static_cast<std::uint32_t>(stream.b.size());
  stream.b.resize(streamSectors * 512, '\0');
  Bytes dir;
  // Each entry is 128 bytes: the name padded to 64 bytes, its byte length counting a terminating
  // null, then the fixed fields. Example: Workbook has 8 units, so (8+1)*2 = 18.
  auto entry = [&](const std::string& name, unsigned type, std::uint32_t child, std::uint32_t start,
                   std::uint32_t size) {
    Bytes e;
    const std::u16string u = Utf16(name);
    e.Utf16Chars(u);
    e.b.resize(64, '\0');
    e.U16(name.empty() ? 0 : static_cast<unsigned>((u.size() + 1) * 2));
    e.U8(type), e.U8(1);
    e.U32(0xFFFFFFFF), e.U32(0xFFFFFFFF), e.U32(child);
    e.b.append(16 + 4 + 16, '\0');
    e.U32(start), e.U32(size), e.U32(0);
    dir.b += e.b;
  };
  // The root's child 1 is the Workbook entry; the two empty entries fill the directory's one
  // sector to 4*128 = 512 bytes.
  entry("Root Entry", 5, 1, 0xFFFFFFFE, 0);
  entry("Workbook", 2, 0xFFFFFFFF, 0, streamSize);
  entry("", 0, 0xFFFFFFFF, 0, 0);
  entry("", 0, 0xFFFFFFFF, 0, 0);
  Bytes fat;
  // Each stream sector points to the next; the last gets the same marker as the directory's
  // single-sector chain after it, and each FAT sector gets 0xFFFFFFFD.
  for (std::size_t i = 0; i < streamSectors; ++i)
    fat.U32(i + 1 < streamSectors ? static_cast<std::uint32_t>(i + 1) : 0xFFFFFFFE);
  fat.U32(0xFFFFFFFE);
  for (std::size_t i = 0; i < fatSectors; ++i)
    fat.U32(0xFFFFFFFD);
  fat.b.resize(fatSectors * 512, '\xFF');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header.b << stream.b << dir.b << fat.b;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

} // namespace smevo::test
