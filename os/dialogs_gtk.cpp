// The three boxes on a Linux desktop, as GTK 3 message dialogs that look and
// answer like the Windows boxes the users know:
// - plain message: no icon, one OK button, default and cancel alike;
// - question: caption "Bestätigen", buttons "Ja" (default) and "Nein"; Esc and
//   the letter n answer No, j or y answer Yes; closing the box by its title
//   bar lets the run go on, as on Windows;
// - error box: caption "Anwendungsfehler", the error icon, one OK button.
// Every box is modal, has no parent window and is centred on the screen.
#include "os/dialogs_gtk.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>

#include "base/texts.h"
#include "base/utf8.h"

namespace ncreloc {

namespace {

// GTK labels break lines at LF, and so does every lone CR.
std::string LabelText(std::u16string_view text) {
  return Utf8WithLfBreaks(text, LoneCr::kBreak);
}

// Lets every pending redraw happen, so that a closed box is gone from the
// screen before the run goes on (a large program takes a while to relocate).
void Settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// A box in the Windows layout: the caption in a title bar of its own (so it
// shows the same under every window manager, and without one), an optional
// icon left of the word-wrapped text, the buttons at the bottom right.
GtkWidget* NewBox(const std::string& caption, const char* icon_name, std::u16string_view text) {
  GtkWidget* box = gtk_dialog_new();
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);

  GtkWidget* title_bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(title_bar), caption.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(title_bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(title_bar), ":close");
  gtk_widget_show(title_bar);
  gtk_window_set_titlebar(GTK_WINDOW(box), title_bar);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(row), 16);
  if (icon_name != nullptr) {
    GtkWidget* icon = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 32);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  }
  // Plain text, never markup: a path may hold any character.
  GtkWidget* label = gtk_label_new(LabelText(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);
  gtk_widget_show_all(row);
  return box;
}

void AddButton(GtkWidget* box, std::u16string_view label, gint response) {
  GtkWidget* button =
      gtk_dialog_add_button(GTK_DIALOG(box), Utf16ToUtf8(label).c_str(), response);
  gtk_widget_set_size_request(button, 88, -1);
}

// The default button has the focus when the box opens, so Enter answers it.
void SetDefault(GtkWidget* box, gint response) {
  gtk_dialog_set_default_response(GTK_DIALOG(box), response);
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
  if (button != nullptr) gtk_widget_grab_focus(button);
}

gint RunBox(GtkWidget* box) {
  gtk_window_present(GTK_WINDOW(box));
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  Settle();
  return response;
}

// Esc on the question: No, in place of the dialog's usual close.
void QuestionEscape(GtkDialog* box, gpointer) {
  g_signal_stop_emission_by_name(box, "close");
  gtk_dialog_response(box, GTK_RESPONSE_NO);
}

// The buttons' letters answer without Alt, as in a Windows message box.
gboolean QuestionKey(GtkWidget* box, GdkEventKey* event, gpointer) {
  if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_n:
    case GDK_KEY_N:
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
      return TRUE;
    case GDK_KEY_j:
    case GDK_KEY_J:
    case GDK_KEY_y:
    case GDK_KEY_Y:
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
      return TRUE;
    default:
      return FALSE;
  }
}

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(std::u16string app_title) : caption_(Utf16ToUtf8(app_title)) {}

  bool ShowsBoxes() const override { return true; }

  void ShowMessage(std::u16string_view text) override {
    GtkWidget* box = NewBox(caption_, nullptr, text);
    AddButton(box, kGtkOkButton, GTK_RESPONSE_OK);
    SetDefault(box, GTK_RESPONSE_OK);
    RunBox(box);
  }

  bool Confirm(std::u16string_view text) override {
    GtkWidget* box = NewBox(Utf16ToUtf8(kConfirmCaption), "dialog-question-symbolic", text);
    AddButton(box, kGtkYesButton, GTK_RESPONSE_YES);
    AddButton(box, kGtkNoButton, GTK_RESPONSE_NO);
    SetDefault(box, GTK_RESPONSE_YES);
    g_signal_connect(box, "close", G_CALLBACK(QuestionEscape), nullptr);
    g_signal_connect(box, "key-press-event", G_CALLBACK(QuestionKey), nullptr);
    // Only No declines; the title bar's close button lets the run go on.
    return RunBox(box) != GTK_RESPONSE_NO;
  }

  void ShowError(std::u16string_view text) override {
    GtkWidget* box = NewBox(Utf16ToUtf8(kErrorCaption), "dialog-error-symbolic", text);
    AddButton(box, kGtkOkButton, GTK_RESPONSE_OK);
    SetDefault(box, GTK_RESPONSE_OK);
    RunBox(box);
  }

 private:
  std::string caption_;
};

}  // namespace

std::unique_ptr<Dialogs> CreateGtkDialogs(std::u16string app_title) {
  // The accessibility bridge warns on stderr where no session bus runs; the
  // boxes need none of it.
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  // The window class and name that task bars show for the boxes.
  const std::string name = Utf16ToUtf8(app_title);
  if (g_get_prgname() == nullptr) g_set_prgname(name.c_str());
  g_set_application_name(name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkDialogs>(std::move(app_title));
}

}  // namespace ncreloc
