// The reference for the start-up benchmark: the least a GTK and WebKitGTK program
// does to put the same loading page into a window of the same size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

const char* LOADING_PAGE =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Lumva</title></head>"
    "<body style=\"font-family:system-ui;display:grid;place-items:center;height:100vh;margin:0;"
    "background:#030617;color:#e8ecf5\"><p>Lumva wird geladen …</p></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), LOADING_PAGE, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
