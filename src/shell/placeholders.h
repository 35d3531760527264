// The placeholder engine of the page templates: "%s" takes the next value,
// "%%" is a percent sign; full form "%[index:][-][width][.precision]s" (s in
// either case). Pure text in, text out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// Throws AppError "Invalid argument index in format \"<template>\"" or
// "Invalid format specifier : \"<template>\"" with the whole template text.
std::string FormatTemplate(std::string_view template_text, const std::vector<std::string>& values);

}  // namespace stempeluhr
