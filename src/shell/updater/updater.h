// The application's updater: finds a newer release in the update manifest, downloads its
// artifact, verifies the minisign signature and only then replaces the program file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexmar::updater {

// The largest artifact a download accepts.
inline constexpr std::uint64_t kMaxArtifactBytes = std::uint64_t{1} << 30;
// The slowest average rate at which the largest artifact still arrives in time. The artifact's
// address comes from the unsigned manifest, and a server that sends a byte now and then never
// trips the stall limit: the deadline ends such a download after hours instead of days.
inline constexpr std::uint64_t kMinDownloadBytesPerSecond = std::uint64_t{64} * 1024;
// 16,384 seconds, about four and a half hours.
inline constexpr std::chrono::seconds kDownloadDeadline{kMaxArtifactBytes / kMinDownloadBytesPerSecond};

struct UpdaterSetup {
  // Manifest addresses, tried in order; only HTTPS is fetched.
  std::vector<std::string> endpoints;
  // Base64 of the minisign public-key file that every artifact must be signed with.
  std::string pubkey;
  // The running program's version, compared with the offered one.
  std::string current_version;
  // The manifest's platform key of this build.
  std::string target = "linux-x86_64";
  // The executable that an installed update replaces.
  std::filesystem::path program;
  // PEM certificate authorities trusted instead of the system's; empty for the system's.
  std::string trusted_ca_pem;
  // How long one artifact download may take in all; tests shorten it.
  std::chrono::seconds download_deadline = kDownloadDeadline;
};

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind;
  // Started: the announced total size, if any.
  std::optional<std::uint64_t> content_length;
  // Progress: bytes received since the previous event.
  std::uint64_t chunk_length = 0;
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// Artifact bytes whose signature was checked; only the updater makes one, so nothing
// unverified can reach `install`.
class VerifiedArtifact {
 public:
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  friend class Updater;
  explicit VerifiedArtifact(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  std::vector<unsigned char> bytes_;
};

class Updater {
 public:
  explicit Updater(UpdaterSetup setup);

  // The offer when the manifest names a newer version, none when it does not. Fails when no
  // endpoint answers a valid manifest, or the newer release has nothing for this platform.
  Result<std::optional<UpdateOffer>> check() const;

  // Downloads the offer's artifact, reporting Started, Progress… and Finished, then verifies
  // it against the trusted key. Safe to call from a worker thread.
  Result<VerifiedArtifact> download(const UpdateOffer& offer, const DownloadListener& listener) const;

  // Replaces the program with a verified artifact.
  Status install(const VerifiedArtifact& artifact) const;

  Status download_and_install(const UpdateOffer& offer, const DownloadListener& listener) const;

 private:
  UpdaterSetup setup_;
};

}  // namespace vexmar::updater
