// One base for every error the core raises. The type name is stable and
// readable: windows show it after a fixed prefix ("打开客户资料失败：" + type
// name + message), so it must not depend on compiler name mangling.
#pragma once

#include <stdexcept>
#include <string>

namespace smevo {

class Error : public std::runtime_error {
public:
  Error(std::string typeName, const std::string& message)
      : std::runtime_error(message), typeName_(std::move(typeName)) {}
  const std::string& TypeName() const noexcept { return typeName_; }

private:
  std::string typeName_;
};

#define SMEVO_DECLARE_ERROR(Name)                                                                            \
  class Name : public Error {                                                                                \
  public:                                                                                                    \
    explicit Name(const std::string& message) : Error(#Name, message) {}                                     \
  }

// Text that the GBK code page cannot carry, or bytes that are not valid GBK/UTF-8.
SMEVO_DECLARE_ERROR(ConvertError);
// A file could not be created, read or written.
SMEVO_DECLARE_ERROR(IoError);
// A statement failed or the store could not be opened.
SMEVO_DECLARE_ERROR(DatabaseError);
// A SOAP call of the remote-procedure interface failed.
SMEVO_DECLARE_ERROR(SoapError);
// A value that should be a number is not.
SMEVO_DECLARE_ERROR(FormatError);

#undef SMEVO_DECLARE_ERROR

// Type name of any exception, for "type name + message" boxes.
inline std::string ErrorTypeName(const std::exception& e) {
  if (auto* own = dynamic_cast<const Error*>(&e)) return own->TypeName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "OutOfMemory";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "InvalidArgument";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "OutOfRange";
  return "Exception";
}

} // namespace smevo
