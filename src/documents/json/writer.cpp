/*
 * Builds JSON text in one string, with has_items_ holding one flag per open container. key() and
 * element() go through separator(), which places the comma and line break; the caller then writes
 * exactly one value. Opens and closes must pair up, and key() or element() needs an open
 * container, because back() on an empty vector is undefined.
 */
#include "documents/json/writer.hpp"

namespace quorvane::json {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up are copied as they are, so UTF-8 sequences stay whole.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(start));
  out += '"';
}

void Writer::open(char bracket) {
  out_ += bracket;
  has_items_.push_back(false);
}

void Writer::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  // The level was popped above, so the bracket lines up with the parent; an empty container stays
  // on one line.
  if (pretty_ && had_items) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::separator() {
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (pretty_) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
}

void Writer::key(std::string_view name) {
  separator();
  append_escaped(out_, name);
  out_ += pretty_ ? ": " : ":";
}

void Writer::element() { separator(); }

void Writer::string(std::string_view text) { append_escaped(out_, text); }

}  // namespace quorvane::json
