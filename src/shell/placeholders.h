// The placeholder engine of the page templates: "%s" takes the next value,
// "%%" is a percent sign; full form "%[index:][-][width][.precision]s" (s in
// either case). Width and precision count UTF-8 characters, not bytes. Pure
// text in, text out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// The largest width or precision a placeholder may give; a larger one (or a
// "." without digits) is an invalid format specifier.
inline constexpr std::size_t kMaxPlaceholderWidth = 4096;

// Throws AppError "Invalid argument index in format \"<template>\"" or
// "Invalid format specifier : \"<template>\"" with the whole template text.
std::string FormatTemplate(std::string_view template_text, const std::vector<std::string>& values);

}  // namespace stempeluhr
