// smevo-sheet-reader: reads one .xls or .xlsx workbook from its standard
// input for the programs, which start it for every workbook they open (see
// src/importing/workbook_process.h). A crafted file can crash or exhaust
// only this process.
#include "importing/workbook_process.h"

int main(int argc, char** argv) { return smevo::importing_detail::RunSheetReader(argc, argv); }
