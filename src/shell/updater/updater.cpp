/*
 * Finds a newer release, fetches its artifact and puts it in place of the program, returning each
 * failure as a Result or Status. check yields an UpdateOffer, download turns that offer into a
 * VerifiedArtifact, and install accepts nothing else, so the steps run in that order. The shared
 * setup_ is only read after construction, and both kinds of fetch go through https_get with their
 * own limits.
 */
#include "shell/updater/updater.h"

#include <chrono>

#include "shell/updater/https_fetch.h"
#include "shell/updater/minisign.h"
#include "shell/updater/program_replace.h"
#include "shell/updater/release_manifest.h"
#include "shell/updater/signed_release.h"
#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

// 1,048,576 bytes. The manifest is collected in memory before it is parsed, so the limit is also
// meant for that buffer.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

FetchLimits manifest_limits() {
  FetchLimits limits;
  limits.total_timeout = std::chrono::seconds(30);
  limits.stall_timeout = std::chrono::seconds(20);
  limits.max_bytes = kMaxManifestBytes;
  return limits;
}

FetchLimits artifact_limits(std::chrono::seconds deadline) {
  FetchLimits limits;
  limits.total_timeout = deadline;
  limits.stall_timeout = std::chrono::seconds(60);
  limits.max_bytes = kMaxArtifactBytes;
  return limits;
}

Result<std::string> fetch_text(const std::string& url, const std::string& ca_pem) {
  std::string body;
  FetchCallbacks callbacks;
  callbacks.on_chunk = [&body](std::span<const unsigned char> chunk) {
    body.append(chunk.begin(), chunk.end());
  };
  if (auto status = https_get(url, ca_pem, manifest_limits(), callbacks); !status) return status.failure();
  return body;
}

}  // namespace

Updater::Updater(UpdaterSetup setup) : setup_(std::move(setup)) {}

Result<std::optional<UpdateOffer>> Updater::check() const {
  if (setup_.endpoints.empty()) return no_update_endpoints();
  auto current = parse_semver(setup_.current_version);
  if (!current) return current.failure();

  // The first endpoint whose manifest parses ends the search, even if its version turns out not to
  // be newer; later endpoints are asked only after failures.
  std::optional<ReleaseManifest> manifest;
  std::string causes;
  for (const std::string& endpoint : setup_.endpoints) {
    auto body = fetch_text(endpoint, setup_.trusted_ca_pem);
    // A failed fetch is turned into a failed parse result, so both kinds of failure reach the one
    // cause line below.
    auto parsed =
        body ? parse_release_manifest(*body, setup_.target) : Result<ReleaseManifest>(body.failure());
    if (parsed) {
      manifest = std::move(parsed.value());
      break;
    }
    if (!causes.empty()) causes += "; ";
    causes += endpoint_cause(endpoint, parsed.error());
  }
  if (!manifest) return manifest_unavailable(causes);

  // Runs before the platform check, so a manifest that lacks this platform is no failure unless it
  // is newer. With 1.4.0 running, 1.4.0 and 1.3.9 give an empty optional and 1.4.1 goes on.
  if (compare_semver(manifest->version, *current) <= 0) return std::optional<UpdateOffer>();
  if (!manifest->platform) return platform_missing(setup_.target);
  return std::optional<UpdateOffer>(UpdateOffer{manifest->version_text, setup_.current_version,
                                                manifest->notes, manifest->pub_date, manifest->platform->url,
                                                manifest->platform->signature});
}

Result<VerifiedArtifact> Updater::download(const UpdateOffer& offer, const DownloadListener& listener) const {
  // Both texts are checked before any byte is fetched: a bad key or signature refuses early.
  auto key = parse_minisign_public_key(setup_.pubkey);
  if (!key) return key.failure();
  auto signature = parse_minisign_signature(offer.signature);
  if (!signature) return signature.failure();
  // The signed comment says which release this is. An endpoint may offer any old signed
  // release under a higher version; it is refused here, before anything is fetched.
  if (auto authentic = verify_trusted_comment(*signature, *key); !authentic) return authentic.failure();
  // Must follow the check above: until that has passed, trusted_comment is just text the endpoint
  // supplied.
  if (auto named = check_release_comment(signature->trusted_comment, offer.version, setup_.target); !named) {
    return named.failure();
  }

  std::vector<unsigned char> bytes;
  FetchCallbacks callbacks;
  callbacks.on_start = [&](std::optional<std::uint64_t> content_length) {
    // The announced length is only a claim by the server. Reserving just saves reallocations, so a
    // missing or too large value is skipped and the vector grows as chunks arrive.
    if (content_length && *content_length <= kMaxArtifactBytes) bytes.reserve(*content_length);
    if (listener) listener(DownloadEvent{DownloadEvent::Kind::Started, content_length, 0});
  };
  callbacks.on_chunk = [&](std::span<const unsigned char> chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    if (listener) listener(DownloadEvent{DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
  };
  if (auto status =
          https_get(offer.url, setup_.trusted_ca_pem, artifact_limits(setup_.download_deadline), callbacks);
      !status) {
    return download_failed(status.error());
  }
  // Finished means the transfer ended, not that the artifact is good: the signature is checked
  // next and can still fail the download.
  if (listener) listener(DownloadEvent{DownloadEvent::Kind::Finished, std::nullopt, 0});

  if (auto verified = verify_minisign(bytes, *signature, *key); !verified) return verified.failure();
  return VerifiedArtifact(std::move(bytes));
}

Status Updater::install(const VerifiedArtifact& artifact) const {
  if (auto replaced = replace_program(setup_.program, artifact.bytes()); !replaced) {
    return install_failed(replaced.error());
  }
  return ok_status();
}

// Holds the artifact only for this call, so trying again after a failed install means a new
// download.
Status Updater::download_and_install(const UpdateOffer& offer, const DownloadListener& listener) const {
  auto artifact = download(offer, listener);
  if (!artifact) return artifact.failure();
  return install(*artifact);
}

}  // namespace vexmar::updater
