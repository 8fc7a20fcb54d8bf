/*
 * Loaders live in a function-local static vector, so it exists on first use, whenever a
 * LoaderRegistration in another file runs. LoadPlugin asks them in registration order, and the
 * first whose CanLoad accepts the path does the load, even if that load then fails.
 */
#include "PluginLoader.h"

namespace render {

namespace {
std::vector<std::unique_ptr<PluginLoader>>& Registry() {
  static std::vector<std::unique_ptr<PluginLoader>> loaders;
  return loaders;
}
} // namespace

const std::vector<std::unique_ptr<PluginLoader>>& Loaders() { return Registry(); }

LoaderRegistration::LoaderRegistration(std::unique_ptr<PluginLoader> loader) { Registry().push_back(std::move(loader)); }

std::unique_ptr<PluginInstance> LoadPlugin(const std::string& path, std::string& error) {
  for (const auto& loader : Registry())
    if (loader->CanLoad(path)) return loader->Load(path, error);
  error = "no loader for " + path + " (formats:";
  for (const auto& loader : Registry()) error += std::string(" ") + loader->FormatName();
  error += ")";
  return nullptr;
}

} // namespace render
