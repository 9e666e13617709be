// Excel 97-2003 workbooks through FreeXL. FreeXL reads the file whole when it
// opens it; rows are then handed over cell by cell.
#include "importing/workbook_formats.h"

#ifdef SMEVO_HAVE_FREEXL
#include <freexl.h>

namespace smevo::importing_detail {
namespace {

// Groups FreeXL's error codes by cause into message text; an unknown code keeps its number in the
// message.
std::string FreeXlMessage(int code) {
  switch (code) {
  case FREEXL_FILE_NOT_FOUND: return "文件不存在";
  case FREEXL_INSUFFICIENT_MEMORY: return "内存不足";
  case FREEXL_INVALID_CFBF_HEADER:
  case FREEXL_CFBF_INVALID_SIGNATURE:
  case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "文件头已损坏，不是有效的EXCEL文件";
  case FREEXL_CFBF_READ_ERROR:
  case FREEXL_CFBF_SEEK_ERROR: return "读取文件出错，文件可能不完整或已损坏";
  case FREEXL_CFBF_EMPTY_FAT_CHAIN:
  case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
  case FREEXL_INVALID_MINI_STREAM:
  case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "文件结构已损坏，文件可能不完整";
  case FREEXL_BIFF_INVALID_BOF:
  case FREEXL_BIFF_INVALID_SST:
  case FREEXL_BIFF_ILLEGAL_SST_INDEX:
  case FREEXL_ILLEGAL_RK_VALUE: return "工作簿内容已损坏";
  case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "文件中没有工作簿";
  case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "数据表不存在";
  case FREEXL_INVALID_CHARACTER:
  case FREEXL_UNSUPPORTED_CHARSET: return "工作簿中的文字无法转换";
  case FREEXL_CRAFTED_FILE: return "文件已严重损坏";
  default: return "无法读取工作簿（错误 " + std::to_string(code) + "）";
  }
}

// The message is the failing step's prefix followed by the cause.
void Check(int rc, const std::string& what) {
  if (rc != FREEXL_OK) throw WorkbookError(what + FreeXlMessage(rc));
}

class XlsWorkbook : public Workbook {
public:
  explicit XlsWorkbook(const std::string& path) {
    if (int rc = freexl_open(path.c_str(), &handle.h); rc != FREEXL_OK) {
      handle.h = nullptr; // a failed open releases what it had read
      Check(rc, "打开EXCEL文件出错：");
    }
    unsigned int protection = 0;
    // When the password information cannot be read, the workbook is read on as unprotected.
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
        protection == FREEXL_BIFF_OBFUSCATED)
      throw WorkbookError("工作簿设有密码保护，无法读取");
    unsigned int count = 0;
    Check(freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &count), "读取数据表出错：");
    for (unsigned int i = 0; i < count; ++i) {
      const char* name = nullptr;
      Check(freexl_get_worksheet_name(handle.h, static_cast<unsigned short>(i), &name), "读取数据表出错：");
      // A null name becomes an empty sheet name.
      sheets_.emplace_back(name ? name : "");
    }
  }
  WorkbookKind Kind() const override { return WorkbookKind::Xls; }

protected:
  // Selects the sheet, then walks every row within its dimensions, header row included, reading
  // each cell by row and column.
  void ForEachRow(std::size_t sheetIndex, const std::function<bool(const WorkbookRow&)>& row) override {
    Check(freexl_select_active_worksheet(handle.h, static_cast<unsigned short>(sheetIndex)),
          "打开数据表出错：");
    unsigned int rows = 0;
    unsigned short columns = 0;
    Check(freexl_worksheet_dimensions(handle.h, &rows, &columns), "打开数据表出错：");
    WorkbookRow cells;
    for (unsigned int r = 0; r < rows; ++r) {
      cells.assign(columns, std::string());
      std::size_t used = 0;
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        Check(freexl_get_cell_value(handle.h, r, c, &value), "读取单元格出错：");
        std::string& cell = cells[c];
        switch (value.type) {
        // Integers become plain digits. Doubles go through NumberCellText, so 13800138000.0 comes
        // out as "13800138000".
        case FREEXL_CELL_INT: cell = std::to_string(value.value.int_value); break;
        case FREEXL_CELL_DOUBLE: cell = NumberCellText(value.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        // Dates and times are handed over as the text FreeXL gives for them.
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (value.value.text_value) cell = value.value.text_value;
          break;
        default: break;
        }
        // `used` is the last non-empty column plus one. With 5 columns and only columns 0 and 2
        // filled, the row keeps 3 cells. An all-empty row is still handed over, with no cells.
        if (!cell.empty()) used = c + 1u;
      }
      cells.resize(used);
      if (!row(cells)) return;
    }
  }

private:
  // Closed however the constructor ends.
  struct Handle {
    // Stays null until freexl_open succeeds, so the destructor only closes a real handle.
    const void* h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
      if (h) freexl_close(h);
    }
  } handle;
};

} // namespace

std::unique_ptr<Workbook> OpenXls(const std::string& path) { return std::make_unique<XlsWorkbook>(path); }

} // namespace smevo::importing_detail

#else

namespace smevo::importing_detail {

// Built without FreeXL, every .xls file is refused with this message.
std::unique_ptr<Workbook> OpenXls(const std::string&) {
  throw WorkbookError("此版本不能读取EXCEL 97-2003 (.xls) 文件，请另存为 .xlsx 或 .csv");
}

} // namespace smevo::importing_detail

#endif
