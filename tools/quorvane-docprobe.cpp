// quorvane-docprobe RECORD FILE [--value] [--pretty|--compact]
// Reads FILE as the named record and prints it written back, or "ERR " and the
// failure text. Exit 0 either way; 2 for an unknown record or bad usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "record_probe.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: quorvane-docprobe RECORD FILE [--value] [--pretty|--compact]\n", stderr);
    return 2;
  }
  quorvane::documents::ProbeOptions options;
  for (int i = 3; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--value") {
      options.from_value = true;
    } else if (flag == "--pretty") {
      options.style = quorvane::json::Writer::Style::Pretty;
    } else if (flag == "--compact") {
      options.style = quorvane::json::Writer::Style::Compact;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  std::ostringstream content;
  content << file.rdbuf();
  auto out = quorvane::documents::probe_record(argv[1], content.str(), options);
  if (!out) {
    std::fprintf(stderr, "unknown record %s\n", argv[1]);
    return 2;
  }
  std::cout << *out << '\n';
  return 0;
}
