// The compiled-in identity of the application and the configuration of its main window.
// Platform backends read these instead of repeating the numbers.
#pragma once

#include <string_view>

namespace korvo {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
};

inline constexpr AppIdentity kIdentity{
    .product_name = "KorvoNote",
    .version = "1.26080.3",
    .identifier = "app.korvonote.desktop",
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view content;  // a path of the asset table
  Size initial_size;
  Size minimum_size;
};

// Frameless but resizable from its edges, with a drop shadow, shown and focused at creation,
// placed by the system unless a saved position exists: the backend implements those parts.
inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "KorvoNote",
    .content = "/index.html",
    .initial_size = {.width = 1440, .height = 900},
    .minimum_size = {.width = 1024, .height = 680},
};

// The fixed local origin of the web UI. It never changes between runs because the page's web
// storage and IndexedDB databases are bound to it.
inline constexpr std::string_view kAssetScheme = "korvo";
inline constexpr std::string_view kOrigin = "korvo://localhost";
inline constexpr std::string_view kStartUrl = "korvo://localhost/";

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";
inline constexpr std::string_view kStartupFailure = "error while running KorvoNote desktop";

}  // namespace korvo
