// The native dialogs a page asks for (file chooser, message box) and the
// system's default opener for paths and addresses.

#include <cctype>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/gtk_host_impl.hpp"

namespace quorvane::platform {

namespace {

// Patterns that match an extension in any letter case, as players expect of
// "*.jar" and "*.png".
std::string case_insensitive_pattern(std::string_view extension) {
  // Extensions are given without the dot: "jar" becomes "*.[jJ][aA][rR]", and "mp3" becomes
  // "*.[mM][pP]3".
  std::string pattern = "*.";
  // Read as unsigned because isalpha and its relatives are undefined for negative values, which a
  // plain char can have for bytes above 127.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Inside brackets a pattern character stands for itself, so "a?" becomes "*.[aA][?]" and
      // matches a real question mark only.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

}  // namespace

// Shows the chooser and returns without waiting; the answer reaches `done` later, from the
// response handler. For an unknown window label, `done` is called with the error before this
// method returns.
void GtkHost::show_open_dialog(std::string_view label, OpenDialogOptions options, OpenDialogDone done) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return done(std::unexpected(not_found(label)));
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  // Without a title of its own the chooser would show the application id.
  const char* fallback_title = options.directory  ? "Choisir un dossier"
                               : options.multiple ? "Choisir des fichiers"
                                                  : "Choisir un fichier";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : fallback_title, entry->window, action, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, options.multiple);
  for (const auto& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(f, case_insensitive_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(files, f);  // takes the floating filter
  }
  if (options.default_path) {
    // An existing folder is opened as the starting place; any other path is taken as a file to
    // preselect.
    if (g_file_test(options.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(files, options.default_path->c_str());
    } else {
      gtk_file_chooser_set_filename(files, options.default_path->c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The handler captures nothing, so the callback travels on the chooser itself. The heap copy
  // belongs to the chooser and is deleted along with its data.
  g_object_set_data_full(G_OBJECT(chooser), "quorvane-done", new OpenDialogDone(std::move(done)),
                         [](gpointer data) { delete static_cast<OpenDialogDone*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* finish = static_cast<OpenDialogDone*>(g_object_get_data(G_OBJECT(dialog), "quorvane-done"));
                     // Stays empty unless the player accepts, so a cancelled dialog reports an
                     // empty list rather than an error.
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* it = names; it != nullptr; it = it->next) {
                         paths.emplace_back(static_cast<char*>(it->data));
                       }
                       // The list and its strings are ours to free; the paths were copied above,
                       // so nothing refers to them afterwards.
                       g_slist_free_full(names, g_free);
                     }
                     if (finish != nullptr && *finish) {
                       // Moved out and cleared before the call, so a second response, even one
                       // raised from within the callback, finds nothing left to run.
                       auto callback = std::move(*finish);
                       *finish = nullptr;
                       callback(std::move(paths));
                     }
                     // A native chooser is not a widget that the toolkit owns: this gives back the
                     // reference from its creation, and must come after the last use of `finish`,
                     // which the chooser's data owns.
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Works like the open dialog: it returns at once and answers through `done`, with the label of the
// pressed button as the result. An unknown window label is reported straight away.
void GtkHost::show_message_dialog(std::string_view label, MessageDialogOptions options, MessageDialogDone done) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return done(std::unexpected(not_found(label)));
  const GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                              : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                                   : GTK_MESSAGE_INFO;
  // The message goes in as an argument to "%s", so a percent sign in it is shown and not read as a
  // format. No stock buttons are asked for, since the labels come from the options.
  GtkWidget* dialog = gtk_message_dialog_new(
      entry->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  if (options.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);

  // The options are kept beside the callback because the handler needs both labels to build its
  // answer.
  struct Pending {
    MessageDialogOptions options;
    MessageDialogDone done;
  };
  // `options` is moved from here, so everything that reads it, such as the title and the button
  // labels, must come before this line.
  g_object_set_data_full(G_OBJECT(dialog), "quorvane-done", new Pending{std::move(options), std::move(done)},
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(d), "quorvane-done"));
                     // With the labels "Oui" and "Non", OK answers "Oui" and closing the window
                     // answers "Non". With no cancel label, closing answers "Oui".
                     if (pending != nullptr && pending->done) {
                       // Closing the dialog counts as its Cancel button (or its one button).
                       std::string pressed = response == GTK_RESPONSE_OK || !pending->options.cancel_label
                                                 ? pending->options.ok_label
                                                 : *pending->options.cancel_label;
                       auto callback = std::move(pending->done);
                       pending->done = nullptr;
                       callback(std::move(pressed));
                     }
                     // Comes last because `pending` belongs to the dialog, whose data goes away
                     // with it.
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

namespace {

OperationResult launch_default_for_uri(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    // The text is copied before the error is freed, and the fallback covers a failure that set no
    // error.
    std::string message = error != nullptr ? error->message : "no application can open it";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

// The player reads this text under the content menu: it names what could
// not be opened, in French, whatever language GLib speaks; GLib's own text
// goes to the diagnostics.
std::string open_path_failure_text(std::string_view path, bool is_folder, bool no_handler) {
  // The opening quote is part of this text and the closing one is added by both returns: a failed
  // folder gives "Impossible d'ouvrir le dossier '/tmp/x'."
  const std::string what = is_folder ? "le dossier '" : "le fichier '";
  if (no_handler) {
    return "Aucune application n'est installée pour ouvrir " + what + std::string(path) +
           "'. Ouvre-le depuis ton gestionnaire de fichiers.";
  }
  return "Impossible d'ouvrir " + what + std::string(path) + "'.";
}

}  // namespace

OperationResult GtkHost::open_path(std::string_view path) {
  const std::string text(path);
  GFile* file = g_file_new_for_path(text.c_str());
  char* uri = g_file_get_uri(file);
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error) != FALSE;
  g_free(uri);
  g_object_unref(file);
  if (opened) return {};
  // NOT_SUPPORTED is how GLib says that no application is registered for the type. It has to be
  // read before the error is freed below.
  const bool no_handler = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  diagnostics::write_diagnostic_line("[opener] Cannot open " + text + ": " +
                                     (error != nullptr ? error->message : "unknown error"));
  if (error != nullptr) g_error_free(error);
  // The folder test runs only after a failure, to choose the wording; a path that does not exist
  // is described as a file.
  return std::unexpected(open_path_failure_text(text, g_file_test(text.c_str(), G_FILE_TEST_IS_DIR) != FALSE, no_handler));
}

// The temporary string supplies the terminating zero a string_view may lack, and lives until the
// call has returned.
OperationResult GtkHost::open_url(std::string_view url) { return launch_default_for_uri(std::string(url).c_str()); }

}  // namespace quorvane::platform
