// Text files the operator imports (numbers, customer records): UTF-8 with or
// without the byte-order mark, otherwise GBK; a line ends at CR LF, LF or CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace smevo {

// The bytes of a text file as UTF-8: a leading byte-order mark is dropped;
// bytes that are not valid UTF-8 are read as GBK (ConvertError when they are
// not valid GBK either).
std::string DecodeTextFile(std::string_view bytes);

// The lines of a text, unchanged (not trimmed); an empty line is a line. A
// line end at the very end of the text does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads and decodes the whole file and splits it into lines. Throws IoError
// when it cannot be read, ConvertError when it is neither UTF-8 nor GBK.
std::vector<std::string> ReadTextLines(const std::string& path);

} // namespace smevo
