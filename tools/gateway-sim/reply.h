// An HTTP answer of the stand-in before it goes on the wire.
#pragma once

#include <string>

namespace sim {

inline constexpr const char* kGbkXml = "text/xml; charset=gbk";
inline constexpr const char* kUtf8Xml = "text/xml; charset=utf-8";
inline constexpr const char* kGbkText = "text/plain; charset=gbk";
inline constexpr const char* kGbkHtml = "text/html; charset=gbk";

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body; // bytes as sent
};

} // namespace sim
