#include "shell/indicator_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace shell {
namespace {

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  return out != nullptr;
}

std::unique_ptr<IndicatorApi> open_library(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto api = std::make_unique<IndicatorApi>();
  api->library = name;
  bool complete = resolve(handle, "app_indicator_new", api->create) &&
                  resolve(handle, "app_indicator_set_status", api->set_status) &&
                  resolve(handle, "app_indicator_set_menu", api->set_menu) &&
                  resolve(handle, "app_indicator_set_icon_theme_path", api->set_icon_theme_path) &&
                  resolve(handle, "app_indicator_set_icon_full", api->set_icon_full) &&
                  resolve(handle, "app_indicator_set_title", api->set_title);
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  return api;
}

}  // namespace

const IndicatorApi* load_indicator_api(std::span<const std::string> libraries) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<IndicatorApi>> loaded;
  std::lock_guard lock(mutex);
  for (const auto& name : libraries) {
    if (auto it = loaded.find(name); it != loaded.end()) return it->second.get();
  }
  // Two indicator libraries register the same type names; never open a second one.
  if (!loaded.empty()) return nullptr;
  for (const auto& name : libraries) {
    if (auto api = open_library(name)) return loaded.emplace(name, std::move(api)).first->second.get();
  }
  return nullptr;
}

}  // namespace shell
