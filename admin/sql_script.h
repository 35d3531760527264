// A file of SQL statements, as the mariadb client reads it, split into the
// statements to send one at a time (the client library's prepared
// statements take one each). Pure: bytes in, statements out.
//
// A statement ends at the delimiter, ";" until a line "DELIMITER $$" sets
// another (so that a trigger's body may hold ";"), outside quotes ('...',
// "...", `...`, with backslash escapes) and comments. Comments ("-- " and
// "#" to the end of the line, "/* */") are left out; a statement with
// nothing but white space is dropped; the last one needs no delimiter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr::admin {

std::vector<std::string> SqlStatements(std::string_view script);

}  // namespace stempeluhr::admin
