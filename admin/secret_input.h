// Reading a password or key from standard input. On a terminal the operator
// is asked on standard error with echo off; from a pipe the first line is
// taken as it is.
#pragma once

#include <optional>
#include <string>

namespace stempeluhr::admin {

// One line without its line end; nullopt at end of input.
std::optional<std::string> ReadSecretLine(const std::string& prompt);

// True when standard input is a terminal (then a new secret is asked twice).
bool InputIsTerminal();

}  // namespace stempeluhr::admin
