#pragma once

#include <string>
#include <string_view>

namespace orbisk {

// The MIME type of a served file from its extension, else from its first bytes.
std::string mime_type_for(std::string_view path, std::string_view content);

}  // namespace orbisk
