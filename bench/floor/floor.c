/* The floor of a start: one GTK window with one WebKitGTK view whose page
 * posts "js", then "paint" and "list" on the next two animation frames. It
 * writes the marks file of measurement mode (TARNWICK_MEASURE) the same way
 * and exits 50 ms after "list", so `make bench-startup` and `make
 * bench-memory` can set the program beside what the web view needs anyway. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#define MAX_MARKS 8

static const char page[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#07090b}</style></head>"
    "<body><script>"
    "const mark = (name) => window.webkit.messageHandlers.floor.postMessage(name);"
    "mark('js');"
    "requestAnimationFrame(() => { mark('paint'); requestAnimationFrame(() => mark('list')); });"
    "</script></body></html>";

static struct {
  const char *name;
  double ms;
} marks[MAX_MARKS];
static int mark_count;
static double age_ms; /* the process's age when `origin` was read */
static gint64 origin;  /* monotonic microseconds */
static const char *marks_path;

/* As the program counts: from the process's start time in /proc (clock ticks
 * after boot) to now on the boot clock. */
static double process_age_ms(void) {
  char stat[4096];
  FILE *f = fopen("/proc/self/stat", "r");
  if (!f) return 0;
  size_t n = fread(stat, 1, sizeof stat - 1, f);
  fclose(f);
  stat[n] = '\0';
  char *p = strrchr(stat, ')');
  if (!p) return 0;
  p++;
  for (int field = 3; field < 22 && p; field++) p = strchr(p + 1, ' ');
  if (!p) return 0;
  unsigned long long ticks = strtoull(p + 1, NULL, 10);
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  double started = (double)ticks * 1000.0 / (double)sysconf(_SC_CLK_TCK);
  double now_ms = (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
  return now_ms > started ? now_ms - started : 0;
}

static void mark(const char *name) {
  for (int i = 0; i < mark_count; i++)
    if (strcmp(marks[i].name, name) == 0) return;
  if (mark_count == MAX_MARKS) return;
  marks[mark_count].name = name;
  marks[mark_count].ms = age_ms + (double)(g_get_monotonic_time() - origin) / 1000.0;
  mark_count++;
  if (!marks_path) return;
  GString *json = g_string_new("{\"marks\":[");
  for (int i = 0; i < mark_count; i++)
    g_string_append_printf(json, "%s{\"name\":\"%s\",\"ms\":%.3f}", i ? "," : "", marks[i].name, marks[i].ms);
  g_string_append(json, "]}");
  g_file_set_contents(marks_path, json->str, (gssize)json->len, NULL);
  g_string_free(json, TRUE);
}

static gboolean quit(gpointer unused) {
  (void)unused;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_mark(WebKitUserContentManager *content, WebKitJavascriptResult *result, gpointer unused) {
  (void)content;
  (void)unused;
  JSCValue *value = webkit_javascript_result_get_js_value(result);
  char *name = jsc_value_to_string(value);
  static const char *const known[] = {"js", "paint", "list"};
  for (size_t i = 0; i < G_N_ELEMENTS(known); i++)
    if (strcmp(name, known[i]) == 0) mark(known[i]);
  if (strcmp(name, "list") == 0) g_timeout_add(50, quit, NULL);
  g_free(name);
}

int main(int argc, char **argv) {
  origin = g_get_monotonic_time();
  age_ms = process_age_ms();
  marks_path = getenv("TARNWICK_MEASURE");
  mark("main");

  gtk_init(&argc, &argv);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_mark), NULL);
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  mark("window");

  gtk_main();
  return 0;
}
