// The page's updater operations on top of Updater. Every operation runs on a thread of its
// own, so the window keeps painting through a slow server or a long download.
#include "shell/updater/updater_plugin.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "shell/updater/update_errors.h"
#include "shell/updater/updater.h"
#include "shell/updater/updater_plugin_setup.h"

namespace vexmar::shell {
namespace {

using nlohmann::json;
using updater::DownloadEvent;
using updater::UpdateOffer;
using updater::VerifiedArtifact;

constexpr const char* kPluginName = "updater";

json event_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started: {
      // Starts as an explicit object: without a known length the page gets an empty {} here, while
      // a default json would be sent as null.
      json data = json::object();
      if (event.content_length) data["contentLength"] = *event.content_length;
      return {{"event", "Started"}, {"data", data}};
    }
    case DownloadEvent::Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEvent::Kind::Finished:
      break;
  }
  return {{"event", "Finished"}};
}

// The executable that an update replaces: the file this process was started from, taken
// once, before an install could make the link point at a deleted file.
std::filesystem::path running_program() {
  // The error_code overload reports a failed read without throwing; the caller then gets an empty
  // path.
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// What the operations share with their threads; it outlives the plugin while a thread runs.
class UpdaterState {
 public:
  explicit UpdaterState(updater::UpdaterSetup setup) : updater_(std::move(setup)) {}

  // Handed out without the lock: Updater's operations are const and its setup does not change
  // after construction, so threads can share it. The mutex covers only offers_ and next_rid_.
  const updater::Updater& updater() const { return updater_; }

  // Each offer found gets the next number, starting at 1, and numbers are not reused. Two checks
  // that both find an update give rids 1 and 2, and each stays valid until forget is called for
  // it.
  std::int64_t remember(UpdateOffer offer) {
    std::lock_guard lock(mutex_);
    std::int64_t rid = next_rid_++;
    offers_.emplace(rid, Entry{std::move(offer), nullptr});
    return rid;
  }
  // Returns a copy, so a running download keeps its offer even if another operation forgets the
  // entry.
  std::optional<UpdateOffer> offer(std::int64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = offers_.find(rid);
    if (it == offers_.end()) return std::nullopt;
    return it->second.offer;
  }
  // If the entry was forgotten while the download ran, the artifact is dropped instead of reviving
  // the rid.
  void keep_artifact(std::int64_t rid, std::shared_ptr<const VerifiedArtifact> artifact) {
    std::lock_guard lock(mutex_);
    if (auto it = offers_.find(rid); it != offers_.end()) it->second.artifact = std::move(artifact);
  }
  // Null stands both for an unknown rid and for an offer not downloaded yet. The shared pointer
  // keeps the bytes alive for an install in progress after the entry is gone.
  std::shared_ptr<const VerifiedArtifact> artifact(std::int64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = offers_.find(rid);
    return it == offers_.end() ? nullptr : it->second.artifact;
  }
  void forget(std::int64_t rid) {
    std::lock_guard lock(mutex_);
    offers_.erase(rid);
  }

 private:
  struct Entry {
    UpdateOffer offer;
    std::shared_ptr<const VerifiedArtifact> artifact;
  };
  updater::Updater updater_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, Entry> offers_;
  std::int64_t next_rid_ = 1;
};

std::optional<std::int64_t> rid_of(const json& args) {
  auto it = args.find("rid");
  // Text such as "1" and floating-point values such as 1.0 are refused, as is a missing rid; the
  // caller treats them all as an unknown update.
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(updater::UpdaterSetup setup)
      : state_(std::make_shared<UpdaterState>(std::move(setup))) {}

  std::string name() const override { return kPluginName; }

  void call(const std::string& operation, const json& args, PluginReply reply) override {
    if (operation == "check") return run(reply, [state = state_, reply] { check(*state, reply); });
    if (operation != "download_and_install" && operation != "download" && operation != "install") {
      return reply.reject(unknown_operation_text(kPluginName, operation));
    }
    // The offer is looked up on the calling thread, so a missing, malformed or forgotten rid is
    // rejected before a thread starts.
    auto rid = rid_of(args);
    auto offer = rid ? state_->offer(*rid) : std::nullopt;
    if (!offer) return reply.reject(updater::unknown_update());
    Channel channel = reply.channel(args.value("onEvent", json()));
    auto listener = [channel](const DownloadEvent& event) { channel.send(event_json(event)); };

    if (operation == "download_and_install") {
      // The closure owns copies of all it uses, since call can return while the thread still runs.
      run(reply, [state = state_, reply, rid = *rid, offer = *offer, listener] {
        answer(state->updater().download_and_install(offer, listener), reply);
        // Runs after a failed install too, so the page must check again to get a new rid.
        state->forget(rid);
      });
    } else if (operation == "download") {
      run(reply, [state = state_, reply, rid = *rid, offer = *offer, listener] {
        auto artifact = state->updater().download(offer, listener);
        if (!artifact) return reply.reject(artifact.error());
        // Stored before the reply resolves, because the page may ask for install as soon as it
        // hears back.
        state->keep_artifact(rid, std::make_shared<const VerifiedArtifact>(std::move(artifact.value())));
        reply.resolve(nullptr);
      });
    } else {
      auto artifact = state_->artifact(*rid);
      if (!artifact) return reply.reject(updater::update_not_downloaded());
      run(reply, [state = state_, reply, rid = *rid, artifact] {
        answer(state->updater().install(*artifact), reply);
        state->forget(rid);
      });
    }
  }

 private:
  static void check(UpdaterState& state, const PluginReply& reply) {
    auto found = state.updater().check();
    if (!found) return reply.reject(found.error());
    if (!found->has_value()) return reply.resolve(nullptr);
    const UpdateOffer& offer = **found;
    json answer = {{"version", offer.version},
                   {"currentVersion", offer.current_version},
                   {"body", offer.notes},
                   {"date", offer.pub_date ? json(*offer.pub_date) : json(nullptr)}};
    answer["rid"] = state.remember(offer);
    reply.resolve(answer);
  }

  static void answer(const Status& status, const PluginReply& reply) {
    if (status) {
      reply.resolve(nullptr);
    } else {
      reply.reject(status.error());
    }
  }

  // The thread holds the state and the reply; if the work throws, the reply's last copy goes
  // with the closure and rejects the request.
  static void run(const PluginReply& reply, std::function<void()> work) {
    try {
      // Detached, because destroying a joinable std::thread ends the process. Nothing waits for
      // the work, which is why it holds its own share of the state.
      std::thread([work = std::move(work)] {
        try {
          // An exception that left the thread function would end the process, so it stops here.
          work();
        } catch (...) {
        }
      }).detach();
    } catch (const std::system_error& e) {
      reply.reject(updater::failed_to_spawn_thread(e.what()));
    }
  }

  std::shared_ptr<UpdaterState> state_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterSetup setup) {
  return std::make_unique<UpdaterPlugin>(std::move(setup));
}

std::unique_ptr<Plugin> make_updater_plugin(const config::UpdaterSettings& settings,
                                            const std::string& current_version) {
  // Values are matched to UpdaterSetup by position, so the order here must follow its members.
  // download_deadline is not listed and keeps its default.
  return make_updater_plugin(updater::UpdaterSetup{settings.endpoints, settings.pubkey, current_version,
                                                   "linux-x86_64", running_program(),
                                                   settings.trusted_ca_pem});
}

}  // namespace vexmar::shell
