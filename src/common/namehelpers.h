#pragma once

// Helpers that prepare a statement of responsibility (an author column) for the name fields.
// Both work on GBK bytes by whole characters: the second byte of a double-byte character is never
// taken for a bracket, and a role word is only cut off at a character boundary.

#include <string>
#include <string_view>

// The statement without its bracketed parts: full-width brackets and title marks normalised
// first, then (), [], {}, the title marks and the angle marks removed pair by pair.
// Empty for an empty or blank text; never throws.
std::string StripBracketParts(std::string_view text);

// The trimmed text split as names, "|", role word (著, 主编, 责任编辑 ...); the role word is
// empty when none is found at the very end.
std::string SplitAuthorRole(std::string_view text);
