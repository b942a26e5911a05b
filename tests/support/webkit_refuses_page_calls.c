// Loaded with LD_PRELOAD into the test host: WebKit refuses to register the page
// call handler, so every window the program builds fails the way it would with a
// broken WebKit. It refuses only after a second, so that anything the program
// started before its window has the time to leave a trace.
#include <unistd.h>
#include <webkit2/webkit2.h>

gboolean webkit_user_content_manager_register_script_message_handler_with_reply(WebKitUserContentManager* manager,
                                                                                const char* name,
                                                                                const char* world_name) {
  (void)manager;
  (void)name;
  (void)world_name;
  sleep(1);
  return FALSE;
}
