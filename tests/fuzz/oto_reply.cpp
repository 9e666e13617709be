// The reader of the remote-procedure replies (the XGQMWZ result and SOAP
// faults) on arbitrary bytes: it returns an integer or raises SoapError with a
// message, never anything else; a reply holding a fault never reads as a
// result, and the fault's text is the error's message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/error.h"
#include "app/gbk.h"
#include "fuzz_check.h"
#include "gateway/signature_service.h"
#include "gateway/xml_reply.h"

using namespace smevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  gateway::XmlReply probe;
  const bool wellFormed = probe.Parse(body, gateway::ReplyCharset::Declared);

  const std::string fault = rpc::ReadFault(body);
  FUZZ_CHECK(IsValidUtf8(fault));
  if (!wellFormed) FUZZ_CHECK(fault.empty());
  if (!fault.empty()) FUZZ_CHECK(probe.FindFirstLocal("Fault"));

  try {
    (void)rpc::ReadIntResult(body, "XGQMWZ");
    FUZZ_CHECK(wellFormed && fault.empty());
    FUZZ_CHECK(probe.FindFirstLocal("XGQMWZResponse"));
  } catch (const SoapError& e) {
    const std::string message = e.what();
    FUZZ_CHECK(!message.empty() && IsValidUtf8(message));
    if (!fault.empty()) FUZZ_CHECK(message == fault);
  }
  return 0;
}
