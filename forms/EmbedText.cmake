# Writes a header holding a text file's bytes as a std::string_view constant.
#   cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${source_name} at build time; edit that file instead.\n"
  "#pragma once\n#include <string_view>\n"
  "inline constexpr char ${NAME}Bytes[] = {${array}0x00};\n"
  "inline constexpr std::string_view ${NAME}(${NAME}Bytes, ${length});\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
