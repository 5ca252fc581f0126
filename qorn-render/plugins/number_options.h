// Command-line checks for numeric options, on the command line and in config files
// alike: every number is read in decimal, in full, finite and within its option's range,
// through the same readers as every other number the user gives (numbers.h).
#ifndef QORN_RENDER_NUMBER_OPTIONS_H
#define QORN_RENDER_NUMBER_OPTIONS_H

#include <CLI/CLI.hpp>
#include <stdio.h>

#include <string>

#include "plugins/numbers.h"

namespace qorn::render {

/// A finite number from `lo` to `hi` (above `lo` when `lo_open`); NaN and infinities are
/// refused, which a plain range check lets through.
inline CLI::Validator finite_in(double lo, double hi, bool lo_open = false) {
    char description[64];
    if (lo_open)
        snprintf(description, sizeof description, "finite, above %g, at most %g", lo, hi);
    else
        snprintf(description, sizeof description, "finite, %g to %g", lo, hi);
    return CLI::Validator([=](std::string& text) { return number_problem(text, lo, hi, lo_open); }, description);
}

/// A whole decimal number from `lo` to `hi`. The text is rewritten in plain decimal, so
/// the conversion after it cannot read a leading 0 as octal or 0x as hexadecimal.
inline CLI::Validator whole_in(int32_t lo, int32_t hi) {
    char description[64];
    snprintf(description, sizeof description, "whole number, %d to %d", lo, hi);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            int32_t value;
            if (!parse_int32(text, value)) return "'" + text + "' is not a whole decimal number";
            if (value < lo || value > hi)
                return "'" + text + "' is out of range " + std::to_string(lo) + " to " + std::to_string(hi);
            text = std::to_string(value);
            return "";
        },
        description);
}

}  // namespace qorn::render

#endif
