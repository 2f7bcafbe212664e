// The application's own address scheme: "vexmar://app/<path>" answers from the page files,
// decompressed here, with the content type of each file's kind.
#pragma once

#include <webkit2/webkit2.h>

#include "config/asset_table.h"

namespace vexmar::shell {

inline constexpr const char* app_scheme = "vexmar";
inline constexpr const char* app_origin = "vexmar://app";
inline constexpr const char* app_start_url = "vexmar://app/index.html";

// Whether an address belongs to the application's own pages.
bool is_app_url(const char* uri);

// Registers the scheme on `context` as secure and CORS-enabled (never "local", which would
// block module scripts and fetches). `table` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const config::AssetTable* table);

}  // namespace vexmar::shell
