# Embeds the 256-pixel application icon into the program as a byte array, so
# every window shows it whether the launcher runs installed or from build/.
set(QUORVANE_WINDOW_ICON ${PROJECT_SOURCE_DIR}/data/icons/hicolor/256x256/apps/quorvane-launcher.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVANE_WINDOW_ICON})
file(READ ${QUORVANE_WINDOW_ICON} icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," icon_bytes "${icon_hex}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/window_icon.cpp
  "// Generated from data/icons/hicolor/256x256/apps/quorvane-launcher.png.\n"
  "#include \"app/window_icon.hpp\"\n\n"
  "namespace quorvane::app {\nnamespace {\nconstexpr char kIcon[] = {${icon_bytes}};\n}  // namespace\n\n"
  "std::string_view window_icon_png() { return {kIcon, sizeof kIcon}; }\n\n}  // namespace quorvane::app\n")
