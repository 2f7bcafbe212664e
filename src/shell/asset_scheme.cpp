/*
 * Serves the files of an asset table to WebKit under the application's own URI scheme.
 * Registration passes the table as callback data, and each request then looks up its path,
 * decompresses the entry and answers from memory. The table is borrowed, so it must outlive every
 * request.
 */
#include "shell/asset_scheme.h"

#include <libsoup/soup.h>

#include <cstring>
#include <string>

namespace vexmar::shell {

bool is_app_url(const char* uri) {
  static const std::string prefix = std::string(app_origin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

namespace {

void respond(WebKitURISchemeRequest* request, int status, std::string body, const char* content_type) {
  // The stream reads the decompressed file in place; the bytes go when WebKit is done.
  auto* owned = new std::string(std::move(body));
  // On the heap because WebKit may read it after this function returns; the last reference to the
  // bytes deletes it.
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // WebKit takes the type for module scripts from the headers as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers, so they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const config::AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const config::AssetEntry* entry = config::resolve_asset(*table, path ? path : "");
  if (!entry) return respond(request, 404, "Not found", "text/plain");
  auto bytes = config::decompress_asset(*entry);
  if (!bytes) {
    // A failed decompression ends as a load error, with no HTTP status or body.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The temporary string lives until the call ends, so its pointer stays valid throughout
  // respond().
  respond(request, 200, std::move(*bytes), std::string(config::content_type_for(entry->key)).c_str());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const config::AssetTable* table) {
  // The cast only fits the untyped data pointer: serve() restores the const. Without a destroy
  // callback, WebKit never frees the table.
  webkit_web_context_register_uri_scheme(context, app_scheme, serve, const_cast<config::AssetTable*>(table),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace vexmar::shell
