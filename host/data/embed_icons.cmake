# Writes a C++ source that holds the given PNG files as byte arrays:
#   cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.png;b.png> -P embed_icons.cmake
set(arrays "")
set(views "")
set(index 0)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kIcon${index}[] = {${bytes}};\n")
  string(APPEND views "      {reinterpret_cast<const char*>(kIcon${index}), sizeof(kIcon${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from host/data/icons by embed_icons.cmake.
#include \"app/icons.hpp\"

namespace orbisk {
namespace {
${arrays}}  // namespace

std::vector<std::string_view> window_icon_pngs() {
  return {
${views}  };
}

}  // namespace orbisk
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
