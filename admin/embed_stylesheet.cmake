# Run as `cmake -DOUTPUT=file.cpp -DSTYLESHEET=www/style.css -P embed_stylesheet.cmake`
# (admin/CMakeLists.txt does so whenever the stylesheet changes): writes
# OUTPUT, the definition of SheetStylesheet() (printed_sheet.h), so that
# `sheet` prints with the pages' own stylesheet and needs no file beside it.
set(delimiter "stempeluhr_css")
file(READ "${STYLESHEET}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${STYLESHEET} contains )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}" "// Generated from www/style.css by admin/embed_stylesheet.cmake; edit that file.
#include \"printed_sheet.h\"

namespace stempeluhr::admin {

const char* SheetStylesheet() {
  return R\"${delimiter}(${text})${delimiter}\";
}

}  // namespace stempeluhr::admin
")
