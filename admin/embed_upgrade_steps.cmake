# Run as `cmake -DOUTPUT=file.cpp -DSTEPS_DIR=sql/upgrades -P embed_upgrade_steps.cmake`
# (admin/CMakeLists.txt does so whenever a step file changes): writes OUTPUT,
# the definition of UpgradeSteps() (upgrade_steps.h) with the text of every
# step file (*.sql) of STEPS_DIR. Fails the build for a file that is misnamed, a version missing
# from 1..N, or a text that would end the C++ literal early.
set(delimiter "stempeluhr_sql")
set(entries "")
set(expected 1)
file(GLOB STEPS "${STEPS_DIR}/*.sql")
list(SORT STEPS)
foreach(path IN LISTS STEPS)
  get_filename_component(file "${path}" NAME)
  if(NOT file MATCHES "^([0-9][0-9][0-9][0-9])-[a-z0-9-]+\\.sql$")
    message(FATAL_ERROR "${path}: an upgrade step is named NNNN-words.sql (lower case)")
  endif()
  string(REGEX REPLACE "^0+" "" version "${CMAKE_MATCH_1}")
  if(NOT version EQUAL expected)
    message(FATAL_ERROR "${path}: expected the step of version ${expected} here")
  endif()
  math(EXPR expected "${expected} + 1")
  get_filename_component(name "${path}" NAME_WE)
  file(READ "${path}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} contains )${delimiter}\"")
  endif()
  string(APPEND entries "    {${version}, \"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
if(expected EQUAL 1)
  message(FATAL_ERROR "no upgrade steps given")
endif()
file(WRITE "${OUTPUT}" "// Generated from sql/upgrades/ by admin/embed_upgrade_steps.cmake; edit those files.
#include \"upgrade_steps.h\"

namespace stempeluhr::admin {
namespace {

constexpr UpgradeStep kSteps[] = {
${entries}};

}  // namespace

std::span<const UpgradeStep> UpgradeSteps() { return kSteps; }

}  // namespace stempeluhr::admin
")
