#pragma once

#include <string>
#include <string_view>

// A text value to be put between single quotes in a statement: every "'" doubled, so a quote in
// typed or stored text selects what it says instead of breaking the statement.
std::string sqlQuoted(std::string_view value);
