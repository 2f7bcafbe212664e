/*
 * Shows GTK's native file chooser for "open" and "save" and answers the page when the user closes
 * it. The plugin's call builds and shows the dialog, then returns without waiting. A
 * heap-allocated PendingDialog carries the reply and the dialog to on_response, which resolves
 * with a path, a list of paths or null and then releases both. Filters and default paths of the
 * wrong JSON type are skipped rather than refused.
 */
#include "shell/dialog_plugin.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>

#include "shell/main_window.h"
#include "shell/shell_errors.h"

namespace vexmar::shell {

// For example, "mp3" becomes "*.[mM][pP]3" and "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Unsigned, so that bytes above 127 stay in the range std::isalpha accepts; a negative value
  // would be undefined behaviour.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      // Inside brackets a pattern character stands for itself, so "?" becomes "[?]".
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

namespace {

struct PendingDialog {
  GtkFileChooserNative* dialog;
  PluginReply reply;
  bool multiple;
};

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    auto name = filter.find("name");
    gtk_file_filter_set_name(gtk_filter, name != filter.end() && name->is_string()
                                             ? name->get_ref<const std::string&>().c_str()
                                             : "");
    if (auto extensions = filter.find("extensions"); extensions != filter.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (extension.is_string())
          gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension.get<std::string>()).c_str());
      }
    }
    // The new filter starts with a floating reference, which the chooser takes over, so it is not
    // released here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// A proposed path: its folder (when it names one) and its file name.
void apply_default_path(GtkFileChooser* chooser, const nlohmann::json& options, bool saving) {
  auto it = options.find("defaultPath");
  if (it == options.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;
  std::filesystem::path path = it->get<std::string>();
  // When opening, "/data/in" is entered if it is a folder; when saving, the same path means folder
  // "/data" and proposed name "in".
  if (!saving && std::filesystem::is_directory(path)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (saving) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // Cancelling or closing the dialog is an ordinary answer, not an error.
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->reply.resolve(nullptr);
  } else if (pending->multiple) {
    nlohmann::json paths = nlohmann::json::array();
    // The list and its strings belong to this function; push_back copies each name, so all of them
    // can be freed before the reply is resolved.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) {
      paths.push_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    pending->reply.resolve(paths);
  } else {
    char* name = gtk_file_chooser_get_filename(chooser);
    pending->reply.resolve(name ? nlohmann::json(name) : nlohmann::json(nullptr));
    g_free(name);
  }
  // Gives up the reference that gtk_file_chooser_native_new returned, which kept the dialog alive
  // while the user was choosing.
  g_object_unref(pending->dialog);
  delete pending;
}

class DialogPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialog"; }

  void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) override {
    if (operation != "open" && operation != "save")
      return reply.reject(unknown_operation_text(name(), operation));
    const bool saving = operation == "save";
    static const nlohmann::json no_options = nlohmann::json::object();
    // `options` refers into `args` and is read only during this call; of its values, only
    // `multiple` is kept for the response.
    const nlohmann::json& options =
        args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"]
                                                                                    : no_options;
    // A "multiple" that is not a boolean throws here, before any dialog exists, and the router
    // turns that into a rejection.
    const bool multiple = !saving && options.value("multiple", false);

    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        saving ? save_dialog_title : open_dialog_title, main_window(),
        saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options);
    apply_default_path(chooser, options, saving);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

    auto* pending = new PendingDialog{dialog, std::move(reply), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace vexmar::shell
