# Run as `cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Function -DHEADER=h -P embed_text.cmake`
# (admin/CMakeLists.txt does so whenever INPUT changes): writes OUTPUT, the
# definition of `std::string_view NAME()` declared in HEADER, returning the
# text of INPUT. Fails the build for a text that would end the literal early.
set(delimiter "stempeluhr_text")
file(READ "${INPUT}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} by admin/embed_text.cmake; edit that file.
#include \"${HEADER}\"

namespace stempeluhr::admin {

std::string_view ${NAME}() { return R\"${delimiter}(${text})${delimiter}\"; }

}  // namespace stempeluhr::admin
")
