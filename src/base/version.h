/*
 * Holds the version text that the program's version line prints.
 */
#pragma once

#include <string_view>

inline constexpr std::string_view VERSION_TEXT = "0.7.1";
