# Turns a file into a C++ source that holds its bytes, so the core carries a resource without a GUI
# toolkit. Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedResource.cmake
# The source defines "std::span<const uint8_t> <FUNCTION>()" in namespace ondrevo.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedResource: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by EmbedResource.cmake; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n#include <span>\n\n"
  "namespace ondrevo {\n\n"
  "namespace {\nconst uint8_t kBytes[${size}] = {\n    ${bytes}\n};\n}\n\n"
  "std::span<const uint8_t> ${FUNCTION}()\n{\n    return {kBytes, sizeof kBytes};\n}\n\n"
  "}\n")
# Only a changed resource touches the generated source, so unchanged builds stay up to date.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
