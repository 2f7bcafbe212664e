// The updater plugin ("plugin:updater|..."): implemented in updater_plugin.cpp
// and registered at start-up.
//
// The page's side (ui/src/native/index.ts) sends:
//   check                {}                         -> null, or {"rid": number (optional),
//                                                      "version", "currentVersion", "body",
//                                                      "date"} (body/date may be null)
//   download_and_install {"rid": <from check, or absent>, "onEvent": <channel number>}
//                                                   -> null once installed; while it runs,
//                                                      reply.channel(args["onEvent"]) carries
//                                                      {"event":"Started","data":{"contentLength":n}}
//                                                      (contentLength may be absent),
//                                                      {"event":"Progress","data":{"chunkLength":n}},
//                                                      {"event":"Finished"}
//   download, install    granted; their arguments are the updater's own choice.
// Failures reject with the updater's error text, which the page shows as it stands.
#pragma once

#include <memory>
#include <string>

#include "config/updater_settings.h"
#include "shell/plugin.h"

namespace vexmar::shell {

// `current_version` is the package version offered updates are compared with.
std::unique_ptr<Plugin> make_updater_plugin(const config::UpdaterSettings& settings,
                                            const std::string& current_version);

}  // namespace vexmar::shell
