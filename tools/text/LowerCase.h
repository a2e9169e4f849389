// lowerCase: text with its letters in lower case, for comparing names whatever their letter case
// (query --ignore-case). Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orv::tool {

// `text` with every letter replaced by its simple lower-case mapping in Unicode (as the C.UTF-8
// locale's towlower gives it: "DN50" and "dn50", "Ø" and "ø", "Ä" and "ä" map alike; "ß" and "SS"
// do not, nor anything that takes more than one character). Bytes that are not well-formed
// UTF-8 stay as they are. Where the system has no C.UTF-8 locale, only A-Z are mapped.
std::string lowerCase(std::string_view text);

}  // namespace orv::tool
