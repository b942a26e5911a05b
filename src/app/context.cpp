#include "app/context.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "app/assets.hpp"
#include "core/identity.hpp"

namespace lumva {

GeneratedContext generated_context() {
  GeneratedContext context;
  context.package = {PRODUCT_NAME, APP_VERSION, PACKAGE_NAME, "", ""};
  shell::AppConfig& config = context.config;
  config.application_id = APP_IDENTIFIER;
  config.program_name = PRODUCT_NAME;
  config.local_scheme = LOCAL_SCHEME;
  config.assets = EMBEDDED_ASSETS;
  config.window_icon = shell::RgbaImage{32, 32, DEFAULT_WINDOW_ICON_RGBA};
  return context;
}

namespace {

struct ContextJob {
  std::optional<GeneratedContext> context;
  std::string error;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = generated_context();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

glib::Result<GeneratedContext> generated_context_on_own_thread() {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return std::unexpected(glib::Error::from_errno("cannot prepare the configuration thread", rc));
  int rc = pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
  ContextJob job;
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(glib::Error::from_errno("cannot start the configuration thread", rc));
  pthread_join(thread, nullptr);
  if (!job.context) return std::unexpected(glib::Error{"cannot build the configuration", job.error});
  return std::move(*job.context);
}

}  // namespace lumva
