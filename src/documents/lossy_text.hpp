#pragma once
// Texts built from names on disk (file names listed in replies, for example)
// are not always UTF-8, and a JSON text must be. Their owners pass them through
// here so that a written document is always valid: each ill-formed sequence
// becomes U+FFFD. Paths that must stay exact are written as paths instead, and
// refuse to be written when they are not UTF-8.

#include <string>
#include <string_view>

namespace quorvane::documents {

std::string lossy_utf8_text(std::string_view bytes);

}  // namespace quorvane::documents
